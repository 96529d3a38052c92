#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/capp.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/reportwindow.h"
#include "platform/clock.h"
#include "platform/formregistry.h"
#include "reports/frmprint.h"
#include "reports/reporterrors.h"
#include "reports/reportfield.h"
#include "reports/reportpreview.h"
#include "reports/reportwindows.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/filemodes.h"
#include "support/folderstate.h"
#include "support/namesinorder.h"
#include "support/pdfpages.h"
#include "support/pixelprobe.h"
#include "support/printedtable.h"
#include "support/realsavedialog.h"
#include "support/recordingdialogs.h"
#include "support/recordingmsgbox.h"
#include "support/scopedhome.h"
#include "support/scopedprogramfiles.h"
#include "support/scriptedmodals.h"
#include "support/tempprogramfolder.h"
#include "syncrefusal.h"

namespace {

// A clock whose steady counter gives the scripted values in turn, then keeps the last one.
class SteppingClock : public Clock {
public:
    explicit SteppingClock(std::deque<qint64> ticks) : ticks_(std::move(ticks)) {}
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 2), QTime(10, 0)); }
    qint64 ticks() const override {
        if (ticks_.size() > 1) {
            const qint64 t = ticks_.front();
            ticks_.pop_front();
            return t;
        }
        return ticks_.empty() ? 0 : ticks_.front();
    }

private:
    mutable std::deque<qint64> ticks_;
};

// A folder of its own on a file system other than the temporary folder's, as a stick or a share is; null
// when the machine has none the test may write.
std::unique_ptr<QTemporaryDir> folderOnAnotherFileSystem() {
    struct stat temporary {};
    struct stat tmp {};
    if (::stat(QFile::encodeName(QDir::tempPath()).constData(), &temporary) != 0 ||
        ::stat("/tmp", &tmp) != 0) {
        return nullptr;
    }
    for (const QString& candidate : {QStringLiteral("/dev/shm"), QStringLiteral("/run/shm"),
                                     QStringLiteral("/run/user/%1").arg(::getuid())}) {
        struct stat there {};
        if (::stat(QFile::encodeName(candidate).constData(), &there) != 0 ||
            there.st_dev == temporary.st_dev || there.st_dev == tmp.st_dev) {
            continue;
        }
        auto folder = std::make_unique<QTemporaryDir>(QDir(candidate).filePath("veltrix-XXXXXX"));
        if (folder->isValid()) {
            return folder;
        }
    }
    return nullptr;
}

struct Patient {
    QString surname;
    QString firstname;
};

class ReportWindowTest : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(out.isValid());
        QDir(folder.path()).mkpath("RPT");
        ASSERT_TRUE(QFile::copy(VELTRIX_PROGRAM_DIR "/RPT/VELTRIX.xml", folder.file("RPT/VELTRIX.xml")));
        gApp = std::make_unique<CApp>(folder.path(), "veltrix");
        clinicSql(
            "UPDATE tblStudio SET studioname = 'Studio Visus', studioaddress = 'Via Po 3', studiocap = "
            "'10123', "
            "studiotown = 'Torino', studioprov = 'TO', studiopiva = '01234567890', "
            "studiophonenumber = '011 555', studiofaxnumber = '011 556'");
    }

    void TearDown() override {
        FormRegistry::unregisterFactory(ReportWindow::kDesignName);
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gApp.reset();
        DatabaseTest::TearDown();
    }

    static qint64 addPatient(const QString& surname, const QString& firstname,
                             const QVariantList& more = {}) {
        QVariantList values{surname, firstname};
        values << (more.size() > 0 ? more[0] : QVariant()) << (more.size() > 1 ? more[1] : QVariant())
               << (more.size() > 2 ? more[2] : QVariant());
        return clinicSql(
                   "INSERT INTO tblPatients (surname, firstname, birthdate, country_id, profession_id) "
                   "VALUES (?, ?, ?, ?, ?)",
                   values)
            .lastInsertId()
            .toLongLong();
    }

    static frmPrint* load(int32_t kind, int32_t id = 0) {
        auto* w = FormRegistry::form<frmPrint>();
        w->setPrintType(kind);
        w->setIDScheda(id);
        w->Load();
        return w;
    }

    static void close(frmPrint* w) {
        w->cmdAzione[0]->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Saves the shown report through the PDF button, the event loop running until the file is written; the
    // file's path.
    QString savePdf(frmPrint* w, const QString& name = "report.pdf") {
        const QString path = QDir(out.path()).filePath(name);
        dialogs->files.push_back(path);
        w->cmdAzione[1]->click();
        untilIdle(w);
        return path;
    }

    // The event loop runs until the window's engine has nothing left to do.
    static void untilIdle(frmPrint* w) {
        QElapsedTimer waited;
        waited.start();
        while (w->vsr.isBusy() && waited.elapsed() < 120000) {
            QTest::qWait(5);
        }
    }

    static std::vector<qint64> scratchIds() {
        std::vector<qint64> ids;
        QSqlQuery q = db::select(gConnCfg, "SELECT patient_id FROM stpPatients ORDER BY patient_id");
        while (q.next()) {
            ids.push_back(q.value(0).toLongLong());
        }
        return ids;
    }

    static QString fieldText(frmPrint* w, const QString& name) {
        ReportField* f = w->vsr.field(name);
        return f ? f->text() : QStringLiteral("<missing>");
    }

    TempProgramFolder folder;
    QTemporaryDir out;
    ScopedRecordingMsgBox box;
    ScopedRecordingDialogs dialogs;
    ScopedClock clock{std::make_unique<FakeClock>()};
    ScopedLocale locale{dotLocale()};
};

struct CaptionCase {
    int32_t kind;
    const char* report;
    int title;
    std::vector<std::pair<const char*, int>> captions;
};

const std::vector<CaptionCase>& captionCases() {
    static const std::vector<CaptionCase> cases = {
        {0,
         "stpPatientSheet",
         172,
         {{"lblFirstname", 173},
          {"lblSurname", 174},
          {"lblSex", 175},
          {"lblBirthdate", 176},
          {"lblAge", 177},
          {"lblAddress1", 178},
          {"lblAddress2", 179},
          {"lblTown", 180},
          {"lblProv", 270},
          {"lblCountry", 181},
          {"lblCap", 182},
          {"lblCodfis", 183},
          {"lblSanitaryCardNumber", 184},
          {"lblHospital", 185},
          {"lblProfession", 186},
          {"lblSubsidy", 187},
          {"lblEntitled", 188},
          {"lblInfirmity", 189},
          {"lblPhoneNumber", 190},
          {"lblMobileNumber", 191},
          {"lblNote", 192}}},
        {1,
         "stpPatientList",
         197,
         {{"lblSurname", 174},
          {"lblFirstname", 136},
          {"lblAddress1", 178},
          {"lblTown", 180},
          {"lblCap", 182},
          {"lblPhone", 190},
          {"lblMobile", 191}}},
    };
    return cases;
}

}  // namespace

