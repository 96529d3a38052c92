#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>

#include "app/startup.h"
#include "core/ctolvan.h"
#include "core/database.h"
#include "core/frmmdi.h"
#include "core/frmsplash.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/scratchfile.h"
#include "core/updatelocaldatabase.h"
#include "platform/dialogservice.h"
#include "platform/formregistry.h"
#include "records/frminsuser.h"
#include "records/frmlogin.h"
#include "records/frmmain.h"
#include "support/fileevents.h"
#include "support/filemodes.h"
#include "support/ownerpermissions.h"
#include "support/recordingdialogs.h"
#include "support/recordingmsgbox.h"
#include "support/scriptedmodals.h"
#include "support/sqlitetool.h"
#include "support/tempprogramfolder.h"

namespace {

QByteArray shippedIni() {
    QFile f(QStringLiteral(VELTRIX_SOURCE_DIR "/data/veltrix.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program folder as an installation has it: settings, the configuration database and a clinic database
// with one user whose password is stored plain, as old databases hold it.
class Start : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_DATA_HOME", folder.file("userdata").toUtf8());
        folder.writeFile("veltrix.ini", shippedIni());
        folder.copyBuiltFonts();
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), folder.file("VELTRIXCFG.db")));
        CreateClinicDatabase(folder.file("VELTRIX.db"));
        QSqlDatabase c = db::openClinic("test-setup", folder.file("VELTRIX.db"));
        db::exec(c,
                 "INSERT INTO tblUsers (username, password, fullname, userenabled, usertype_id) "
                 "VALUES ('anna', 'Segreta', 'Anna Bianchi', 1, 1), ('off', 'x', 'Disabled', 0, 2)");
        db::release(c);
        RegisterWindows();
    }
    void TearDown() override {
        EndRun();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool start() { return Main(folder.path(), "veltrix", "  IDP=3 IDV=4  "); }

    static QWidget* visibleWindow(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String(name) && w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }

    static void signIn(QWidget* login, const QString& user, const QString& password) {
        auto* u = login->findChild<QLineEdit*>("txtUsername");
        auto* p = login->findChild<QLineEdit*>("txtPwd");
        u->clear();
        p->clear();
        QTest::keyClicks(u, user);
        QTest::keyClicks(p, password);
        QTest::keyClick(p, Qt::Key_Return);
        // The password is checked on a thread of its own: the answer comes through the event loop.
        const QPointer<frmLogin> checked(qobject_cast<frmLogin*>(login));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !checked || !checked->checking(); }, 60000));
    }

    TempProgramFolder folder;
    ScopedRecordingMsgBox box;
};

}  // namespace

TEST_F(Start, SplashThenSignInThenTheMainWindow) {
    QByteArray ini = shippedIni();
    folder.writeFile("veltrix.ini", ini.replace("LANG_ID=1", "LANG_ID=2"));
    ASSERT_TRUE(start()) << (box->shown().empty() ? "" : box->shown().back().prompt.toStdString());
    EXPECT_EQ(gCommandLine, "IDP=3 IDV=4");

    QWidget* splash = visibleWindow("frmSplash");
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->findChild<QLabel*>("lblVer")->text(), "Ver. 2.0.2");
    EXPECT_FALSE(splash->findChild<QWidget*>("Picture1")->isVisible());
    EXPECT_EQ(gLangCode, "EN");

    // About a second later the sign-in follows by itself.
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindow("frmLogin") != nullptr, 3000);
    EXPECT_EQ(visibleWindow("frmSplash"), nullptr);
    QWidget* login = visibleWindow("frmLogin");
    EXPECT_EQ(login->windowTitle(), "Veltrix (Ver. 2.0.2)");

    signIn(login, "anna", "wrong");
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(167) + " & " + GetLabel(168) + " " + GetLabel(169));
    EXPECT_TRUE(login->isVisible());

    signIn(login, "ANNA", "segreta");
    QWidget* mdi = visibleWindow("frmMDI");
    ASSERT_NE(mdi, nullptr);
    EXPECT_EQ(visibleWindow("frmLogin"), nullptr);
    EXPECT_TRUE(mdi->isMaximized());
    // The patient list is its first child, maximised: the frame's caption names it after its own.
    ASSERT_NE(mdi->findChild<QWidget*>("frmMain"), nullptr);
    EXPECT_TRUE(mdi->findChild<QWidget*>("frmMain")->isVisible());
    EXPECT_EQ(mdi->windowTitle(), "Veltrix (Ver. 2.0.2) - [Patient archive]");
    EXPECT_EQ(mdi->findChild<QMenu*>("mnuManagement")->title(), GetLabel(286));
    EXPECT_EQ(GetLabel(286), "Management");
    EXPECT_EQ(mdi->findChild<QMenu*>("mnuUtility")->title(), "Utility");
    EXPECT_EQ(mdi->findChild<QAction*>("mnuEsci")->text(), GetLabel(4));
    EXPECT_TRUE(mdi->findChild<QAction*>("mnuInfo")->isEnabled());
    EXPECT_TRUE(mdi->findChild<QAction*>("mnuOptions")->isEnabled());
    EXPECT_TRUE(mdi->findChild<QAction*>("mnuSwUpdate")->isEnabled());
    EXPECT_TRUE(mdi->findChild<QAction*>("mnuSmtp")->isEnabled());
    EXPECT_TRUE(mdi->findChild<QAction*>("mnuStudio")->isEnabled());
    EXPECT_TRUE(mdi->findChild<QAction*>("mnuUsers")->isEnabled());
    EXPECT_TRUE(mdi->findChild<QAction*>("mnuBrisvueWizard")->isEnabled());
    EXPECT_TRUE(FormRegistry::hasFactory("frmBrisvueWizard"));
    // Started with two of the sibling program's three tokens.
    ASSERT_TRUE(gSiblingLink);
    EXPECT_FALSE(gSiblingLink->isEnabled());
    EXPECT_EQ(gSiblingLink->idpToken(), "IDP=3");

    mdi->findChild<QAction*>("mnuEsci")->trigger();
    EXPECT_FALSE(gConn.isValid());
    EXPECT_FALSE(gConnCfg.isValid());
    EXPECT_FALSE(gApp);
    EXPECT_EQ(visibleWindow("frmMDI"), nullptr);
}

