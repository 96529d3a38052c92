#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/currentuser.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/reportwindow.h"
#include "core/updatelocaldatabase.h"
#include "examination/frmexamination.h"
#include "lowvision/frmlowvision.h"
#include "platform/formregistry.h"
#include "records/cuser.h"
#include "reports/frmprint.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/pdfpages.h"
#include "support/recordingdialogs.h"
#include "support/recordingmsgbox.h"
#include "support/scriptedmodals.h"
#include "support/tempprogramfolder.h"

// The sheets printed from a record window name the patient: the print button of the record, the report
// window it opens, its PDF button, and the file read back as a person reads the page.
namespace {

constexpr int kPatient = 4711;
// Another patient whose key is the records' own key: a sheet that joined its patient by the wrong key
// would name them.
constexpr int kRecordKey = 12;

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The page's lines with their runs of blanks made one.
QStringList lines(const QString& page) {
    QStringList result;
    for (const QString& line : page.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            result << line.simplified();
        }
    }
    return result;
}

class PrintedSheets : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(out.isValid());
        UpgradeDatabase();
        QDir(folder.path()).mkpath("RPT");
        ASSERT_TRUE(QFile::copy(VELTRIX_PROGRAM_DIR "/RPT/VELTRIX.xml", folder.file("RPT/VELTRIX.xml")));
        gApp = std::make_unique<CApp>(folder.path(), "veltrix");
        gUser = std::make_shared<CUser>();
        gUser->setIDUser(5);
        SetCurrentUserIdSource([] { return 5; });
        gAppOptions = std::make_unique<CAppOptions>();
        FormRegistry::registerFactory(QString::fromLatin1(ReportWindow::kDesignName),
                                      [] { return FormRegistry::form<frmPrint>(); });
        clinicSql(
            "INSERT INTO tblPatients (patient_id, surname, firstname, birthdate) VALUES "
            "(?, 'Santangelo Di Bartolomeo', 'Maria Teresa', '1948-11-23'), "
            "(?, 'Bianchi', 'Dario', '1990-05-06')",
            {kPatient, kRecordKey});
        // The other patient's records come first: a sheet not narrowed to its record would show them.
        clinicSql(
            "INSERT INTO tblExaminations (examination_id, patient_id, exdate) VALUES (3, ?, '2001-01-01')",
            {kRecordKey});
        clinicSql(
            "INSERT INTO tblLowVision (lowvision_id, patient_id, lvdate, lvdesc) VALUES (3, ?, "
            "'2001-01-01', 'Altro paziente')",
            {kRecordKey});
    }

    void TearDown() override {
        delete examination.data();
        FormRegistry::unloadAll();
        settle();
        FormRegistry::unregisterFactory(QString::fromLatin1(ReportWindow::kDesignName));
        settle();
        gAppOptions.reset();
        SetCurrentUserIdSource({});
        gUser.reset();
        gApp.reset();
        DatabaseTest::TearDown();
    }

    // The print button of an examination of the patient that holds a lens implant, the window showing it.
    QAbstractButton* implantPrint() {
        clinicSql(
            "INSERT INTO tblExaminations (examination_id, patient_id, exdate, exdesc, zel_od_av_num, "
            "zel_od_av_den, zel_od_av_value) VALUES (?, ?, '2026-03-05', 'Prima visita', 8, 10, 0.8)",
            {kRecordKey, kPatient});
        examination = new frmExamination;
        examination->setMode(6);
        examination->setIDPaziente(kPatient);
        examination->setIDScheda(kRecordKey);
        examination->showRecord();
        settle();
        return examination->cmdAzione[4];
    }

    // The print button of a low-vision record of the patient with that note, the window showing it.
    QAbstractButton* lowVisionPrint(const QString& note) {
        clinicSql(
            "INSERT INTO tblLowVision (lowvision_id, patient_id, lvdate, lvdesc, odl_od_sf) VALUES "
            "(?, ?, '2026-02-14', ?, 1.75)",
            {kRecordKey, kPatient, note});
        auto* w = FormRegistry::form<frmLowVision>();
        w->setMode(6);
        w->setIDPaziente(kPatient);
        w->setIDScheda(kRecordKey);
        w->showRecord();
        settle();
        return w->cmdAzione[4];
    }

    // The PDF that the report window opened by the button saves through its own PDF button, then closed.
    QString printed(QAbstractButton* print) {
        const QString path = QDir(out.path()).filePath("sheet.pdf");
        QFile::remove(path);
        bool shown = false;
        modals.then([&](QDialog* dialog) {
            auto* report = qobject_cast<frmPrint*>(dialog);
            if (!report) {
                dialog->reject();
                return;
            }
            shown = true;
            dialogs->files.push_back(path);
            report->cmdAzione[1]->click();
            report->cmdAzione[0]->click();
        });
        EXPECT_TRUE(print->isEnabled());
        QTest::mouseClick(print, Qt::LeftButton);
        settle();
        EXPECT_TRUE(shown) << "no report window";
        return path;
    }

    TempProgramFolder folder;
    QTemporaryDir out;
    ScopedRecordingMsgBox box;
    ScopedRecordingDialogs dialogs;
    ScopedClock clock{std::make_unique<FakeClock>()};
    ScriptedModals modals;
    QPointer<frmExamination> examination;
};