TEST_F(ReportWindowTest, TitleAndCaptionsInEitherLanguageOnScreenAndInThePdf) {
    const qint64 id = addPatient("Rossi", "Anna");
    for (const CaptionCase& c : captionCases()) {
        for (const char* language : {"IT", "EN"}) {
            SCOPED_TRACE(std::string(c.report) + " " + language);
            gLangCode = language;
            frmPrint* w = load(c.kind, int32_t(id));
            EXPECT_EQ(w->windowTitle(), GetLabel(c.title));
            EXPECT_EQ(w->cmdAzione[0]->text(), GetLabel(4));
            EXPECT_EQ(w->cmdAzione[1]->text(), "PDF");
            EXPECT_EQ(w->vsr.report().name(), c.report);
            EXPECT_EQ(fieldText(w, "lblTitle"), GetLabel(c.title));
            const QStringList pages = PdfPages::text(savePdf(w));
            ASSERT_EQ(pages.size(), 1);
            EXPECT_TRUE(pages[0].contains(GetLabel(c.title)));
            for (const auto& [field, label] : c.captions) {
                EXPECT_EQ(fieldText(w, field), GetLabel(label)) << field;
                EXPECT_TRUE(pages[0].contains(GetLabel(label))) << field;
            }
            EXPECT_TRUE(pages[0].contains("Rossi"));
            EXPECT_TRUE(pages[0].contains("Anna"));
            close(w);
        }
    }
    gLangCode = "EN";
    EXPECT_EQ(GetLabel(197), "Patient list");
    EXPECT_EQ(GetLabel(136), "Name");
    EXPECT_EQ(GetLabel(250), "VAT number");
    gLangCode = "IT";
    EXPECT_EQ(GetLabel(197), "Elenco pazienti");
    EXPECT_EQ(GetLabel(250), "Partita IVA");
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(ReportWindowTest, HeaderLinesKeepTheirSeparatorsAroundNullColumns) {
    const QVariant null;
    const struct {
        const char* what;
        QVariantList row;  // name, address, cap, town, prov, VAT, phone, fax
        std::array<QString, 4> lines;
    } cases[] = {
        {"every column",
         {"Studio Visus", "Via Po 3", "10123", "Torino", "TO", "01234567890", "011 555", "011 556"},
         {"Studio Visus", "Via Po 3 - 10123 - Torino (TO)", "Partita IVA : 01234567890",
          "Telefono : 011 555 - fax : 011 556"}},
        {"no postal code, province, VAT number",
         {"Studio Visus", "Via Po 3", null, "Torino", null, null, "011 555", null},
         {"Studio Visus", "Via Po 3 -  - Torino ()", "Partita IVA : ", "Telefono : 011 555 - fax : "}},
        {"nothing at all",
         {null, null, null, null, null, null, null, null},
         {"", " -  -  ()", "Partita IVA : ", "Telefono :  - fax : "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clinicSql(
            "UPDATE tblStudio SET studioname = ?, studioaddress = ?, studiocap = ?, studiotown = ?, "
            "studioprov = ?, studiopiva = ?, studiophonenumber = ?, studiofaxnumber = ?",
            c.row);
        frmPrint* w = load(1);
        EXPECT_EQ(w->headerLines(), c.lines);
        const QStringList pages = PdfPages::text(savePdf(w));
        ASSERT_EQ(pages.size(), 1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(fieldText(w, QStringLiteral("lblCompanyInfo%1").arg(i + 1)), c.lines[size_t(i)]);
            // The PDF's text keeps the words of a line, not the width of its blanks.
            if (!c.lines[size_t(i)].trimmed().isEmpty()) {
                EXPECT_TRUE(pages[0].simplified().contains(c.lines[size_t(i)].simplified())) << i;
            }
        }
        close(w);
    }
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(ReportWindowTest, TheHeaderComesFromTheFirstPracticeRowAndIsEmptyWithoutOne) {
    clinicSql("INSERT INTO tblStudio (studioname, studiologo) VALUES ('Left over', '/nowhere/logo.png')");
    frmPrint* w = load(0);
    EXPECT_EQ(w->headerLines()[0], "Studio Visus");
    EXPECT_EQ(w->logoPath(), "");
    close(w);

    clinicSql("DELETE FROM tblStudio");
    w = load(1);
    EXPECT_EQ(w->headerLines(), (std::array<QString, 4>{}));
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(fieldText(w, QStringLiteral("lblCompanyInfo%1").arg(i)), "");
    }
    const QStringList pages = PdfPages::text(savePdf(w));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(GetLabel(197)));
    EXPECT_FALSE(pages[0].contains(GetLabel(250)));
    EXPECT_FALSE(pages[0].contains("fax"));
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(ReportWindowTest, TheLogoStandsInsideItsBoxAndIsAbsentWhenItsFileIsMissing) {
    QImage logo(200, 100, QImage::Format_RGB32);
    logo.fill(qRgb(255, 0, 0));
    const QString logoFile = QDir(out.path()).filePath("logo.png");
    ASSERT_TRUE(logo.save(logoFile));
    const auto redBounds = [](const QImage& page) {
        QRect bounds;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                if (qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80) {
                    bounds |= QRect(x, y, 1, 1);
                }
            }
        }
        return bounds;
    };
    // At 72 dpi: the box is 40 x 24 mm at 15 mm from the top left corner; the 2:1 picture takes its whole
    // width and 20 mm of its height, in the middle.
    const double px = 72 / 25.4;
    const QRectF logoBox(15 * px, 15 * px, 40 * px, 24 * px);
    const QRectF picture(15 * px, 17 * px, 40 * px, 20 * px);

    const struct {
        const char* what;
        QVariant stored;
        bool shown;
    } cases[] = {
        {"a picture file", logoFile, true},
        {"a missing file", QDir(out.path()).filePath("gone.png"), false},
        {"not a picture", QString(VELTRIX_PROGRAM_DIR "/RPT/VELTRIX.xml"), false},
        {"empty", "", false},
        {"Null", QVariant(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clinicSql("UPDATE tblStudio SET studiologo = ?", {c.stored});
        for (int kind : {0, 1}) {
            SCOPED_TRACE(kind);
            frmPrint* w = load(kind);
            EXPECT_EQ(w->logoPath(), c.stored.toString());
            const QString pdf = savePdf(w);
            const QImage page = PdfPages::image(pdf, 1, 72);
            ASSERT_FALSE(page.isNull());
            const QRect red = redBounds(page);
            if (c.shown) {
                EXPECT_TRUE(logoBox.adjusted(-1.5, -1.5, 1.5, 1.5).contains(QRectF(red)))
                    << red.x() << "," << red.y() << " " << red.width() << "x" << red.height();
                EXPECT_NEAR(red.left(), picture.left(), 1.5);
                EXPECT_NEAR(red.right() + 1, picture.right(), 1.5);
                EXPECT_NEAR(red.top(), picture.top(), 1.5);
                EXPECT_NEAR(red.bottom() + 1, picture.bottom(), 1.5);
            } else {
                EXPECT_TRUE(red.isNull());
            }
            EXPECT_EQ(PdfPages::text(pdf).size(), 1);
            close(w);
        }
    }
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(ReportWindowTest, TheListRunsOverPagesWithItsHeaderOnEachAndNamesSortedCaseBlind) {
    // Case and accents aside, these sort by first name; a comparison of the letters' codes would not.
    const std::vector<Patient> special = {
        {"ROSSI", "Carla"}, {"Rossi", "bruno"}, {"rossi", "Anna"}, {"Èrba", "Marco"},
        {"èrba", "luca"},   {"Abate", "Zoe"},   {"abate", "ugo"},  {"Zeta", "Piero"},
    };
    for (const Patient& p : special) {
        addPatient(p.surname, p.firstname);
    }
    for (int i = 1; i <= 92; ++i) {
        addPatient("Filler", QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0')));
    }
    std::vector<Patient> expected = {{"abate", "ugo"}, {"Abate", "Zoe"}, {"èrba", "luca"}, {"Èrba", "Marco"}};
    for (int i = 1; i <= 92; ++i) {
        expected.push_back({"Filler", QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0'))});
    }
    for (const Patient& p :
         std::vector<Patient>{{"rossi", "Anna"}, {"Rossi", "bruno"}, {"ROSSI", "Carla"}, {"Zeta", "Piero"}}) {
        expected.push_back(p);
    }

    frmPrint* w = load(1, 12345);
    EXPECT_EQ(scratchIds().size(), 100u);
    const QStringList pages = PdfPages::text(savePdf(w));
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(w->vp->pageCount(), 3);
    std::vector<Patient> printed;
    std::vector<int> perPage;
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        EXPECT_TRUE(pages[p].contains(GetLabel(197)));
        EXPECT_TRUE(pages[p].contains("Studio Visus"));
        EXPECT_TRUE(pages[p].contains("Via Po 3 - 10123 - Torino (TO)"));
        for (int label : {174, 136, 178, 180, 182, 190, 191}) {
            EXPECT_TRUE(pages[p].contains(GetLabel(label))) << label;
        }
        int rows = 0;
        QString lastLine;
        for (const QString& line : pages[p].split('\n')) {
            const QStringList words = line.simplified().split(' ');
            if (words.size() >= 2) {
                for (const Patient& known : expected) {
                    if (words[0] == known.surname && words[1] == known.firstname) {
                        printed.push_back(known);
                        ++rows;
                    }
                }
            }
            if (!line.trimmed().isEmpty()) {
                lastLine = line.trimmed();
            }
        }
        perPage.push_back(rows);
        EXPECT_EQ(lastLine, QString::number(p + 1));
    }
    EXPECT_EQ(perPage, (std::vector<int>{43, 43, 14}));
    ASSERT_EQ(printed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(printed[i].surname + " " + printed[i].firstname,
                  expected[i].surname + " " + expected[i].firstname)
            << i;
    }
    EXPECT_TRUE(box->shown().empty());
}

// The list prints the names in the order an Italian reader expects, whatever order they were stored in.
TEST_F(ReportWindowTest, TheListPrintsNamesInTheLanguagesOrder) {
    for (const QString& name : namesAsStored()) {
        addPatient(name, "X");
    }
    frmPrint* w = load(1, 12345);
    const QStringList pages = PdfPages::text(savePdf(w));
    ASSERT_EQ(pages.size(), 1);
    const QStringList expected = namesInItalianOrder();
    QStringList printed;
    for (const QString& line : pages[0].split('\n')) {
        const QString row = line.simplified();
        for (const QString& name : expected) {
            if (row.startsWith(name + " X")) {
                printed << name;
            }
        }
    }
    EXPECT_EQ(printed, expected);
    EXPECT_TRUE(box->shown().empty());
}

// Each row as the list shows it: surname, first name, address, town, postal code, phone, mobile.
TEST_F(ReportWindowTest, TheListPrintsEveryNameAddressAndPhoneWholeInItsColumnAGapApart) {
    const std::vector<QStringList> rows = {
        {"Bianchi", "Ugo", "Via Po 1", "Rimini", "47921", "0541 1", "333 2"},
        {"Della Valle Sanseverino", "Maria Antonietta Benedetta", "Via dei Mille Garibaldini 128 scala B",
         "San Giovanni in Marignano", "47842", "+39 0541 123456", "+39 333 1234567"},
        // A number longer than its column goes on in the column's next line, one without blanks too.
        {"Rossi", "Anna", "Viale Ceccarini 7", "Riccione", "47838", "+390541123456789012345 interno 204",
         "+3933312345678901234"},
        {"Zanetti", "Lia", "", "Cattolica", "", "", "0541 2"},
    };
    // Entered out of their order: the list sorts them.
    for (const int r : {2, 0, 3, 1}) {
        QVariantList values;
        for (const QString& value : rows[size_t(r)]) {
            values << (value.isEmpty() ? QVariant() : QVariant(value));
        }
        clinicSql(
            "INSERT INTO tblPatients (surname, firstname, address1, town, cap, phonenumber, mobilenumber) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            values);
    }
    frmPrint* w = load(1);
    const QString pdf = savePdf(w);
    const std::vector<std::vector<PdfPages::Word>> words = PdfPages::words(pdf);
    ASSERT_EQ(words.size(), 1u);
    // The page's margins are 15 mm; the rows start below the 40 mm page header, the footer at 259 mm.
    std::vector<PrintedTable::Column> columns;
    for (const char* field : {"fldSurname", "fldFirstname", "fldAddress1", "fldTown", "fldCap",
                              "fldPhoneNumber", "fldMobileNumber"}) {
        const ReportField* f = w->vsr.field(field);
        ASSERT_NE(f, nullptr) << field;
        columns.push_back({field, 15 + f->box().left(), 15 + f->box().right()});
    }
    for (const QString& fault : PrintedTable::faults(words[0], 15 + 40, 15 + 259, columns, rows, 1.5)) {
        ADD_FAILURE() << fault.toStdString();
    }
    // A number its column holds stands whole on one line.
    const QStringList pages = PdfPages::text(pdf);
    ASSERT_EQ(pages.size(), 1);
    for (const char* number : {"+39 0541 123456", "+39 333 1234567"}) {
        EXPECT_TRUE(pages[0].contains(number)) << number;
    }
    EXPECT_FALSE(pages[0].contains(QChar(0x2026)));
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(ReportWindowTest, EachSheetHoldsItsOwnPatientWithDescriptionsAndAge) {
    // Country 23 is no longer offered; the profession is not known.
    const qint64 first = addPatient("Bianchi", "Luisa", {"1980-06-15", 4, 7});
    const qint64 second = addPatient("Verdi", "Paolo", {"1990-01-02", 23});
    const struct {
        qint64 id;
        QStringList shown;
        QStringList notShown;
    } sheets[] = {
        {first, {"Bianchi", "Luisa", "15/06/1980", "45", "Svizzera", "Insegnante"}, {"Verdi"}},
        {second, {"Verdi", "Paolo", "02/01/1990", "36"}, {"Bianchi", "Svizzera", "Insegnante"}},
    };
    for (const auto& s : sheets) {
        SCOPED_TRACE(s.id);
        frmPrint* w = load(0, int32_t(s.id));
        EXPECT_EQ(scratchIds(), std::vector<qint64>{s.id});
        const QStringList pages = PdfPages::text(savePdf(w));
        ASSERT_EQ(pages.size(), 1);
        for (const QString& text : s.shown) {
            EXPECT_TRUE(pages[0].contains(text)) << text.toStdString();
        }
        for (const QString& text : s.notShown) {
            EXPECT_FALSE(pages[0].contains(text)) << text.toStdString();
        }
        // The age stands on the line of its caption.
        bool ageLine = false;
        for (const QString& line : pages[0].split('\n')) {
            if (line.contains(GetLabel(177))) {
                ageLine = line.simplified() == GetLabel(177) + " " + s.shown[3];
            }
        }
        EXPECT_TRUE(ageLine);
        close(w);
    }
    QSqlQuery stored = db::select(gConnCfg, "SELECT country_value, profession_value FROM stpPatients");
    ASSERT_TRUE(stored.next());
    EXPECT_FALSE(stored.value(0).isNull());
    EXPECT_EQ(stored.value(0).toString(), "");
    EXPECT_TRUE(stored.value(1).isNull());

    // A patient that no longer exists: the captions and no data.
    frmPrint* w = load(0, 999);
    EXPECT_TRUE(scratchIds().empty());
    const QStringList pages = PdfPages::text(savePdf(w));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(GetLabel(174)));
    EXPECT_FALSE(pages[0].contains("Verdi"));
    close(w);

    load(1);
    EXPECT_EQ(scratchIds(), (std::vector<qint64>{first, second}));
    EXPECT_TRUE(box->shown().empty());
}

namespace {

// A note of numbered pieces, "p001 visus stabile;" and on, to be found again in print.
QString numberedNote(int pieces) {
    QStringList out;
    for (int i = 1; i <= pieces; ++i) {
        out << QStringLiteral("p%1 visus stabile;").arg(i, 3, 10, QLatin1Char('0'));
    }
    return out.join(' ');
}

// The numbers of the note's pieces in a text, in reading order.
QStringList piecesIn(const QString& text) {
    QStringList out;
    static const QRegularExpression piece(QStringLiteral("\\bp(\\d{3})\\b"));
    for (auto match = piece.globalMatch(text); match.hasNext();) {
        out << match.next().captured(1);
    }
    return out;
}

}  // namespace

TEST_F(ReportWindowTest, ALongNoteGrowsTheSheetOverPagesWithEveryPieceOnceAndAShortOneStaysInItsBox) {
    // The sheet's page: 267 mm inside the margins, a 32 mm page header, an 8 mm footer from 259 mm; the
    // note's box is 30 mm high at 140 mm of the report header.
    constexpr double kHeader = 32;
    constexpr double kFooterTop = 259;
    const QRectF noteBox(57, kHeader + 140, 123, 30);
    const struct {
        int pieces;
        int pages;
    } cases[] = {{3, 1}, {80, 1}, {130, 2}, {400, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pieces) + " pieces");
        const QString note = numberedNote(c.pieces);
        const qint64 id = addPatient("Rossi", "Anna");
        clinicSql("UPDATE tblPatients SET note = ? WHERE patient_id = ?", {note, id});
        frmPrint* w = load(0, int32_t(id));
        const QString pdf = savePdf(w);
        const QStringList pages = PdfPages::text(pdf);
        ASSERT_EQ(pages.size(), c.pages);
        EXPECT_EQ(w->vp->pageCount(), c.pages);
        QStringList printed;
        for (int p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            EXPECT_TRUE(pages[p].contains(GetLabel(172)));
            EXPECT_TRUE(pages[p].contains("Studio Visus"));
            EXPECT_FALSE(pages[p].contains(QChar(0x2026)));
            const QStringList here = piecesIn(pages[p]);
            EXPECT_FALSE(here.isEmpty());
            printed += here;
            QString lastLine;
            for (const QString& line : pages[p].split('\n')) {
                if (!line.trimmed().isEmpty()) {
                    lastLine = line.trimmed();
                }
            }
            EXPECT_EQ(lastLine, QString::number(p + 1));
        }
        EXPECT_EQ(printed, piecesIn(note)) << "every piece once, in order";

        // The note's lines stand between the page header and the footer of their page.
        const ReportDocument& document = w->vp->document();
        ASSERT_EQ(document.pageCount(), c.pages);
        int noteItems = 0;
        for (const ReportDocument::Page& page : document.pages()) {
            for (const ReportDocument::Item& item : page) {
                if (!piecesIn(item.text).isEmpty()) {
                    ++noteItems;
                    EXPECT_GE(item.box.top(), kHeader - 1e-9);
                    EXPECT_LE(item.box.bottom(), kFooterTop + 1e-9);
                    EXPECT_NEAR(item.box.left(), noteBox.left(), 1e-9);
                    EXPECT_NEAR(item.box.width(), noteBox.width(), 1e-9);
                }
            }
        }
        if (c.pieces == 3) {
            // A note its box holds is drawn in that box as it always was.
            ASSERT_EQ(noteItems, 1);
            bool found = false;
            for (const ReportDocument::Item& item : document.pages()[0]) {
                if (item.text == note) {
                    found = true;
                    EXPECT_EQ(item.box, noteBox);
                }
            }
            EXPECT_TRUE(found);
        } else {
            EXPECT_GT(noteItems, 7);
        }

        // Seen on paper: below the footer's top only the page number, in the middle of the page.
        for (int p = 1; p <= c.pages; ++p) {
            SCOPED_TRACE("image of page " + std::to_string(p));
            const QImage image = PdfPages::image(pdf, p, 100);
            ASSERT_FALSE(image.isNull());
            const double px = 100 / 25.4;
            QRect ink;
            for (int y = int((15 + kFooterTop) * px) + 1; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (qGray(image.pixel(x, y)) < 160) {
                        ink |= QRect(x, y, 1, 1);
                    }
                }
            }
            ASSERT_FALSE(ink.isNull());
            EXPECT_GE(ink.top(), (15 + kFooterTop + 2) * px - 2);
            EXPECT_LE(ink.bottom(), (15 + kFooterTop + 7) * px + 2);
            EXPECT_GE(ink.left(), 95 * px);
            EXPECT_LE(ink.right(), 115 * px);
        }
        close(w);
    }
    EXPECT_TRUE(box->shown().empty());
}

// A note whose lines end as on Windows, or in a carriage return alone, prints as one whose lines end in a
// line feed: each line once, one below the other with no blank line between, whether its box holds it or
// it grows below the box.
TEST_F(ReportWindowTest, ANotesLinesPrintOneBelowTheOtherWhateverTheirLineEnds) {
    for (const int count : {3, 12}) {
        SCOPED_TRACE(std::to_string(count) + " lines");
        QStringList lines;
        for (int i = 1; i <= count; ++i) {
            lines << QStringLiteral("appunto%1 visus stabile").arg(i, 2, 10, QLatin1Char('0'));
        }
        // The note's items as laid out, their line ends made line feeds.
        std::vector<std::pair<QString, QRectF>> asWithLineFeeds;
        const std::pair<const char*, const char*> ends[] = {
            {"line feeds", "\n"}, {"carriage returns and line feeds", "\r\n"}, {"carriage returns", "\r"}};
        for (const auto& [what, end] : ends) {
            SCOPED_TRACE(what);
            const qint64 id = addPatient("Rossi", "Anna");
            clinicSql("UPDATE tblPatients SET note = ? WHERE patient_id = ?",
                      {lines.join(QLatin1String(end)), id});
            frmPrint* w = load(0, int32_t(id));
            const QStringList pages = PdfPages::text(savePdf(w));
            ASSERT_EQ(pages.size(), 1);
            // On paper: the lines in order, each once, on the text's lines one after the other.
            QStringList printed;
            std::vector<int> at;
            const QStringList text = pages[0].split('\n');
            for (int l = 0; l < text.size(); ++l) {
                static const QRegularExpression line(QStringLiteral("appunto\\d\\d visus stabile"));
                for (auto match = line.globalMatch(text[l]); match.hasNext();) {
                    printed << match.next().captured();
                    at.push_back(l);
                }
            }
            EXPECT_EQ(printed, lines);
            for (size_t i = 1; i < at.size(); ++i) {
                EXPECT_EQ(at[i], at[i - 1] + 1)
                    << "not on the line after " << printed[int(i) - 1].toStdString();
            }
            // On the page: the items of a note whose lines end in line feeds.
            std::vector<std::pair<QString, QRectF>> items;
            const ReportDocument document = w->vp->document();
            for (const ReportDocument::Item& item : document.pages()[0]) {
                if (item.text.contains("appunto")) {
                    QString text = item.text;
                    text.replace("\r\n", "\n").replace('\r', '\n');
                    items.emplace_back(text, item.box);
                }
            }
            EXPECT_EQ(items.size(), count == 3 ? 1u : size_t(count));
            if (asWithLineFeeds.empty()) {
                asWithLineFeeds = items;
            } else {
                EXPECT_EQ(items, asWithLineFeeds);
            }
            close(w);
        }
    }
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(ReportWindowTest, TheStatusTextGivesTheRenderingTimeAsANumberWithTwoDecimals) {
    const struct {
        qint64 elapsed;
        const char* english;
        const char* italian;
    } cases[] = {
        {456, "0.46", "0,46"},  {454, "0.45", "0,45"},     {0, "0.00", "0,00"},    {4, "0.00", "0,00"},
        {5, "0.01", "0,01"},    {999, "1.00", "1,00"},     {2000, "2.00", "2,00"}, {1234, "1.23", "1,23"},
        {2500, "2.50", "2,50"}, {12345, "12.35", "12,35"},
    };
    for (const auto& [language, italian] : {std::pair{dotLocale(), false}, std::pair{commaLocale(), true}}) {
        ScopedLocale scope(language);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.elapsed) + (italian ? " it" : " en"));
            for (int kind : {1, 7}) {
                SCOPED_TRACE(kind);
                ScopedClock stepping(
                    std::make_unique<SteppingClock>(std::deque<qint64>{5000, 5000 + c.elapsed}));
                box->clear();
                frmPrint* w = load(kind);
                EXPECT_EQ(w->vp->statusText(),
                          QStringLiteral("Done in %1 seconds").arg(italian ? c.italian : c.english));
                close(w);
            }
        }
    }
}

TEST_F(ReportWindowTest, AKindWithoutAReportOpensAsPrintAndShowsTheEnginesError) {
    const qint64 id = addPatient("Rossi", "Anna");
    load(0, int32_t(id));
    FormRegistry::unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int kind : {4, -1, 100}) {
        SCOPED_TRACE(kind);
        box->clear();
        frmPrint* w = load(kind, 12);
        EXPECT_EQ(w->windowTitle(), "Print");
        EXPECT_EQ(w->cmdAzione[0]->text(), GetLabel(4));
        EXPECT_FALSE(w->vsr.isLoaded());
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt,
                  QStringLiteral("Error %1\r\nNo report is loaded.").arg(report::kNoReportLoaded));
        EXPECT_EQ(box->shown()[0].buttons, 0);
        EXPECT_EQ(box->shown()[0].title, "");
        EXPECT_TRUE(w->vp->statusText().startsWith("Done in "));
        // Nothing prepared: the last sheet's rows stay.
        EXPECT_EQ(scratchIds(), std::vector<qint64>{id});
        close(w);
    }
}

TEST_F(ReportWindowTest, ADefinitionFileWithoutTheReportIsToldOnceThenTheRenderingError) {
    addPatient("Rossi", "Anna");
    const struct {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"missing file", QByteArray()},
        {"damaged file", "<reports><report name=\"stpPatientList\">"},
        {"another report only", "<reports><report name=\"stpPatientSheet\"/></reports>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(folder.file("RPT/VELTRIX.xml"));
        if (!c.content.isEmpty()) {
            folder.writeFile("RPT/VELTRIX.xml", c.content);
        }
        box->clear();
        frmPrint* w = load(1);
        EXPECT_EQ(w->windowTitle(), GetLabel(197));
        EXPECT_FALSE(w->vsr.isLoaded());
        EXPECT_EQ(scratchIds().size(), 1u);
        ASSERT_EQ(box->shown().size(), 2u);
        EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1680) + "\r\n"));
        EXPECT_TRUE(box->shown()[0].prompt.contains("VELTRIX.xml"));
        EXPECT_EQ(box->shown()[0].title, GetLabel(12));
        EXPECT_TRUE(
            box->shown()[1].prompt.startsWith(QStringLiteral("Error %1").arg(report::kNoReportLoaded)));
        close(w);
    }
}