TEST_F(Start, ReadsTheSettingsFileOncePerLoad) {
    FileEvents events(folder.iniPath());
    ASSERT_TRUE(start());
    // [APP] once, the options once, and the splash's language saved with one reading and one replacement.
    EXPECT_EQ(events.opens(), 3);
    EXPECT_EQ(events.replacements(), 1);
}

TEST_F(Start, CancellingTheSignInEndsTheRun) {
    ASSERT_TRUE(start());
    visibleWindow("frmSplash")->findChild<QPushButton*>("cmdAzione(1)")->click();
    QWidget* login = visibleWindow("frmLogin");
    ASSERT_NE(login, nullptr);
    login->findChild<QPushButton*>("cmdAzione(0)")->click();
    EXPECT_FALSE(gConn.isValid());
    EXPECT_FALSE(gUser);
    EXPECT_EQ(visibleWindow("frmLogin"), nullptr);
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(Start, StartErrorsNameTheirCause) {
    const struct {
        const char* what;
        std::function<void(TempProgramFolder&)> change;
        const char* message;
        bool namesSettingsFile;
    } cases[] = {
        {"missing clinic database", [](TempProgramFolder& f) { QFile::remove(f.file("VELTRIX.db")); },
         "VELTRIX.db", false},
        {"missing configuration database",
         [](TempProgramFolder& f) { QFile::remove(f.file("VELTRIXCFG.db")); }, "VELTRIXCFG.db", false},
        {"strict key missing",
         [](TempProgramFolder& f) {
             QByteArray ini = shippedIni();
             f.writeFile("veltrix.ini", ini.replace("TEST_VIEWING_DISTANCE=3\r\n", ""));
         },
         "[GENERAL] TEST_VIEWING_DISTANCE", true},
        {"clinic folder without its final separator",
         [](TempProgramFolder& f) {
             QDir().mkpath(f.file("clinic"));
             QFile::copy(f.file("VELTRIX.db"), f.file("clinic/VELTRIX.db"));
             QByteArray ini = shippedIni();
             f.writeFile("veltrix.ini", ini.replace("DB_FULL_PATH=\r\n",
                                                    "DB_FULL_PATH=" + f.file("clinic").toUtf8() + "\r\n"));
         },
         "clinicVELTRIX.db", false},
        {"dual-monitor switch beyond 32 bits",
         [](TempProgramFolder& f) {
             QByteArray ini = shippedIni();
             f.writeFile("veltrix.ini",
                         ini.replace("DUAL_MONITOR_ENABLED=1", "DUAL_MONITOR_ENABLED=99999999999"));
         },
         "[APP] DUAL_MONITOR_ENABLED", true},
    };
    for (const auto& c : cases) {
        TempProgramFolder broken;
        broken.writeFile("veltrix.ini", shippedIni());
        broken.copyBuiltFonts();
        QFile::copy(folder.file("VELTRIXCFG.db"), broken.file("VELTRIXCFG.db"));
        QFile::copy(folder.file("VELTRIX.db"), broken.file("VELTRIX.db"));
        c.change(broken);
        box->clear();
        EXPECT_FALSE(Main(broken.path(), "veltrix", "")) << c.what;
        ASSERT_EQ(box->shown().size(), 1u) << c.what;
        EXPECT_TRUE(box->shown()[0].prompt.contains(c.message))
            << c.what << ": " << box->shown()[0].prompt.toStdString();
        if (c.namesSettingsFile) {
            EXPECT_TRUE(box->shown()[0].prompt.section("\n\n", 0, 0).contains(broken.iniPath())) << c.what;
        }
        EXPECT_EQ(box->shown()[0].title, "Veltrix");
        EXPECT_EQ(visibleWindow("frmSplash"), nullptr);
        EndRun();
    }
}

namespace {

// A label as the built configuration database holds it, in a language ("IT", "EN").
QString labelOf(const char* language, int id) {
    QSqlDatabase config = db::openForReading("labels-check", VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db");
    QString text;
    {
        QSqlQuery q = db::select(
            config, QString("SELECT label_%1 FROM tblLabels WHERE label_id = ?").arg(language), {id});
        text = q.next() ? q.value(0).toString() : QString();
    }
    db::release(config);
    return text;
}

}  // namespace

// A settings file the start cannot use, or a clinic file it names that is not there: the box says first, in
// the language of the settings, what is wrong with which key or file, then the library's words; also before
// the options have read the language, and before the configuration database is open.
TEST_F(Start, BadSettingsAreToldInTheUsersLanguageThenInTheLibrarysWords) {
    const struct {
        const char* what;
        QByteArray from;
        QByteArray to;
        int label;
        // The label's values after the settings file: section, key and value.
        QStringList values;
        const char* words;
    } cases[] = {
        {"[CALIBRATION] whole number that is none",
         "RES_WIDTH=-1\r\n",
         "RES_WIDTH=largo\r\n",
         2370,
         {"CALIBRATION", "RES_WIDTH", "largo"},
         "Type mismatch"},
        {"[CALIBRATION] number that is none",
         "BOX_HEIGHT_MM_H=100\r\n",
         "BOX_HEIGHT_MM_H=100 mm\r\n",
         2371,
         {"CALIBRATION", "BOX_HEIGHT_MM_H", "100 mm"},
         "Type mismatch"},
        {"[CALIBRATION] beyond 32 bits",
         "RES_HEIGHT=-1\r\n",
         "RES_HEIGHT=4294967296\r\n",
         2373,
         {"CALIBRATION", "RES_HEIGHT", "4294967296"},
         "Overflow"},
        {"missing key",
         "TEST_VIEWING_DISTANCE=3\r\n",
         "",
         2372,
         {"GENERAL", "TEST_VIEWING_DISTANCE"},
         "Type mismatch"},
        {"before the language is read",
         "TEST_MODE=0\r\n",
         "TEST_MODE=zero\r\n",
         2370,
         {"GENERAL", "TEST_MODE", "zero"},
         "Type mismatch"},
        {"before the configuration database is open",
         "DUAL_MONITOR_ENABLED=1\r\n",
         "DUAL_MONITOR_ENABLED=99999999999\r\n",
         2373,
         {"APP", "DUAL_MONITOR_ENABLED", "99999999999"},
         "Overflow"},
        {"missing clinic file", "DB_NAME=VELTRIX.db\r\n", "DB_NAME=ALTRO.db\r\n", 2374, {}, nullptr},
    };
    ASSERT_NE(labelOf("IT", 2370), labelOf("EN", 2370));
    for (const auto& [langId, language] : {std::pair{"1", "IT"}, std::pair{"2", "EN"}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", language " + language);
            QByteArray ini = shippedIni();
            ASSERT_TRUE(ini.contains(c.from));
            ini.replace("LANG_ID=1\r\n", QByteArray("LANG_ID=") + langId + "\r\n");
            folder.writeFile("veltrix.ini", ini.replace(c.from, c.to));
            box->clear();
            EXPECT_FALSE(start());
            EndRun();
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].title, "Veltrix");

            QString expected = labelOf(language, c.label);
            ASSERT_FALSE(expected.isEmpty());
            if (c.words) {
                expected = expected.arg(folder.iniPath());
                for (const QString& value : c.values) {
                    expected = expected.arg(value);
                }
                expected += QString("\n\n") + c.words;
            } else {
                const QString missing = folder.file("ALTRO.db");
                expected =
                    expected.arg(missing, folder.iniPath()) + "\n\nCould not find file '" + missing + "'.";
            }
            EXPECT_EQ(box->shown()[0].prompt.toStdString(), expected.toStdString());
            EXPECT_EQ(visibleWindow("frmSplash"), nullptr);
        }
    }
}