struct Language {
    const char* code;
    QLocale locale;
};

const Language kLanguages[] = {{"IT", commaLocale()}, {"EN", dotLocale()}};

}  // namespace

// The implant sheet names the patient, their birth date and the examination's date, each beside its caption
// in the user's language; the patient's key stays on the sheet.
TEST_F(PrintedSheets, TheImplantSheetNamesItsPatientAndTheExaminationsDate) {
    QAbstractButton* print = implantPrint();
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.code);
        gLangCode = QLatin1String(language.code);
        const ScopedLocale locale(language.locale);
        const QStringList pages = PdfPages::text(printed(print));
        ASSERT_EQ(pages.size(), 1);
        const QStringList shown = lines(pages[0]);
        EXPECT_TRUE(shown.contains(
            QStringList{GetLabel(174), "Santangelo Di Bartolomeo", GetLabel(173), "Maria Teresa"}.join(' ')))
            << shown.join('\n').toStdString();
        EXPECT_TRUE(shown.contains(
            QStringList{GetLabel(176), "23/11/1948", GetLabel(202), "05/03/2026", QString::number(kPatient)}
                .join(' ')))
            << shown.join('\n').toStdString();
        EXPECT_FALSE(pages[0].contains("Bianchi"));
        EXPECT_FALSE(pages[0].contains("06/05/1990"));
        EXPECT_FALSE(pages[0].contains("01/01/2001"));
        // The sheet's own values are still there.
        EXPECT_TRUE(pages[0].contains(GetLabel(271)));
        EXPECT_TRUE(pages[0].contains(QLocale().toString(0.8)));
    }
    EXPECT_TRUE(box->shown().empty()) << box->prompts()[0];
}

// The low-vision sheet names the patient, their birth date, the record's date and its note, each beside
// its caption in the user's language; a note of more lines than its box holds grows, every line above the
// record's values, on the one page.
TEST_F(PrintedSheets, TheLowVisionSheetNamesItsPatientTheRecordsDateAndItsNote) {
    const std::vector<QStringList> notes = {
        {"Controllo tra sei mesi.", "Lenti da lettura nuove.", "Rivedere a settembre."},
        {"Controllo tra sei mesi.", "Lenti da lettura nuove.", "Filtro giallo in uso.",
         "Legge il giornale con la lente.", "Guida solo di giorno.", "Rivedere a settembre."},
    };
    for (const QStringList& note : notes) {
        SCOPED_TRACE(note.size());
        clinicSql("DELETE FROM tblLowVision WHERE lowvision_id = ?", {kRecordKey});
        FormRegistry::unloadAll();
        settle();
        QAbstractButton* print = lowVisionPrint(note.join('\n'));
        for (const Language& language : kLanguages) {
            SCOPED_TRACE(language.code);
            gLangCode = QLatin1String(language.code);
            const ScopedLocale locale(language.locale);
            const QString pdf = printed(print);
            const QStringList pages = PdfPages::text(pdf);
            ASSERT_EQ(pages.size(), 1);
            const QStringList shown = lines(pages[0]);
            EXPECT_TRUE(shown.contains(
                QStringList{GetLabel(174), "Santangelo Di Bartolomeo", GetLabel(173), "Maria Teresa"}.join(
                    ' ')))
                << shown.join('\n').toStdString();
            EXPECT_TRUE(shown.contains(QStringList{GetLabel(176), "23/11/1948", GetLabel(202), "14/02/2026",
                                                   QString::number(kPatient)}
                                           .join(' ')))
                << shown.join('\n').toStdString();
            const qsizetype first = shown.indexOf(GetLabel(192) + ' ' + note[0]);
            ASSERT_GE(first, 0) << shown.join('\n').toStdString();
            EXPECT_EQ(shown.mid(first + 1, note.size() - 1), note.mid(1));
            EXPECT_FALSE(pages[0].contains("Bianchi"));
            EXPECT_FALSE(pages[0].contains("06/05/1990"));
            EXPECT_FALSE(pages[0].contains("01/01/2001"));
            EXPECT_FALSE(pages[0].contains("Altro paziente"));
            EXPECT_TRUE(pages[0].contains("+1" + QString(QLocale().decimalPoint()) + "75"));

            // The note's last line stands above the first section's title.
            const std::vector<std::vector<PdfPages::Word>> words = PdfPages::words(pdf);
            ASSERT_EQ(words.size(), 1u);
            double noteBottom = 0;
            double titleTop = 1e9;
            for (const PdfPages::Word& word : words[0]) {
                if (word.text == QLatin1String("settembre.")) {
                    noteBottom = std::max(noteBottom, word.box.bottom());
                }
                if (word.text == GetLabel(204).toUpper()) {
                    titleTop = std::min(titleTop, word.box.top());
                }
            }
            EXPECT_GT(noteBottom, 0.0);
            EXPECT_LT(noteBottom, titleTop);
        }
    }
    EXPECT_TRUE(box->shown().empty()) << box->prompts()[0];
}