TEST_F(ReportWindowTest, AFailedFillIsToldOnceAndTheReportShowsNoOnesRows) {
    const qint64 id = addPatient("Rossi", "Anna");
    load(0, int32_t(id));
    FormRegistry::unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(scratchIds().size(), 1u);
    clinicSql("ALTER TABLE tblPatients DROP COLUMN note");
    box->clear();
    frmPrint* w = load(1);
    EXPECT_TRUE(scratchIds().empty());
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1681) + "\r\n"));
    EXPECT_EQ(box->shown()[0].title, GetLabel(12));
    const QStringList pages = PdfPages::text(savePdf(w));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(GetLabel(197)));
    EXPECT_FALSE(pages[0].contains("Rossi"));
}

// The PDF dialog opens in the documents folder, or in the home folder of an account without one, and
// proposes no name.
TEST_F(ReportWindowTest, ThePdfDialogOpensInTheDocumentsFolderOrTheHomeWithNoName) {
    addPatient("Rossi", "Anna");
    for (const bool withDocuments : {true, false}) {
        SCOPED_TRACE(withDocuments ? "documents" : "no documents");
        const ScopedHome home(withDocuments);
        frmPrint* w = load(1);
        dialogs->asked.clear();
        w->cmdAzione[1]->click();
        ASSERT_EQ(dialogs->asked.size(), 1u);
        EXPECT_EQ(dialogs->asked[0].folder, withDocuments ? home.documents() : home.path());
        EXPECT_EQ(dialogs->asked[0].name, "");
        close(w);
    }
}