// DB_FULL_PATH followed directly by DB_NAME, or the program folder when DB_FULL_PATH is empty; the database
// beside the program has the two users of the fixture, the other one none.
// Also where a symbolic link on the local disk leads to it: the link as the file, or as its folder.
TEST_F(Start, TheClinicDatabaseIsWhereTheSettingsPutIt) {
    const QString elsewhere = folder.file("clinic") + "/";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    CreateClinicDatabase(elsewhere + "VELTRIX.db");
    const QString linkedFile = folder.file("linked") + "/";
    ASSERT_TRUE(QDir().mkpath(linkedFile));
    ASSERT_TRUE(QFile::link(folder.file("VELTRIX.db"), linkedFile + "VELTRIX.db"));
    const QString linkedFolder = folder.file("through") + "/";
    ASSERT_TRUE(QFile::link(folder.file("clinic"), folder.file("through")));
    const struct {
        QString fullPath;
        QString file;
        int users;
    } cases[] = {{QString(), folder.file("VELTRIX.db"), 2},
                 {elsewhere, elsewhere + "VELTRIX.db", 0},
                 {linkedFile, linkedFile + "VELTRIX.db", 2},
                 {linkedFolder, linkedFolder + "VELTRIX.db", 0}};
    for (const auto& c : cases) {
        QByteArray ini = shippedIni();
        folder.writeFile("veltrix.ini",
                         ini.replace("DB_FULL_PATH=\r\n", "DB_FULL_PATH=" + c.fullPath.toUtf8() + "\r\n"));
        ASSERT_TRUE(start()) << c.fullPath.toStdString() << ": "
                             << (box->shown().empty() ? std::string() : box->shown()[0].prompt.toStdString());
        EXPECT_EQ(QDir::cleanPath(gDbFile), QDir::cleanPath(c.file));
        QSqlQuery users(gConn);
        ASSERT_TRUE(users.exec("SELECT COUNT(*) FROM tblUsers") && users.next());
        EXPECT_EQ(users.value(0).toInt(), c.users) << c.fullPath.toStdString();
        users = QSqlQuery();
        EndRun();
    }
}

