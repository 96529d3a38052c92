/*
 * Checks the low-vision report by driving the real print form against a filled database and
 * reading back what it shows. SetUp edits the shipped report definition, empties and refills the
 * lookup tables and adds a small aid catalogue. A test then inserts a record and its aids, sets
 * the language or locale, and calls load. Results are read twice in most tests: as field texts
 * from the form, and as text from the PDF that the form exports. The language, the application
 * object and the clinic connection are globals, so they must be set before load, and a form should
 * be closed before the next one is loaded.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/capp.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/reportwindow.h"
#include "core/updatelocaldatabase.h"
#include "platform/formregistry.h"
#include "reports/frmprint.h"
#include "reports/reportpreview.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/pdfpages.h"
#include "support/printedtable.h"
#include "support/recordingdialogs.h"
#include "support/recordingmsgbox.h"
#include "support/tempprogramfolder.h"

namespace {

// Ties a field of the report to the label it must show. With upper set, the expected text is the
// stored label in capitals; otherwise it is the label exactly as stored.
struct MainCaption {
    const char* field;
    int label;
    bool upper;
};

// Both eyes and both pairs of glasses share label numbers, so one label answers for several
// fields: 208 stands behind four of them. A wrong text in one label therefore shows up as several
// failures.
const MainCaption kMainCaptions[] = {
    {"lblOpto_title", 204, true},
    {"lblOdl_title", 206, true},
    {"lblOdl_od_sf", 208, false},
    {"lblOdl_od_cil", 209, false},
    {"lblOdl_od_ax", 210, false},
    {"lblOdl_od_av_value", 211, false},
    {"lblOdl_os_sf", 208, false},
    {"lblOdl_os_cil", 209, false},
    {"lblOdl_os_ax", 210, false},
    {"lblOdl_os_av_value", 211, false},
    {"lblOdl_for_both_eyes_title", 216, true},
    {"lblOdl_filter_id", 212, false},
    {"lblOdv_title", 207, true},
    {"lblOdv_od_sf", 208, false},
    {"lblOdv_od_cil", 209, false},
    {"lblOdv_od_ax", 210, false},
    {"lblOdv_od_add_id", 214, false},
    {"lblOdv_os_sf", 208, false},
    {"lblOdv_os_cil", 209, false},
    {"lblOdv_os_ax", 210, false},
    {"lblOdv_os_add_id", 214, false},
    {"lblOdv_for_both_eyes_title", 216, true},
    {"lblOdv_filter_id", 212, false},
    {"lblOdv_usage_id", 213, false},
    {"lblRef_title", 205, true},
    {"lblRef_od_av_value", 211, false},
    {"lblRef_od_sen_con", 217, false},
    {"lblRef_os_av_value", 211, false},
    {"lblRef_os_sen_con", 217, false},
    {"lblQy4_title", 340, true},
    {"lblQy4_target_visus", 419, false},
    {"lblQy_result", 344, false},
    {"lblBsv_title", 341, true},
    {"lblBsv_target_visus", 419, false},
    {"lblAux_title", 342, true},
};

// These fields live in the nested aid list, not in the main report, so they are looked up with
// aidFieldText. The order is that of the columns on the page, because a test joins the labels into
// one heading line. Label 375 is left out on purpose: the same test expects it not to be printed.
const std::pair<const char*, int> kAidCaptions[] = {
    {"lblAuxtype", 370},      {"lblAuxgroupname", 371}, {"lblAuxdistname", 372},
    {"lblAuxdistvisus", 373}, {"lblAuxname", 374},      {"lblAuxitemzoomvalue", 376},
};

// The fields the program fills from the record; the tests' definition gives each a text of its own, so
// that a field left alone shows.
const char* const kDataFields[] = {"txtIDPaziente",    "txtOdl_filter_id", "txtOdv_od_add_id",
                                   "txtOdv_os_add_id", "txtOdv_filter_id", "txtOdv_usage_id"};

// Gives a field a text that no record or lookup row holds, such as (txtIDPaziente). Finding it
// later proves that the form left the field alone, which an empty text could not tell from a field
// that was cleared.
QString defined(const char* field) {
    return QStringLiteral("(%1)").arg(QLatin1String(field));
}

using Columns = std::map<QString, QVariant>;

class LowVisionReport : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    // Order matters here: the edited definition must be on disk before a form is loaded, and the
    // lookup and catalogue rows must exist before a test refers to their ids.
    void SetUp() override {
        DatabaseTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // rest would run on a half-prepared database.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(out.isValid());
        UpgradeDatabase();
        QDir(folder.path()).mkpath("RPT");
        QFile shipped(VELTRIX_PROGRAM_DIR "/RPT/VELTRIX.xml");
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        definition = QString::fromUtf8(shipped.readAll());
        // Other reports have fields of these names too: only this report's are given defined texts.
        const qsizetype start = definition.indexOf(QStringLiteral("<report name=\"stpLowvision\">"));
        // Stops here if the report is not found, since indexOf gives -1 and the split below would
        // then cut the text in the wrong place.
        ASSERT_GE(start, 0);
        QString own = definition.mid(start);
        // The tail searched runs from this report to the end of the file, so it takes in any
        // report that follows. Requiring exactly one match makes sure that the replacement, which
        // changes all matches, touches one field only.
        for (const char* field : kDataFields) {
            const QString tag = QStringLiteral("<field name=\"%1\" kind=\"text\"").arg(QLatin1String(field));
            ASSERT_EQ(own.count(tag), 1) << field;
            // Puts the text attribute straight after the kind attribute: for the patient field,
            // kind="text" becomes kind="text" text="(txtIDPaziente)".
            own.replace(tag, tag + QStringLiteral(" text=\"%1\"").arg(defined(field)));
        }
        definition = definition.left(start) + own;
        writeDefinition(definition);
        gApp = std::make_unique<CApp>(folder.path(), "veltrix");
        clinicSql("UPDATE tblStudio SET studioname = 'Studio Visus'");

        // The tables are emptied first so that the explicit ids below cannot collide with rows
        // already there, and so that the only names a report can find are the ones the tests know.
        for (const char* table : {"tblExFilter", "tblExAdd", "tblExUsage"}) {
            configSql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        }
        // Row 3 is disabled. A record that points to it must show an empty text, and its names
        // must not reach the page.
        configSql(
            "INSERT INTO tblExFilter (exfilter_id, exfilter_IT, exfilter_EN, enabled) VALUES "
            "(1, 'Giallo', 'Yellow', 1), (2, 'Grigio', 'Grey', 1), (3, 'Vecchio', 'Old', 0)");
        configSql(
            "INSERT INTO tblExAdd (exadd_id, exadd_IT, exadd_EN, enabled) VALUES "
            "(1, 'Add uno', 'Add one', 1), (2, 'Add due', 'Add two', 1)");
        configSql(
            "INSERT INTO tblExUsage (exusage_id, exusage_IT, exusage_EN, enabled) VALUES "
            "(1, 'Lettura', 'Reading', 1), (2, 'Televisione', 'Television', 1)");

        // A small aid catalogue of the practice's own; a disabled row still prints for a record holding it.
        handHeld = insert(
            "INSERT INTO tblAuxTypes (auxtype, auxtypecode, enabled, auxtypeowner) "
            "VALUES ('Palmare', 'MAN', 1, 'U')");
        const qint64 mounted = insert(
            "INSERT INTO tblAuxTypes (auxtype, auxtypecode, enabled, auxtypeowner) VALUES ('Montato', "
            "'STA', 0, 'U')");
        const qint64 lenses = insert(
            "INSERT INTO tblAuxGroups (auxgroupname, auxgroupowner, enabled, hidden) VALUES "
            "('Lenti', 'U', 1, 0)");
        // This group is marked hidden, yet an aid belonging to it must still appear in the list of
        // a record that holds it.
        const qint64 scopes = insert(
            "INSERT INTO tblAuxGroups (auxgroupname, auxgroupowner, enabled, hidden) VALUES "
            "('Telescopi', 'U', 1, 1)");
        nearDistance = insert(
            "INSERT INTO tblAuxDistances (auxdistname, auxdistvisus, enabled, auxdistowner) VALUES "
            "('Vicino', 0.4, 1, 'U')");
        // 0.125 has one decimal more than the report prints, so it also tests rounding: it is
        // expected as 0.13, while 0.4 above is expected as 0.40.
        farDistance = insert(
            "INSERT INTO tblAuxDistances (auxdistname, auxdistvisus, enabled, auxdistowner) VALUES "
            "('Lontano', 0.125, 1, 'U')");
        lens = addItem(lenses, handHeld, "LenteTre");
        stand = addItem(lenses, mounted, "LenteBanco");
        scope = addItem(scopes, handHeld, "Cannocchiale");
    }

    // Forms go first, while the application object and the database they may use still exist. No
    // event loop runs in a test, so the deferred deletions have to be delivered by hand before
    // gApp is reset.
    void TearDown() override {
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gApp.reset();
        DatabaseTest::TearDown();
    }

    // Replaces the definition file. The change is seen by forms loaded afterwards, so call it
    // before load.
    void writeDefinition(const QString& text) const { folder.writeFile("RPT/VELTRIX.xml", text.toUtf8()); }

    // Runs an insert on the clinic database and returns the new row's id, which the tests use to
    // link records, aids and catalogue rows.
    static qint64 insert(const QString& sql, const QVariantList& values = {}) {
        return clinicSql(sql, values).lastInsertId().toLongLong();
    }

    // The group comes before the type. Both are plain 64-bit ids, so swapping them compiles
    // without complaint and links the item to the wrong rows.
    static qint64 addItem(qint64 group, qint64 type, const QString& name) {
        return insert(
            "INSERT INTO tblAuxItems (auxgroup_id, auxtype_id, auxname, auxitemowner, enabled) VALUES (?, "
            "?, ?, 'U', 1)",
            {group, type, name});
    }

    // Inserts a low-vision record holding only the given columns; the others take the table's
    // defaults. Column names go into the statement's text while values are bound by position, so
    // names, marks and values are filled in the same loop to stay in step.
    static qint64 addRecord(const Columns& columns) {
        QStringList names;
        QStringList marks;
        QVariantList values;
        for (const auto& [name, value] : columns) {
            names << name;
            marks << "?";
            values << value;
        }
        // An insert with an empty column list is not valid SQL, so a record without columns needs
        // a statement of its own.
        if (names.isEmpty()) {
            return insert("INSERT INTO tblLowVision DEFAULT VALUES");
        }
        return insert(QStringLiteral("INSERT INTO tblLowVision (%1) VALUES (%2)")
                          .arg(names.join(", "), marks.join(", ")),
                      values);
    }

    // The zoom is a QVariant so that a test can pass an empty one, which is stored as NULL.
    static void addAid(qint64 record, qint64 item, qint64 distance, const QVariant& zoom) {
        insert(
            "INSERT INTO tblLowVisionAux (lowvision_id, auxitem_id, auxdist_id, auxitemzoomvalue) VALUES "
            "(?, ?, ?, ?)",
            {record, item, distance, zoom});
    }

    // Print type and record id must be set before Load, which builds the report from them. The id
    // is narrowed to 32 bits, and tests that look at the report's filter therefore compare it with
    // a 32-bit value.
    static frmPrint* load(qint64 id) {
        auto* w = FormRegistry::form<frmPrint>();
        w->setPrintType(ReportWindow::LowVision);
        w->setIDScheda(int32_t(id));
        w->Load();
        return w;
    }

    // Clicking the button only schedules the form's deletion; sending the deferred events carries
    // it out at once, so that the next load in a loop does not meet the old form.
    static void close(frmPrint* w) {
        w->cmdAzione[0]->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The one page of the shown report as the PDF has it.
    QString pdfPage(frmPrint* w) {
        const QString path = QDir(out.path()).filePath("lowvision.pdf");
        // Removes the file of an earlier pass. Otherwise an export that wrote nothing would be
        // hidden by the previous language's or record's page.
        QFile::remove(path);
        // The file name has to be queued before the click, because the export asks for it while
        // the click is being handled.
        dialogs->files.push_back(path);
        w->cmdAzione[1]->click();
        const QStringList pages = PdfPages::text(path);
        // A function that returns a value cannot use a fatal assertion. With no pages the failure
        // is noted and an empty string is returned, so the caller goes on and its own checks fail
        // too.
        EXPECT_EQ(pages.size(), 1);
        return pages.value(0);
    }

    // The page's lines with their runs of blanks made one.
    static QStringList lines(const QString& page) {
        QStringList result;
        for (const QString& line : page.split('\n')) {
            // Dropping blank lines makes neighbouring rows neighbours in the list, so a test can
            // find the heading at some index and expect the first aid at the next one.
            if (!line.trimmed().isEmpty()) {
                result << line.simplified();
            }
        }
        return result;
    }

    // Returns null when the definition has no Subreport field, so callers that use the result
    // directly need a definition that still has it.
    static Report* aids(frmPrint* w) {
        ReportField* holder = w->vsr.field("Subreport");
        return holder ? holder->subreport() : nullptr;
    }

    // An absent field yields a marker text instead of an empty string, so a test can tell a field
    // that is not there from one that is blank.
    static QString fieldText(frmPrint* w, const QString& name) {
        ReportField* f = w->vsr.field(name);
        return f ? f->text() : QStringLiteral("<missing>");
    }

    static QString aidFieldText(frmPrint* w, const QString& name) {
        ReportField* f = aids(w) ? aids(w)->field(name) : nullptr;
        return f ? f->text() : QStringLiteral("<missing>");
    }

    TempProgramFolder folder;
    QTemporaryDir out;
    // The edited definition as written by SetUp. A test that needs a different one works on a copy
    // and passes it to writeDefinition.
    QString definition;
    // Records message boxes. Most tests end by expecting none, so an unexpected error message
    // fails them even when the page looks right.
    ScopedRecordingMsgBox box;
    ScopedRecordingDialogs dialogs;
    ScopedClock clock{std::make_unique<FakeClock>()};
    // Numbers print with a decimal point unless a test sets up another locale of its own.
    ScopedLocale locale{dotLocale()};
    qint64 handHeld = 0;
    qint64 nearDistance = 0;
    qint64 farDistance = 0;
    qint64 lens = 0;
    qint64 stand = 0;
    qint64 scope = 0;
};

}  // namespace

TEST_F(LowVisionReport, CaptionsInEitherLanguageWithTheSectionTitlesInCapitals) {
    const qint64 id = addRecord({{"patient_id", 12}});
    addAid(id, lens, nearDistance, 3);
    for (const char* language : {"IT", "EN"}) {
        SCOPED_TRACE(language);
        // The language is switched before the form is loaded, and the expected labels are then
        // fetched in the same language.
        gLangCode = language;
        frmPrint* w = load(id);
        EXPECT_EQ(w->windowTitle(), GetLabel(337));
        EXPECT_EQ(w->vsr.report().name(), "stpLowvision");
        EXPECT_EQ(fieldText(w, "lblTitle"), GetLabel(337));
        EXPECT_EQ(fieldText(w, "lblCompanyInfo1"), "Studio Visus");
        const QString page = pdfPage(w);
        EXPECT_TRUE(page.contains(GetLabel(337)));
        for (const MainCaption& c : kMainCaptions) {
            SCOPED_TRACE(c.field);
            const QString stored = GetLabel(c.label);
            ASSERT_FALSE(stored.isEmpty());
            // Guards the check itself: if the stored label were already in capitals, the
            // comparison below would pass whether or not the form had converted it.
            ASSERT_NE(stored, stored.toUpper());
            EXPECT_EQ(fieldText(w, c.field), c.upper ? stored.toUpper() : stored);
            EXPECT_TRUE(page.contains(c.upper ? stored.toUpper() : stored));
            // For an ordinary caption, the capital form must be nowhere on the page, which catches
            // a conversion applied to too many fields.
            if (!c.upper) {
                EXPECT_FALSE(page.contains(stored.toUpper()));
            }
        }
        // The aid list's headings print as stored, above the record's aid.
        const QStringList shown = lines(page);
        QStringList headings;
        for (const auto& [field, label] : kAidCaptions) {
            EXPECT_EQ(aidFieldText(w, field), GetLabel(label)) << field;
            headings << GetLabel(label);
        }
        // The lines have single blanks, so the headings joined by one blank match the heading line
        // as a whole; this also proves their order from left to right.
        const qsizetype at = shown.indexOf(headings.join(' '));
        ASSERT_GE(at, 0) << page.toStdString();
        EXPECT_EQ(shown.value(at + 1), "Palmare Lenti Vicino 0.40 LenteTre 3");
        EXPECT_FALSE(page.contains(GetLabel(375)));
        close(w);
    }
    // The loop compares labels with labels, and would pass even if both languages gave the same
    // text. These fixed words show that the switch really changes them.
    gLangCode = "EN";
    EXPECT_EQ(GetLabel(337), "Low-vision assessment");
    EXPECT_EQ(GetLabel(206), "Distance glasses");
    gLangCode = "IT";
    EXPECT_EQ(GetLabel(206), "Occhiali per lontano");
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(LowVisionReport, AccentedLettersOfATitleAreCapitalsTooAndCaptionsStayAsStored) {
    // The expected capitals are written out instead of computed, so a conversion that skips
    // accented letters cannot pass. The last two rows are captions and must come out unchanged;
    // nested marks the one in the aid list.
    const struct {
        int label;
        const char* stored;
        const char* field;
        const char* shown;
        bool nested;
    } cases[] = {
        {204, "acuità è così", "lblOpto_title", "ACUITÀ È COSÌ", false},
        {341, "Esercizî più ùtili", "lblBsv_title", "ESERCIZÎ PIÙ ÙTILI", false},
        {216, "Ambedue gli òcchi", "lblOdl_for_both_eyes_title", "AMBEDUE GLI ÒCCHI", false},
        {211, "acuità Visiva", "lblRef_os_av_value", "acuità Visiva", false},
        {370, "tipò", "lblAuxtype", "tipò", true},
    };
    for (const auto& c : cases) {
        // Only the Italian text is changed, and before the form is loaded, so the expected texts
        // hold only while Italian is the current language.
        configSql("UPDATE tblLabels SET label_IT = ? WHERE label_id = ?",
                  {QString::fromUtf8(c.stored), c.label});
    }
    frmPrint* w = load(addRecord({}));
    const QString page = pdfPage(w);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const QString shown = QString::fromUtf8(c.shown);
        EXPECT_EQ(c.nested ? aidFieldText(w, c.field) : fieldText(w, c.field), shown);
        EXPECT_TRUE(page.contains(shown));
    }
    // This field shares label 216 with the distance section's title, so the one update above must
    // show in both places.
    EXPECT_EQ(fieldText(w, "lblOdv_for_both_eyes_title"), QString::fromUtf8("AMBEDUE GLI ÒCCHI"));
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(LowVisionReport, TheSixDataFieldsFollowTheirNullRules) {
    // A default-made QVariant is bound as NULL, so naming a column with it stores an explicit
    // NULL.
    const QVariant null;
    // Three rules are covered. A NULL patient id clears its field, while a NULL lookup id leaves
    // the definition's text. An id that is set but has no enabled row, such as 3 (disabled), 99 or
    // 0 (no row), gives an empty text.
    const struct {
        const char* what;
        Columns record;
        // Per field of kDataFields, Italian then English; nullptr: the definition's own text.
        std::vector<std::pair<const char*, const char*>> shown;
    } cases[] = {
        {"every id known",
         {{"patient_id", 4711},
          {"odl_filter_id", 2},
          {"odv_od_add_id", 1},
          {"odv_os_add_id", 2},
          {"odv_filter_id", 1},
          {"odv_usage_id", 2}},
         {{"4711", "4711"},
          {"Grigio", "Grey"},
          {"Add uno", "Add one"},
          {"Add due", "Add two"},
          {"Giallo", "Yellow"},
          {"Televisione", "Television"}}},
        {"every column Null",
         {{"patient_id", null},
          {"odl_filter_id", null},
          {"odv_od_add_id", null},
          {"odv_os_add_id", null},
          {"odv_filter_id", null},
          {"odv_usage_id", null}},
         {{"", ""},
          {nullptr, nullptr},
          {nullptr, nullptr},
          {nullptr, nullptr},
          {nullptr, nullptr},
          {nullptr, nullptr}}},
        {"disabled and missing ids",
         {{"patient_id", 7},
          {"odl_filter_id", 3},
          {"odv_od_add_id", 99},
          {"odv_os_add_id", null},
          {"odv_filter_id", 3},
          {"odv_usage_id", 0}},
         {{"7", "7"}, {"", ""}, {"", ""}, {nullptr, nullptr}, {"", ""}, {"", ""}}},
    };
    for (const auto& c : cases) {
        const qint64 id = addRecord(c.record);
        for (const char* language : {"IT", "EN"}) {
            SCOPED_TRACE(std::string(c.what) + " " + language);
            gLangCode = language;
            frmPrint* w = load(id);
            const QString page = pdfPage(w);
            // The index ties each field to its pair of expected texts, so the rows above must keep
            // the order of kDataFields.
            for (size_t i = 0; i < std::size(kDataFields); ++i) {
                SCOPED_TRACE(kDataFields[i]);
                const char* text = gLangCode == "IT" ? c.shown[i].first : c.shown[i].second;
                const QString expected = text ? QString::fromUtf8(text) : defined(kDataFields[i]);
                EXPECT_EQ(fieldText(w, kDataFields[i]), expected);
                if (!expected.isEmpty()) {
                    EXPECT_TRUE(page.contains(expected));
                }
                // The definition's own text must be on the page exactly when the field is meant to
                // be left alone. For a field expected to be empty, this is the page check that
                // matters, since an empty text cannot be searched for.
                EXPECT_EQ(page.contains(defined(kDataFields[i])), text == nullptr);
            }
            EXPECT_FALSE(page.contains("Vecchio"));
            EXPECT_FALSE(page.contains("Old"));
            close(w);
        }
    }
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(LowVisionReport, TheRecordsNumbersPrintInTheirFormsUnderEitherLocale) {
    // The values cover the number forms: spheres and cylinders print a sign and two decimals (1.25
    // as +1.25), zero prints without a sign (0.00), and axes print whole. Visus values have two
    // decimals, so 0.125 becomes 0.13, while contrast and magnification drop needless ones (2
    // stays 2). The left near axis is not set, so its caption must stand without a value.
    const qint64 id = addRecord({{"patient_id", 3},
                                 {"odl_od_sf", 1.25},
                                 {"odl_os_sf", -3.5},
                                 {"odl_od_cil", -0.75},
                                 {"odl_os_cil", 0},
                                 {"odl_od_ax", 90},
                                 {"odl_os_ax", 175},
                                 {"odl_od_av_value", 0.3},
                                 {"odl_os_av_value", 0.125},
                                 {"odv_od_sf", 2},
                                 {"odv_os_sf", 0.5},
                                 {"odv_od_cil", -1},
                                 {"odv_os_cil", 0.25},
                                 {"odv_od_ax", 5},
                                 {"ref_od_av_value", 0.8},
                                 {"ref_os_av_value", 0.05},
                                 {"ref_od_sen_con", 1.5},
                                 {"ref_os_sen_con", 2},
                                 {"qy4_test_target_visus", 0.4},
                                 {"qy4_test_result", 2.5},
                                 {"bsv_test_target_visus", 0.63}});
    addAid(id, lens, farDistance, 2.5);
    const struct {
        const char* what;
        QLocale locale;
        char separator;
    } locales[] = {{"dot", dotLocale(), '.'}, {"comma", commaLocale(), ','}};
    for (const auto& l : locales) {
        SCOPED_TRACE(l.what);
        // Overrides the fixture's locale for one pass. It has to be in place before load and stay
        // until the PDF is written, because the numbers are formatted in between.
        ScopedLocale scope(l.locale);
        frmPrint* w = load(id);
        const QStringList shown = lines(pdfPage(w));
        // Captions with their values, right eye then left eye, in the order of the page.
        const QStringList expected = {
            "Sfera +1.25 Sfera -3.50",
            "Cilindro -0.75 Cilindro 0.00",
            "Asse 90 Asse 175",
            "Acuità visiva 0.30 Acuità visiva 0.13",
            "Sfera +2.00 Sfera +0.50",
            "Cilindro -1.00 Cilindro +0.25",
            "Asse 5 Asse",
            "Acuità visiva 0.80 Acuità visiva 0.05",
            "Sensibilità al contrasto 1.5 Sensibilità al contrasto 2",
            "Visus obiettivo 0.40",
            "Fattore di ingrandimento 2.5",
            "Visus obiettivo 0.63",
            "Palmare Lenti Lontano 0.13 LenteTre 2.5",
        };
        qsizetype from = 0;
        for (QString line : expected) {
            // In the expected lines a dot occurs only as the decimal separator, so replacing them
            // all is enough: +1.25 becomes +1,25 in the comma pass.
            line.replace('.', QLatin1Char(l.separator));
            // Each search starts after the last line found, which checks the order as well as the
            // presence. A line that is not found leaves the start where it was, so the later lines
            // are still checked.
            const qsizetype at = shown.indexOf(line, from);
            EXPECT_GE(at, 0) << line.toStdString() << "\n" << shown.join('\n').toStdString();
            from = at < 0 ? from : at + 1;
        }
        close(w);
    }
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(LowVisionReport, TheAidListHoldsOnlyTheRecordsAidsAndBothSourcesReadTheClinicDatabase) {
    const qint64 first = addRecord({{"patient_id", 1}});
    const qint64 second = addRecord({{"patient_id", 2}});
    // The second record's aid is inserted between those of the first, so a list that ignored the
    // record filter would show it among the first record's rows.
    addAid(first, lens, nearDistance, 3);
    addAid(second, scope, farDistance, 6);
    // This aid has no zoom value and a disabled type. Its row must still be printed, ending with
    // the item's name.
    addAid(first, stand, farDistance, QVariant());
    addAid(first, lens, farDistance, 4);
    const struct {
        qint64 id;
        QStringList rows;
        QStringList absent;
    } reports[] = {
        {first,
         {"Palmare Lenti Vicino 0.40 LenteTre 3", "Montato Lenti Lontano 0.13 LenteBanco",
          "Palmare Lenti Lontano 0.13 LenteTre 4"},
         {"Cannocchiale", "Telescopi"}},
        {second, {"Palmare Telescopi Lontano 0.13 Cannocchiale 6"}, {"LenteTre", "LenteBanco"}},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(r.id);
        frmPrint* w = load(r.id);
        // The main report and the aid list each have a source of their own. Both must use the
        // clinic connection and filter on the same record, or the page would mix two patients'
        // data.
        for (const ReportDataSource* data : {&w->vsr.dataSource(), &aids(w)->dataSource()}) {
            EXPECT_EQ(data->connectionString(), gConnString);
            EXPECT_EQ(data->filterColumn(), "lowvision_id");
            EXPECT_EQ(data->filterValue(), QVariant(int32_t(r.id)));
        }
        EXPECT_TRUE(w->vsr.dataSource().recordSource().startsWith("SELECT L.*"));
        EXPECT_TRUE(aids(w)->dataSource().recordSource().startsWith("SELECT A.lowvision_id"));
        const QStringList shown = lines(pdfPage(w));
        const qsizetype heading = shown.indexOf(QStringList{GetLabel(370), GetLabel(371), GetLabel(372),
                                                            GetLabel(373), GetLabel(374), GetLabel(376)}
                                                    .join(' '));
        ASSERT_GE(heading, 0);
        // Takes all lines after the heading to the end of the page, so an extra, missing or
        // reordered row fails, and so does anything printed below the list.
        EXPECT_EQ(shown.mid(heading + 1), r.rows);
        for (const QString& text : r.absent) {
            EXPECT_FALSE(shown.join('\n').contains(text)) << text.toStdString();
        }
        close(w);
    }
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(LowVisionReport, EveryTextOfTheAidTableStandsWholeInItsColumnAGapApart) {
    const qint64 mounted = insert(
        "INSERT INTO tblAuxTypes (auxtype, auxtypecode, enabled, auxtypeowner) VALUES ('Montato su "
        "occhiale con clip magnetica', 'OCC', 1, 'U')");
    const qint64 lit = insert(
        "INSERT INTO tblAuxGroups (auxgroupname, auxgroupowner, enabled, hidden) VALUES "
        "('Lenti d''ingrandimento illuminate a LED', 'U', 1, 0)");
    const qint64 desk = insert(
        "INSERT INTO tblAuxDistances (auxdistname, auxdistvisus, enabled, auxdistowner) VALUES "
        "('Intermedio da scrivania', 0.4, 1, 'U')");
    const qint64 long_ = addItem(lit, mounted, "Lente con supporto illuminata e regolabile in altezza");
    // A name of one word wider than its column breaks inside it, up to the column's edge.
    const qint64 oneWord = addItem(lit, handHeld, "SuperVisionMaxiLEDAutofocusProfessional");
    const qint64 id = addRecord({{"patient_id", 12}});
    addAid(id, long_, desk, 2.5);
    addAid(id, lens, nearDistance, 3);
    addAid(id, oneWord, farDistance, 12);
    for (const char* language : {"IT", "EN"}) {
        SCOPED_TRACE(language);
        gLangCode = language;
        // Built anew for each language because the first row holds the translated headings. The
        // other rows give each cell's full text, which must be found whole even when it wraps over
        // several lines.
        const std::vector<QStringList> rows = {
            {GetLabel(370), GetLabel(371), GetLabel(372), GetLabel(373), GetLabel(374), GetLabel(376)},
            {"Montato su occhiale con clip magnetica", "Lenti d'ingrandimento illuminate a LED",
             "Intermedio da scrivania", "0.40", "Lente con supporto illuminata e regolabile in altezza",
             "2.5"},
            {"Palmare", "Lenti", "Vicino", "0.40", "LenteTre", "3"},
            {"Palmare", "Lenti d'ingrandimento illuminate a LED", "Lontano", "0.13",
             "SuperVisionMaxiLEDAutofocusProfessional", "12"},
        };
        frmPrint* w = load(id);
        const QString path = QDir(out.path()).filePath("aids.pdf");
        dialogs->files.push_back(path);
        w->cmdAzione[1]->click();
        // Words are read with their positions here, since plain page text could not show that one
        // column runs into the next.
        const std::vector<std::vector<PdfPages::Word>> words = PdfPages::words(path);
        ASSERT_EQ(words.size(), 1u);
        // The list's box starts 183 mm into the report header, below the 32 mm page header and the 15 mm
        // margin; the page has no footer.
        std::vector<PrintedTable::Column> columns;
        for (const char* field : {"fldAuxtype", "fldAuxgroupname", "fldAuxdistname", "fldAuxdistvisus",
                                  "fldAuxname", "fldAuxitemzoomvalue"}) {
            const ReportField* f = aids(w)->field(field);
            ASSERT_NE(f, nullptr) << field;
            // Field boxes are measured inside the report, so the 15 mm margin is added to bring
            // their edges into the same page coordinates as the words.
            columns.push_back({field, 15 + f->box().left(), 15 + f->box().right()});
        }
        // The area checked runs from 15 + 32 + 183 = 230 mm to 15 + 267 = 282 mm down the page.
        // Each fault found becomes a failure of its own, so one run shows all of them.
        for (const QString& fault :
             PrintedTable::faults(words[0], 15 + 32 + 183, 15 + 267, columns, rows, 1.5)) {
            ADD_FAILURE() << fault.toStdString();
        }
        close(w);
    }
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(LowVisionReport, ARecordIdWithoutARowKeepsTheDefinitionsTextsAndShowsNoRows) {
    // A different record with an aid is present, so that a report that ignored its filter would
    // have something wrong to show.
    const qint64 other = addRecord({{"patient_id", 31}, {"odl_od_sf", 1.75}, {"odl_filter_id", 1}});
    addAid(other, lens, nearDistance, 3);
    // Covers an id beyond the existing rows, a negative one and zero. Without a row even the
    // patient field keeps the definition's text, unlike a row whose patient id is NULL, which
    // clears it.
    for (const int32_t id : {int32_t(other + 1000), -3, 0}) {
        SCOPED_TRACE(id);
        frmPrint* w = load(id);
        for (const char* field : kDataFields) {
            EXPECT_EQ(fieldText(w, field), defined(field)) << field;
        }
        for (const ReportDataSource* data : {&w->vsr.dataSource(), &aids(w)->dataSource()}) {
            EXPECT_EQ(data->filterValue(), QVariant(id));
        }
        const QString page = pdfPage(w);
        EXPECT_TRUE(page.contains(GetLabel(206).toUpper()));
        EXPECT_TRUE(page.contains(GetLabel(374)));
        EXPECT_FALSE(page.contains("+1.75"));
        EXPECT_FALSE(page.contains("LenteTre"));
        EXPECT_FALSE(page.contains("Giallo"));
        close(w);
    }
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(LowVisionReport, AFieldTheDefinitionLacksIsSkippedAndTheRestIsBuilt) {
    const qint64 id = addRecord({{"patient_id", 8}, {"odv_usage_id", 1}, {"odl_filter_id", 2}});
    addAid(id, lens, nearDistance, 3);
    QString reduced = definition;
    // The field holding the aid list spans several lines, so the dot must match line breaks too;
    // the lazy match stops at the first closing tag. The count of one makes sure that nothing else
    // is cut out.
    const QRegularExpression nested(R"(\n *<field name="Subreport".*?</field>)",
                                    QRegularExpression::DotMatchesEverythingOption);
    ASSERT_EQ(reduced.count(nested), 1);
    reduced.remove(nested);
    for (const char* field : {"lblOdl_title", "txtOdv_usage_id"}) {
        const QRegularExpression line(QStringLiteral(R"(\n *<field name="%1" [^>]*/>)").arg(field));
        ASSERT_EQ(reduced.count(line), 1) << field;
        reduced.remove(line);
    }
    writeDefinition(reduced);
    frmPrint* w = load(id);
    ASSERT_TRUE(w->vsr.isLoaded());
    EXPECT_EQ(aids(w), nullptr);
    EXPECT_EQ(fieldText(w, "lblOdl_title"), "<missing>");
    // This and the checks below look at fields other than the removed ones, which must still be
    // filled: a missing field is passed over and does not end the work.
    EXPECT_EQ(fieldText(w, "lblOdv_title"), GetLabel(207).toUpper());
    EXPECT_EQ(fieldText(w, "lblAux_title"), GetLabel(342).toUpper());
    EXPECT_EQ(fieldText(w, "txtIDPaziente"), "8");
    EXPECT_EQ(fieldText(w, "txtOdl_filter_id"), "Grigio");
    EXPECT_EQ(w->vsr.dataSource().filterValue(), QVariant(int32_t(id)));
    EXPECT_EQ(w->vsr.dataSource().connectionString(), gConnString);
    const QString page = pdfPage(w);
    EXPECT_TRUE(page.contains(GetLabel(207).toUpper()));
    EXPECT_FALSE(page.contains("LenteTre"));
    EXPECT_FALSE(page.contains("Lettura"));
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(LowVisionReport, AnAidListThatCannotBeReadIsToldOnceAndTheRecordsFieldsAreSet) {
    const qint64 id = addRecord({{"patient_id", 9}, {"odv_usage_id", 2}});
    addAid(id, lens, nearDistance, 3);
    // Renaming the type table breaks the aid list's query but leaves the record and its lookups
    // readable, so the two can be told apart.
    clinicSql("ALTER TABLE tblAuxTypes RENAME TO tblAuxTypesGone");
    frmPrint* w = load(id);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith("Error "));
    EXPECT_TRUE(box->shown()[0].prompt.contains("tblAuxTypes"));
    EXPECT_EQ(fieldText(w, "txtIDPaziente"), "9");
    EXPECT_EQ(fieldText(w, "txtOdv_usage_id"), "Televisione");
    // The viewer must still reach its finished state, so the failed list does not stop the rest of
    // the report.
    EXPECT_TRUE(w->vp->statusText().startsWith("Done in "));
}