TEST_F(ReportWindowTest, PdfCancelWritesNothingAndAFolderThatCannotTakeTheFileIsTold) {
    addPatient("Rossi", "Anna");
    frmPrint* w = load(1);
    ASSERT_TRUE(box->shown().empty());

    w->cmdAzione[1]->click();
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].kind, "save");
    EXPECT_EQ(dialogs->asked[0].title, "");
    EXPECT_EQ(dialogs->asked[0].startPath, documentsFolder());
    EXPECT_EQ(dialogs->asked[0].filter, GetLabel(1950) + " (*.pdf);;" + GetLabel(1951) + " (*)");
    EXPECT_TRUE(box->shown().empty());
    EXPECT_TRUE(QDir(out.path()).isEmpty());

    folder.writeFile("plain", "x");
    for (const QString& target : {folder.file("plain/report.pdf"), folder.file("missing/report.pdf")}) {
        SCOPED_TRACE(target.toStdString());
        box->clear();
        dialogs->files.push_back(target);
        w->cmdAzione[1]->click();
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1682) + "\r\n"));
        EXPECT_EQ(box->shown()[0].title, GetLabel(12));
        EXPECT_FALSE(QFile::exists(target));
    }
    EXPECT_EQ(folder.readFile("plain"), "x");

    // A name without an extension gets ".pdf"; the window stays open with its preview.
    box->clear();
    savePdf(w, "named");
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"named.pdf"});
    EXPECT_EQ(PdfPages::text(QDir(out.path()).filePath("named.pdf")).size(), 1);
    EXPECT_EQ(w->vp->pageCount(), 1);
}

// A disk that refuses the PDF part-way: the PDF that was there stays byte for byte, the user is told which
// file and why, and nothing else is left in the folder.
TEST_F(ReportWindowTest, APdfTheDiskRefusesLeavesTheOldFileAndIsTold) {
    addPatient("Rossi", "Anna");
    frmPrint* w = load(1);
    const QString pdf = savePdf(w);
    ASSERT_TRUE(box->shown().empty());
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();
    ASSERT_GT(before.size(), 4096);
    {
        const ScopedFileSizeLimit limit(4096);
        savePdf(w);
    }
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1682) + "\r\n"));
    EXPECT_TRUE(box->shown()[0].prompt.contains(pdf));
    EXPECT_TRUE(box->shown()[0].prompt.contains(QString::fromLocal8Bit(std::strerror(EFBIG))));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
}

// A disk that takes the PDF's writes and refuses them when they are synced, as a failing share or disk
// does: the file that was there stays byte for byte, the user is told which file and why, and nothing else
// is left in the folder. Once the disk takes it, the PDF is saved.
TEST_F(ReportWindowTest, APdfTheDiskRefusesAtTheSyncLeavesTheOldFileAndIsTold) {
    addPatient("Rossi", "Anna");
    frmPrint* w = load(1);
    const QString pdf = QDir(out.path()).filePath("report.pdf");
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    const QByteArray before(5000, 'o');
    old.write(before);
    old.close();
    {
        const ScopedSyncRefusal refusal(out.path());
        savePdf(w);
    }
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1682) + "\r\n"));
    EXPECT_TRUE(box->shown()[0].prompt.contains(pdf));
    EXPECT_TRUE(box->shown()[0].prompt.contains(QString::fromLocal8Bit(std::strerror(EIO))))
        << box->shown()[0].prompt.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    old.close();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});

    box->clear();
    savePdf(w);
    EXPECT_TRUE(box->shown().empty()) << ::testing::PrintToString(box->prompts());
    EXPECT_EQ(PdfPages::text(pdf).size(), 1);
}

// A PDF saved on another file system than the temporary folder's (a stick, a share) is made beside its
// target and takes its place there, new or replacing: it is saved, and nothing is left in either folder.
TEST_F(ReportWindowTest, APdfOnAnotherFileSystemThanTheTemporaryFolderIsSaved) {
    const std::unique_ptr<QTemporaryDir> stick = folderOnAnotherFileSystem();
    if (!stick) {
        GTEST_SKIP() << "no folder on another file system than " << QDir::tempPath().toStdString();
    }
    addPatient("Rossi", "Anna");
    frmPrint* w = load(1);
    const QDir temporary = QDir::temp();
    const QStringList before = temporary.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QString pdf = QDir(stick->path()).filePath("report.pdf");
    for (const char* round : {"new", "replacing"}) {
        SCOPED_TRACE(round);
        box->clear();
        dialogs->files.push_back(pdf);
        w->cmdAzione[1]->click();
        EXPECT_TRUE(box->shown().empty()) << ::testing::PrintToString(box->prompts());
        EXPECT_EQ(PdfPages::text(pdf).size(), 1);
        EXPECT_EQ(QDir(stick->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"report.pdf"});
    }
    QStringList left;
    for (const QString& entry : temporary.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!before.contains(entry) && entry.contains("report.pdf")) {
            left << entry;
        }
    }
    EXPECT_EQ(left, QStringList());
}

// A umask that takes even the owner's reading leaves the PDF its owner's to read and write, and no one
// else's.
TEST_F(ReportWindowTest, APdfIsTheOwnersToReadUnderAUmaskThatTakesTheOwnersBits) {
    addPatient("Rossi", "Anna");
    frmPrint* w = load(1);
    QString pdf;
    {
        const ScopedUmask umask(0477);
        pdf = savePdf(w);
    }
    EXPECT_TRUE(box->shown().empty()) << ::testing::PrintToString(box->prompts());
    EXPECT_EQ(modeOf(pdf), "600");
    EXPECT_EQ(PdfPages::text(pdf).size(), 1);
}

// A PDF never lands on the program's own files, whatever the name typed leads to once it has its ".pdf":
// the clinic file or a file of the program folder through a link of that name, or a new file in the program
// folder. The user reads which file and why, nothing is written and no success is shown; an ordinary name
// still gets its PDF.
TEST_F(ReportWindowTest, APdfNeverLandsOnTheProgramsOwnFiles) {
    const ScopedProgramFiles protect;
    const auto refusal = ScopedProgramFiles::refusal;
    addPatient("Rossi", "Anna");
    const QString rossi = QDir(out.path()).filePath("Rossi");
    const QString model = QDir(out.path()).filePath("Modello");
    makeLink(gDbFile, rossi + ".pdf");
    makeLink(folder.file("RPT/VELTRIX.xml"), model + ".pdf");
    const struct {
        const char* name;
        QString typed;
        QString prompt;
    } cases[] = {
        {"a link named as the PDF leads to the clinic file", rossi,
         GetLabel(1682) + "\r\n" + refusal(rossi + ".pdf")},
        {"a link named as the PDF leads into the program folder", model,
         GetLabel(1682) + "\r\n" + refusal(model + ".pdf")},
        {"a new file in the program folder", folder.file("Rossi"),
         ScopedProgramFiles::newInFolderRefusal(folder.file("Rossi"))},
    };
    frmPrint* w = load(1);
    const std::string clinic = entryState(gDbFile);
    const std::string before[] = {folderState(folder.path()), folderState(out.path())};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->clear();
        dialogs->files.push_back(c.typed);
        w->cmdAzione[1]->click();
        EXPECT_EQ(box->prompts(), std::vector<std::string>{c.prompt.toStdString()});
        EXPECT_EQ(entryState(gDbFile), clinic);
        EXPECT_EQ(folderState(folder.path()), before[0]);
        EXPECT_EQ(folderState(out.path()), before[1]);
    }

    box->clear();
    const QString pdf = savePdf(w, "Referto");
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(PdfPages::text(pdf + ".pdf").size(), 1);
}

// A clinic file configured through a symbolic link is the file the link reaches, and the engine keeps its
// log and index beside that file: a PDF typed onto any of them is refused with its name, and each stays
// the file it was.
TEST_F(ReportWindowTest, APdfNeverLandsOnAClinicFileConfiguredThroughALink) {
    const ScopedProgramFiles protect;
    addPatient("Rossi", "Anna");
    const QString real = gDbFile;
    const QTemporaryDir links;
    const QString configured = QDir(links.path()).filePath("VELTRIX.db");
    makeLink(real, configured);
    gDbFile = configured;
    const auto inode = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : qint64(-1);
    };
    frmPrint* w = load(1);
    const std::string clinic = entryState(real);
    const std::string before = folderState(out.path());
    for (const QString& typed : {real, real + "-wal", real + "-shm"}) {
        SCOPED_TRACE(typed.toStdString());
        const qint64 was = inode(typed);
        box->clear();
        dialogs->files.push_back(typed);
        w->cmdAzione[1]->click();
        untilIdle(w);
        EXPECT_EQ(box->prompts(), std::vector<std::string>{ScopedProgramFiles::refusal(typed).toStdString()});
        EXPECT_EQ(inode(typed), was);
        EXPECT_EQ(entryState(real), clinic);
        EXPECT_EQ(folderState(out.path()), before);
    }
    gDbFile = real;
}

