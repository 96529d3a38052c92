#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSqlQuery>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "core/frmmdi.h"
#include "core/labels.h"
#include "platform/datebox.h"
#include "records/frmpatient.h"
#include "roads/roadsfixture.h"
#include "roads/useractions.h"
#include "support/programending.h"
#include "support/sqlitetool.h"

// Another clinic file copied over the one the program has open, into the same file: the next save says so
// on the screen once, the window keeps what was typed, and the file stays exactly the copy.
namespace {

constexpr int kLabelReplaced = 2340;
constexpr int kOtherPatients = 3000;

class ReplacedRoads : public Roads {
protected:
    // Nuovo in the list: the surname, first name and birth date typed into the new patient's window and
    // Conferma pressed, `reply` answering the box that comes then, if any; `then` gets the window and what it
    // showed as typed, and closes it.
    void newPatient(const char* surname, const char* firstname, std::optional<ScreenAnswers::Answer> reply,
                    const std::function<void(frmPatient*, const QString& typed)>& then) {
        answers.then([=, this](QWidget* w) {
            auto* patient = qobject_cast<frmPatient*>(w);
            if (!patient) {
                ADD_FAILURE() << "the new-patient window was to come, but " << w->objectName().toStdString()
                              << " came";
                return;
            }
            // Outside the answer, so that the box the save brings is answered in its turn.
            QTimer::singleShot(0, patient, [=, this] {
                EXPECT_TRUE(typeInto(patient->txtSurName, surname) &&
                            typeInto(patient->txtFirstName, firstname) &&
                            typeInto(patient->txtBirthDate, "01021990"))
                    << "the keys did not reach the new-patient window";
                const QString typed = patient->shownName();
                if (reply) {
                    answers.then(*reply);
                }
                const size_t before = answers.seen().size();
                press(patient->cmdAzione[2]);
                // Saved, Chiudi comes; refused, the box.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return patient->cmdAzione[0]->isEnabled() || answers.seen().size() > before; },
                    kWaitMs))
                    << seenTexts();
                then(patient, typed);
            });
        });
        QTest::mouseClick(list->cmdPat[0], Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return answers.scriptUsed() && onScreen<frmPatient>() == nullptr; }))
            << seenTexts();
        QCoreApplication::processEvents();
    }
};

ino_t inodeOf(const QString& file) {
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

// Signed in, a new patient saved; then another clinic file of 3,000 patients written into the clinic file;
// Nuovo, typed, Conferma: refused, told once on the screen, what was typed still there; after File > Esci the
// file is exactly the other one, sound.
TEST_F(ReplacedRoads, ASaveAfterAnotherFileWasCopiedInPlaceIsRefusedOnceAndTheCopyStays) {
    newPatient("verdi", "luca", std::nullopt, [](frmPatient* patient, const QString&) {
        const bool saved = patient->cmdAzione[0]->isEnabled();
        EXPECT_TRUE(saved) << "not saved";
        press(patient->cmdAzione[saved ? 0 : 3]);
    });
    EXPECT_EQ(
        sqliteTool(clinicFile(), "SELECT count(*) FROM tblPatients WHERE lower(surname) = 'verdi'").output,
        "1")
        << seenTexts();

    const QString other = folder.file("other.db");
    CreateClinicDatabase(other);
    {
        QSqlDatabase c = db::openClinic("roads-other", other);
        db::exec(
            c, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO tblPatients (surname, firstname) SELECT 'Altro', 'Paziente ' || i "
                              "FROM n")
                   .arg(kOtherPatients));
        db::release(c);
    }
    ASSERT_EQ(sqliteTool(other, "PRAGMA integrity_check").output, "ok");
    const SqliteToolRun expected = sqliteTool(other, ".dump");
    ASSERT_EQ(expected.exitCode, 0);
    const ino_t inode = inodeOf(clinicFile());
    {
        QFile from(other);
        QFile to(clinicFile());
        ASSERT_TRUE(from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly));
        ASSERT_EQ(to.write(from.readAll()), from.size());
    }
    ASSERT_EQ(inodeOf(clinicFile()), inode) << "not copied into the same file";

    const QString told = GetLabel(kLabelReplaced).arg(QDir::toNativeSeparators(clinicFile()));
    answers.clear();
    bool editing = false;
    const auto refusal = [](QWidget* box) {
        keepScreenshot("replaced-file-refused");
        ScreenAnswers::click(QMessageBox::Ok)(box);
    };
    newPatient("neri", "paola", refusal, [&](frmPatient* patient, const QString& typed) {
        EXPECT_EQ(patient->shownName(), typed);
        editing = patient->isVisible() && patient->isEditing();
        // Annulla while editing, Chiudi once saved.
        press(patient->cmdAzione[editing ? 3 : 0]);
    });
    int toldReplaced = 0;
    for (const auto& seen : answers.seen()) {
        toldReplaced += seen.text.contains(told) ? 1 : 0;
    }
    EXPECT_EQ(toldReplaced, 1) << seenTexts();
    EXPECT_TRUE(editing) << "the window gave up what was typed";

    const QPointer<frmMDI> mdi = onScreen<frmMDI>();
    ASSERT_TRUE(mdi) << "the main window is not on the screen";
    const ProgramEnding ending;
    EXPECT_EQ(ending.run([&] { mdi->menuItem("mnuEsci")->trigger(); }), 0) << seenTexts();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sqliteTool(clinicFile(), "PRAGMA integrity_check").output, "ok");
    EXPECT_TRUE(sqliteTool(clinicFile(), ".dump").output == expected.output)
        << "the file is not the copy put there";
}