// Dual-monitor mode is on when DUAL_MONITOR_ENABLED is missing, empty, not a number, or the number 1.
TEST_F(Start, DualMonitorSwitch) {
    const struct {
        const char* line;
        bool on;
    } cases[] = {
        {"", true},
        {"DUAL_MONITOR_ENABLED=\r\n", true},
        {"DUAL_MONITOR_ENABLED=si\r\n", true},
        {"DUAL_MONITOR_ENABLED=1\r\n", true},
        {"DUAL_MONITOR_ENABLED=0\r\n", false},
        {"DUAL_MONITOR_ENABLED=2\r\n", false},
        {"DUAL_MONITOR_ENABLED=-1\r\n", false},
    };
    for (const auto& c : cases) {
        QByteArray ini = shippedIni();
        folder.writeFile("veltrix.ini", ini.replace("DUAL_MONITOR_ENABLED=1\r\n", c.line));
        gDualMonitorEnabled = !c.on;
        ASSERT_TRUE(start()) << c.line;
        EXPECT_EQ(gDualMonitorEnabled, c.on) << c.line;
        EndRun();
    }
}

namespace {

// Every file and folder under the folder with its size, time of change and permission bits.
std::string contentsOf(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << it.filePath() + " " + QString::number(it.fileInfo().size()) + " " +
                       it.fileInfo().lastModified().toString(Qt::ISODateWithMs) + " " +
                       QString::fromStdString(modeOf(it.filePath()));
    }
    entries.sort();
    return entries.join('\n').toStdString();
}

}  // namespace