// New or replacing a file of the user's, under the usual umask, a PDF is its owner's alone.
TEST_F(ReportWindowTest, APdfIsTheOwnersAloneWhateverTheUmask) {
    const ScopedUmask umask(022);
    addPatient("Rossi", "Anna");
    frmPrint* w = load(1);
    for (const char* round : {"new", "replacing"}) {
        SCOPED_TRACE(round);
        const QString pdf = savePdf(w);
        EXPECT_TRUE(box->shown().empty());
        EXPECT_EQ(modeOf(pdf), "600");
        ASSERT_TRUE(QFile::setPermissions(
            pdf, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    EXPECT_EQ(PdfPages::text(QDir(out.path()).filePath("report.pdf")).size(), 1);
}

// The program's own file dialog, as the PDF button opens it: in the user's documents folder (the one the
// desktop's folder settings name), PDF files listed first in either language; a name typed there and
// confirmed gets its ".pdf" and holds the report.
TEST_F(ReportWindowTest, ThePdfDialogOpensInTheDocumentsFolderWithPdfFilesFirst) {
    addPatient("Rossi", "Anna");
    const QTemporaryDir config;
    const QString documents = QDir(out.path()).filePath("Documenti");
    ASSERT_TRUE(QDir().mkpath(documents));
    QFile dirs(QDir(config.path()).filePath("user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
    dirs.close();
    const QByteArray previousConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    std::unique_ptr<DialogService> recording = setDialogService(nullptr);
    for (const char* language : {"IT", "EN"}) {
        SCOPED_TRACE(language);
        gLangCode = language;
        const QString name = QStringLiteral("referto_%1").arg(QLatin1String(language));
        frmPrint* w = load(1);
        QString folderShown;
        QStringList filters;
        QString filterShown;
        ScriptedModals modals;
        modals.then([&](QDialog* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            QLineEdit* edit = files ? files->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (!edit) {
                ADD_FAILURE() << "no file dialog with its name box";
                d->reject();
                return;
            }
            folderShown = files->directory().absolutePath();
            filters = files->nameFilters();
            filterShown = files->selectedNameFilter();
            QTest::keyClicks(edit, name);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        w->cmdAzione[1]->click();
        EXPECT_EQ(folderShown, documents);
        EXPECT_EQ(filters, QStringList({GetLabel(1950) + " (*.pdf)", GetLabel(1951) + " (*)"}));
        EXPECT_EQ(filterShown, filters.value(0));
        EXPECT_EQ(PdfPages::text(QDir(documents).filePath(name + ".pdf")).size(), 1);
        close(w);
    }
    setDialogService(std::move(recording));
    qputenv("XDG_CONFIG_HOME", previousConfigHome);
    gLangCode = "EN";
    EXPECT_EQ(GetLabel(1950), "PDF documents");
    EXPECT_EQ(GetLabel(1951), "All files");
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(ReportWindowTest, CallersOpenItModalByNameAndEachOpeningReadsEverythingAfresh) {
    FormRegistry::unregisterFactory(ReportWindow::kDesignName);
    EXPECT_FALSE(ReportWindow::available());
    registerReportWindows();
    ASSERT_TRUE(ReportWindow::available());
    addPatient("Rossi", "Anna");

    ScriptedModals modals;
    QString seenTitle;
    QString seenHeader;
    int seenPages = 0;
    bool wasModal = false;
    const auto look = [&](QDialog* d) {
        auto* w = qobject_cast<frmPrint*>(d);
        ASSERT_NE(w, nullptr);
        wasModal = w->isModal() && w->isVisible();
        seenTitle = w->windowTitle();
        seenHeader = w->headerLines()[0];
        seenPages = w->vp->pageCount();
        w->cmdAzione[0]->click();
    };
    for (const char* practice : {"Studio Visus", "Studio Nuovo"}) {
        SCOPED_TRACE(practice);
        clinicSql("UPDATE tblStudio SET studioname = ?", {practice});
        modals.then(look);
        ReportWindow* report = ReportWindow::instance();
        ASSERT_NE(report, nullptr);
        QPointer<QWidget> window = dynamic_cast<QWidget*>(report);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->objectName(), "frmPrint");
        report->setPrintType(ReportWindow::PatientList);
        report->showModal();
        EXPECT_TRUE(wasModal);
        EXPECT_EQ(seenTitle, GetLabel(197));
        EXPECT_EQ(seenHeader, practice);
        EXPECT_EQ(seenPages, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
    }
    EXPECT_EQ(modals.asked(), (std::vector<QString>{"frmPrint", "frmPrint"}));
    EXPECT_TRUE(box->shown().empty());
}

namespace {

// Patients enough for a list of about 47 pages, far more than the window opens with; every 40th with an
// address that wraps in its column, so some rows grow.
void addManyPatients(int count) {
    DatabaseTest::clinicSql("BEGIN");
    for (int i = 0; i < count; ++i) {
        const QString address = i % 40 == 0
                                    ? QStringLiteral("Via dei Mille Garibaldini %1 scala B interno 4").arg(i)
                                    : QStringLiteral("Via Po %1").arg(i % 200);
        DatabaseTest::clinicSql(
            "INSERT INTO tblPatients (surname, firstname, address1, town, cap, phonenumber, mobilenumber) "
            "VALUES (?, ?, ?, 'Torino', '10100', ?, ?)",
            {QStringLiteral("Cognome%1").arg(i % 397, 3, 10, QLatin1Char('0')),
             QStringLiteral("Nome%1").arg(i), address, QStringLiteral("011 %1").arg(100000 + i),
             QStringLiteral("333 %1").arg(200000 + i)});
    }
    DatabaseTest::clinicSql("COMMIT");
}

constexpr int kManyPatients = 2000;

// True once the window's report is laid out to its end, the event loop running meanwhile.
bool laidOutToTheEnd(frmPrint* w) {
    QElapsedTimer waited;
    waited.start();
    while (w->vsr.isBusy() && waited.elapsed() < 120000) {
        QTest::qWait(5);
    }
    return !w->vsr.isBusy();
}

// The dark pixels on the white sheet of the first page of the preview's image: the sheet stands a few
// pixels from the view's edges, as wide as the view, as high as an A4 page of that width.
int inkOnTheFirstSheet(const QImage& image) {
    const int bottom = std::min(image.height(), int((image.width() - 20) * 297.0 / 210.0)) - 5;
    int ink = 0;
    for (int y = 15; y < bottom; ++y) {
        for (int x = 15; x < image.width() - 15; ++x) {
            ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return ink;
}

// Where two layouts first differ, or an empty text when they hold the same items on the same pages.
std::string firstDifference(const ReportDocument& a, const ReportDocument& b) {
    if (a.pageCount() != b.pageCount()) {
        return "pages " + std::to_string(a.pageCount()) + " and " + std::to_string(b.pageCount());
    }
    for (int p = 0; p < a.pageCount(); ++p) {
        const ReportDocument::Page& x = a.pages()[size_t(p)];
        const ReportDocument::Page& y = b.pages()[size_t(p)];
        if (x.size() != y.size()) {
            return "page " + std::to_string(p + 1) + ": " + std::to_string(x.size()) + " and " +
                   std::to_string(y.size()) + " items";
        }
        for (size_t i = 0; i < x.size(); ++i) {
            const ReportDocument::Item& m = x[i];
            const ReportDocument::Item& n = y[i];
            const bool same = m.type == n.type && m.box == n.box && m.text == n.text &&
                              m.fontFamily == n.fontFamily && m.fontSize == n.fontSize && m.bold == n.bold &&
                              m.italic == n.italic && m.alignment == n.alignment &&
                              m.brokenLine == n.brokenLine && m.picture == n.picture;
            if (!same) {
                return "page " + std::to_string(p + 1) + " item " + std::to_string(i) + ": " +
                       m.text.toStdString() + " / " + n.text.toStdString();
            }
        }
    }
    return {};
}

std::set<QString> connectionNames() {
    const QStringList names = QSqlDatabase::connectionNames();
    return {names.begin(), names.end()};
}

}  // namespace

// The window opens on the first pages of a long list while the rest is laid out, shows how far it is and
// keeps the PDF for when the report is whole; at the end it holds page for page what a layout of every
// row at once gives, and the PDF it saves reads as one painted from that layout.
TEST_F(ReportWindowTest, ALongListOpensOnItsFirstPagesAndEndsAsTheWholeLayout) {
    addManyPatients(kManyPatients);
    frmPrint* w = load(1);
    ASSERT_TRUE(w->vsr.isBusy());
    ASSERT_GE(w->vp->pageCount(), 1);
    EXPECT_EQ(w->vp->statusText(), GetLabel(2320).arg(w->vp->pageCount()));
    EXPECT_FALSE(w->cmdAzione[1]->isEnabled());
    EXPECT_TRUE(w->cmdStop->isVisibleTo(w));
    EXPECT_EQ(w->cmdStop->text(), GetLabel(147));
    w->show();
    const QImage first = w->vp->view()->viewport()->grab().toImage();
    EXPECT_GT(inkOnTheFirstSheet(first), 500) << "the first page drawn";
    EXPECT_TRUE(w->vsr.isBusy()) << "before the layout ends";

    ASSERT_TRUE(laidOutToTheEnd(w));
    EXPECT_TRUE(w->vp->statusText().startsWith("Done in "));
    EXPECT_TRUE(w->cmdAzione[1]->isEnabled());
    EXPECT_FALSE(w->cmdStop->isVisibleTo(w));
    const ReportDocument whole = w->vsr.report().layout(clockSource().now().date());
    EXPECT_GT(whole.pageCount(), 40);
    EXPECT_EQ(firstDifference(w->vp->document(), whole), "");

    const QString pdf = savePdf(w);
    const QString wholePdf = QDir(out.path()).filePath("whole.pdf");
    {
        QPdfWriter writer(wholePdf);
        writer.setResolution(ReportDocument::kResolution);
        ASSERT_TRUE(whole.paint(writer));
    }
    const QStringList saved = PdfPages::text(pdf);
    EXPECT_EQ(saved.size(), whole.pageCount());
    EXPECT_EQ(saved, PdfPages::text(wholePdf));
    // Every patient on paper once, the last page's too.
    std::map<QString, int> names;
    static const QRegularExpression name(QStringLiteral("\\bNome\\d+\\b"));
    for (const QString& page : saved) {
        for (auto match = name.globalMatch(page); match.hasNext();) {
            ++names[match.next().captured(0)];
        }
    }
    EXPECT_EQ(names.size(), size_t(kManyPatients));
    EXPECT_TRUE(std::all_of(names.begin(), names.end(), [](const auto& n) { return n.second == 1; }));
    EXPECT_TRUE(box->shown().empty());
    close(w);
}

// Cancel while a long list is laid out: the window goes, with the layout, its connections and the
// patients copied for it, and no file is written.
TEST_F(ReportWindowTest, CancelStopsALongReportAndLeavesNothingBehind) {
    addManyPatients(kManyPatients);
    const std::set<QString> connections = connectionNames();
    QPointer<frmPrint> w = load(1);
    ASSERT_TRUE(w->vsr.isBusy());
    ASSERT_FALSE(scratchIds().empty());
    w->show();
    QTest::mouseClick(w->cmdStop, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->vsr.isBusy());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    // Pages the layout had handed over before it stopped arrive nowhere.
    QTest::qWait(50);
    EXPECT_TRUE(scratchIds().empty());
    EXPECT_EQ(connectionNames(), connections);
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(box->shown().empty());
}

// Closed when its report is whole or while it is still laid out, the window lets go of its pages, of the
// pages it unpacked to draw, of its report and of the connections the layout read on, before the window
// itself is gone; the next one starts afresh.
TEST_F(ReportWindowTest, ClosingTheWindowLetsGoOfItsPagesItsReportAndItsConnections) {
    addManyPatients(kManyPatients);
    const std::set<QString> connections = connectionNames();
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole" : "still laid out");
        frmPrint* w = load(1);
        ASSERT_TRUE(w->vsr.isBusy());
        if (whole) {
            ASSERT_TRUE(laidOutToTheEnd(w));
            EXPECT_GT(w->vp->pageCount(), 40);
        }
        w->show();
        w->vp->view()->viewport()->grab();
        EXPECT_GT(w->vp->view()->cachedPages(), 0);
        EXPECT_GT(w->vp->bytes(), 0);
        w->cmdAzione[0]->click();
        EXPECT_FALSE(w->vsr.isBusy());
        EXPECT_EQ(w->vp->pageCount(), 0);
        EXPECT_EQ(w->vp->bytes(), 0);
        EXPECT_EQ(w->vp->view()->cachedPages(), 0);
        EXPECT_FALSE(w->vsr.isLoaded());
        EXPECT_EQ(connectionNames(), connections);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
    }
    // Closing is not cancelling: the list's patients stay for the next report, as ever.
    EXPECT_EQ(scratchIds().size(), size_t(kManyPatients));
    EXPECT_TRUE(box->shown().empty());
}

// A long PDF is written while the window answers: an event that waits in the queue when PDF is pressed runs
// while the file is still written, and finds the pages written so far in the status line, the way to stop
// the writing, and no way to start a second save. At the end the status line is as it was before.
TEST_F(ReportWindowTest, ALongPdfIsWrittenWhileTheWindowAnswers) {
    addManyPatients(kManyPatients);
    frmPrint* w = load(1);
    ASSERT_TRUE(laidOutToTheEnd(w));
    w->show();
    const QString done = w->vp->statusText();
    const size_t asked = dialogs->asked.size();
    struct {
        bool ran = false;
        bool busy = false;
        QString status;
        bool stopShown = false;
        bool pdfEnabled = true;
        size_t asked = 0;
    } seen;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            seen.ran = true;
            seen.busy = w->vsr.isBusy();
            seen.status = w->vp->statusText();
            seen.stopShown = w->cmdStop->isVisible();
            seen.pdfEnabled = w->cmdAzione[1]->isEnabled();
            w->cmdAzione[1]->click();
            seen.asked = dialogs->asked.size();
        },
        Qt::QueuedConnection);
    const QString pdf = savePdf(w);
    ASSERT_TRUE(seen.ran);
    EXPECT_TRUE(seen.busy);
    const QStringList around = GetLabel(2420).split("%1");
    ASSERT_EQ(around.size(), 2);
    ASSERT_TRUE(seen.status.startsWith(around[0]) && seen.status.endsWith(around[1]))
        << seen.status.toStdString();
    bool number = false;
    const int pages =
        seen.status.mid(around[0].size(), seen.status.size() - around[0].size() - around[1].size())
            .toInt(&number);
    ASSERT_TRUE(number) << seen.status.toStdString();
    EXPECT_GT(pages, 0);
    EXPECT_LT(pages, w->vp->pageCount());
    EXPECT_TRUE(seen.stopShown);
    EXPECT_FALSE(seen.pdfEnabled);
    EXPECT_EQ(seen.asked, asked + 1) << "a second save was offered";

    EXPECT_EQ(w->vp->statusText(), done);
    EXPECT_FALSE(w->cmdStop->isVisible());
    EXPECT_TRUE(w->cmdAzione[1]->isEnabled());
    EXPECT_EQ(PdfPages::text(pdf).size(), w->vp->pageCount());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
    EXPECT_TRUE(box->shown().empty());
    close(w);
}

// A long PDF stopped while it is written, by Cancel or by closing the window: the file that was there
// stays byte for byte, nothing else is left beside it and nothing is said. After Cancel the window stays
// as it was and the next save writes the whole report.
TEST_F(ReportWindowTest, ALongPdfStoppedWhileWrittenKeepsTheOldFileAndLeavesNoOther) {
    addManyPatients(kManyPatients);
    const struct {
        const char* name;
        std::function<void(frmPrint*)> stop;
        bool closes;
    } cases[] = {
        {"Cancel", [](frmPrint* w) { QTest::mouseClick(w->cmdStop, Qt::LeftButton); }, false},
        {"Exit", [](frmPrint* w) { QTest::mouseClick(w->cmdAzione[0], Qt::LeftButton); }, true},
        {"Escape", [](frmPrint* w) { QTest::keyClick(w, Qt::Key_Escape); }, true},
    };
    const QString pdf = QDir(out.path()).filePath("report.pdf");
    const QByteArray before = "%PDF-1.4 the report saved last week";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(before);
        old.close();
        QPointer<frmPrint> w = load(1);
        ASSERT_TRUE(laidOutToTheEnd(w));
        w->show();
        const QString done = w->vp->statusText();
        bool stopped = false;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                stopped = w->vsr.isBusy();
                c.stop(w);
            },
            Qt::QueuedConnection);
        dialogs->files.push_back(pdf);
        w->cmdAzione[1]->click();
        QTest::qWait(0);
        ASSERT_TRUE(stopped) << "the file was whole before it could be stopped";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), before);
        old.close();
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
        EXPECT_TRUE(box->shown().empty()) << ::testing::PrintToString(box->prompts());
        if (c.closes) {
            EXPECT_TRUE(w.isNull());
            continue;
        }
        ASSERT_FALSE(w.isNull());
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->vsr.isBusy());
        EXPECT_EQ(w->vp->statusText(), done);
        EXPECT_FALSE(w->cmdStop->isVisible());
        EXPECT_TRUE(w->cmdAzione[1]->isEnabled());
        savePdf(w);
        EXPECT_EQ(PdfPages::text(pdf).size(), w->vp->pageCount());
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
        close(w);
    }
}

// The PDF holds what a layout of the report on the day it is saved gives, as the window shows it on the
// day it was laid out, or laid out anew once the date has changed (an age has grown meanwhile).
TEST_F(ReportWindowTest, ThePdfHoldsTheReportAsLaidOutOnTheDayItIsSaved) {
    const qint64 id = addPatient("Bianchi", "Luisa", {"2000-01-03"});
    const struct {
        int daysLater;
        const char* age;
    } cases[] = {{0, "25"}, {1, "26"}};
    auto& today = static_cast<FakeClock&>(clockSource());
    const QDateTime opened = today.time;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.daysLater);
        today.time = opened;
        frmPrint* w = load(0, int32_t(id));
        today.time = opened.addDays(c.daysLater);
        const QStringList saved = PdfPages::text(savePdf(w));
        const QString fresh = QDir(out.path()).filePath("fresh.pdf");
        {
            QPdfWriter writer(fresh);
            writer.setResolution(ReportDocument::kResolution);
            ASSERT_TRUE(w->vsr.report().layout(today.time.date()).paint(writer));
        }
        EXPECT_EQ(saved, PdfPages::text(fresh));
        ASSERT_EQ(saved.size(), 1);
        bool ageLine = false;
        for (const QString& line : saved[0].split('\n')) {
            if (line.contains(GetLabel(177))) {
                ageLine = line.simplified() == GetLabel(177) + " " + c.age;
            }
        }
        EXPECT_TRUE(ageLine) << saved[0].toStdString();
        close(w);
    }
}

