/*
 * Drives the lens report of the print form from database to output: a test inserts an examination
 * row, loads the form with its id, and checks the report's field texts, the saved PDF or the page
 * view on screen. The fixture works on a marked copy of the shipped report definition in a
 * temporary program folder, so a field the report skips can be told from one it empties. Tables of
 * field patterns, expanded once per eye, feed the value tests. A form has to be loaded after the
 * database, language and locale are set, and closed before the next load.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/capp.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/reportwindow.h"
#include "platform/formregistry.h"
#include "reports/frmprint.h"
#include "reports/reportpreview.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/pdfpages.h"
#include "support/recordingdialogs.h"
#include "support/recordingmsgbox.h"
#include "support/tempprogramfolder.h"

namespace {

// The text the marked definition gives every data field and warning line of the lens report, so that a
// field the report leaves alone can be told from one it empties.
const QString kDefined = QStringLiteral("DEFINED");

// Holds the temporary folders, recorded dialogs and message boxes, fake clock and locale that the
// tests share. The members are built before SetUp and destroyed after TearDown, so the folders
// outlast the form and the application object.
class LensReportTest : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the set-up would go on without a usable database.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(out.isValid());
        QDir(folder.path()).mkpath("RPT");
        QDir(folder.path()).mkpath("images");
        // The shipped definition is only read; the marks go into the copy written to the temporary
        // folder.
        QFile shipped(VELTRIX_PROGRAM_DIR "/RPT/VELTRIX.xml");
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(shipped.readAll());
        // Splits the definition at the lens report, so that reports before it stay as shipped. A
        // definition without this report stops the set-up instead of leaving the tests with
        // unmarked fields.
        const qsizetype lens = xml.indexOf("<report name=\"stpZel\">");
        ASSERT_GE(lens, 0);
        QString report = xml.mid(lens);
        // Marks the txt fields whose names are letters and underscores, plus lblMsgODX and
        // lblMsgOSX, and only where kind="text" directly follows the name. So name="txtIDPaziente"
        // kind="text" gains text="DEFINED". A field written in another attribute order or with a
        // digit in its name keeps its shipped text. The replacement runs to the end of the file,
        // past this report if others follow it.
        report.replace(QRegularExpression("(<field name=\"(txt[A-Za-z_]+|lblMsgO[DS]X)\" kind=\"text\")"),
                       "\\1 text=\"" + kDefined + "\"");
        folder.writeFile("RPT/VELTRIX.xml", (xml.left(lens) + report).toUtf8());
        gApp = std::make_unique<CApp>(folder.path(), "veltrix");
        // The ring came with an upgrade of the clinic database.
        clinicSql("ALTER TABLE tblExaminations ADD COLUMN zel_od_brolt_ring_id DOUBLE");
        // Adding a column that already exists is an SQL error, so these statements rely on each
        // test starting from a clinic database without the ring columns.
        clinicSql("ALTER TABLE tblExaminations ADD COLUMN zel_os_brolt_ring_id DOUBLE");
    }

    void TearDown() override {
        // The order matters: forms are unloaded first, then deletions posted with deleteLater are
        // carried out by hand, as no event loop runs here to do it. Only then does the application
        // object go, so no form waiting for deletion outlives it.
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gApp.reset();
        DatabaseTest::TearDown();
    }

    // An examination of patient 7 with the columns given; the others Null.
    static int32_t addExamination(const std::vector<std::pair<QString, QVariant>>& columns) {
        // The three lists grow in step, one entry per column, so the nth mark belongs to the nth
        // name and value. They start with the patient, so an empty argument still gives a valid
        // statement.
        QStringList names{"patient_id"};
        QStringList marks{"?"};
        QVariantList values{7};
        for (const auto& [name, value] : columns) {
            names << name;
            marks << "?";
            values << value;
        }
        // Names are pasted into the SQL and values are bound. One column zel_od_lentype_id gives
        // "(patient_id, zel_od_lentype_id) VALUES (?, ?)". A null QVariant is bound as SQL NULL.
        // The id returned is the key that load() expects.
        return clinicSql(QString("INSERT INTO tblExaminations (%1) VALUES (%2)")
                             .arg(names.join(", "), marks.join(", ")),
                         values)
            .lastInsertId()
            .toInt();
    }

    // Print type and examination id are set before Load, which fills the report from them.
    // Language and locale have to be chosen before this call as well.
    static frmPrint* load(int32_t id) {
        auto* w = FormRegistry::form<frmPrint>();
        w->setPrintType(ReportWindow::ImplantExamination);
        w->setIDScheda(id);
        w->Load();
        return w;
    }

    // Closes the form through its own button and then runs the posted deletions at once, so the
    // next load does not meet a form still waiting to be deleted. Do not use the pointer after
    // this call.
    static void close(frmPrint* w) {
        w->cmdAzione[0]->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A field absent from the definition gives "<missing>", which differs from both the empty text
    // and the mark, so a misspelt name fails a comparison instead of passing as empty.
    static QString fieldText(frmPrint* w, const QString& name) {
        ReportField* f = w->vsr.field(name);
        return f ? f->text() : QStringLiteral("<missing>");
    }

    // Removes the file of an earlier call first, so an old PDF cannot pass for a new one when
    // saving fails. The path is queued before the click because the recorded dialog has to have
    // its answer ready when the button's handler asks for a file name.
    QString savePdf(frmPrint* w) {
        const QString path = QDir(out.path()).filePath("lens.pdf");
        QFile::remove(path);
        dialogs->files.push_back(path);
        w->cmdAzione[1]->click();
        return path;
    }

    // Writes a plain 60 x 40 JPEG, a 3:2 shape that the page view test relies on for its sizes.
    // The folders in the name are created first, because QImage::save does not create them. A
    // failed ASSERT here ends this helper only; the calling test continues and is reported as
    // failed.
    void writePicture(const QString& name, QRgb colour) const {
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(colour);
        const QString file = folder.file(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        ASSERT_TRUE(picture.save(file, "JPG"));
    }

    TempProgramFolder folder;
    QTemporaryDir out;
    ScopedRecordingMsgBox box;
    ScopedRecordingDialogs dialogs;
    ScopedClock clock{std::make_unique<FakeClock>()};
    // The default for tests that do not choose a locale themselves; the value test puts another
    // one over it for each round.
    ScopedLocale locale{dotLocale()};
};

// One field that shows its column's value directly, with a value per eye and the text expected
// under each locale.
struct FieldCase {
    const char* field;  // "%1" the eye
    // Also a pattern with "%1" for the eye. Its prefix need not match the field's:
    // txtZel_%1_kera_min shows ref_%1_kera_min.
    const char* column;
    QVariant od;
    QVariant os;
    // Under a "." locale and under a "," locale, right eye then left eye.
    const char* dotOd;
    const char* dotOs;
    const char* commaOd;
    const char* commaOs;
};

// The two eyes have different values in every row, so a report that swaps the eyes or reads one
// eye twice fails. Whole numbers are expected without decimals (43.0 as "43"), and only the
// decimal separator follows the locale (0.125 as "0,125"). The text "Lente 1.5" keeps its dot
// under the comma locale because it is not a number.
const std::vector<FieldCase>& plainFields() {
    static const std::vector<FieldCase> cases = {
        {"txtZel_%1_av_num", "zel_%1_av_num", 1.0, 2.0, "1", "2", "1", "2"},
        {"txtZel_%1_av_den", "zel_%1_av_den", 10.0, 20.0, "10", "20", "10", "20"},
        {"txtZel_%1_av_value", "zel_%1_av_value", 0.8, 0.125, "0.8", "0.125", "0,8", "0,125"},
        {"txtZel_%1_kera_min", "ref_%1_kera_min", 7.25, 7.5, "7.25", "7.5", "7,25", "7,5"},
        {"txtZel_%1_kera_max", "ref_%1_kera_max", 42.5, 43.0, "42.5", "43", "42,5", "43"},
        {"txtZel_%1_lun_ass", "ref_%1_lun_ass", 23.46, 24.01, "23.46", "24.01", "23,46", "24,01"},
        {"txtZel_%1_cam_ant", "ref_%1_cam_ant", 3.1, 2.95, "3.1", "2.95", "3,1", "2,95"},
        {"txtRef_%1_cellule_endo", "ref_%1_cellule_endo", 2200.0, 1900.0, "2200", "1900", "2200", "1900"},
        {"txtZel_%1_prisma_base", "zel_%1_prisma_base", 3.0, 12.0, "3", "12", "3", "12"},
        {"txtZel_%1_val_diottrico", "zel_%1_val_diottrico", 12.5, -2.25, "12.5", "-2.25", "12,5", "-2,25"},
        {"txtZel_%1_lens_desc", "zel_%1_lens_desc", "Lente 1.5", "Lente B", "Lente 1.5", "Lente B",
         "Lente 1.5", "Lente B"},
        {"txtRef_%1_white_to_white", "ref_%1_white_to_white", 11.75, 12.0, "11.75", "12", "11,75", "12"},
    };
    return cases;
}

// One field that shows the description of an id. The kind and the id together are what
// GetLookupDescription takes, and the test uses that call to get the expected text.
struct LookupCase {
    const char* field;
    const char* column;
    int32_t kind;
    int32_t od;
    int32_t os;
};

// Each row gives the eyes different ids, so a swap shows up as long as the descriptions differ
// too, which the test checks. The ring is the one row whose field starts with txtRef while its
// column starts with zel.
const std::vector<LookupCase>& lookupFields() {
    static const std::vector<LookupCase> cases = {
        {"txtZel_%1_simulator_id", "zel_%1_simulator_id", 10, 1, 2},
        {"txtZel_%1_stato_cristallino_id", "zel_%1_stato_cristallino_id", 12, 2, 1},
        {"txtZel_%1_eye_feature_id", "zel_%1_eye_feature_id", 16, 1, 2},
        {"txtZel_%1_lentype_id", "zel_%1_lentype_id", 17, 5, 3},
        {"txtRef_%1_brolt_ring_id", "zel_%1_brolt_ring_id", 19, 2, 1},
    };
    return cases;
}

// Puts the eye into a field or column pattern: "txtZel_%1_av_num" with "od" gives
// "txtZel_od_av_num".
QString eyed(const char* pattern, const char* eye) {
    return QString::fromLatin1(pattern).arg(QLatin1String(eye));
}

}  // namespace

// Fills all columns of both tables in one examination and loads it four times, for two locales and
// two languages. The stored row stays the same, so differences between the rounds come from locale
// and language alone.
TEST_F(LensReportTest, EachEyeShowsItsOwnValuesInTheirGeneralFormUnderEitherLocale) {
    std::vector<std::pair<QString, QVariant>> columns;
    for (const FieldCase& c : plainFields()) {
        columns.emplace_back(eyed(c.column, "od"), c.od);
        columns.emplace_back(eyed(c.column, "os"), c.os);
    }
    for (const LookupCase& c : lookupFields()) {
        columns.emplace_back(eyed(c.column, "od"), c.od);
        columns.emplace_back(eyed(c.column, "os"), c.os);
    }
    const int32_t id = addExamination(columns);
    for (const bool comma : {false, true}) {
        for (const char* language : {"IT", "EN"}) {
            SCOPED_TRACE(std::string(comma ? "comma " : "dot ") + language);
            // Lives until the end of the round, so that loading, saving the PDF and closing all
            // run under the same separator.
            ScopedLocale numbers(comma ? commaLocale() : dotLocale());
            // Set before loading, so the form and the GetLabel and GetLookupDescription calls that
            // supply the expected texts work in the same language.
            gLangCode = language;
            frmPrint* w = load(id);
            EXPECT_EQ(w->vsr.report().name(), "stpZel");
            EXPECT_EQ(w->windowTitle(), GetLabel(271));
            EXPECT_EQ(fieldText(w, "lblTitle"), GetLabel(271));
            EXPECT_EQ(fieldText(w, "txtIDPaziente"), "7");
            const QString page = PdfPages::text(savePdf(w)).join("\n");
            for (const FieldCase& c : plainFields()) {
                const QString od = QString::fromUtf8(comma ? c.commaOd : c.dotOd);
                const QString os = QString::fromUtf8(comma ? c.commaOs : c.dotOs);
                EXPECT_EQ(fieldText(w, eyed(c.field, "od")), od) << c.field;
                EXPECT_EQ(fieldText(w, eyed(c.field, "os")), os) << c.field;
                // The page search shows only that the text was printed somewhere, and a short
                // value such as "1" is easily found. The field comparisons above are what tie a
                // value to its eye.
                EXPECT_TRUE(page.contains(od)) << c.field;
                EXPECT_TRUE(page.contains(os)) << c.field;
            }
            for (const LookupCase& c : lookupFields()) {
                EXPECT_EQ(fieldText(w, eyed(c.field, "od")), GetLookupDescription(c.kind, c.od)) << c.field;
                EXPECT_EQ(fieldText(w, eyed(c.field, "os")), GetLookupDescription(c.kind, c.os)) << c.field;
                // These two checks keep the comparisons above meaningful: two empty or two equal
                // descriptions would also match a report that read the wrong id.
                EXPECT_FALSE(GetLookupDescription(c.kind, c.od).isEmpty()) << c.field;
                EXPECT_NE(GetLookupDescription(c.kind, c.od), GetLookupDescription(c.kind, c.os)) << c.field;
                // A long description takes two lines, beside the other eye's.
                for (const QString& word : GetLookupDescription(c.kind, c.od).split(' ')) {
                    EXPECT_TRUE(page.contains(word)) << c.field << " " << word.toStdString();
                }
            }
            // The short name of the lens type, not its long description.
            EXPECT_EQ(fieldText(w, "txtZel_od_lentype_id"),
                      language == std::string("IT") ? "Tipo Y" : "Type Y");
            close(w);
        }
    }
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(LensReportTest, CaptionsOfBothEyesInEitherLanguage) {
    // Only the patient is set, so the captions have to appear without any examination values.
    const int32_t id = addExamination({});
    const struct {
        const char* field;
        int label;
    } captions[] = {
        {"lblZel_%1_av_value", 211},       {"lblZel_%1_kera", 219},
        {"lblZel_%1_lun_ass", 220},        {"lblZel_%1_cam_ant", 221},
        {"lblRef_%1_cellule_endo", 273},   {"lblZel_%1_simulator_id", 223},
        {"lblZel_%1_prisma_base", 224},    {"lblZel_%1_stato_cristallino_id", 226},
        {"lblZel_%1_eye_feature_id", 276}, {"lblZel_%1_lentype_id", 279},
        {"lblZel_%1_val_diottrico", 278},  {"lblZel_%1_lens_desc", 297},
        {"lblRef_%1_white_to_white", 274}, {"lblRef_%1_brolt_ring_id", 335},
    };
    for (const char* language : {"IT", "EN"}) {
        SCOPED_TRACE(language);
        gLangCode = language;
        frmPrint* w = load(id);
        const QString page = PdfPages::text(savePdf(w)).join("\n");
        for (const auto& c : captions) {
            // An empty label would make the page search below succeed on any page, since every
            // string contains the empty string.
            ASSERT_FALSE(GetLabel(c.label).isEmpty()) << c.label;
            EXPECT_EQ(fieldText(w, eyed(c.field, "od")), GetLabel(c.label)) << c.field;
            EXPECT_EQ(fieldText(w, eyed(c.field, "os")), GetLabel(c.label)) << c.field;
            EXPECT_TRUE(page.contains(GetLabel(c.label))) << c.field;
        }
        EXPECT_EQ(fieldText(w, "lblEyeOD"), GetLabel(94));
        EXPECT_EQ(fieldText(w, "lblEyeOS"), GetLabel(95));
        close(w);
    }
}

// Null is handled in two ways: most fields are emptied, while the crystalline state, eye feature
// and lens type keep the text of the definition. The simulator and ring fields are lookups too,
// yet they are emptied.
TEST_F(LensReportTest, NullColumnsEmptyTheirFieldOrLeaveItAsDefined) {
    const int32_t id = addExamination({});
    const struct {
        const char* field;
        bool untouched;
    } cases[] = {
        {"txtZel_%1_av_num", false},
        {"txtZel_%1_av_den", false},
        {"txtZel_%1_av_value", false},
        {"txtZel_%1_kera_min", false},
        {"txtZel_%1_kera_max", false},
        {"txtZel_%1_lun_ass", false},
        {"txtZel_%1_cam_ant", false},
        {"txtRef_%1_cellule_endo", false},
        {"txtZel_%1_simulator_id", false},
        {"txtZel_%1_prisma_base", false},
        {"txtZel_%1_stato_cristallino_id", true},
        {"txtZel_%1_eye_feature_id", true},
        {"txtZel_%1_lentype_id", true},
        {"txtZel_%1_val_diottrico", false},
        {"txtZel_%1_lens_desc", false},
        {"txtRef_%1_white_to_white", false},
        {"txtRef_%1_brolt_ring_id", false},
    };
    frmPrint* w = load(id);
    for (const auto& c : cases) {
        for (const char* eye : {"od", "os"}) {
            // A null QString compares equal to an empty one, so QString() matches any field
            // without text.
            EXPECT_EQ(fieldText(w, eyed(c.field, eye)), c.untouched ? kDefined : QString()) << c.field << eye;
        }
    }
    // No lens type: no warning line written, no picture.
    EXPECT_EQ(fieldText(w, "lblMsgODX"), kDefined);
    EXPECT_EQ(fieldText(w, "lblMsgOSX"), kDefined);
    EXPECT_TRUE(w->vsr.field("picODX")->picture().isNull());
    EXPECT_TRUE(w->vsr.field("picOSX")->picture().isNull());
    close(w);
    EXPECT_TRUE(box->shown().empty());
}

// An id that finds no enabled row empties the field, even for the eye feature, which a Null column
// leaves alone. The left eye's feature is left Null here to show the two outcomes side by side.
TEST_F(LensReportTest, LookupIdsWithoutAnEnabledRowGiveTheEmptyText) {
    // Id 2 has a row but is switched off, while 99 is used as an id without a row; both have to
    // give the same empty text.
    configSql("UPDATE tblExZelSimulator SET enabled = 0 WHERE simulator_id = 2");
    const int32_t id = addExamination({{"zel_od_simulator_id", 2},
                                       {"zel_os_simulator_id", 99},
                                       {"zel_od_eye_feature_id", 99},
                                       {"zel_os_brolt_ring_id", 99}});
    frmPrint* w = load(id);
    EXPECT_EQ(fieldText(w, "txtZel_od_simulator_id"), "");
    EXPECT_EQ(fieldText(w, "txtZel_os_simulator_id"), "");
    EXPECT_EQ(fieldText(w, "txtZel_od_eye_feature_id"), "");
    EXPECT_EQ(fieldText(w, "txtZel_os_eye_feature_id"), kDefined);
    EXPECT_EQ(fieldText(w, "txtRef_os_brolt_ring_id"), "");
    close(w);
}

// For lens types 1 and 2 a depth of 2.0 or less, or none, gives label 229. With a greater depth, a
// count of 1600 or less, or none, gives label 277; otherwise the line is emptied. Depth goes
// first: 2.0 with a count of 1000 gives 229, not 277. The other lens types tried, and no lens
// type, leave the line as defined.
TEST_F(LensReportTest, WarningLinesAtAndAroundBothLimitsEachEyeOnItsOwn) {
    const QVariant null;
    const struct {
        const char* what;
        QVariant lenType, depth, cells;
        int label;  // 0 the empty text, -1 left as defined
    } cases[] = {
        {"D, depth at the limit", 1, 2.0, 1000.0, 229},
        {"D, depth just below", 1, 1.99, 3000.0, 229},
        {"D, depth above, count at the limit", 1, 2.01, 1600.0, 277},
        {"D, depth above, count just above", 1, 2.01, 1601.0, 0},
        {"G, depth above, count below", 2, 3.0, 1500.0, 277},
        {"G, no depth", 2, null, 3000.0, 229},
        {"G, no count", 2, 3.0, null, 277},
        {"G, both fine", 2, 3.5, 2500.0, 0},
        {"Q, shallow", 3, 1.0, 1000.0, -1},
        {"Y, shallow", 5, 1.0, 1000.0, -1},
        {"lens type 0", 0, 1.0, 1000.0, -1},
        {"no lens type", null, 1.0, 1000.0, -1},
    };
    // Turns the label column into the text to expect; 0 and -1 have to stay distinct, because an
    // emptied line and an untouched one are different results.
    const auto expected = [](int label) { return label > 0 ? GetLabel(label) : label == 0 ? "" : kDefined; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same case in either eye, the other eye with the opposite outcome where there is one.
        const int32_t right = addExamination({{"zel_od_lentype_id", c.lenType},
                                              {"ref_od_cam_ant", c.depth},
                                              {"ref_od_cellule_endo", c.cells},
                                              {"zel_os_lentype_id", 1},
                                              {"ref_os_cam_ant", 1.5}});
        frmPrint* w = load(right);
        EXPECT_EQ(fieldText(w, "lblMsgODX"), expected(c.label));
        // The left eye is fixed at type 1 with depth 1.5, so it warns about depth whatever the
        // right eye's case is.
        EXPECT_EQ(fieldText(w, "lblMsgOSX"), GetLabel(229));
        close(w);
        const int32_t left = addExamination({{"zel_os_lentype_id", c.lenType},
                                             {"ref_os_cam_ant", c.depth},
                                             {"ref_os_cellule_endo", c.cells},
                                             {"zel_od_lentype_id", 2},
                                             {"ref_od_cam_ant", 2.5},
                                             {"ref_od_cellule_endo", 1601.0}});
        w = load(left);
        EXPECT_EQ(fieldText(w, "lblMsgOSX"), expected(c.label));
        // Here the fixed eye is type 2 with depth 2.5 and count 1601, just past both limits, so
        // its line is empty while the left eye runs through the cases.
        EXPECT_EQ(fieldText(w, "lblMsgODX"), "");
        close(w);
    }
    // The warnings as printed.
    const int32_t both = addExamination({{"zel_od_lentype_id", 1},
                                         {"ref_od_cam_ant", 2.0},
                                         {"zel_os_lentype_id", 2},
                                         {"ref_os_cam_ant", 3.0},
                                         {"ref_os_cellule_endo", 1500.0}});
    gLangCode = "EN";
    frmPrint* w = load(both);
    // A warning may wrap on the page; simplified() turns line breaks and runs of spaces into
    // single spaces, so the search does not depend on where it wraps.
    const QString page = PdfPages::text(savePdf(w)).join(" ").simplified();
    EXPECT_TRUE(page.contains(GetLabel(229).left(20))) << page.toStdString();
    EXPECT_TRUE(page.contains(GetLabel(277).left(20))) << page.toStdString();
    close(w);
}

// The picture is images/ plus the lens type's code plus .jpg; for types 3 and 4 an underscore and
// the prism base come before the extension. Type 3 with base 3 shows KORMELQ_3.jpg, while type 5
// shows KORMELY.jpg whatever its base. Each case runs for either eye, with the other eye's box
// expected to stay empty.
TEST_F(LensReportTest, AnEyesPictureShowsOnlyWhereCodeAndPrismBaseNameAFile) {
    writePicture("images/KORMELY.jpg", qRgb(255, 0, 0));
    writePicture("images/KORMELQ_3.jpg", qRgb(0, 0, 255));
    // A decoy in a colour no case expects: if Q without a prism base fell back to the code alone,
    // green would turn up in the box.
    writePicture("images/KORMELQ.jpg", qRgb(0, 255, 0));
    writePicture("images/KORMELQA_12.jpg", qRgb(0, 0, 255));
    // This file and the one below really exist where the codes "../outside" and "sub/inside" would
    // lead. The empty box expected for those codes is therefore not explained by a missing file.
    writePicture("outside.jpg", qRgb(255, 0, 0));
    writePicture("images/sub/inside.jpg", qRgb(255, 0, 0));
    configSql(
        "INSERT INTO tblExZelLenTypes (lentype_id, lentype_IT, lentype_EN, lentypecode, enabled) VALUES "
        "(20, 'Fuori', 'Out', '../outside', 1), (21, 'Sotto', 'Below', 'sub/inside', 1), "
        "(22, 'Minuscolo', 'Lower', 'kormely', 1)");
    const QVariant null;
    const struct {
        const char* what;
        QVariant lenType, prismBase;
        // Zero cannot clash with a real colour, because qRgb sets the alpha bits and so gives a
        // nonzero value even for black.
        QRgb shown;  // 0 none
    } cases[] = {
        {"a plain code", 5, null, qRgb(255, 0, 0)},
        {"a plain code, its prism base not used", 5, 3, qRgb(255, 0, 0)},
        {"Q with its prism base", 3, 3, qRgb(0, 0, 255)},
        {"QA with its prism base", 4, 12, qRgb(0, 0, 255)},
        {"Q without a prism base, not the picture of the code alone", 3, null, 0},
        {"Q with a prism base without a file", 3, 4, 0},
        {"a code without a file", 1, null, 0},
        {"a code of another letter case", 22, null, 0},
        {"a code with ..", 20, null, 0},
        {"a code with /", 21, null, 0},
        {"lens type 0", 0, null, 0},
        {"no lens type", null, null, 0},
    };
    // At 36 dpi: the right eye's box from 15 mm, the left eye's from 107 mm, both 88 mm wide, 60 mm high
    // and 190 mm from the top of the page.
    const double px = 36 / 25.4;
    // One millimetre is 36 / 25.4, about 1.42 pixels, so the right eye's box starts near x = 21
    // and the left eye's near x = 152, both near y = 269. The indices match the eye loop below: 0
    // right, 1 left.
    const QRect boxes[] = {QRectF(15 * px, 190 * px, 88 * px, 60 * px).toRect(),
                           QRectF(107 * px, 190 * px, 88 * px, 60 * px).toRect()};
    // Returns the first plainly red, blue or green pixel of the area, or 0 if there is none. The
    // limits of 200 and 80 leave room for JPEG loss and scaling. White paper fails them because
    // its other channels are high, black text because none is.
    const auto colourIn = [](const QImage& page, const QRect& area) -> QRgb {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = page.pixel(x, y);
                const int r = qRed(p), g = qGreen(p), b = qBlue(p);
                if (r > 200 && g < 80 && b < 80)
                    return qRgb(255, 0, 0);
                if (b > 200 && r < 80 && g < 80)
                    return qRgb(0, 0, 255);
                if (g > 200 && r < 80 && b < 80)
                    return qRgb(0, 255, 0);
            }
        }
        return 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int eye : {0, 1}) {
            SCOPED_TRACE(eye == 0 ? "right eye" : "left eye");
            const char* side = eye == 0 ? "od" : "os";
            const int32_t id = addExamination({{eyed("zel_%1_lentype_id", side), c.lenType},
                                               {eyed("zel_%1_prisma_base", side), c.prismBase}});
            frmPrint* w = load(id);
            const QImage page = PdfPages::image(savePdf(w), 1, 36);
            ASSERT_FALSE(page.isNull());
            EXPECT_EQ(colourIn(page, boxes[eye]), c.shown);
            // This eye has neither lens type nor prism base in the row, so any colour here means
            // that a picture landed in the wrong box.
            EXPECT_EQ(colourIn(page, boxes[1 - eye]), QRgb(0));
            close(w);
        }
    }
}

// The page view shows each picture of the page in its own box: the practice's logo and an eye's lens, or
// both eyes' lenses without a logo.
TEST_F(LensReportTest, ThePageViewShowsEachPictureInItsOwnBox) {
    const QRgb red = qRgb(255, 0, 0);
    const QRgb green = qRgb(0, 255, 0);
    const QRgb blue = qRgb(0, 0, 255);
    writePicture("images/KORMELY.jpg", blue);
    writePicture("images/KORMELQ_3.jpg", green);
    QImage logo(200, 100, QImage::Format_RGB32);
    logo.fill(red);
    const QString logoFile = QDir(out.path()).filePath("logo.png");
    ASSERT_TRUE(logo.save(logoFile));
    // On the page, in millimetres, each picture as large as its box takes it: the 2:1 logo in its 40 x 24
    // box at 15 mm from the corner, each 3:2 lens in its eye's 88 x 60 box 190 mm from the top.
    const QRectF logoAt(15, 17, 40, 20);
    // The width limits both kinds of picture. A lens 88 mm wide is 88 * 40 / 60 = 58.67 mm high,
    // so centring it in 60 mm puts its top 0.67 mm down, at 190.67. The logo, 40 mm wide, is 20 mm
    // high and sits 2 mm down in its 24 mm box, at 17.
    const double lensHeight = 88 * 40 / 60.0;
    const QRectF rightAt(15, 190 + (60 - lensHeight) / 2, 88, lensHeight);
    const QRectF leftAt(107, 190 + (60 - lensHeight) / 2, 88, lensHeight);
    const QVariant null;
    const struct {
        const char* what;
        bool logo;
        QVariant rightLens;
        QVariant leftLens;
        // Lists what has to be seen; a colour left out of a case is checked to be absent from the
        // whole sheet.
        std::vector<std::pair<QRgb, QRectF>> shown;
    } cases[] = {
        {"the logo and the right eye's lens", true, 5, null, {{red, logoAt}, {blue, rightAt}}},
        {"the logo and the left eye's lens", true, null, 3, {{red, logoAt}, {green, leftAt}}},
        {"both eyes' lenses without a logo", false, 5, 3, {{blue, rightAt}, {green, leftAt}}},
    };
    // The pixels of the sheet that are plainly of one of the three colours.
    const auto boundsOf = [](const QImage& image, const QRect& sheet, QRgb colour) {
        // Starts as a null rectangle, which uniting with a pixel replaces by that pixel. It is
        // still null at the end if nothing matched, and the checks below read that as no picture.
        QRect bounds;
        for (int y = sheet.top(); y <= sheet.bottom(); ++y) {
            for (int x = sheet.left(); x <= sheet.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                const bool strong[] = {qRed(p) > 200, qGreen(p) > 200, qBlue(p) > 200};
                const bool weak[] = {qRed(p) < 80, qGreen(p) < 80, qBlue(p) < 80};
                // The channels that must be strong; the others must be weak. Red gives true,
                // false, false, so a white pixel does not count as red.
                const bool wanted[] = {qRed(colour) > 0, qGreen(colour) > 0, qBlue(colour) > 0};
                bool match = true;
                for (int i = 0; i < 3; ++i) {
                    match = match && (wanted[i] ? strong[i] : weak[i]);
                }
                if (match) {
                    bounds |= QRect(x, y, 1, 1);
                }
            }
        }
        return bounds;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written in every round, with Null for no logo, because the setting of the previous case
        // would otherwise still be in the table.
        clinicSql("UPDATE tblStudio SET studiologo = ?", {c.logo ? QVariant(logoFile) : QVariant()});
        // Lens type 3 finds its file only with a prism base, hence the 3 whenever the left eye has
        // a lens. Type 5 in the right eye needs none.
        const int32_t id = addExamination({{"zel_od_lentype_id", c.rightLens},
                                           {"zel_os_lentype_id", c.leftLens},
                                           {"zel_os_prisma_base", c.leftLens.isNull() ? null : QVariant(3)}});
        frmPrint* w = load(id);
        // The form needs a size, has to be shown and has to handle its pending events before the
        // view has a layout that can be measured and grabbed.
        w->resize(1000, 900);
        w->show();
        QApplication::processEvents();
        const ReportPageView* view = w->vp->view();
        ASSERT_EQ(view->pageCount(), 1);
        const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Clips the sheet to the grabbed image so that pixel() is not asked for points outside it.
        // The check after it requires that nothing was cut off, since a partly visible sheet would
        // give a wrong scale.
        const QRect sheet = view->pageRect(0).intersected(shown.rect());
        ASSERT_EQ(sheet, view->pageRect(0)) << "the page is not whole in sight";
        // The sheet stands for a page 210 mm wide. If it were 420 pixels wide, a millimetre would
        // be 2 pixels and the logo would run from 30 to 110 pixels across and from 34 to 74 down,
        // counted from the sheet's corner.
        const double perMm = sheet.width() / 210.0;
        for (const QRgb colour : {red, green, blue}) {
            SCOPED_TRACE(QString::number(colour, 16).toStdString());
            const QRect bounds = boundsOf(shown, sheet, colour);
            const auto expected = std::find_if(c.shown.begin(), c.shown.end(),
                                               [&](const auto& shown) { return shown.first == colour; });
            if (expected == c.shown.end()) {
                EXPECT_TRUE(bounds.isNull()) << "a picture where none belongs";
                continue;
            }
            const QRectF at(sheet.left() + expected->second.left() * perMm,
                            sheet.top() + expected->second.top() * perMm, expected->second.width() * perMm,
                            expected->second.height() * perMm);
            ASSERT_FALSE(bounds.isNull()) << "the picture is missing";
            EXPECT_NEAR(bounds.left(), at.left(), 2);
            // QRect::right() is the last pixel inside, one less than left plus width, while
            // QRectF::right() is the edge itself; adding 1 makes them comparable, and bottom()
            // works the same way. The 2 pixels of tolerance take up rounding and softened edges.
            EXPECT_NEAR(bounds.right() + 1, at.right(), 2);
            EXPECT_NEAR(bounds.top(), at.top(), 2);
            EXPECT_NEAR(bounds.bottom() + 1, at.bottom(), 2);
        }
        close(w);
    }
    EXPECT_TRUE(box->shown().empty());
}

// Without a row the data fields are left as defined, not emptied as they are for a row of Nulls;
// even the patient number keeps its mark. Captions and the practice's name do not depend on the
// examination and are still written, and no message appears.
TEST_F(LensReportTest, AnIdWithoutARowPrintsTheCaptionsAndHeaderOnly) {
    clinicSql("UPDATE tblStudio SET studioname = 'Studio Visus'");
    frmPrint* w = load(12345);
    EXPECT_EQ(fieldText(w, "lblTitle"), GetLabel(271));
    EXPECT_EQ(fieldText(w, "lblZel_od_av_value"), GetLabel(211));
    EXPECT_EQ(fieldText(w, "lblCompanyInfo1"), "Studio Visus");
    EXPECT_EQ(fieldText(w, "txtIDPaziente"), kDefined);
    for (const FieldCase& c : plainFields()) {
        EXPECT_EQ(fieldText(w, eyed(c.field, "od")), kDefined) << c.field;
        EXPECT_EQ(fieldText(w, eyed(c.field, "os")), kDefined) << c.field;
    }
    EXPECT_EQ(fieldText(w, "lblMsgODX"), kDefined);
    EXPECT_TRUE(w->vsr.field("picODX")->picture().isNull());
    const QString page = PdfPages::text(savePdf(w)).join("\n");
    EXPECT_TRUE(page.contains(GetLabel(271)));
    EXPECT_TRUE(page.contains("Studio Visus"));
    close(w);
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(LensReportTest, AFailingQueryShowsOneMessageAndStillPrintsTheCaptions) {
    // Renaming the table makes the examination query fail with an error, unlike the unknown id
    // above, which succeeds and finds nothing.
    clinicSql("ALTER TABLE tblExaminations RENAME TO tblExaminationsGone");
    frmPrint* w = load(1);
    // Has to stop the test when the count is wrong, because the next line reads the first message.
    // Exactly one is expected, so the failure is not reported again for further fields.
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1681)));
    EXPECT_EQ(fieldText(w, "lblZel_os_lens_desc"), GetLabel(297));
    // The failed query leaves the data fields untouched, just as an id without a row does.
    EXPECT_EQ(fieldText(w, "txtZel_od_av_num"), kDefined);
    close(w);
}
