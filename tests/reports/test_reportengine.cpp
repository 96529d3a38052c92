/*
 * Follows reports from their XML definition through layout to preview, PDF text and pixels. The
 * fixture gives a table t, rows numbered as they are added and definition files in a temporary
 * folder. A typical test loads a definition into a ReportEngine, then gives its data source a
 * connection and a query, and reads the items of the ReportDocument laid out. The load has to come
 * first, since it puts a new report with a new data source in place. Boxes are in millimetres from
 * the corner inside the margins. Two tests without the fixture compare shared drawing and line
 * breaking with each text handled alone.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/generale.h"
#include "reports/report.h"
#include "reports/reportdefinitionreader.h"
#include "reports/reportengine.h"
#include "reports/reporterrors.h"
#include "reports/reportfield.h"
#include "reports/reportpreview.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/pdfpages.h"
#include "support/vberrorof.h"

namespace {

using Format = ReportField::Format;

// The texts of a laid-out page with the top of their boxes, in the order they were placed.
struct Placed {
    QString text;
    double top;
};

std::vector<Placed> textsOf(const ReportDocument::Page& page) {
    std::vector<Placed> out;
    // Pictures are left out, so an index into the result is not an index into the page.
    for (const ReportDocument::Item& item : page) {
        if (item.type == ReportDocument::Item::Type::Text) {
            out.push_back({item.text, item.box.top()});
        }
    }
    return out;
}

// Keeps the order of placing, so comparing with a list also checks which text was placed before
// which.
QStringList plainTexts(const ReportDocument::Page& page) {
    QStringList out;
    for (const Placed& p : textsOf(page)) {
        out << p.text;
    }
    return out;
}

class ReportEngineTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Column n gives the order of the rows, grp serves the filters, and name is what most
        // detail bands print.
        clinicSql("CREATE TABLE t (n INTEGER, grp INTEGER, name TEXT)");
    }

    // The numbers run on from call to call: addRows(3, 1) and then addRows(2, 2) give row1 to row3
    // in group 1 and row4 and row5 in group 2. A test that empties the table has to set next back
    // to 1 if its names are to start at row1 again.
    void addRows(int count, int group = 1) {
        for (int i = 0; i < count; ++i) {
            clinicSql("INSERT INTO t (n, grp, name) VALUES (?, ?, ?)",
                      {next, group, QStringLiteral("row%1").arg(next)});
            ++next;
        }
    }

    // A new definition file of the given reports.
    QString definition(const QString& reports) {
        // The counter gives each call a file of its own, so a table of cases can hold several
        // definitions at the same time.
        const QString path = QDir(dir.path()).filePath(QStringLiteral("reports%1.xml").arg(++files));
        QFile f(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that gives back a string.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The bytes reach the disk at the latest when f is destroyed on return, before the caller
        // can load the file.
        f.write(
            ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<reports>" + reports + "</reports>\n").toUtf8());
        return path;
    }

    // A page of exactly 100 mm of printable height: a page header of 10 mm, a page footer of 10 mm and
    // rows of the detail height, with a report header when its height is above 0.
    QString pagedReport(const QString& detailHeight, double reportHeader = 0) {
        // An A4 page is 297 mm high and the margins take 100 and 97. The page header and footer
        // take 10 mm each of the rest, which leaves 80 mm for rows, or eight rows of 10 mm. The
        // detail height is passed as text so that it reaches the file digit for digit:
        // 26.666666666666668 must not be rounded on the way.
        QString header;
        if (reportHeader > 0) {
            header = QStringLiteral(
                         "<band kind=\"reportheader\" height=\"%1\">"
                         "<field name=\"rh\" kind=\"text\" text=\"RH\" width=\"50\" height=\"5\"/></band>")
                         .arg(reportHeader);
        }
        return definition(
            "<report name=\"paged\"><page size=\"A4\" top=\"100\" bottom=\"97\" left=\"10\" right=\"10\"/>"
            "<band kind=\"pageheader\" height=\"10\"><field name=\"ph\" kind=\"text\" text=\"PH\" "
            "width=\"50\" "
            "height=\"5\"/></band>" +
            header + "<band kind=\"detail\" height=\"" + detailHeight +
            "\"><field name=\"v\" kind=\"column\" column=\"name\" width=\"50\" height=\"2\"/></band>"
            "<band kind=\"pagefooter\" height=\"10\"><field name=\"pf\" kind=\"page\" width=\"50\" "
            "height=\"5\"/></band></report>");
    }

    ReportDocument layOut(ReportEngine& engine) {
        // A report must be loaded already, as dataSource() raises kNoReportLoaded without one. The
        // fixed date keeps the result independent of the day the test runs.
        engine.dataSource().setConnectionString(gConnString);
        engine.dataSource().setRecordSource("SELECT * FROM t ORDER BY n");
        return engine.report().layout(QDate(2026, 1, 2));
    }

    QTemporaryDir dir;
    int next = 1;
    int files = 0;
};

}  // namespace

TEST_F(ReportEngineTest, ADefinitionFileThatCannotServeLeavesNothingLoaded) {
    // Each case gives the file, the report asked for and the error expected. The damage after the
    // report shows that the whole file has to be well formed, even when the report asked for
    // stands before the damage. Margins of 105 mm on both sides add up to the 210 mm width of an
    // A4 page, so no width is left to print on.
    const struct {
        const char* what;
        QString file;
        const char* name;
        int error;
    } cases[] = {
        {"missing file", QDir(dir.path()).filePath("none.xml"), "r", report::kDefinitionUnreadable},
        {"not XML", definition("<report name=\"r\">"), "r", report::kDefinitionInvalid},
        {"another root",
         [&] {
             // definition() puts its text inside a reports element, so the file is written over to
             // get another root. The file is closed when the lambda ends, before load() reads it.
             const QString path = definition("");
             QFile f(path);
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             f.write("<layouts/>");
             return path;
         }(),
         "r", report::kDefinitionInvalid},
        {"no such report", definition("<report name=\"other\"/>"), "r", report::kReportNotFound},
        {"band without height", definition("<report name=\"r\"><band kind=\"detail\"/></report>"), "r",
         report::kDefinitionInvalid},
        {"unknown band", definition("<report name=\"r\"><band kind=\"side\" height=\"5\"/></report>"), "r",
         report::kDefinitionInvalid},
        {"unknown field kind",
         definition("<report name=\"r\"><band kind=\"detail\" height=\"5\"><field name=\"f\" kind=\"chart\"/>"
                    "</band></report>"),
         "r", report::kDefinitionInvalid},
        {"unknown format",
         definition("<report name=\"r\"><band kind=\"detail\" height=\"5\"><field name=\"f\" kind=\"column\" "
                    "column=\"n\" format=\"#,##0\"/></band></report>"),
         "r", report::kDefinitionInvalid},
        {"grow neither true nor false",
         definition("<report name=\"r\"><band kind=\"detail\" height=\"5\"><field name=\"f\" kind=\"text\" "
                    "grow=\"yes\"/></band></report>"),
         "r", report::kDefinitionInvalid},
        {"length with a comma",
         definition("<report name=\"r\"><band kind=\"detail\" height=\"5,5\"/></report>"), "r",
         report::kDefinitionInvalid},
        {"damage after the report", definition("<report name=\"r\"/><report name=\"s\"><band></report>"), "r",
         report::kDefinitionInvalid},
        {"margins wider than the page",
         definition("<report name=\"r\"><page left=\"105\" right=\"105\"/></report>"), "r",
         report::kDefinitionInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportEngine engine;
        // A good report is loaded first, so the checks below show that a failed load also drops
        // the report that was there before, with its field f, and does not fall back on it.
        engine.load(definition("<report name=\"r\"><band kind=\"detail\" height=\"5\"><field name=\"f\" "
                               "kind=\"text\"/></band></report>"),
                    "r");
        ASSERT_TRUE(engine.isLoaded());
        EXPECT_EQ(vbErrorOf([&] { engine.load(c.file, c.name); }), c.error);
        EXPECT_FALSE(engine.isLoaded());
        EXPECT_EQ(engine.field("f"), nullptr);
        EXPECT_EQ(vbErrorOf([&] { engine.dataSource(); }), report::kNoReportLoaded);
        ReportPreview preview;
        // Rendering without a report is refused with the same error as asking for the data source,
        // so a caller meets one error number for this state.
        EXPECT_EQ(vbErrorOf([&] { engine.render(preview); }), report::kNoReportLoaded);
    }
}

TEST_F(ReportEngineTest, AReportIsFoundByNameAndItsFieldsByNameWithoutRegardToCase) {
    ReportEngine engine;
    engine.load(
        definition("<report name=\"First\"><band kind=\"detail\" height=\"5\"><field name=\"a\" "
                   "kind=\"text\" text=\"one\"/></band></report>"
                   "<report name=\"Second\"><band kind=\"pageheader\" height=\"5\"><field name=\"lblTitle\" "
                   "kind=\"text\" text=\"designed\" x=\"1\" y=\"2\" width=\"30\" height=\"4\" size=\"12\" "
                   "bold=\"true\" align=\"right\" valign=\"top\"/></band></report>"),
        "second");
    // The report was asked for as "second"; name() gives the spelling of the definition.
    EXPECT_EQ(engine.report().name(), "Second");
    // Field a belongs to the first report of the file. Only the fields of the report that was
    // loaded can be reached.
    EXPECT_EQ(engine.field("a"), nullptr);
    ReportField* title = engine.field("LBLTITLE");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "designed");
    EXPECT_EQ(title->box(), QRectF(1, 2, 30, 4));
    EXPECT_EQ(title->fontSize(), 12);
    EXPECT_TRUE(title->bold());
    // The definition says nothing of italic or of the font family, so this check and the one on
    // fontFamily() hold the defaults.
    EXPECT_FALSE(title->italic());
    EXPECT_EQ(title->fontFamily(), "Liberation Sans");
    // The align and valign attributes end up in one set of flags, the horizontal half and the
    // vertical half together.
    EXPECT_EQ(title->alignment(), Qt::AlignRight | Qt::AlignTop);
    // Changes the loaded report in memory; a later lookup under another spelling reaches the same
    // field.
    title->setText("set");
    EXPECT_EQ(engine.field("lblTitle")->text(), "set");
    // Loading again reads the file afresh: what the program set is gone.
    engine.load(
        definition("<report name=\"Second\"><band kind=\"detail\" height=\"5\"><field name=\"lblTitle\" "
                   "kind=\"text\" text=\"designed\"/></band></report>"),
        "Second");
    // The field is asked of the engine again and title is not reused, since the load has put
    // another report in place of the one title came from.
    EXPECT_EQ(engine.field("lblTitle")->text(), "designed");
}

TEST_F(ReportEngineTest, RowsFillPagesWithTheHeaderAndFooterOnEach) {
    // The length of rowsPerPage is the page count expected. With 80 mm of room, eight rows of 10
    // mm fit, and a report header of 10 mm leaves seven on the first page. A report header of 80
    // mm leaves none there, hence {0, 1}. No rows at all still give one page with its header and
    // footer. Ten rows of 8.001 mm need 80.01 mm, so the tenth moves on.
    const struct {
        const char* detail;
        double reportHeader;
        int rows;
        std::vector<int> rowsPerPage;
    } cases[] = {
        {"10", 0, 0, {0}},
        {"10", 0, 1, {1}},
        {"10", 0, 8, {8}},
        {"10", 0, 9, {8, 1}},
        {"10", 0, 16, {8, 8}},
        {"10", 0, 17, {8, 8, 1}},
        {"10", 10, 7, {7}},
        {"10", 10, 8, {7, 1}},
        {"10", 80, 1, {0, 1}},
        // Three rows fill the 80 mm exactly, though their heights add up to a hair more.
        {"26.666666666666668", 0, 3, {3}},
        {"26.666666666666668", 0, 4, {3, 1}},
        {"80", 0, 2, {1, 1}},
        // A row that would end a hair or most of a millimetre past the footer's top goes on the next page.
        {"8.001", 0, 10, {9, 1}},
        {"8.09", 0, 10, {9, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.detail) + " mm, report header " + std::to_string(c.reportHeader) + ", " +
                     std::to_string(c.rows) + " rows");
        // The table outlives a case, so it is emptied and the numbering set back; otherwise the
        // names would not start at row1.
        clinicSql("DELETE FROM t");
        next = 1;
        addRows(c.rows);
        ReportEngine engine;
        engine.load(pagedReport(c.detail, c.reportHeader), "paged");
        const ReportDocument document = layOut(engine);
        ASSERT_EQ(document.pageCount(), int(c.rowsPerPage.size()));
        int row = 1;
        // Parsed from the same digits that went into the definition, so the positions expected
        // below grow by the same height as the rows.
        const double detail = QString(c.detail).toDouble();
        for (int p = 0; p < document.pageCount(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const std::vector<Placed> texts = textsOf(document.pages()[size_t(p)]);
            // front() and back() below need at least one text.
            ASSERT_FALSE(texts.empty());
            // The header is placed first and the footer last, whatever stands between. The
            // footer's top is 100 - 10 = 90 mm on a full page as on a nearly empty one.
            EXPECT_EQ(texts.front().text, "PH");
            EXPECT_EQ(texts.front().top, 0);
            EXPECT_EQ(texts.back().text, QString::number(p + 1));
            EXPECT_EQ(texts.back().top, 90);
            // Where the next band should begin: below the page header on a new page, then further
            // down by each band met. With a report header of 10 mm and rows of 10 mm, row1 stands
            // at 20 and row2 at 30, while the first row of page 2 stands at 10.
            double top = 10;
            int detailRows = 0;
            for (const Placed& t : texts) {
                if (t.text == "RH") {
                    // The report header belongs to the first page only, directly below the page
                    // header.
                    EXPECT_EQ(p, 0);
                    EXPECT_EQ(t.top, 10);
                    top += c.reportHeader;
                } else if (t.text.startsWith("row")) {
                    EXPECT_EQ(t.text, QStringLiteral("row%1").arg(row));
                    // Sums of heights such as 26.666666666666668 are not exact in binary, hence
                    // the tolerance.
                    EXPECT_NEAR(t.top, top, 1e-9);
                    top += detail;
                    ++row;
                    ++detailRows;
                }
            }
            EXPECT_EQ(detailRows, c.rowsPerPage[size_t(p)]);
        }
        // row runs on over the pages and ends one past the last: 17 rows leave it at 18. A lost or
        // repeated row would already have failed the comparison of names.
        EXPECT_EQ(row, c.rows + 1);
    }
}

TEST_F(ReportEngineTest, BandsThatLeaveNoRoomForARowAreRefused) {
    // A row of 80.01 mm is higher than the 80 mm between page header and footer. In the second
    // case the rows would fit, but the report header of 80.5 mm does not.
    for (const auto& [detail, reportHeader] : {std::pair{"80.01", 0.0}, std::pair{"10", 80.5}}) {
        SCOPED_TRACE(detail);
        addRows(1);
        ReportEngine engine;
        engine.load(pagedReport(detail, reportHeader), "paged");
        // The load accepts these heights; the error comes from the layout, where the bands meet
        // the room on the page.
        EXPECT_EQ(vbErrorOf([&] { layOut(engine); }), report::kBandTooHigh);
    }
}

TEST_F(ReportEngineTest, ColumnsAreFormattedAsTheFieldSays) {
    // The day against which ages are counted: someone born on 1980-01-02 turns 46 on it, someone
    // born a day later is still 45, and a birth on the day after it has no age.
    const QDate today(2026, 1, 2);
    // Text that is not a number, or not a date in the stored form, passes through the number and
    // date formats unchanged, while AgeYears gives an empty text for it. The double nearest to
    // 1.005 lies a little below it, so "1.01" asks for rounding by the decimal digits and not by
    // the binary value. SignedFixed2 puts a plus before positive values and no sign before zero.
    const struct {
        Format format;
        QVariant value;
        const char* english;
        const char* italian;
    } cases[] = {
        {Format::AsStored, "Rossi", "Rossi", "Rossi"},
        {Format::AsStored, QVariant(), "", ""},
        {Format::AsStored, 1.5, "1.5", "1.5"},
        {Format::GeneralNumber, 1.5, "1.5", "1,5"},
        {Format::GeneralNumber, 3, "3", "3"},
        {Format::GeneralNumber, "2.25", "2.25", "2,25"},
        {Format::GeneralNumber, "n/a", "n/a", "n/a"},
        {Format::GeneralNumber, QVariant(), "", ""},
        {Format::Fixed2, 1.005, "1.01", "1,01"},
        {Format::Fixed2, 2, "2.00", "2,00"},
        {Format::Fixed2, -0.5, "-0.50", "-0,50"},
        {Format::SignedFixed2, 1.25, "+1.25", "+1,25"},
        {Format::SignedFixed2, -0.5, "-0.50", "-0,50"},
        {Format::SignedFixed2, 0, "0.00", "0,00"},
        {Format::SignedFixed2, "3", "+3.00", "+3,00"},
        {Format::SignedFixed2, "n/a", "n/a", "n/a"},
        {Format::SignedFixed2, QVariant(), "", ""},
        {Format::DateDmy, "1980-06-15", "15/06/1980", "15/06/1980"},
        {Format::DateDmy, "1980-06-15 10:20:30", "15/06/1980", "15/06/1980"},
        {Format::DateDmy, QDate(2001, 2, 3), "03/02/2001", "03/02/2001"},
        {Format::DateDmy, "15/06/1980", "15/06/1980", "15/06/1980"},
        {Format::DateDmy, "1980-06-15x", "1980-06-15x", "1980-06-15x"},
        {Format::DateDmy, QVariant(), "", ""},
        {Format::AgeYears, "1980-01-02", "46", "46"},
        {Format::AgeYears, "1980-01-03", "45", "45"},
        {Format::AgeYears, "1979-12-31", "46", "46"},
        {Format::AgeYears, "2000-02-29", "25", "25"},
        {Format::AgeYears, "2026-01-02", "0", "0"},
        {Format::AgeYears, "2026-01-03", "", ""},
        {Format::AgeYears, "someday", "", ""},
        {Format::AgeYears, QVariant(), "", ""},
    };
    // Both locales run over the same cases. Only the number formats follow the decimal mark:
    // AsStored keeps "1.5" under the comma locale too, and the dates and ages do not change.
    for (const auto& [locale, italian] : {std::pair{dotLocale(), false}, std::pair{commaLocale(), true}}) {
        ScopedLocale scope(locale);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.value.toString().toStdString() + " as format " + std::to_string(int(c.format)));
            ReportField field("f", ReportField::Kind::Column);
            // A field with a binding can format on its own; it needs neither a report nor a data
            // source around it.
            field.setBinding("c", c.format);
            EXPECT_EQ(field.formatValue(c.value, today), QString::fromUtf8(italian ? c.italian : c.english));
        }
    }
}

TEST_F(ReportEngineTest, TheFilterAndTheRecordSourceValuesAreBound) {
    // These calls leave row1 to row3 in group 1 and row4 and row5 in group 2.
    addRows(3, 1);
    addRows(2, 2);
    ReportDataSource source;
    source.setConnectionString(gConnString);
    source.setRecordSource("SELECT name FROM t WHERE n > ? ORDER BY n", {1});
    // The bound value 1 shuts out row1, so four of the five rows remain.
    EXPECT_EQ(source.read().values.size(), 4u);
    // The query selects name alone, so grp is not among the columns of its result and cannot be
    // filtered on, although the table has it.
    source.setFilter("GRP", 2);
    EXPECT_EQ(vbErrorOf([&] { source.read(); }), report::kBadFilter);
    // With all columns selected the same filter is accepted. Setting a new record source has not
    // cleared it, and "GRP" matches grp without regard to case.
    source.setRecordSource("SELECT * FROM t WHERE n > ? ORDER BY n", {1});
    const ReportDataSource::Rows rows = source.read();
    // The query's condition and the filter hold together: n above 1 and group 2 leave row4 and
    // row5.
    ASSERT_EQ(rows.values.size(), 2u);
    EXPECT_EQ(rows.values[0][rows.indexOf("NAME")].toString(), "row4");
    EXPECT_EQ(rows.values[1][rows.indexOf("name")].toString(), "row5");
    // The value is bound and not made part of the SQL: the whole text is compared with grp and
    // equals none. As SQL it would have let rows through.
    source.setFilter("grp", "1 OR 1 = 1");
    EXPECT_TRUE(source.read().values.empty());
    // A column name cannot be bound like a value, so it has to be one of the columns of the
    // result. The quotation marks in this name would otherwise end the identifier and add a
    // condition of their own.
    source.setFilter("grp\" = 1 OR \"grp", 1);
    EXPECT_EQ(vbErrorOf([&] { source.read(); }), report::kBadFilter);
    source.clearFilter();
    EXPECT_EQ(source.read().values.size(), 4u);

    // No record source means no rows and no error, which suits a report made of fixed texts. A
    // query without a connection, further down, is an error.
    source.setRecordSource(QString());
    EXPECT_TRUE(source.read().values.empty());
    source.setRecordSource("SELECT * FROM t");
    source.setConnectionString(QString());
    EXPECT_EQ(vbErrorOf([&] { source.read(); }), report::kNoConnection);
    source.setConnectionString(gConnString);
    source.setRecordSource("SELECT * FROM missing");
    // Only the presence of an error is checked here, not its number, as the failure lies in the
    // query itself.
    EXPECT_NE(vbErrorOf([&] { source.read(); }), 0);
}

TEST_F(ReportEngineTest, AColumnTheDataLackIsTheDefinitionsError) {
    addRows(1);
    ReportEngine engine;
    // The definition loads without complaint. That the column is missing shows only when the
    // layout has data to compare it with.
    engine.load(
        definition("<report name=\"r\"><band kind=\"detail\" height=\"5\"><field name=\"f\" kind=\"column\" "
                   "column=\"missing\" width=\"10\" height=\"5\"/></band></report>"),
        "r");
    EXPECT_EQ(vbErrorOf([&] { layOut(engine); }), report::kUnknownColumn);
}

TEST_F(ReportEngineTest, ANestedReportShowsItsOwnFilteredRowsInsideItsBox) {
    // Group 1 has row1 to row5, group 2 has row6, group 3 has row7 to row10, and group 4 has no
    // rows.
    addRows(5, 1);
    addRows(1, 2);
    addRows(4, 3);
    ReportEngine engine;
    // The nested report stands inside the field that shows it and brings its own query in the data
    // element; the program only has to add a connection. The main report has no data of its own,
    // so its one band is the report header.
    engine.load(
        definition("<report name=\"main\"><band kind=\"reportheader\" height=\"50\">"
                   "<field name=\"Subreport\" kind=\"report\" x=\"20\" y=\"10\" width=\"60\" height=\"20\">"
                   "<report name=\"inner\"><data source=\"SELECT * FROM t ORDER BY n\"/>"
                   "<band kind=\"detail\" height=\"5\"><field name=\"v\" kind=\"column\" column=\"name\" "
                   "x=\"1\" width=\"50\" height=\"5\"/></band></report></field>"
                   "<field name=\"after\" kind=\"text\" text=\"after\" y=\"40\" width=\"20\" height=\"5\"/>"
                   "</band></report>"),
        "main");
    Report* inner = engine.field("Subreport")->subreport();
    ASSERT_NE(inner, nullptr);
    // The engine looks up the main report's fields only; those of a nested report are reached
    // through its field.
    EXPECT_EQ(engine.field("v"), nullptr);
    // The nested report has a data source apart from the main one, so a connection set on the
    // engine would not serve it.
    inner->dataSource().setConnectionString(gConnString);
    const struct {
        int group;
        std::vector<QStringList> pages;
    } cases[] = {
        // The 20 mm box holds exactly four rows; a fifth goes on the next page, none is lost.
        {1, {{"row1", "row2", "row3", "row4", "after"}, {"row5"}}},
        {3, {{"row7", "row8", "row9", "row10", "after"}}},
        {2, {{"row6", "after"}}},
        {4, {{"after"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        // The same loaded report is laid out again for each group. A layout reads the rows anew,
        // so only the filter has to change between them.
        inner->dataSource().setFilter("grp", c.group);
        const ReportDocument document = engine.report().layout(QDate(2026, 1, 2));
        ASSERT_EQ(document.pageCount(), int(c.pages.size()));
        for (size_t p = 0; p < c.pages.size(); ++p) {
            EXPECT_EQ(plainTexts(document.pages()[p]), c.pages[p]);
        }
        const auto& items = document.pages()[0];
        // The last item is the text "after"; those before it are nested rows. Their left edge is
        // the box's 20 mm plus the field's own 1 mm, and their tops run 10, 15, 20 and 25 from the
        // top of the box.
        for (size_t i = 0; i + 1 < items.size(); ++i) {
            EXPECT_EQ(items[i].box, QRectF(21, 10 + 5.0 * double(i), 50, 5));
        }
        // A continued row keeps its left edge but starts at the top of the page, since this report
        // has no page header.
        if (c.pages.size() > 1) {
            EXPECT_EQ(document.pages()[1][0].box, QRectF(21, 0, 50, 5));
        }
    }
}

TEST_F(ReportEngineTest, NestedRowsBeyondTheirBoxContinueBelowThePageHeaderWithTheirCaptions) {
    // row1 is the main report's only row; row2 to row61 are the nested ones.
    addRows(1, 1);
    addRows(60, 2);
    ReportEngine engine;
    // A4 with 15 mm margins: 267 mm; below the 10 mm page header and above the 8 mm footer 249 mm.
    engine.load(
        definition("<report name=\"main\"><data source=\"SELECT * FROM t WHERE grp = 1\"/>"
                   "<band kind=\"pageheader\" height=\"10\"><field name=\"h\" kind=\"text\" text=\"head\" "
                   "width=\"20\" height=\"5\"/></band>"
                   "<band kind=\"reportheader\" height=\"30\">"
                   "<field name=\"Subreport\" kind=\"report\" x=\"20\" y=\"0\" width=\"60\" height=\"20\">"
                   "<report name=\"inner\"><data source=\"SELECT * FROM t WHERE grp = 2 ORDER BY n\"/>"
                   "<band kind=\"reportheader\" height=\"5\"><field name=\"cap\" kind=\"text\" text=\"cap\" "
                   "width=\"20\" height=\"5\"/></band>"
                   "<band kind=\"detail\" height=\"5\"><field name=\"v\" kind=\"column\" column=\"name\" "
                   "width=\"50\" height=\"5\"/></band></report></field></band>"
                   "<band kind=\"detail\" height=\"5\"><field name=\"m\" kind=\"column\" column=\"name\" "
                   "width=\"50\" height=\"5\"/></band>"
                   "<band kind=\"pagefooter\" height=\"8\"><field name=\"p\" kind=\"page\" width=\"20\" "
                   "height=\"5\"/></band></report>"),
        "main");
    // Both reports read data here, so each of the two sources needs the connection.
    engine.dataSource().setConnectionString(gConnString);
    engine.field("Subreport")->subreport()->dataSource().setConnectionString(gConnString);
    const ReportDocument document = engine.report().layout(QDate(2026, 1, 2));
    // The 60 nested rows split into 3 + 48 + 9. On the first page the caption and three rows take
    // 5 + 15 = 20 mm, the height of the box. On the second the caption and 48 rows take 245 of the
    // 249 mm, and a 49th row would need 250.
    ASSERT_EQ(document.pageCount(), 3);
    // Both ends are included: rows(2, 4) gives row2, row3 and row4.
    const auto rows = [](int from, int to) {
        QStringList out;
        for (int n = from; n <= to; ++n) {
            out << QStringLiteral("row%1").arg(n);
        }
        return out;
    };
    // Page 1: the box takes the captions and three rows; 2: captions and 48 rows fill the page exactly;
    // 3: the last nine, then the main report's row below them.
    EXPECT_EQ(plainTexts(document.pages()[0]), (QStringList{"head", "cap"} + rows(2, 4) + QStringList{"1"}));
    EXPECT_EQ(plainTexts(document.pages()[1]), (QStringList{"head", "cap"} + rows(5, 52) + QStringList{"2"}));
    EXPECT_EQ(plainTexts(document.pages()[2]),
              (QStringList{"head", "cap"} + rows(53, 61) + QStringList{"row1", "3"}));
    // Item 0 is the page header, 1 the caption, 2 to 10 the rows row53 to row61, and 11 the main
    // row. The main row's top is 10 for the header, 5 for the caption and 9 × 5 for the rows: 60
    // mm.
    const auto& last = document.pages()[2];
    EXPECT_EQ(last[1].box.top(), 10);
    EXPECT_EQ(last[2].box.top(), 15);
    EXPECT_EQ(last[11].box.top(), 60) << "the main row follows the continued rows";
}

TEST_F(ReportEngineTest, ANestedRowTallerThanAPageIsRefusedNotRepeatedForever) {
    addRows(1, 1);
    ReportEngine engine;
    // Without a page header or footer, an A4 page with margins of 15 mm offers 267 mm. The nested
    // row needs 268, so moving it to a new page would never make it fit.
    engine.load(
        definition("<report name=\"main\"><band kind=\"reportheader\" height=\"30\">"
                   "<field name=\"Subreport\" kind=\"report\" width=\"60\" height=\"20\">"
                   "<report name=\"inner\"><data source=\"SELECT * FROM t\"/>"
                   "<band kind=\"detail\" height=\"268\"><field name=\"v\" kind=\"column\" "
                   "column=\"name\" width=\"50\" height=\"5\"/></band></report></field></band></report>"),
        "main");
    engine.dataSource().setConnectionString(gConnString);
    engine.field("Subreport")->subreport()->dataSource().setConnectionString(gConnString);
    // The error has to come out of the layout call; the document it would return is of no interest
    // here.
    EXPECT_EQ(vbErrorOf([&] { (void)engine.report().layout(QDate(2026, 1, 2)); }), report::kBandTooHigh);
}

// A grown band with a line of text taller than the room between the page header and the footer can be
// cut nowhere: it is the definition's error, not pages without end, on the first page as on a fresh one.
TEST_F(ReportEngineTest, AGrownBandNoPageCanTakeIsRefusedNotContinuedForever) {
    // The page of pagedReport: 100 mm, a page header of 10 mm, a footer from 90 mm: 80 mm of room, where a
    // line of 400 points does not fit.
    const QString page =
        "<report name=\"paged\"><page size=\"A4\" top=\"100\" bottom=\"97\" left=\"10\" right=\"10\"/>"
        "<band kind=\"pageheader\" height=\"10\"><field name=\"ph\" kind=\"text\" text=\"PH\" width=\"50\" "
        "height=\"5\"/></band>%1<band kind=\"pagefooter\" height=\"10\"><field name=\"pf\" kind=\"page\" "
        "width=\"50\" height=\"5\"/></band></report>";
    // 400 points are about 141 mm, far above the 80 mm of room. The band itself is only 10 mm high
    // and would fit, so the growth of the text alone makes it too high.
    const QString tallRow =
        "<band kind=\"detail\" height=\"10\"><field name=\"v\" kind=\"column\" column=\"name\" width=\"50\" "
        "height=\"5\" size=\"400\" valign=\"top\" grow=\"true\"/></band>";
    // The bands go in at %1, between the page header and the footer. The second case lets a report
    // header fit first, so the row fails only after the layout has moved it to a page of its own.
    const struct {
        const char* what;
        QString bands;
    } cases[] = {
        {"the first row", tallRow},
        {"a row after the report header, on a fresh page",
         "<band kind=\"reportheader\" height=\"10\"><field name=\"rh\" kind=\"text\" text=\"RH\" "
         "width=\"50\" height=\"5\"/></band>" +
             tallRow},
        {"the report header's text",
         "<band kind=\"reportheader\" height=\"10\"><field name=\"rh\" kind=\"text\" text=\"RH\" "
         "width=\"50\" height=\"5\" size=\"400\" valign=\"top\" grow=\"true\"/></band>"},
    };
    addRows(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportEngine engine;
        // The definition must load without an error: it is called outside the try block, and the
        // heights written in it all fit.
        engine.load(definition(page.arg(c.bands)), "paged");
        engine.dataSource().setConnectionString(gConnString);
        engine.dataSource().setRecordSource("SELECT * FROM t ORDER BY n");
        int pages = 0;
        int number = 0;
        QString description;
        try {
            // This form of layout hands over each page as it is finished and keeps the test in
            // control. An exception thrown from the callback ends the layout and arrives in the
            // catch below.
            engine.report().layout(QDate(2026, 1, 2), [&](ReportDocument::Page&&) {
                // Two rows over a thousand pages: a layout that would never end.
                if (++pages > 1000) {
                    throw VbError(0, QStringLiteral("pages without end"));
                }
            });
        } catch (const VbError& e) {
            // An endless layout would arrive here with number 0, so the test fails with a readable
            // description instead of hanging.
            number = e.number();
            description = e.description();
        }
        EXPECT_EQ(number, report::kBandTooHigh) << description.toStdString();
        // The message names the report, which tells the reader which definition to mend.
        EXPECT_EQ(description, "The bands of the report paged do not fit on its page.");
    }
}

TEST_F(ReportEngineTest, APictureFieldShowsThePictureTheProgramGives) {
    ReportEngine engine;
    engine.load(
        definition("<report name=\"r\"><band kind=\"pageheader\" height=\"30\"><field name=\"picLogo\" "
                   "kind=\"picture\" x=\"5\" y=\"6\" width=\"40\" height=\"20\"/></band></report>"),
        "r");
    // A picture field without a picture places nothing, but the page itself is still made. The
    // empty date does no harm because the report shows no date or age.
    EXPECT_TRUE(engine.report().layout(QDate()).pages()[0].empty());
    QImage logo(20, 10, QImage::Format_RGB32);
    logo.fill(Qt::red);
    // The picture belongs to the loaded report, so the next layout shows it without loading again.
    engine.field("piclogo")->setPicture(logo);
    const ReportDocument document = engine.report().layout(QDate());
    ASSERT_EQ(document.pages()[0].size(), 1u);
    EXPECT_EQ(document.pages()[0][0].type, ReportDocument::Item::Type::Picture);
    // The item carries the field's box in millimetres and the picture in its own 20 by 10 pixels;
    // the layout does not resize it.
    EXPECT_EQ(document.pages()[0][0].box, QRectF(5, 6, 40, 20));
    EXPECT_EQ(document.pages()[0][0].picture.size(), QSize(20, 10));
}

TEST_F(ReportEngineTest, APdfFileIsWrittenWholeOrNotAtAll) {
    // At eight rows a page, 60 rows fill seven pages with 56 of them and leave row57 to row60 for
    // the eighth.
    addRows(60);
    ReportEngine engine;
    engine.load(pagedReport("10"), "paged");
    engine.dataSource().setConnectionString(gConnString);
    engine.dataSource().setRecordSource("SELECT * FROM t ORDER BY n");

    QTemporaryDir out;
    const QString pdf = QDir(out.path()).filePath("list.pdf");
    // An unknown format number is refused before a file appears at the target.
    EXPECT_EQ(vbErrorOf([&] { engine.renderToFile(pdf, 3); }), report::kUnknownOutputFormat);
    EXPECT_FALSE(QFile::exists(pdf));
    engine.renderToFile(pdf, ReportEngine::kPdf);
    // Hidden files are listed too, so a temporary file left behind under a dot name would be
    // noticed.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.pdf"});
    const QStringList pages = PdfPages::text(pdf);
    ASSERT_EQ(pages.size(), 8);
    EXPECT_TRUE(pages[0].contains("PH"));
    EXPECT_TRUE(pages[0].contains("row8"));
    // Together with the check for row8, this places the break between the first two pages exactly.
    EXPECT_FALSE(pages[0].contains("row9"));
    EXPECT_TRUE(pages[7].contains("row57"));
    EXPECT_TRUE(pages[7].contains("row60"));

    // A folder that cannot take the file: the error, and nothing written.
    QFile plain(QDir(out.path()).filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // An ordinary file now stands where the first target needs a folder, and the second target
    // names a folder that does not exist.
    plain.close();
    for (const QString& target :
         {QDir(out.path()).filePath("plain/list.pdf"), QDir(out.path()).filePath("missing/list.pdf")}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(vbErrorOf([&] { engine.renderToFile(target, ReportEngine::kPdf); }), report::kOutputFailed);
    }
    // Folders are listed as well, so this also shows that the missing folder was not made. The PDF
    // written earlier is still there.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"list.pdf", "plain"}));
    // The file that stood in the way of the folder was not written to.
    EXPECT_EQ(plain.size(), 0);
}

// A link chosen as the target stays a link, to the new PDF.
TEST_F(ReportEngineTest, APdfThroughALinkReplacesTheFileItLeadsTo) {
    addRows(3);
    ReportEngine engine;
    engine.load(pagedReport("10"), "paged");
    engine.dataSource().setConnectionString(gConnString);
    engine.dataSource().setRecordSource("SELECT * FROM t ORDER BY n");
    QTemporaryDir out;
    const QString real = QDir(out.path()).filePath("real.pdf");
    const QString link = QDir(out.path()).filePath("link.pdf");
    QFile old(real);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Content that is not a PDF, so reading pages from this file below can succeed only if it was
    // replaced.
    old.write("old");
    old.close();
    ASSERT_TRUE(QFile::link(real, link));
    engine.renderToFile(link, ReportEngine::kPdf);
    // Putting a new file at the link's own path would turn the link into an ordinary file and
    // leave the old content where it leads. Both this check and the page count of the real file
    // would then fail.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
    EXPECT_EQ(PdfPages::text(real).size(), 1);
    // The link and the file it leads to, and no leftover. The System flag lists a link even when
    // its target is gone.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

TEST_F(ReportEngineTest, ThePreviewShowsTheRenderedPages) {
    // 17 rows at eight a page make pages of 8, 8 and 1, hence the three pages expected below.
    addRows(17);
    ReportEngine engine;
    engine.load(pagedReport("10"), "paged");
    engine.dataSource().setConnectionString(gConnString);
    engine.dataSource().setRecordSource("SELECT * FROM t ORDER BY n");
    ReportPreview preview;
    EXPECT_FALSE(engine.isBusy());
    // render() returns only when the whole report is in the preview, so the engine is not busy
    // before or after it.
    engine.render(preview);
    EXPECT_FALSE(engine.isBusy());
    EXPECT_EQ(preview.document().pageCount(), 3);
    EXPECT_EQ(preview.pageCount(), 3);
    preview.setStatusText("Done");
    EXPECT_EQ(preview.statusText(), "Done");
}

// Laid out on its own thread, a report reaches the preview through this thread's event loop in batches: every
// page once and in order, the count told growing to the last page, the end once, and never inside the wait
// for the first pages, however far the layout has run meanwhile.
TEST_F(ReportEngineTest, PagesLaidOutApartReachThePreviewAllInOrderAndTheEndOnce) {
    // 320 rows at eight a page make exactly 40 pages.
    addRows(8 * 40);
    // The first page, all but the last, and all of them. Waiting for all 40 is the hardest case:
    // the layout may have finished by then, and its end must still not be told.
    for (const int firstPages : {1, 39, 40}) {
        SCOPED_TRACE("waiting for " + std::to_string(firstPages) + " pages");
        ReportEngine engine;
        engine.load(pagedReport("10"), "paged");
        // Gives the pages to compare with and also sets the connection and the query that the
        // rendering below uses.
        const ReportDocument whole = layOut(engine);
        ASSERT_EQ(whole.pageCount(), 40);
        ReportPreview preview;
        std::vector<int> told;
        int ends = 0;
        // The callbacks write to told and ends by reference, so these have to live until the end
        // has been told.
        engine.startRendering(
            preview, [&](int pages) { told.push_back(pages); },
            [&](const std::exception_ptr& failure) {
                // An empty exception pointer means that the layout ended without an error.
                EXPECT_FALSE(failure);
                ++ends;
            });
        EXPECT_FALSE(engine.waitFor(firstPages));
        EXPECT_GE(preview.pageCount(), firstPages);
        // Even with all the pages in the preview, the engine counts as busy until the end has been
        // delivered.
        EXPECT_TRUE(engine.isBusy());
        EXPECT_EQ(ends, 0);
        // Runs the event loop, which delivers the remaining pages and the end, until the end is
        // told or a minute has passed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ends > 0; }, 60000));
        // Some more time in the event loop, so that an end told twice would still be counted.
        QTest::qWait(120);
        EXPECT_EQ(ends, 1);
        EXPECT_FALSE(engine.isBusy());
        // back() below needs at least one count.
        ASSERT_FALSE(told.empty());
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        // In a sorted list equal counts stand side by side, so both checks together mean that each
        // count is larger than the one before.
        EXPECT_EQ(std::adjacent_find(told.begin(), told.end()), told.end()) << "a count told twice";
        EXPECT_EQ(told.back(), 40);
        const ReportDocument shown = preview.document();
        ASSERT_EQ(shown.pageCount(), 40);
        for (int p = 0; p < 40; ++p) {
            // Compares the texts of each page in their order, so a page lost, doubled or swapped
            // between batches would show.
            EXPECT_EQ(plainTexts(shown.pages()[size_t(p)]).join(' '),
                      plainTexts(whole.pages()[size_t(p)]).join(' '))
                << "page " << p;
        }
    }
}

// A report loaded again while its layout runs stops that layout first: the thread never reads a report that
// is gone, the stopped layout's end never comes, and the report loaded anew lays out whole.
TEST_F(ReportEngineTest, LoadingAgainWhileTheLayoutRunsStopsItFirst) {
    addRows(8 * 40);
    ReportEngine engine;
    engine.load(pagedReport("10"), "paged");
    engine.dataSource().setConnectionString(gConnString);
    engine.dataSource().setRecordSource("SELECT * FROM t ORDER BY n");
    ReportPreview preview;
    int ends = 0;
    // No progress callback is given; the end alone is counted.
    engine.startRendering(preview, {}, [&](const std::exception_ptr&) { ++ends; });
    // Two pages are awaited so that the layout is under way when the second load comes. With 40
    // pages to lay out, it still has work left.
    EXPECT_FALSE(engine.waitFor(2));
    ASSERT_TRUE(engine.isBusy());
    engine.load(pagedReport("10"), "paged");
    EXPECT_FALSE(engine.isBusy());
    // An end already queued by the stopped layout would arrive while the event loop runs here.
    QTest::qWait(50);
    EXPECT_EQ(ends, 0);
    // The connection and the query went with the report that was replaced, so they are set again.
    // The limit of 17 rows makes the new result, three pages, differ from the 40 of the stopped
    // one.
    engine.dataSource().setConnectionString(gConnString);
    engine.dataSource().setRecordSource("SELECT * FROM t ORDER BY n LIMIT 17");
    // A preview of its own, so that pages from the stopped layout cannot count towards the result.
    ReportPreview again;
    engine.render(again);
    EXPECT_EQ(again.pageCount(), 3);
}

// Texts of several fonts on a page, next to each other and after a picture and a wrapped box, are each drawn
// in their own font, as when each is the only one drawn.
TEST(ReportDrawing, EachTextInItsOwnFontWhateverTheTextsBeforeIt) {
    using Item = ReportDocument::Item;
    // The same words in the same width for the plain items, so that only the font and the place
    // differ between them.
    const auto text = [](double top, double size, bool bold, bool italic, double height = 6) {
        Item item;
        item.box = QRectF(5, top, 90, height);
        item.text = QStringLiteral("Mm Ww 0123");
        item.fontFamily = QStringLiteral("DejaVu Sans");
        item.fontSize = size;
        item.bold = bold;
        item.italic = italic;
        item.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        return item;
    };
    Item picture;
    picture.type = Item::Type::Picture;
    picture.box = QRectF(5, 40, 10, 5);
    picture.picture = QImage(4, 2, QImage::Format_RGB32);
    picture.picture.fill(Qt::darkGray);
    // 20 mm high instead of 6, with a longer text, so this item is drawn over several lines while
    // those around it take one.
    Item wrapped = text(60, 10, false, false, 20);
    wrapped.text =
        QStringLiteral("a text long enough to be wrapped over the lines of its box, ") + wrapped.text;
    // The font changes to bold, to italic and to a larger size and comes back to the first. A
    // picture and the wrapped text then stand between texts, and the last two share one font. A
    // font left over from the item before would show at one of these steps.
    const ReportDocument::Page page = {
        text(0, 10, false, false),  text(7, 10, true, false),
        text(14, 10, false, true),  text(21, 14, false, false),
        text(28, 10, false, false), picture,
        text(47, 10, true, true),   wrapped,
        text(82, 10, true, false),  text(89, 10, true, false),
    };
    const auto canvas = [] {
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    };
    // Four pixels a millimetre make the 400 pixels 100 mm wide and high; the lowest box ends at 89
    // + 6 = 95 mm.
    constexpr double kPerMm = 4;
    QImage together = canvas();
    {
        // The block ends the painter before the image is compared, and the drawer goes before the
        // painter it refers to.
        QPainter painter(&together);
        // One drawer for the whole page, so whatever it keeps from one text to the next is put to
        // the test.
        ReportDocument::Drawer drawer(painter, together, kPerMm, kPerMm);
        drawer.draw(page);
    }
    QImage alone = canvas();
    {
        QPainter painter(&alone);
        for (const Item& item : page) {
            // A new drawer for each item has no earlier text to remember, which makes this image
            // the reference.
            ReportDocument::Drawer drawer(painter, alone, kPerMm, kPerMm);
            drawer.draw({item});
        }
    }
    // Compares the images pixel by pixel, so a single text in the wrong weight or size is enough
    // to fail.
    EXPECT_EQ(together, alone);
}

// The texts of a layout, broken one after the other in fonts that change from text to text, take the lines
// each would take alone: a text that fits its box in one font runs over in a larger one.
TEST(ReportLines, EachTextBrokenInItsOwnFontWhateverTheTextsBeforeIt) {
    using Item = ReportDocument::Item;
    // The text and the width stay the same throughout; the font and the height of the box decide
    // how it breaks.
    const auto text = [](const char* family, double size, bool bold, bool italic, double height) {
        Item item;
        item.box = QRectF(5, 10, 40, height);
        item.text = QStringLiteral("Mm Ww 0123 Quercioli Élodie");
        item.fontFamily = QString::fromLatin1(family);
        item.fontSize = size;
        item.bold = bold;
        item.italic = italic;
        item.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        return item;
    };
    std::vector<Item> items;
    // The same run of fonts goes through a low box and a high one, since the height of the box
    // also decides whether a text stays whole. Fonts met earlier come back after others, as 7
    // points does after bold and after 14 points.
    for (const double height : {4.0, 12.0}) {
        items.push_back(text("DejaVu Sans", 7, false, false, height));
        items.push_back(text("DejaVu Sans", 10, true, false, height));
        items.push_back(text("DejaVu Sans", 7, false, false, height));
        items.push_back(text("DejaVu Serif", 12, false, true, height));
        items.push_back(text("DejaVu Sans", 14, true, true, height));
        items.push_back(text("DejaVu Sans", 10, false, false, height));
        items.push_back(text("DejaVu Sans", 10, true, false, height));
        items.push_back(text("DejaVu Sans", 7, false, false, height));
    }
    // No value means that the text stays in one piece and needs no lines of its own. Otherwise the
    // text, box and font of each line go into one string, so a single comparison covers them all
    // and a failure prints them.
    const auto described = [](const std::optional<std::vector<Item>>& lines) {
        QStringList out;
        if (!lines) {
            return QStringLiteral("whole");
        }
        for (const Item& line : *lines) {
            out << QStringLiteral("%1 @%2,%3 %4x%5 %6/%7%8%9")
                       .arg(line.text)
                       .arg(line.box.x())
                       .arg(line.box.y())
                       .arg(line.box.width())
                       .arg(line.box.height())
                       .arg(line.fontFamily)
                       .arg(line.fontSize)
                       .arg(line.bold ? "b" : "")
                       .arg(line.italic ? "i" : "");
        }
        return out.join(QLatin1Char('|'));
    };
    // One breaker serves all the items, so anything it remembers of a font meets the next text.
    ReportDocument::LineBreaker breaker;
    QStringList seen;
    for (const Item& item : items) {
        SCOPED_TRACE(qPrintable(QStringLiteral("%1 %2 %3%4 in %5 mm")
                                    .arg(item.fontFamily)
                                    .arg(item.fontSize)
                                    .arg(item.bold ? "bold" : "")
                                    .arg(item.italic ? " italic" : "")
                                    .arg(item.box.height())));
        // The static function takes one item and no breaker, so its result cannot depend on the
        // texts before it.
        const QString alone = described(ReportDocument::brokenLines(item));
        EXPECT_EQ(described(breaker.brokenLines(item)).toStdString(), alone.toStdString());
        seen << alone;
    }
    // The fonts make a difference: the same text is whole in one and broken otherwise in others.
    seen.removeDuplicates();
    EXPECT_GE(seen.size(), 4);
    EXPECT_TRUE(seen.contains(QStringLiteral("whole")));
}

TEST_F(ReportEngineTest, AOneLineTextKeepsToItsBoxAndItsAlignment) {
    ReportEngine engine;
    // The first two fields hold the same 26 letters, one in a box of 20 mm and one in a box of 100
    // mm, so any shortening comes from the box. The three short texts differ only in alignment and
    // height on the page.
    engine.load(
        definition(
            "<report name=\"r\"><page left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/>"
            "<band kind=\"reportheader\" height=\"60\">"
            "<field name=\"long\" kind=\"text\" x=\"0\" y=\"0\" width=\"20\" height=\"6\" "
            "text=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"/>"
            "<field name=\"fits\" kind=\"text\" x=\"0\" y=\"10\" width=\"100\" height=\"6\" "
            "text=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"/>"
            "<field name=\"left\" kind=\"text\" x=\"0\" y=\"20\" width=\"100\" height=\"6\" text=\"MMM\"/>"
            "<field name=\"centre\" kind=\"text\" x=\"0\" y=\"30\" width=\"100\" height=\"6\" "
            "align=\"center\" text=\"MMM\"/>"
            "<field name=\"right\" kind=\"text\" x=\"0\" y=\"40\" width=\"100\" height=\"6\" "
            "align=\"right\" text=\"MMM\"/>"
            "</band></report>"),
        "r");
    QTemporaryDir out;
    const QString pdf = QDir(out.path()).filePath("r.pdf");
    engine.renderToFile(pdf, ReportEngine::kPdf);
    const QStringList pages = PdfPages::text(pdf);
    ASSERT_EQ(pages.size(), 1);
    const QStringList lines = pages[0].split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].trimmed().startsWith("ABC"));
    // A text too long for its box ends in an ellipsis, the character U+2026.
    EXPECT_TRUE(lines[0].trimmed().endsWith(QChar(0x2026)));
    // The ellipsis counts too, so fewer than 26 characters means that at least two letters were
    // dropped.
    EXPECT_LT(lines[0].trimmed().size(), 26);
    EXPECT_EQ(lines[1].trimmed(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");

    // At 72 dpi: each MMM's ink, against the 100 mm box that starts 10 mm from the left edge.
    const QImage page = PdfPages::image(pdf, 1, 72);
    ASSERT_FALSE(page.isNull());
    // Pixels per millimetre at 72 dots per inch, about 2.83.
    const double px = 72 / 25.4;
    // The smallest rectangle around the dark pixels in a strip 6 mm high across the whole page.
    // The 10 is the top margin, as the page image includes it: for a field at 20 mm the strip
    // covers the pixel rows 85 to 101. A strip without ink gives a null rectangle, which the
    // assertions below catch.
    const auto ink = [&](double topMm) {
        QRect bounds;
        for (int y = int((10 + topMm) * px); y < int((16 + topMm) * px); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                if (qGray(page.pixel(x, y)) < 128) {
                    bounds |= QRect(x, y, 1, 1);
                }
            }
        }
        return bounds;
    };
    const QRect left = ink(20);
    const QRect centre = ink(30);
    const QRect right = ink(40);
    ASSERT_FALSE(left.isNull());
    ASSERT_FALSE(centre.isNull());
    ASSERT_FALSE(right.isNull());
    // The box runs from 10 to 110 mm on the page, so its left edge, middle and right edge lie near
    // pixels 28, 170 and 312. Two pixels are allowed for the space beside the letters and for
    // rounding.
    EXPECT_NEAR(left.left(), 10 * px, 2);
    EXPECT_NEAR((centre.left() + centre.right()) / 2.0, 60 * px, 2);
    EXPECT_NEAR(right.right(), 110 * px, 2);
    // Each text stands in the middle of its 6 mm box.
    EXPECT_NEAR((left.top() + left.bottom()) / 2.0, 33 * px, 2);
}

namespace {

// The item that shows the text; nullptr when none does.
const ReportDocument::Item* itemOf(const ReportDocument::Page& page, const QString& text) {
    // The whole text has to match, and the first item found is returned, so a test needs texts
    // that occur once.
    for (const ReportDocument::Item& item : page) {
        if (item.text == text) {
            return &item;
        }
    }
    return nullptr;
}

}  // namespace

TEST_F(ReportEngineTest, AFieldThatMayGrowTakesTheLinesItsTextNeedsAndMovesWhatIsBelowItDown) {
    addRows(2);
    // 200 letters without a space, so there is no word end to break at and the word itself has to
    // be divided.
    const QString word(200, QLatin1Char('w'));
    // grows says whether the text should need more than its box. blankLines is set only where
    // empty lines stand in the text, as they leave a gap between the printed lines.
    const struct {
        const char* what;
        QString text;
        bool grows;
        // Blank lines after the first line.
        int blankLines = 0;
    } cases[] = {
        {"one line", "n short", false},
        // Two lines of 10 points fill most of the 10 mm box; a third does not fit.
        {"two lines", "n one\ntwo", false},
        {"three lines", "n one\ntwo\nthree", true},
        {"a word wider than the box", "n" + word, true},
        {"a long text", "n" + QString("lorem ipsum dolor sit amet ").repeated(20).trimmed(), true},
        {"lines ended as on Windows", "n one\r\ntwo\r\nthree\r\nfour", true},
        {"blank lines", "n one\n\n\nfour\nfive", true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportEngine engine;
        engine.load(
            definition(
                "<report name=\"r\"><page left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/>"
                "<band kind=\"pageheader\" height=\"10\"><field name=\"ph\" kind=\"text\" text=\"PH\" "
                "width=\"50\" height=\"5\"/></band>"
                "<band kind=\"reportheader\" height=\"40\">"
                "<field name=\"cap\" kind=\"text\" text=\"Caption\" width=\"20\" height=\"5\"/>"
                "<field name=\"note\" kind=\"text\" x=\"20\" width=\"60\" height=\"10\" valign=\"top\" "
                "grow=\"true\"/>"
                "<field name=\"beside\" kind=\"text\" text=\"Beside\" x=\"85\" y=\"5\" width=\"20\" "
                "height=\"5\"/>"
                "<field name=\"below\" kind=\"text\" text=\"Below\" y=\"10\" width=\"20\" height=\"5\"/>"
                "<field name=\"more\" kind=\"text\" text=\"m1&#10;m2&#10;m3\" x=\"20\" y=\"20\" "
                "width=\"60\" height=\"10\" valign=\"top\" grow=\"true\"/>"
                "<field name=\"last\" kind=\"text\" text=\"Last\" y=\"32\" width=\"20\" height=\"5\"/>"
                "</band><band kind=\"detail\" height=\"5\"><field name=\"v\" kind=\"column\" "
                "column=\"name\" width=\"50\" height=\"5\"/></band></report>"),
            "r");
        // Set after the load, so the layout has to measure this text; the definition gives the
        // note none.
        engine.field("note")->setText(c.text);
        const ReportDocument document = layOut(engine);
        ASSERT_EQ(document.pageCount(), 1);
        const ReportDocument::Page& page = document.pages()[0];
        std::vector<ReportDocument::Item> lines;
        QString printed;
        bool inNote = false;
        for (const ReportDocument::Item& item : page) {
            // The note's lines come between the caption and the field beside it.
            if (item.text == "Caption") {
                inNote = true;
            } else if (item.text == "Beside") {
                inNote = false;
            } else if (inNote) {
                lines.push_back(item);
                printed += item.text;
            }
        }
        QString expected = c.text;
        // Line ends and the spaces where a line wraps need not be printed, so both sides are
        // compared without white space.
        expected.remove(QRegularExpression("\\s"));
        printed.remove(QRegularExpression("\\s"));
        EXPECT_EQ(printed, expected) << "every character once, in order";
        double extra = 0;
        if (!c.grows) {
            ASSERT_EQ(lines.size(), 1u);
            // A text that fits stays one item in the field's own box, even with two lines in it.
            // The top is 10 mm because the band begins below the page header.
            EXPECT_EQ(lines[0].box, QRectF(20, 10, 60, 10));
        } else {
            ASSERT_GE(lines.size(), 2u);
            // One line after the other at one pitch, a blank line keeping its room.
            const double pitch = (lines[1].box.top() - lines[0].box.top()) / (1 + c.blankLines);
            EXPECT_NEAR(lines[0].box.top(), 10, 0.5);
            for (size_t i = 0; i < lines.size(); ++i) {
                EXPECT_EQ(lines[i].box.left(), 20);
                EXPECT_EQ(lines[i].box.width(), 60);
                // The distance from the first line in pitches. With two blank lines after the
                // first, the second printed line stands 3 pitches down and the third 4.
                const double after = i == 0 ? 0 : double(i + c.blankLines);
                EXPECT_NEAR(lines[i].box.top(), lines[0].box.top() + after * pitch, 0.01);
            }
            // The note's box ends at 20 mm on the page, 10 of page header and 10 of its own. If
            // the last line ends at 24.5, the note has grown by 4.5 mm and "Below" moves from 20
            // to 24.5.
            extra = lines.back().box.bottom() - 20;
            EXPECT_GT(extra, 0);
        }
        // What stands below the note, from right where it ends, moves down as far as the note grew,
        // what stands beside it stays, and the band grows by as much.
        ASSERT_NE(itemOf(page, "Below"), nullptr);
        EXPECT_NEAR(itemOf(page, "Below")->box.top(), 20 + extra, 1e-9);
        EXPECT_EQ(itemOf(page, "Beside")->box.top(), 15);
        EXPECT_EQ(itemOf(page, "Caption")->box.top(), 10);
        // A second field that grows below the first: moved by the first, and moving what is below it by
        // both.
        ASSERT_NE(itemOf(page, "m1"), nullptr);
        ASSERT_NE(itemOf(page, "m3"), nullptr);
        // The second growing field starts at 20 mm in the band, so at 30 on the page before the
        // note pushes it down.
        EXPECT_NEAR(itemOf(page, "m1")->box.top(), 30 + extra, 0.5);
        // That field would end at 40 mm on the page. Its last line has already been moved by the
        // note, so this distance holds both growths.
        const double both = itemOf(page, "m3")->box.bottom() - 40;
        EXPECT_GT(both, extra);
        ASSERT_NE(itemOf(page, "Last"), nullptr);
        // "Last" stands at 32 mm in the band, so at 42 on the page, and is moved by both growths
        // together.
        EXPECT_NEAR(itemOf(page, "Last")->box.top(), 42 + both, 1e-9);
        ASSERT_NE(itemOf(page, "row1"), nullptr);
        // The band is 40 mm high and ends at 50 mm on the page before it grows. The rows follow
        // its new end at their usual 5 mm.
        EXPECT_NEAR(itemOf(page, "row1")->box.top(), 50 + both, 1e-9);
        EXPECT_NEAR(itemOf(page, "row2")->box.top(), 55 + both, 1e-9);
    }

    // A field that may not grow keeps to its box, as the definition draws it.
    ReportEngine engine;
    engine.load(definition("<report name=\"r\"><band kind=\"reportheader\" height=\"40\">"
                           "<field name=\"note\" kind=\"text\" x=\"20\" width=\"60\" height=\"10\"/>"
                           "</band></report>"),
                "r");
    // The same three lines that made the growing field larger above; here they stay one item in
    // the box of the definition.
    engine.field("note")->setText("n one\ntwo\nthree");
    const ReportDocument document = engine.report().layout(QDate(2026, 1, 2));
    ASSERT_EQ(document.pages()[0].size(), 1u);
    EXPECT_EQ(document.pages()[0][0].box, QRectF(20, 0, 60, 10));
}

TEST_F(ReportEngineTest, AGrownBandGoesOnOverThePagesCutBetweenLinesBelowEachPageHeader) {
    // The page of pagedReport: 100 mm, a page header of 10 mm, a footer from 90 mm.
    addRows(1);
    // With n = 2 this row comes between row1 and row3. Its name holds 24 lines, so a band of 10 mm
    // has to grow and, where it crosses the footer, go on over the page.
    clinicSql("INSERT INTO t (n, grp, name) VALUES (2, 1, ?)",
              {QStringList({"long01", "long02", "long03", "long04", "long05", "long06", "long07", "long08",
                            "long09", "long10", "long11", "long12", "long13", "long14", "long15", "long16",
                            "long17", "long18", "long19", "long20", "long21", "long22", "long23", "long24"})
                   .join('\n')});
    clinicSql("INSERT INTO t (n, grp, name) VALUES (3, 1, 'row3')");
    QStringList note;
    for (int i = 1; i <= 40; ++i) {
        // Padded to two digits, line01 to line40, so that the names have one length and none is
        // the beginning of another.
        note << QStringLiteral("line%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    ReportEngine engine;
    // The note is 10 mm high and "Below" starts at 12 mm, so a gap of 2 mm lies between them,
    // which the growth has to keep. The detail field fills its band, so a row grows with its first
    // line too many.
    engine.load(
        definition(
            "<report name=\"paged\"><page size=\"A4\" top=\"100\" bottom=\"97\" left=\"10\" right=\"10\"/>"
            "<band kind=\"pageheader\" height=\"10\"><field name=\"ph\" kind=\"text\" text=\"PH\" "
            "width=\"50\" height=\"5\"/></band>"
            "<band kind=\"reportheader\" height=\"20\">"
            "<field name=\"note\" kind=\"text\" width=\"60\" height=\"10\" valign=\"top\" grow=\"true\"/>"
            "<field name=\"below\" kind=\"text\" text=\"Below\" y=\"12\" width=\"20\" height=\"5\"/></band>"
            "<band kind=\"detail\" height=\"10\"><field name=\"v\" kind=\"column\" column=\"name\" "
            "width=\"50\" height=\"10\" valign=\"top\" grow=\"true\"/></band>"
            "<band kind=\"pagefooter\" height=\"10\"><field name=\"pf\" kind=\"page\" width=\"50\" "
            "height=\"5\"/></band></report>"),
        "paged");
    engine.field("note")->setText(note.join('\n'));
    const ReportDocument document = layOut(engine);
    // How many lines a page takes depends on the font, so only a lower bound is set and the
    // positions are checked instead.
    ASSERT_GE(document.pageCount(), 3);
    QStringList printed;
    const ReportDocument::Item* lastLine = nullptr;
    for (int p = 0; p < document.pageCount(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const ReportDocument::Page& page = document.pages()[size_t(p)];
        // A page header, a footer and at least one text between them; page[1] is read below on
        // this ground.
        ASSERT_GE(page.size(), 3u);
        EXPECT_EQ(page.front().text, "PH");
        EXPECT_EQ(page.back().text, QString::number(p + 1));
        EXPECT_EQ(page.back().box.top(), 90);
        // Leaves out the first and the last item, the page header and the footer, which stand
        // outside the room for bands.
        for (size_t i = 1; i + 1 < page.size(); ++i) {
            const ReportDocument::Item& item = page[i];
            // Below the page header, above the footer.
            EXPECT_GE(item.box.top(), 10 - 1e-9) << item.text.toStdString();
            EXPECT_LE(item.box.bottom(), 90 + 1e-9) << item.text.toStdString();
            // The first text has only the page header before it, and the bounds above already
            // cover that.
            if (i > 1) {
                EXPECT_GE(item.box.top(), page[i - 1].box.bottom() - 1e-9) << "no line over another";
            }
            if (item.text.startsWith("line")) {
                // Kept over the pages, because the note is longer than one page and "Below"
                // follows its very last line.
                lastLine = &item;
            } else if (item.text == "Below") {
                ASSERT_NE(lastLine, nullptr);
                EXPECT_NEAR(item.box.top(), lastLine->box.bottom() + 2, 1e-9) << "the note's gap kept";
            }
            printed << item.text;
        }
        if (p > 0) {
            EXPECT_NEAR(page[1].box.top(), 10, 0.5) << "a page goes on right below its header";
        }
    }
    // The note, the text below it, then the rows by n, with the long row's lines between row1 and
    // row3.
    QStringList expected = note;
    expected << "Below"
             << "row1";
    for (int i = 1; i <= 24; ++i) {
        expected << QStringLiteral("long%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    expected << "row3";
    EXPECT_EQ(printed, expected) << "every line once, in order";
}

// A grown band is cut between two of its lines: a line that would cross the footer's top, by a hair or by
// most of a millimetre, begins the next page right below its header, and one that ends exactly there stays.
TEST_F(ReportEngineTest, AGrownBandsLineThatWouldCrossTheFooterByLessThanAMillimetreGoesOnTheNextPage) {
    // The page of pagedReport: 100 mm, a page header of 10 mm, a footer from 90 mm.
    addRows(1);
    QStringList note;
    for (int i = 1; i <= 40; ++i) {
        note << QStringLiteral("line%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    // The note's field lower in the report header by that much.
    const auto layOutAt = [&](double offset) {
        // An engine of its own for each offset, so nothing of an earlier layout remains. The
        // offset is written with six decimals, to a millionth of a millimetre.
        ReportEngine engine;
        engine.load(
            definition(
                QStringLiteral(
                    "<report name=\"paged\"><page size=\"A4\" top=\"100\" bottom=\"97\" left=\"10\" "
                    "right=\"10\"/><band kind=\"pageheader\" height=\"10\"><field name=\"ph\" kind=\"text\" "
                    "text=\"PH\" width=\"50\" height=\"5\"/></band>"
                    "<band kind=\"reportheader\" height=\"20\"><field name=\"note\" kind=\"text\" y=\"%1\" "
                    "width=\"60\" height=\"10\" valign=\"top\" grow=\"true\"/></band>"
                    "<band kind=\"pagefooter\" height=\"10\"><field name=\"pf\" kind=\"page\" width=\"50\" "
                    "height=\"5\"/></band></report>")
                    .arg(offset, 0, 'f', 6)),
            "paged");
        engine.field("note")->setText(note.join('\n'));
        return layOut(engine);
    };
    // Where the first line stands, the lines' pitch and their height, as the note is laid out at the top
    // of its band.
    double firstTop = 0;
    double pitch = 0;
    double height = 0;
    {
        // A first layout measures the lines instead of assuming a size, as their height and pitch
        // come from the font.
        const ReportDocument document = layOutAt(0);
        ASSERT_GE(document.pageCount(), 1);
        std::vector<QRectF> lines;
        for (const ReportDocument::Item& item : document.pages()[0]) {
            if (item.text.startsWith("line")) {
                lines.push_back(item.box);
            }
        }
        // Two lines are needed to measure the pitch.
        ASSERT_GE(lines.size(), 2u);
        firstTop = lines[0].top();
        pitch = lines[1].top() - lines[0].top();
        height = lines[0].height();
        // These bounds keep the arithmetic below meaningful: the first line stands right below the
        // page header, the pitch is that of an ordinary line, and a line is no higher than its
        // pitch, so neighbours do not overlap.
        ASSERT_GE(firstTop, 10);
        ASSERT_LT(firstTop, 11);
        ASSERT_GT(pitch, 1.0);
        ASSERT_LT(pitch, 10.0);
        ASSERT_LE(height, pitch + 1e-9);
    }
    // At 0 the line ends exactly at the footer's top and stays; the other three amounts, all below
    // a millimetre, have to move it to the next page.
    for (const double past : {0.0, 0.01, 0.5, 0.99}) {
        SCOPED_TRACE(testing::Message() << "a line would end " << past << " mm past the footer's top");
        // The line, counted from 1, that ends that much past 90 mm, with the note lowered to make it so.
        const int crossing = int((90 + past - firstTop - height) / pitch) + 1;
        // With a first top of 10, a pitch and a height of 4, and 0.5 mm past, 76.5 / 4 is cut to
        // 19 and the crossing line is the 20th. Unmoved it ends at 10 + 19 × 4 + 4 = 90, so the
        // note is lowered by 0.5.
        const double offset = 90 + past - firstTop - height - (crossing - 1) * pitch;
        // The division is cut down to a whole number, so what remains is at least 0 and less than
        // one pitch. The note therefore moves down by less than a line.
        ASSERT_GE(offset, 0);
        ASSERT_LT(offset, pitch);
        // The number of the last line that page 1 may hold: the crossing line itself when it ends
        // exactly at the footer, otherwise the one before it. In the example above that is the
        // 19th.
        const int fitting = past > 0 ? crossing - 1 : crossing;
        const ReportDocument document = layOutAt(offset);
        ASSERT_GE(document.pageCount(), 2);
        QStringList printed;
        for (int p = 0; p < document.pageCount(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const ReportDocument::Page& page = document.pages()[size_t(p)];
            const ReportDocument::Item* first = nullptr;
            const ReportDocument::Item* last = nullptr;
            for (const ReportDocument::Item& item : page) {
                // Skips the page header's and the footer's texts, so that only the note's lines
                // are measured.
                if (item.type != ReportDocument::Item::Type::Text || !item.text.startsWith("line")) {
                    continue;
                }
                EXPECT_GE(item.box.top(), 10 - 1e-9) << item.text.toStdString() << " over the page header";
                EXPECT_LE(item.box.bottom(), 90 + 1e-9) << item.text.toStdString() << " over the footer";
                // Set once at the page's first line, while last follows to the final one.
                first = first ? first : &item;
                last = &item;
                printed << item.text;
            }
            // A page without a line of the note would be an empty continuation, and it would leave
            // both pointers null for the checks below.
            ASSERT_NE(last, nullptr);
            if (p == 0) {
                // Checks the cut from both sides: a line too many would cross the footer, and a
                // line too few would waste room that it fits in.
                EXPECT_EQ(last->text, QStringLiteral("line%1").arg(fitting, 2, 10, QLatin1Char('0')));
            } else {
                EXPECT_NEAR(first->box.top(), 10, 0.5) << "a page goes on right below its header";
            }
        }
        // The lines of all the pages in one list, so a line lost or printed twice at a cut shows
        // here.
        EXPECT_EQ(printed, note) << "every line once, in order";
    }
}