namespace {

// Lists of more patients than this are copied on a thread of their own, for the time of a test.
class ScopedCopiedWhileLoading {
public:
    explicit ScopedCopiedWhileLoading(int patients) : saved_(frmPrint::patientsCopiedWhileLoading) {
        frmPrint::patientsCopiedWhileLoading = patients;
    }
    ~ScopedCopiedWhileLoading() { frmPrint::patientsCopiedWhileLoading = saved_; }
    ScopedCopiedWhileLoading(const ScopedCopiedWhileLoading&) = delete;
    ScopedCopiedWhileLoading& operator=(const ScopedCopiedWhileLoading&) = delete;

private:
    int saved_;
};

}  // namespace

// A long list opens at once and answers while its patients are copied: an event queued before the window
// loads runs while the scratch table still holds the last report's patient and the window says what it
// prepares; the report that follows holds page for page what the list copied while loading gives.
TEST_F(ReportWindowTest, ALongListIsCopiedWhileTheWindowAnswersAndEndsAsWhenCopiedInPlace) {
    addManyPatients(kManyPatients);
    const qint64 sheet = addPatient("Zanetti", "Ugo");
    frmPrint* w = load(1);
    ASSERT_TRUE(laidOutToTheEnd(w));
    const ReportDocument inPlace = w->vp->document();
    close(w);
    close(load(0, int32_t(sheet)));
    ASSERT_EQ(scratchIds(), std::vector<qint64>{sheet});

    const ScopedCopiedWhileLoading few(100);
    struct Seen {
        bool ran = false;
        std::vector<qint64> scratch;
        int pages = -1;
        QString status;
        bool busy = false;
        bool stopShown = false;
        bool pdfEnabled = true;
    } seen;
    w = FormRegistry::form<frmPrint>();
    QTimer::singleShot(0, w, [&] {
        seen = {true,
                scratchIds(),
                w->vp->pageCount(),
                w->vp->statusText(),
                w->vsr.isBusy(),
                w->cmdStop->isVisibleTo(w),
                w->cmdAzione[1]->isEnabled()};
    });
    w->setPrintType(1);
    w->Load();
    EXPECT_EQ(w->windowTitle(), GetLabel(197));
    w->show();
    ASSERT_TRUE(laidOutToTheEnd(w));
    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(seen.scratch, std::vector<qint64>{sheet}) << "the copy ended before the event ran";
    EXPECT_EQ(seen.pages, 0);
    EXPECT_EQ(seen.status, GetLabel(2425));
    EXPECT_TRUE(seen.busy);
    EXPECT_TRUE(seen.stopShown);
    EXPECT_FALSE(seen.pdfEnabled);

    EXPECT_EQ(firstDifference(w->vp->document(), inPlace), "");
    EXPECT_EQ(scratchIds().size(), size_t(kManyPatients + 1));
    EXPECT_TRUE(w->vp->statusText().startsWith("Done in "));
    EXPECT_TRUE(w->cmdAzione[1]->isEnabled());
    EXPECT_FALSE(w->cmdStop->isVisibleTo(w));
    EXPECT_TRUE(box->shown().empty());
    close(w);
}

// Stop while the patients are copied, before the copy has begun or while it runs (each row made slow to
// write): the window goes with the copy and its connection, and the scratch table holds no patient, not
// even those of the report before.
TEST_F(ReportWindowTest, StoppingWhileThePatientsAreCopiedLeavesNoneBehind) {
    addManyPatients(kManyPatients);
    const std::set<QString> connections = connectionNames();
    const struct {
        const char* when;
        int waitMs;
        bool slowRows;
    } cases[] = {{"right away", 0, false}, {"while the rows are written", 200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        close(load(1));
        ASSERT_EQ(scratchIds().size(), size_t(kManyPatients));
        const ScopedCopiedWhileLoading few(100);
        if (c.slowRows) {
            db::exec(
                gConnCfg,
                "CREATE TRIGGER scratch.slowRows BEFORE INSERT ON stpPatients BEGIN SELECT count(*) FROM "
                "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) SELECT i "
                "FROM n); END");
        }
        QPointer<frmPrint> w = load(1);
        w->show();
        ASSERT_TRUE(w->vsr.isBusy());
        QTest::qWait(c.waitMs);
        ASSERT_TRUE(w->vsr.isBusy());
        QTest::mouseClick(w->cmdStop, Qt::LeftButton);
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->vsr.isBusy());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
        QTest::qWait(50);
        if (c.slowRows) {
            db::exec(gConnCfg, "DROP TRIGGER scratch.slowRows");
        }
        EXPECT_TRUE(scratchIds().empty());
        EXPECT_EQ(connectionNames(), connections);
        EXPECT_TRUE(box->shown().empty());
    }
}

// A copy on its own thread that fails is told once, as one while loading is, and the list shows no one.
TEST_F(ReportWindowTest, ACopyOnItsOwnThreadThatFailsIsToldOnce) {
    addManyPatients(200);
    close(load(1));
    ASSERT_EQ(scratchIds().size(), 200u);
    clinicSql("ALTER TABLE tblPatients DROP COLUMN note");
    const ScopedCopiedWhileLoading few(100);
    box->clear();
    frmPrint* w = load(1);
    EXPECT_TRUE(box->shown().empty()) << "told before the window answers";
    ASSERT_TRUE(laidOutToTheEnd(w));
    EXPECT_TRUE(scratchIds().empty());
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1681) + "\r\n"));
    EXPECT_TRUE(box->shown()[0].prompt.contains("note"));
    EXPECT_EQ(box->shown()[0].title, GetLabel(12));
    const QStringList pages = PdfPages::text(savePdf(w));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(GetLabel(197)));
    EXPECT_FALSE(pages[0].contains(QRegularExpression("Cognome\\d")));
    close(w);
}

namespace {

QImage shownPages(frmPrint* w) {
    QApplication::processEvents();
    return w->vp->view()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The sheets as the view shows them: every white pixel is paper, the view around them is darker.
QRect paperSeen(const QImage& image) {
    return PixelProbe::colourBounds(image, qRgb(255, 255, 255));
}

// The sheet shows whole: the view's background above, below and beside it, and it as high as an A4 page
// of its width.
void expectWholeSheet(const QImage& image) {
    const QRect paper = paperSeen(image);
    ASSERT_FALSE(paper.isNull());
    EXPECT_GT(paper.top(), 0) << "the sheet's top margin is cut";
    EXPECT_LT(paper.bottom(), image.height() - 1) << "the sheet's bottom margin is cut";
    EXPECT_GT(paper.left(), 0);
    EXPECT_LT(paper.right(), image.width() - 1);
    EXPECT_NEAR(paper.height(), paper.width() * 297.0 / 210.0, 3) << "more than one sheet, or part of one";
}

// The page the window says it shows, against the text a person reads.
QString pageOf(int page, int pages) {
    return GetLabel(2450).arg(QLocale().toString(page), QLocale().toString(pages));
}

// The current page fills the middle of the view.
bool inSight(frmPrint* w, int page) {
    const QWidget* viewport = w->vp->view()->viewport();
    return w->vp->view()->pageRect(page - 1).contains(viewport->rect().center());
}

void typePage(frmPrint* w, const QString& page) {
    QLineEdit* box = w->vp->pageBox();
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, page);
    QTest::keyClick(box, Qt::Key_Return);
}

}  // namespace