// A record that cannot be read is told as the lens report tells it, and the six fields keep the
// definition's texts: read on a clinic connection that is closed (the report's own sources, on
// connections of their own, still print the record), and read from a record table that is gone.
TEST_F(LowVisionReport, ARecordThatCannotBeReadIsToldAndItsFieldsKeepTheDefinitionsTexts) {
    const qint64 id = addRecord({{"patient_id", 14}, {"odl_filter_id", 1}, {"odv_usage_id", 2}});
    // Each case pairs a way to break the read with the way to undo it. The lambdas capture
    // nothing, as plain function pointers require, and act on the global connection and database.
    const struct {
        const char* what;
        void (*breakRead)();
        void (*repair)();
        // The report itself still reads the record, so nothing else is told.
        bool toldAlone;
        // What the engine's words say, if anything.
        const char* engineSays;
    } cases[] = {
        {"connection closed", [] { gConn.close(); }, [] { gConn.open(); }, true, ""},
        {"table gone", [] { clinicSql("ALTER TABLE tblLowVision RENAME TO tblLowVisionGone"); },
         [] { clinicSql("ALTER TABLE tblLowVisionGone RENAME TO tblLowVision"); }, false,
         "no such table: tblLowVision"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages of the previous case are dropped so that the first one recorded belongs to this
        // case.
        box->clear();
        c.breakRead();
        frmPrint* w = load(id);
        // Repaired straight after the load and before the first assertion, so a fatal failure
        // cannot leave the database broken, and the next case starts from a working one.
        c.repair();
        ASSERT_FALSE(box->shown().empty());
        const RecordingMsgBox::Shown& told = box->shown()[0];
        EXPECT_TRUE(told.prompt.startsWith(GetLabel(1681) + "\r\n")) << told.prompt.toStdString();
        EXPECT_TRUE(told.prompt.contains(c.engineSays)) << told.prompt.toStdString();
        // The statement is nothing the user can act on.
        EXPECT_FALSE(told.prompt.contains("SELECT")) << told.prompt.toStdString();
        EXPECT_EQ(told.buttons, vbmsg::vbOKOnly | vbmsg::vbExclamation);
        EXPECT_EQ(told.title, GetLabel(12));
        // With the table gone, the report's own source fails as well and may add messages, so the
        // count is checked only where that source can still read the record.
        if (c.toldAlone) {
            EXPECT_EQ(box->shown().size(), 1u) << box->shown().back().prompt.toStdString();
        }
        for (const char* field : kDataFields) {
            EXPECT_EQ(fieldText(w, field), defined(field)) << field;
        }
        // Captions do not depend on the record, so they must be set even though reading it failed.
        EXPECT_EQ(fieldText(w, "lblOdl_title"), GetLabel(206).toUpper());
        close(w);
    }
}