// The start refuses an empty clinic file, as the engine's tool leaves one it was pointed at, in the
// language of the settings, and writes nothing.
TEST_F(Start, AnEmptyClinicFileIsRefusedAndStaysEmpty) {
    const QString file = folder.file("VELTRIX.db");
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_EQ(sqliteTool(file, "PRAGMA integrity_check").exitCode, 0);
    ASSERT_EQ(QFileInfo(file).size(), 0);
    for (const auto& [langId, language] : {std::pair{"1", "IT"}, std::pair{"2", "EN"}}) {
        SCOPED_TRACE(language);
        QByteArray ini = shippedIni();
        folder.writeFile("veltrix.ini",
                         ini.replace("LANG_ID=1\r\n", QByteArray("LANG_ID=") + langId + "\r\n"));
        const std::string before = contentsOf(folder.path());
        box->clear();
        EXPECT_FALSE(start());
        EndRun();
        ASSERT_EQ(box->shown().size(), 1u);
        const QString prompt = box->shown()[0].prompt;
        EXPECT_TRUE(prompt.contains(file)) << prompt.toStdString();
        EXPECT_TRUE(prompt.endsWith("\n\n" + labelOf(language, 2375).arg(file))) << prompt.toStdString();
        EXPECT_EQ(QFileInfo(file).size(), 0);
        EXPECT_EQ(contentsOf(folder.path()), before);  // nothing else written either
        EXPECT_EQ(visibleWindow("frmSplash"), nullptr);
    }
}

// The set-up makes an empty clinic file one that the start accepts and its administrator signs in to.
TEST_F(Start, TheSetUpCompletesAnEmptyClinicFileForItsAdministrator) {
    const QString file = folder.file("VELTRIX.db");
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_EQ(sqliteTool(file, "PRAGMA integrity_check").exitCode, 0);
    ASSERT_EQ(QFileInfo(file).size(), 0);
    EXPECT_FALSE(start());
    EndRun();
    box->clear();

    QProcess setup;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELTRIX_ADMIN_PASSWORD", "Primo-Accesso-7");
    setup.setProcessEnvironment(env);
    setup.start(VELTRIX_PROGRAM_DIR "/veltrix-setup", {folder.path()});
    ASSERT_TRUE(setup.waitForFinished(120000));
    ASSERT_EQ(setup.exitCode(), 0)
        << (setup.readAllStandardOutput() + setup.readAllStandardError()).toStdString();

    ASSERT_TRUE(start()) << (box->shown().empty() ? "" : box->shown().back().prompt.toStdString());
    visibleWindow("frmSplash")->findChild<QPushButton*>("cmdAzione(1)")->click();
    QWidget* login = visibleWindow("frmLogin");
    ASSERT_NE(login, nullptr);
    signIn(login, "admin", "Primo-Accesso-7");
    EXPECT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
    EXPECT_NE(visibleWindow("frmMDI"), nullptr);
}

// Another program's database named as the clinic file: the start refuses it naming the file in the user's
// language, and the file is left as it was, byte for byte, still in its own journal mode, with nothing beside
// it.
TEST_F(Start, AForeignDatabaseIsRefusedAndLeftAsItWas) {
    const QString file = folder.file("VELTRIX.db");
    ASSERT_TRUE(QFile::remove(file));
    {
        QSqlDatabase make = QSqlDatabase::addDatabase("QSQLITE", "foreign");
        make.setDatabaseName(file);
        ASSERT_TRUE(make.open());
        QSqlQuery q(make);
        ASSERT_TRUE(q.exec("CREATE TABLE tblNotes (note_id INTEGER PRIMARY KEY, body TEXT)"));
        ASSERT_TRUE(q.exec("INSERT INTO tblNotes (body) VALUES ('not a record')"));
        q = QSqlQuery();
        make.close();
    }
    QSqlDatabase::removeDatabase("foreign");
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const auto bytes = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    ASSERT_EQ(before.at(18), 1) << "a rollback-journal file";

    ASSERT_NE(labelOf("IT", 2493), labelOf("EN", 2493));
    for (const auto& [langId, language] : {std::pair{"1", "IT"}, std::pair{"2", "EN"}}) {
        SCOPED_TRACE(language);
        QByteArray ini = shippedIni();
        folder.writeFile("veltrix.ini",
                         ini.replace("LANG_ID=1\r\n", QByteArray("LANG_ID=") + langId + "\r\n"));
        const std::string settled = contentsOf(folder.path());
        box->clear();
        EXPECT_FALSE(start());
        EndRun();
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt.toStdString(), labelOf(language, 2493).arg(file).toStdString());
        EXPECT_TRUE(bytes() == before) << "the file was changed";
        EXPECT_EQ(contentsOf(folder.path()), settled);
        EXPECT_EQ(visibleWindow("frmSplash"), nullptr);
    }
}