// A one-page sheet opens as the whole page, at the window's size as it opens on a 1366x768 and a 1920x1080
// screen and on the test's own, and stays whole when the window is resized.
TEST_F(ReportWindowTest, AOnePageSheetShowsWholeAtEveryWindowSize) {
    const qint64 id = addPatient("Rossi", "Maria");
    frmPrint* w = load(0, int32_t(id));
    w->show();
    for (const QSize size : {QSize(), QSize(1024, 620), QSize(1440, 870), QSize(1440, 500)}) {
        SCOPED_TRACE(size.isEmpty() ? std::string("as opened")
                                    : std::to_string(size.width()) + "x" + std::to_string(size.height()));
        if (!size.isEmpty()) {
            w->resize(size);
        }
        const QImage shown = shownPages(w);
        expectWholeSheet(shown);
        EXPECT_GT(PixelProbe::inkCount(shown, qRgb(255, 255, 255), paperSeen(shown)), 500)
            << "an empty sheet";
        EXPECT_EQ(w->vp->pageText(), pageOf(1, 1));
    }
    close(w);
}

// The page bar keeps its controls side by side at their own sizes in a narrow and in a 4K-wide window,
// where spread over the extra width its labels stand apart from what they name.
TEST_F(ReportWindowTest, ThePageBarKeepsItsControlsTogetherInAWideWindow) {
    const qint64 id = addPatient("Rossi", "Maria");
    frmPrint* w = load(0, int32_t(id));
    w->show();
    for (const int width : {1024, 2880}) {
        SCOPED_TRACE(width);
        w->resize(width, 900);
        QApplication::processEvents();
        const QWidget* bar = w->vp->navigation();
        EXPECT_EQ(bar->width(), bar->sizeHint().width());
        EXPECT_EQ(bar->geometry().right(), w->Picture1->contentsRect().right()) << "not at the strip's end";
    }
    close(w);
}