// The engine takes a table's name in any letter case: a clinic file whose tables another tool named in
// capitals is the program's own, upgraded at the start, signed in to, and its patients listed.
TEST_F(Start, AClinicFileWhoseTablesAreNamedInCapitalsIsTheProgramsOwn) {
    const QString file = folder.file("VELTRIX.db");
    {
        QSqlDatabase c = db::openClinic("test-capitals", file);
        QStringList tables;
        {
            QSqlQuery q = db::select(
                c, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'");
            while (q.next()) {
                tables << q.value(0).toString();
            }
        }
        ASSERT_TRUE(tables.contains("tblExaminations"));
        for (const QString& table : tables) {
            // The engine refuses a new name that differs from the old in letter case alone.
            db::exec(c, QString("ALTER TABLE \"%1\" RENAME TO \"%1_\"").arg(table));
            db::exec(c, QString("ALTER TABLE \"%1_\" RENAME TO \"%2\"").arg(table, table.toUpper()));
        }
        db::exec(
            c, "INSERT INTO TBLPATIENTS (surname, firstname) VALUES ('Rossi', 'Anna'), ('Bianchi', 'Luca')");
        db::release(c);
    }
    ASSERT_EQ(sqliteTool(file, "SELECT name FROM sqlite_master WHERE name LIKE 'tblexaminations'").output,
              "TBLEXAMINATIONS");

    ASSERT_TRUE(start()) << (box->shown().empty() ? "" : box->shown().back().prompt.toStdString());
    visibleWindow("frmSplash")->findChild<QPushButton*>("cmdAzione(1)")->click();
    QWidget* login = visibleWindow("frmLogin");
    ASSERT_NE(login, nullptr);
    signIn(login, "anna", "Segreta");
    EXPECT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
    QWidget* mdi = visibleWindow("frmMDI");
    ASSERT_NE(mdi, nullptr);
    auto* list = mdi->findChild<frmMain*>("frmMain");
    ASSERT_NE(list, nullptr);
    auto* model = static_cast<QSqlQueryModel*>(list->TDBGrid1->model());
    while (model->canFetchMore()) {
        model->fetchMore();
    }
    QStringList listed;
    for (int row = 0; row < model->rowCount(); ++row) {
        listed << model->index(row, model->record().indexOf("surname")).data().toString() + " " +
                      model->index(row, model->record().indexOf("firstname")).data().toString();
    }
    EXPECT_EQ(listed, QStringList({"Bianchi Luca", "Rossi Anna"}));
}

// Every save dialog refuses this instance's scratch database, the engine's files beside it and its lock,
// and a new file in the program folder; a document's name elsewhere is then taken.
TEST_F(Start, TheSaveDialogsRefuseThisInstancesScratchFile) {
    ASSERT_TRUE(start());
    QString scratch;
    {
        QSqlQuery list = db::select(gConnCfg, "PRAGMA database_list");
        while (list.next()) {
            if (list.value(1).toString() == "scratch") {
                scratch = list.value(2).toString();
            }
        }
    }
    ASSERT_TRUE(QFileInfo::exists(scratch));
    auto service = std::make_unique<RecordingDialogs>();
    const QTemporaryDir documents;
    const QString document = QDir(documents.path()).filePath("report.pdf");
    const std::vector<QString> refused = {scratch, scratch + "-journal", db::scratchLockFile(),
                                          folder.file("report.pdf")};
    service->files.assign(refused.begin(), refused.end());
    service->files.push_back(document);
    auto previous = setDialogService(std::move(service));
    const std::optional<QString> chosen =
        dialogService().saveFileName(nullptr, QString(), QString(), QString());
    EXPECT_EQ(chosen.value_or("(cancelled)").toStdString(), document.toStdString());
    setDialogService(std::move(previous));
    ASSERT_EQ(box->shown().size(), refused.size());
    for (size_t i = 0; i < refused.size(); ++i) {
        EXPECT_TRUE(box->shown()[i].prompt.contains(QDir::toNativeSeparators(refused[i])))
            << box->shown()[i].prompt.toStdString();
    }
}

// After the start, a save dialog asks in the program's words, in the user's language, before it replaces
// a file there; No keeps the dialog open.
TEST_F(Start, TheSaveDialogAsksInTheUsersLanguageBeforeReplacingAFile) {
    ASSERT_TRUE(start());
    const QTemporaryDir documents;
    {
        QFile old(QDir(documents.path()).filePath("report.pdf"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    box->clear();
    box->answer(vbmsg::vbNo);
    ScriptedModals modals;
    bool stayedOpen = false;
    modals.then([&](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        if (!edit) {
            ADD_FAILURE() << "no file dialog with its name box";
            d->reject();
            return;
        }
        // Where a person types: the dialog active, the name box with the focus.
        QApplication::setActiveWindow(d);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "report.pdf");
        QTest::keyClick(edit, Qt::Key_Return);
        stayedOpen = d->isVisible();
        d->reject();
    });
    const std::optional<QString> chosen =
        dialogService().saveFileName(nullptr, QString(), documents.path(), "PDF (*.pdf)");
    EXPECT_EQ(chosen, std::nullopt);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(box->prompts(), std::vector<std::string>{"report.pdf esiste già. Vuoi sostituirlo?"});
}

namespace {

// What the user does after another program removed the clinic file's log and its index.
enum class Meanwhile { Nothing, OpensTheUserList };

class QuitAfterTheLogIsRemoved : public Start, public ::testing::WithParamInterface<Meanwhile> {};

}  // namespace

// A backup tool or another program removes the clinic file's write-ahead log and its index while the
// program runs, and another program then adds 100 patients: quitting leaves them in the file, sound.
TEST_P(QuitAfterTheLogIsRemoved, KeepsWhatAnotherProgramCommittedMeanwhile) {
    const QString file = folder.file("VELTRIX.db");
    ASSERT_TRUE(start());
    visibleWindow("frmSplash")->findChild<QPushButton*>("cmdAzione(1)")->click();
    signIn(visibleWindow("frmLogin"), "anna", "Segreta");
    QWidget* mdi = visibleWindow("frmMDI");
    ASSERT_NE(mdi, nullptr);
    {
        // The operator's name, through the user's editor.
        QSqlQuery user = db::select(gConn, "SELECT user_id FROM tblUsers WHERE username = 'off'");
        ASSERT_TRUE(user.next());
        frmInsUser editor;
        editor.setMode(2);
        editor.setIDScheda(user.value(0).toInt());
        user = QSqlQuery();
        editor.show();
        QCoreApplication::processEvents();
        editor.txtFullame->clear();
        QTest::keyClicks(editor.txtFullame, "Operatore");
        editor.cmdAzione[1]->click();
        ASSERT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
    }

    ASSERT_TRUE(QFile::remove(file + "-wal"));
    ASSERT_TRUE(QFile::remove(file + "-shm"));
    const SqliteToolRun other =
        sqliteTool(file,
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                   "INSERT INTO tblPatients (surname, firstname) SELECT 'Altro', 'Paziente ' || i FROM n");
    ASSERT_EQ(other.exitCode, 0) << other.output.toStdString();

    if (GetParam() == Meanwhile::OpensTheUserList) {
        // The list cannot read the file through the log index the program holds: it is refused.
        QTimer::singleShot(0, [] {
            if (QWidget* list = visibleWindow("frmUsers")) {
                list->close();
            }
        });
        mdi->findChild<QAction*>("mnuUsers")->trigger();
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt.toStdString(), GetLabel(1971).toStdString());
    }

    // The program's end: the exit item, the end steps, and the windows going, whose lists close last.
    mdi->findChild<QAction*>("mnuEsci")->trigger();
    EndRun();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(QSqlDatabase::connectionNames().join(' ').toStdString(), "");
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
    EXPECT_EQ(
        sqliteTool(file, "SELECT count(*) FROM tblPatients WHERE surname = 'Altro'").output.toStdString(),
        "100");
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitAfterTheLogIsRemoved,
                         ::testing::Values(Meanwhile::Nothing, Meanwhile::OpensTheUserList),
                         [](const ::testing::TestParamInfo<Meanwhile>& info) {
                             return std::string(info.param == Meanwhile::Nothing ? "Nothing"
                                                                                 : "OpensTheUserList");
                         });

// A clinic file that is empty, cut short, random bytes, not writable or not readable stops the start with a
// message in the user's language that names the file and the command that checks it, then the engine's own
// words and nothing else; the file is left as it was. The command works as shown, even for a folder whose
// name a shell would split.
TEST_F(Start, ADamagedClinicFileIsNamedWithTheCommandThatChecksIt) {
    const QByteArray whole = folder.readFile("VELTRIX.db");
    ASSERT_GT(whole.size(), 8192);
    const QByteArray cut = whole.left(whole.size() / 2);
    QByteArray random;
    for (int i = 0; i < 8192; ++i) {
        random.append(char((i * 7919 + 13) % 251));
    }
    const QString shared = folder.file("Studio d'Anna") + "/";
    ASSERT_TRUE(QDir().mkpath(shared));
    constexpr QFile::Permissions kWritable = QFile::ReadOwner | QFile::WriteOwner;
    const struct {
        const char* what;
        QByteArray bytes;
        QFile::Permissions permissions;
        QString folder;
        const char* engineSays;
        // What the command shown says of the file, whoever runs it; nothing when that depends on who.
        const char* toolSays;
        // The engine read far enough to open the write-ahead log that the file's header names, and left
        // it and its index beside the file, empty.
        bool leavesAnEmptyLog;
    } cases[] = {
        // The engine's words stand in for label 2375's, in the language of the case.
        {"empty", {}, kWritable, {}, nullptr, nullptr, false},
        {"cut", cut, kWritable, {}, "database disk image is malformed", "malformed", true},
        {"random bytes", random, kWritable, {}, "file is not a database", "file is not a database", false},
        {"read-only", whole, QFile::ReadOwner, {}, "attempt to write a readonly database", nullptr, false},
        {"not readable", whole, {}, {}, "unable to open database file", nullptr, false},
        {"cut, in a folder a shell splits", cut, kWritable, shared, "database disk image is malformed",
         "malformed", true},
    };
    // The label as the configuration database holds it, in each language.
    std::map<QString, QString> labels;
    {
        QSqlDatabase config = db::openForReading("labels-check", folder.file("VELTRIXCFG.db"));
        QSqlQuery q = db::select(config, "SELECT label_IT, label_EN FROM tblLabels WHERE label_id = 2130");
        ASSERT_TRUE(q.next());
        labels = {{"1", q.value(0).toString()}, {"2", q.value(1).toString()}};
        q = QSqlQuery();
        db::release(config);
    }
    for (const auto& [language, label] : labels) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", language " + language.toStdString());
            const QString file = (c.folder.isEmpty() ? folder.path() + "/" : c.folder) + "VELTRIX.db";
            QByteArray ini = shippedIni();
            ini.replace("LANG_ID=1", "LANG_ID=" + language.toUtf8());
            folder.writeFile("veltrix.ini",
                             ini.replace("DB_FULL_PATH=\r\n", "DB_FULL_PATH=" + c.folder.toUtf8() + "\r\n"));
            QFile::setPermissions(file, kWritable);
            // What the sqlite3 tool left beside the file of the case before.
            for (const QString& before : {folder.file("VELTRIX.db"), shared + "VELTRIX.db"}) {
                QFile::remove(before + "-wal");
                QFile::remove(before + "-shm");
            }
            {
                QFile damaged(file);
                ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
                damaged.write(c.bytes);
            }
            ASSERT_TRUE(QFile::setPermissions(file, c.permissions));
            // Every file and folder as it is, but the time of change of the clinic file's folder when the
            // engine made and removed its log there.
            const auto contents = [&] {
                QStringList lines = QString::fromStdString(contentsOf(folder.path())).split('\n');
                if (c.leavesAnEmptyLog) {
                    lines.removeIf([&](const QString& line) {
                        return line.startsWith(QFileInfo(file).absolutePath() + " ");
                    });
                }
                return lines.join('\n').toStdString();
            };
            const std::string before = contents();
            box->clear();
            bool started = false;
            {
                ScopedOwnerPermissions owner;
                started = start();
            }
            EndRun();
            EXPECT_FALSE(started);
            if (c.leavesAnEmptyLog) {
                EXPECT_EQ(QFileInfo(file + "-wal").size(), 0);
                EXPECT_TRUE(QFile::remove(file + "-wal"));
                EXPECT_TRUE(QFile::remove(file + "-shm"));
            }
            EXPECT_EQ(contents(), before);
            QFile::setPermissions(file, kWritable);
            EXPECT_TRUE(folder.readFile(QDir(folder.path()).relativeFilePath(file)) == c.bytes);

            ASSERT_EQ(box->shown().size(), 1u);
            const QString prompt = box->shown()[0].prompt;
            const QString command =
                "sqlite3 " + (c.folder.isEmpty() ? file : "'" + QString(file).replace("'", "'\\''") + "'") +
                " 'PRAGMA integrity_check'";
            const QString named = label.arg(file, command) + "\n\n";
            EXPECT_TRUE(prompt.startsWith(named)) << prompt.toStdString() << "\n" << named.toStdString();
            const QString engineSays =
                c.engineSays ? QString(c.engineSays) : labelOf(language == "1" ? "IT" : "EN", 2375).arg(file);
            // The engine's words alone: not the statement that met the file, nor Qt's words around them.
            EXPECT_EQ(prompt.mid(named.size()).toStdString(), engineSays.toStdString());
            EXPECT_EQ(visibleWindow("frmSplash"), nullptr);
            if (c.toolSays) {
                // The command, as a shell runs it, checks this file and finds it damaged.
                QProcess check;
                check.start("/bin/sh", {"-c", command});
                ASSERT_TRUE(check.waitForFinished(60000));
                const QString said =
                    QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
                EXPECT_TRUE(said.contains(c.toolSays)) << said.toStdString();
            }
        }
    }
}