// Page Down and Up step a page, Home and End (with Ctrl too) go to the first and last page, a number typed
// in the page box goes to that page (one past the end to the last), and the page shown is the one named.
TEST_F(ReportWindowTest, TheKeysAndThePageBoxGoToThePageTheyName) {
    addManyPatients(kManyPatients);
    frmPrint* w = load(1);
    ASSERT_TRUE(laidOutToTheEnd(w));
    const int pages = w->vp->pageCount();
    ASSERT_GT(pages, 40);
    w->show();
    QWidget* view = w->vp->view();
    EXPECT_EQ(w->focusWidget(), view) << "the keys go to the pages first";
    EXPECT_EQ(w->vp->pageText(), pageOf(1, pages));
    struct Step {
        const char* what;
        std::function<void()> act;
        int page;
    };
    const auto key = [view](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        return [=] { QTest::keyClick(view, k, m); };
    };
    const std::vector<Step> steps = {
        {"Page Down", key(Qt::Key_PageDown), 2},
        {"Page Down again", key(Qt::Key_PageDown), 3},
        {"Page Up", key(Qt::Key_PageUp), 2},
        {"End", key(Qt::Key_End), pages},
        {"Page Down at the end", key(Qt::Key_PageDown), pages},
        {"Ctrl+Home", key(Qt::Key_Home, Qt::ControlModifier), 1},
        {"Page Up at the start", key(Qt::Key_PageUp), 1},
        {"Ctrl+End", key(Qt::Key_End, Qt::ControlModifier), pages},
        {"Home", key(Qt::Key_Home), 1},
        {"page 30 typed", [w] { typePage(w, "30"); }, 30},
        {"Page Down from the typed page", key(Qt::Key_PageDown), 31},
        {"a page past the end typed", [w] { typePage(w, "9999"); }, pages},
        {"page 1 typed", [w] { typePage(w, "1"); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        QApplication::processEvents();
        EXPECT_EQ(w->vp->pageText(), pageOf(step.page, pages));
        EXPECT_TRUE(inSight(w, step.page));
        const QImage shown = shownPages(w);
        expectWholeSheet(shown);
    }
    close(w);
}

// The page in sight stays in sight when the window grows, shrinks or is maximised, in every fit: the whole
// page, the page's width and a zoom, from a page's top and from inside a page scrolled down.
TEST_F(ReportWindowTest, ThePageInSightStaysInSightWhenTheWindowIsResized) {
    addManyPatients(kManyPatients);
    frmPrint* w = load(1);
    ASSERT_TRUE(laidOutToTheEnd(w));
    const int pages = w->vp->pageCount();
    w->show();
    ReportPageView* view = w->vp->view();
    struct Case {
        const char* fit;
        QPushButton* button;
        bool scrolledInside;
    };
    QPushButton* whole = w->findChild<QPushButton*>("vpWholePage");
    QPushButton* width = w->findChild<QPushButton*>("vpPageWidth");
    QPushButton* zoomIn = w->findChild<QPushButton*>("vpZoomIn");
    ASSERT_TRUE(whole && width && zoomIn);
    for (const Case& c : {Case{"whole page", whole, false}, Case{"page width", width, false},
                          Case{"page width, inside the page", width, true}, Case{"zoom", zoomIn, true}}) {
        SCOPED_TRACE(c.fit);
        w->resize(600, 510);
        QApplication::processEvents();
        QTest::mouseClick(c.button, Qt::LeftButton);
        typePage(w, "30");
        if (c.scrolledInside) {
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() +
                                                view->pageRect(29).height() / 3);
        }
        ASSERT_EQ(w->vp->pageText(), pageOf(30, pages));
        for (const QSize size : {QSize(1440, 870), QSize(1920, 1040), QSize(700, 400), QSize(1024, 620)}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
            w->resize(size);
            QApplication::processEvents();
            EXPECT_EQ(w->vp->pageText(), pageOf(30, pages));
            const QRect page = view->pageRect(29);
            EXPECT_TRUE(page.intersects(view->viewport()->rect())) << "page 30 out of sight";
            EXPECT_LE(page.top(), view->viewport()->height() / 2) << "page 30 went down the view";
            EXPECT_GE(page.bottom(), view->viewport()->height() / 2) << "page 30 went up out of the view";
        }
    }
    close(w);
}

// Ctrl with + or - (also on the keypad), Ctrl with the wheel and the buttons make the drawn page larger or
// smaller; whole page and page width size it to the view again.
TEST_F(ReportWindowTest, TheZoomKeysWheelAndButtonsChangeTheDrawnPageSize) {
    const qint64 id = addPatient("Rossi", "Maria");
    frmPrint* w = load(0, int32_t(id));
    w->show();
    QWidget* view = w->vp->view();
    QWidget* viewport = w->vp->view()->viewport();
    const auto wheel = [viewport](int delta) {
        return [=] {
            const QPointF at = viewport->rect().center();
            QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &event);
        };
    };
    const auto key = [view](Qt::Key k, Qt::KeyboardModifiers m) {
        return [=] { QTest::keyClick(view, k, m); };
    };
    const auto click = [w](const char* name) {
        return [=] { QTest::mouseClick(w->findChild<QPushButton*>(name), Qt::LeftButton); };
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        int wider;  // 1 larger, -1 smaller, 0 as wide as the view
    };
    const std::vector<Case> cases = {
        {"Ctrl++", key(Qt::Key_Plus, Qt::ControlModifier), 1},
        {"Ctrl+=", key(Qt::Key_Equal, Qt::ControlModifier), 1},
        {"Ctrl+-", key(Qt::Key_Minus, Qt::ControlModifier), -1},
        {"Ctrl+keypad +", key(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier), 1},
        {"Ctrl+keypad -", key(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier), -1},
        {"Ctrl+wheel up", wheel(120), 1},
        {"Ctrl+wheel down", wheel(-120), -1},
        {"zoom in button", click("vpZoomIn"), 1},
        {"zoom out button", click("vpZoomOut"), -1},
        {"page width", click("vpPageWidth"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::mouseClick(w->findChild<QPushButton*>("vpWholePage"), Qt::LeftButton);
        view->setFocus();
        const QRect before = paperSeen(shownPages(w));
        c.act();
        const QRect after = paperSeen(shownPages(w));
        if (c.wider > 0) {
            EXPECT_GT(after.width(), before.width() + 2);
        } else if (c.wider < 0) {
            EXPECT_LT(after.width(), before.width() - 2);
            expectWholeSheet(shownPages(w));
        } else {
            EXPECT_GT(after.width(), before.width());
            EXPECT_NEAR(after.width(), viewport->width() - 20, 2);
        }
    }
    close(w);
}

namespace {

// The pages of which the view shows a good part, counted from 1.
std::vector<int> pagesInSight(frmPrint* w) {
    const ReportPageView* view = w->vp->view();
    std::vector<int> pages;
    for (int p = 0; p < view->pageCount(); ++p) {
        if (view->pageRect(p).intersected(view->viewport()->rect()).height() >= 40) {
            pages.push_back(p + 1);
        }
    }
    return pages;
}

// A page the view shows, against the same page of the PDF file drawn at the view's scale: where the view
// places it there is paper, and each strip of it across holds the ink the printed page holds there.
void expectDrawnAsPrinted(const QImage& shown, const QRect& sheet, const QString& pdf, int page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const QRect seen = sheet.intersected(shown.rect());
    EXPECT_GT(PixelProbe::colourCount(shown, qRgb(255, 255, 255), seen), seen.width() * seen.height() / 2)
        << "no paper where the page stands";
    const QImage printed = PdfPages::image(pdf, page, int(std::lround(sheet.width() / 210.0 * 25.4)));
    ASSERT_FALSE(printed.isNull());
    const double toPaper = printed.width() / double(sheet.width());
    const int strip = std::max(20, sheet.height() / 12);
    double inkSeen = 0;
    double inkPrinted = 0;
    for (int y = seen.top(); y + strip <= seen.bottom() + 1; y += strip) {
        const QRect across(seen.left(), y, seen.width(), strip);
        const QRect onPaper(
            QPointF((across.left() - sheet.left()) * toPaper, (across.top() - sheet.top()) * toPaper)
                .toPoint(),
            QSizeF(across.width() * toPaper, across.height() * toPaper).toSize());
        const double screenInk = PixelProbe::inkWeight(shown, across);
        const double paperInk = PixelProbe::inkWeight(printed, onPaper) / (toPaper * toPaper);
        EXPECT_NEAR(screenInk, paperInk, 0.25 * std::max(screenInk, paperInk) + 5)
            << "the strip from " << y - sheet.top() << " px of the sheet";
        inkSeen += screenInk;
        inkPrinted += paperInk;
    }
    ASSERT_GT(inkPrinted, 10) << "nothing printed to compare with";
    EXPECT_NEAR(inkSeen, inkPrinted, 0.05 * inkPrinted) << "not the page that prints";
}

}  // namespace

// Every page in sight is drawn as it prints, wherever the view stands: the first page of a list as the
// window opens, its last page gone to by End or with the scroll bar at its end, at the whole page and at the
// page's width, and a sheet of one page.
TEST_F(ReportWindowTest, ThePageViewDrawsEachPageInSightAsItPrintsTheFirstTheLastAndTheOnlyOne) {
    const qint64 id = addPatient("Rossi", "Maria");
    for (int i = 1; i < 50; ++i) {
        addPatient("Filler", QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0')));
    }
    const auto toTheEnd = [](frmPrint* w) {
        QScrollBar* bar = w->vp->view()->verticalScrollBar();
        bar->setValue(bar->maximum());
    };
    const auto end = [](frmPrint* w) { QTest::keyClick(w->vp->view(), Qt::Key_End); };
    const auto pageWidth = [](frmPrint* w) {
        QTest::mouseClick(w->findChild<QPushButton*>("vpPageWidth"), Qt::LeftButton);
    };
    const struct {
        const char* what;
        int32_t kind;
        std::vector<std::function<void(frmPrint*)>> steps;
        std::vector<int> inSight;
    } cases[] = {
        {"the list's first page as the window opens", 1, {}, {1}},
        {"the list's last page by End", 1, {end}, {2}},
        {"the list's last page, the scroll bar at its end", 1, {toTheEnd}, {2}},
        {"the list's first page at the page's width", 1, {pageWidth}, {1}},
        {"the list at the page's width, the scroll bar at its end", 1, {pageWidth, toTheEnd}, {2}},
        {"the list at the page's width, its last page by End", 1, {pageWidth, end}, {2}},
        {"the sheet's only page as the window opens", 0, {}, {1}},
        {"the sheet at the page's width, the scroll bar at its end", 0, {pageWidth, toTheEnd}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frmPrint* w = load(c.kind, int32_t(id));
        const QString pdf = savePdf(w);
        ASSERT_EQ(PdfPages::text(pdf).size(), c.kind == 1 ? 2 : 1);
        w->resize(1000, 800);
        w->show();
        QApplication::processEvents();
        w->vp->view()->setFocus();
        for (const auto& step : c.steps) {
            step(w);
            QApplication::processEvents();
        }
        ASSERT_EQ(pagesInSight(w), c.inSight);
        const QImage shown = shownPages(w);
        for (const int page : c.inSight) {
            expectDrawnAsPrinted(shown, w->vp->view()->pageRect(page - 1), pdf, page);
        }
        close(w);
    }
    EXPECT_TRUE(box->shown().empty());
}

namespace {

// How far a text stands short of its box's width on the PDF's resolution, in millimetres.
double slackOf(const ReportDocument::Item& item, const QString& text) {
    QImage device(1, 1, QImage::Format_ARGB32);
    const int perMetre = int(std::lround(ReportDocument::kResolution / 0.0254));
    device.setDotsPerMeterX(perMetre);
    device.setDotsPerMeterY(perMetre);
    QFont font(item.fontFamily);
    font.setPointSizeF(item.fontSize);
    font.setBold(item.bold);
    font.setItalic(item.italic);
    font.setStyleStrategy(QFont::PreferNoShaping);
    const QFontMetricsF metrics(font, &device);
    return item.box.width() - metrics.horizontalAdvance(text) * 25.4 / ReportDocument::kResolution;
}

const ReportDocument::Item* itemOf(const ReportDocument& document, const QString& text) {
    for (const ReportDocument::Item& item : document.pages().front()) {
        if (item.text == text) {
            return &item;
        }
    }
    return nullptr;
}

}  // namespace

// A telephone number that just fits its column in the PDF shows whole in the page view too, at 100 % and at
// the whole page: the right end of its box holds as much ink on screen as on paper, where an ellipsis
// would leave it almost bare.
TEST_F(ReportWindowTest, AFieldThatJustFitsInThePdfShowsWholeOnScreen) {
    const qint64 id = addPatient("Bianchi", "Ugo");
    clinicSql("UPDATE tblPatients SET phonenumber = '+39 0541 1234567' WHERE patient_id = ?", {id});
    frmPrint* w = load(1);
    const ReportDocument first = w->vp->document();
    const ReportDocument::Item* sample = itemOf(first, "+39 0541 1234567");
    ASSERT_NE(sample, nullptr);
    // Of numbers like it, the one that leaves the least room in its box.
    QString phone;
    double slack = 1e9;
    for (int length = 4; length <= 9; ++length) {
        for (const char* lead : {"+39 0541 ", "+39 541 ", "0541 "}) {
            // Ending in a digit, so the box's end has ink that an ellipsis would not have.
            for (const char* tail : {"", " 1", "-1", "--1", ".1", "-.1", "/1", "/-1"}) {
                const QString candidate =
                    QLatin1String(lead) + QStringLiteral("1234567890").left(length) + QLatin1String(tail);
                const double room = slackOf(*sample, candidate);
                if (room >= 0 && room < slack) {
                    slack = room;
                    phone = candidate;
                }
            }
        }
    }
    ASSERT_LT(slack, 0.3) << phone.toStdString();
    close(w);
    clinicSql("UPDATE tblPatients SET phonenumber = ? WHERE patient_id = ?", {phone, id});

    w = load(1);
    const ReportDocument document = w->vp->document();
    const ReportDocument::Item* item = itemOf(document, phone);
    ASSERT_NE(item, nullptr) << "the number is not one line in the layout";
    const QString pdf = savePdf(w);
    ASSERT_TRUE(PdfPages::text(pdf).front().contains(phone));
    const QRectF paper = document.pageLayout().paintRect(QPageLayout::Millimeter);
    const QRectF box = item->box.translated(paper.topLeft()).adjusted(0, -1, 0, 1);
    // The ink in the box and in its right third, in pixels of a page that many pixels wide.
    const auto inkIn = [&](const QImage& image, QPoint sheet, double perMm) {
        const QRect all((sheet + QPointF(box.left() * perMm, box.top() * perMm)).toPoint(),
                        QSize(int(box.width() * perMm), int(box.height() * perMm)));
        QRect right = all;
        right.setLeft(all.left() + all.width() * 2 / 3);
        return std::pair{PixelProbe::inkWeight(image, all), PixelProbe::inkWeight(image, right)};
    };
    w->resize(1000, 900);
    w->show();
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole page" : "100 %");
        if (whole) {
            QTest::mouseClick(w->findChild<QPushButton*>("vpWholePage"), Qt::LeftButton);
        } else {
            w->vp->view()->setZoom(1);
        }
        const QImage shown = shownPages(w);
        const QRect sheet = paperSeen(shown);
        ASSERT_GT(sheet.width(), 100);
        const double perMm = sheet.width() / 210.0;
        const QImage printed = PdfPages::image(pdf, 1, int(std::lround(perMm * 25.4)));
        ASSERT_FALSE(printed.isNull());
        const auto [screenInk, screenRight] = inkIn(shown, sheet.topLeft(), perMm);
        const auto [paperInk, paperRight] = inkIn(printed, QPoint(0, 0), printed.width() / 210.0);
        ASSERT_GT(paperRight, 2);
        EXPECT_NEAR(screenRight / paperRight, 1, 0.1) << "the number's end is cut on screen";
        EXPECT_NEAR(screenInk / paperInk, 1, 0.1);
    }
    close(w);
}

// A name typed without ".pdf" over yesterday's PDF: the dialog asks, in the user's language, before
// replacing it. No keeps the file byte for byte and the dialog open; Yes replaces it with the report.
TEST_F(ReportWindowTest, ThePdfDialogAsksBeforeReplacingAFileTypedWithoutItsExtension) {
    addPatient("Rossi", "Anna");
    const ScopedHome home(true);
    const QString pdf = QDir(home.documents()).filePath("elenco.pdf");
    const QByteArray yesterday = "%PDF-1.4 yesterday's list";
    const struct {
        const char* language;
        int answer;
        const char* question;
        bool replaced;
    } cases[] = {
        {"IT", vbmsg::vbNo, "elenco.pdf esiste già. Vuoi sostituirlo?", false},
        {"EN", vbmsg::vbNo, "elenco.pdf already exists. Do you want to replace it?", false},
        {"IT", vbmsg::vbYes, "elenco.pdf esiste già. Vuoi sostituirlo?", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.replaced ? ", Yes" : ", No"));
        gLangCode = c.language;
        {
            QFile old(pdf);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(yesterday);
        }
        frmPrint* w = load(1);
        box->clear();
        box->answer(c.answer);
        RealSaveDialog dialog;
        ScriptedModals modals;
        modals.then(dialog.typing("elenco"));
        w->cmdAzione[1]->click();
        untilIdle(w);
        EXPECT_EQ(box->prompts(), std::vector<std::string>{c.question});
        EXPECT_EQ(dialog.stayedOpen(), !c.replaced);
        EXPECT_EQ(QDir(home.documents()).entryList(QDir::Files | QDir::Hidden), QStringList{"elenco.pdf"});
        QFile now(pdf);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        if (c.replaced) {
            EXPECT_EQ(PdfPages::text(pdf).size(), 1);
        } else {
            EXPECT_EQ(now.readAll(), yesterday);
        }
        close(w);
    }
}

// The question before yesterday's PDF is replaced, the program's own box answered by key: Enter, as it
// comes on from typing the name, answers No. The file stays byte for byte and the dialog open.
TEST_F(ReportWindowTest, EnterOnTheReplaceQuestionKeepsTheFileAndTheDialogOpen) {
    addPatient("Rossi", "Anna");
    const ScopedHome home(true);
    const QString pdf = QDir(home.documents()).filePath("elenco.pdf");
    const QByteArray yesterday = "%PDF-1.4 yesterday's list";
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(yesterday);
    }
    frmPrint* w = load(1);
    std::unique_ptr<MsgBoxService> recording = setMsgBoxService(nullptr);
    QString asked;
    QPointer<QMessageBox> typed;
    bool keyWentElsewhere = false;
    // The question comes while the name's Enter is still being handled: it is answered from a timer of its
    // own, once it is up, where the keyboard goes.
    QTimer keys;
    int waits = 0;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!question || !question->isVisible()) {
            return;
        }
        if (question == typed) {
            keyWentElsewhere = true;
            question->reject();
            return;
        }
        if (!question->isActiveWindow() && ++waits < 500) {
            return;
        }
        asked = question->text();
        typed = question;
        QWindow* keyboard = QGuiApplication::focusWindow();
        QTest::keyClick(keyboard ? keyboard : question->windowHandle(), Qt::Key_Return);
    });
    keys.start(10);
    {
        RealSaveDialog dialog;
        ScriptedModals modals;
        modals.then(dialog.typing("elenco"));
        // The question is the keys' to answer.
        modals.then([](QDialog*) {});
        w->cmdAzione[1]->click();
        untilIdle(w);
        EXPECT_TRUE(dialog.stayedOpen());
    }
    keys.stop();
    setMsgBoxService(std::move(recording));
    EXPECT_FALSE(keyWentElsewhere);
    EXPECT_EQ(asked.toStdString(), "elenco.pdf esiste già. Vuoi sostituirlo?");
    EXPECT_EQ(QDir(home.documents()).entryList(QDir::Files | QDir::Hidden), QStringList{"elenco.pdf"});
    QFile now(pdf);
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_EQ(now.readAll().toStdString(), yesterday.toStdString());
    close(w);
}

// A PDF the disk cannot take is told in the user's language, which file included; only the system's
// reason after it is the system's.
TEST_F(ReportWindowTest, APdfThatCannotBeWrittenIsToldInTheUsersLanguage) {
    addPatient("Rossi", "Anna");
    folder.writeFile("plain", "x");
    const auto system = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    const struct {
        QString target;
        QString reason;
    } targets[] = {
        {"/proc/elenco.pdf", system(ENOENT)},
        {folder.file("missing/elenco.pdf"), system(ENOENT)},
        {folder.file("plain/elenco.pdf"), system(ENOTDIR)},
    };
    const struct {
        const char* language;
        QString told;
    } languages[] = {
        {"IT", "Il file PDF non può essere salvato\r\nIl file %1 non può essere scritto: %2"},
        {"EN", "The PDF file cannot be saved\r\nThe file %1 cannot be written: %2"},
    };
    for (const auto& language : languages) {
        gLangCode = language.language;
        frmPrint* w = load(1);
        for (const auto& t : targets) {
            SCOPED_TRACE(std::string(language.language) + ", " + t.target.toStdString());
            box->clear();
            dialogs->files.push_back(t.target);
            w->cmdAzione[1]->click();
            untilIdle(w);
            EXPECT_EQ(box->prompts(),
                      std::vector<std::string>{language.told.arg(t.target, t.reason).toStdString()});
        }
        close(w);
    }
    EXPECT_EQ(folder.readFile("plain"), "x");
}
