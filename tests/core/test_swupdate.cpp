/*
 * Drives the update dialog from end to end against a local HTTP server and checks what the user is
 * asked, what is fetched and what is left behind. A press of the check button fetches an info
 * reply, then, if its version is newer and the user agrees, the installer and its signature; a
 * verified installer is opened and the program ended. The fixture's recorders stand in for message
 * boxes, the shell and the end of the program, so each test reads the outcome from them, from the
 * server's request list and from the temporary folder. Routes, answers and settings have to be in
 * place before the button is pressed.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkProxy>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "core/cappoptions.h"
#include "core/corewindows.h"
#include "core/csoftwareupdate.h"
#include "core/frmmdi.h"
#include "core/frmswupdate.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/updatecheck.h"
#include "platform/formregistry.h"
#include "support/databasefixture.h"
#include "support/httptestserver.h"
#include "support/recordingmsgbox.h"
#include "support/recordingshell.h"
#include "support/testsigningkey.h"

namespace {

using Stall = HttpTestServer::Stall;

// The query holds the code set in SetUp, " VEL TRIX&1 ", with its outer blanks trimmed and the
// rest percent-encoded: the inner blank becomes %20 and the ampersand %26. Unencoded, the
// ampersand would start a second query parameter.
const QString kInfoPath = QStringLiteral("/new/swupdateinfo.php?swcode=VEL%20TRIX%261");
const QString kInstallerPath = QStringLiteral("/files/setup.bin");
const QString kSignaturePath = QStringLiteral("/files/setup.bin.sig");
// The second field is the offered version, the third the file name and the fourth the folder below
// the update address, which together give kInstallerPath. 2.0.3 is one step above the running
// 2.0.2.
const QByteArray kNewer = "7;2.0.3;setup.bin;files/";

// The same 300000 bytes on every call, so a downloaded file can be compared byte by byte. Byte i
// is the low eight bits of i * 7919 / 8: for i = 1 that is 989, stored as 0xDD. The largest
// product, about 2.38 billion, still fits the unsigned 32 bits.
QByteArray installerBytes() {
    QByteArray bytes;
    for (uint32_t i = 0; i < 300000; ++i) {
        bytes.append(static_cast<char>((i * 7919u) >> 3));
    }
    return bytes;
}

// Each test gets its own server, key, temporary folder and recorders. The members are built before
// SetUp runs, so the server's address and the public key are ready when the options are filled.
class SwUpdate : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Nothing but the test's own server is ever reached.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        // The temporary folder is moved into the test's own one, so that whatever the update
        // leaves behind shows up in leftInTmp. The old value is kept for TearDown, as the
        // environment belongs to the whole process.
        previousTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toUtf8());
        gAppOptions = std::make_unique<CAppOptions>();
        // The blanks around the address and the code are deliberate: the requests match the routes
        // only if the program trims both settings.
        gAppOptions->setSwUpdateUrl(QStringLiteral("  ") + server.baseUrl() + QStringLiteral(" "));
        gAppOptions->setSwUpdateCode(QStringLiteral(" VEL TRIX&1 "));
        gAppOptions->setSwUpdatePublicKey(key.publicKeyBase64());
        // Ending the program is replaced by a counter, otherwise a successful update would end the
        // test run. The call hands back the previous action, which TearDown restores.
        previousEnd_ = frmSwUpdate::setEndProgram([this] { ++ended; });
    }
    void TearDown() override {
        // The counting action captures this fixture, so it is taken out before the fixture goes
        // away.
        frmSwUpdate::setEndProgram(std::move(previousEnd_));
        FormRegistry::unloadAll();
        // Windows released with deleteLater are destroyed only when their deferred delete event is
        // handled. Handling it here destroys them while the options still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gAppOptions.reset();
        qputenv("TMPDIR", previousTmp_);
        DatabaseTest::TearDown();
    }

    // The reply, and under files/ the installer with its release signature for the reply's version and name.
    void serve(const QByteArray& reply) {
        // The version and name to sign are taken from the reply itself, so reply and signature
        // agree by construction; tests of a mismatch replace a route afterwards. For a reply with
        // too few fields, value() gives an empty array instead of reading out of range.
        const QByteArrayList fields = reply.split(';');
        server.route(kInfoPath, reply);
        server.route(kInstallerPath, installer);
        server.route(kSignaturePath, key.signInstaller(fields.value(1), fields.value(2), installer));
    }

    // The registry hands back the dialog that is already loaded, if there is one, so a loop that
    // does not unload it works on the same window. The last timeout limits a whole transfer, as
    // the slow download test shows.
    frmSwUpdate* openDialog(CSoftwareUpdate::Timeouts timeouts = {1000, 1000, 5000}) {
        auto* dialog = FormRegistry::form<frmSwUpdate>();
        dialog->softwareUpdate()->setTimeouts(timeouts);
        // When this is skipped, a new dialog keeps the built-in key, but a dialog still loaded
        // from an earlier call keeps the test key it was given. Tests that switch trustTestKey
        // therefore unload the dialog between rounds.
        if (trustTestKey) {
            dialog->softwareUpdate()->setTrustedKeyForTests(key.publicKey());
        }
        dialog->show();
        return dialog;
    }
    // Presses the check button and waits, bounded, until that many message boxes have been shown.
    frmSwUpdate* check(size_t boxes, CSoftwareUpdate::Timeouts timeouts = {1000, 1000, 5000}) {
        frmSwUpdate* dialog = openDialog(timeouts);
        // Button 0 starts the check; button 1 closes the window.
        dialog->cmdAzione[0]->click();
        // EXPECT and not ASSERT, because a fatal assertion can be used only in a function
        // returning void. The test goes on after a timeout and reports the missing boxes itself.
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->shown().size() >= boxes; }, 10000));
        // A box is recorded before the code that showed it has gone on. The short extra wait lets
        // the dialog reset its state or close, and lets a surplus box appear and be counted.
        QTest::qWait(20);
        return dialog;
    }

    // The texts in the order shown, so that comparing the whole vector also catches a box too many
    // or out of turn.
    std::vector<QString> prompts() {
        std::vector<QString> out;
        for (const auto& s : box->shown()) {
            out.push_back(s.prompt);
        }
        return out;
    }
    // Both questions are put together from two labels on each call, so they follow the language
    // current at that moment.
    static QString downloadQuestion() { return GetLabel(78) + "\n" + GetLabel(79); }
    static QString installQuestion() { return GetLabel(81) + "\n" + GetLabel(82); }
    // Hidden entries are listed too, so a leftover partial file or folder with a leading dot would
    // also be found.
    QStringList leftInTmp() const {
        return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // The dialog must still be loaded: after the "nothing newer" answer it has closed and the
    // pointer may no longer be used.
    static void expectIdle(frmSwUpdate* dialog) {
        EXPECT_EQ(dialog->cursor().shape(), Qt::ArrowCursor);
        EXPECT_TRUE(dialog->cmdAzione[0]->isEnabled());
    }
    // As the window opened: no status, no progress bar.
    static void expectStatusIdle(frmSwUpdate* dialog) {
        EXPECT_EQ(dialog->lblStatus->text(), QString());
        EXPECT_TRUE(dialog->prgDownload->isHidden());
    }

    QTemporaryDir tmp;
    HttpTestServer server;
    TestSigningKey key;
    const QByteArray installer = installerBytes();
    // With no answer queued, both questions are taken as accepted, which is why tests of the full
    // path queue nothing. Declining needs an explicit vbNo.
    ScopedRecordingMsgBox box;
    ScopedRecordingShell shell;
    // How often the program would have ended; 0 after any refusal, 1 after an installer was
    // opened.
    int ended = 0;
    // False: the dialog trusts only the key the program is built with.
    bool trustTestKey = true;

private:
    QByteArray previousTmp_;
    std::function<void()> previousEnd_;
};

}  // namespace

// The status line is empty and the bar hidden until a check begins. Closing with button 1 also
// unloads the form, so the dialog pointer is not used after that click.
TEST_F(SwUpdate, CaptionsComeFromTheLabels) {
    frmSwUpdate* dialog = openDialog();
    EXPECT_EQ(dialog->windowTitle(), GetLabel(92));
    EXPECT_EQ(dialog->Label1->text(), GetLabel(90));
    EXPECT_EQ(dialog->Label2->text(), GetLabel(89));
    EXPECT_EQ(dialog->cmdAzione[0]->text(), GetLabel(91));
    EXPECT_EQ(dialog->cmdAzione[1]->text(), GetLabel(46));
    EXPECT_EQ(dialog->lblStatus->text(), "");
    EXPECT_FALSE(dialog->prgDownload->isVisible());
    dialog->cmdAzione[1]->click();
    EXPECT_FALSE(FormRegistry::isLoaded<frmSwUpdate>());
}

// The replies cover an equal version, a lower one in each of the three parts, and a case where a
// larger last number must not outweigh a smaller first one: 1.9.99 is below 2.0.2. The path-like
// name in that reply goes unreported, since the name does not matter when nothing is offered, and
// fields after the fourth are ignored.
TEST_F(SwUpdate, NoNewerVersionTellsSoAndCloses) {
    for (const char* reply :
         {"7;2.0.2;setup.bin;files/", "7;2.0.1;setup.bin;files/", "7;1.5.0;setup.bin;files/",
          "7;1.9.99;../setup.bin;files/", "7;2.0.2;setup.bin;files/;more;fields"}) {
        SCOPED_TRACE(reply);
        box->clear();
        serve(reply);
        // The server's list grows over all rounds, so each round compares only the requests added
        // since this count.
        const qsizetype before = server.requests().size();
        check(1);
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(80));
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbInformation);
        EXPECT_EQ(box->shown()[0].title, "Attenzione ..");
        EXPECT_EQ(server.requests().mid(before), QStringList{kInfoPath});
        EXPECT_FALSE(FormRegistry::isLoaded<frmSwUpdate>());
        // The dialog has closed itself; its pending deletion is carried out before the next round
        // opens a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(shell->opened.empty());
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(leftInTmp().isEmpty());
}

// The whole successful path with nothing declined: two questions, three requests in a fixed order,
// then one file opened and one end of the program.
TEST_F(SwUpdate, NewerVersionIsDownloadedVerifiedOpenedAndEndsTheProgram) {
    serve(kNewer);
    frmSwUpdate* dialog = openDialog();
    // Connected before the click, so that the first status code is not missed.
    QSignalSpy status(dialog->softwareUpdate(), &CSoftwareUpdate::ProcessStatus);
    dialog->cmdAzione[0]->click();
    // Waits for the end of the program and not for a number of boxes, because that end comes after
    // the last box and after the file has been opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended > 0; }, 5000));

    EXPECT_EQ(prompts(), (std::vector<QString>{downloadQuestion(), installQuestion()}));
    EXPECT_EQ(box->shown()[0].title, "Attenzione ..");
    EXPECT_EQ(box->shown()[1].title, "Attenzione ");
    EXPECT_EQ(box->shown()[1].buttons, vbmsg::vbYesNo | vbmsg::vbInformation);
    EXPECT_EQ(server.requests(), (QStringList{kInfoPath, kInstallerPath, kSignaturePath}));
    std::vector<int> codes;
    for (const auto& args : status) {
        codes.push_back(args[0].toInt());
    }
    // Every status is reported once and in rising order; a repeated or skipped step would change
    // the list.
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // When the program is about to end, the last status and the full bar stay on show, unlike
    // after a declined install, where both are cleared.
    EXPECT_EQ(dialog->lblStatus->text(), GetLabel(86));
    EXPECT_EQ(ended, 1);

    ASSERT_EQ(shell->opened.size(), 1u);
    const QString opened = shell->opened[0];
    const QString folder = dialog->softwareUpdate()->installerFolder();
    EXPECT_EQ(opened, QDir(folder).filePath("setup.bin"));
    // The installer lies in a folder of its own directly below the temporary folder.
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(tmp.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("veltrix-update-"));
    // The folder must be closed to group and others: with any of these six bits set, another
    // account could list the folder or change its contents between the signature check and the
    // opening.
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(folder) & others, 0);
    QFile file(opened);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), installer);
    EXPECT_EQ(dialog->prgDownload->value(), dialog->prgDownload->maximum());
    expectIdle(dialog);
}

// The parts are compared as numbers. As text, "2.0.10" would sort before "2.0.2" and "10.0.0"
// before "2.0.2", and neither would be offered.
TEST_F(SwUpdate, AnyNewerVersionIsOffered) {
    for (const char* reply :
         {"7;2.0.10;setup.bin;files/", "7;2.1.0;setup.bin;files/", "7;10.0.0;setup.bin;files/"}) {
        SCOPED_TRACE(reply);
        box->clear();
        // Declining stops after the info request, so no installer or signature is fetched and the
        // dialog stays loaded for the next round.
        box->answer(vbmsg::vbNo);
        serve(reply);
        const qsizetype before = server.requests().size();
        frmSwUpdate* dialog = check(1);
        EXPECT_EQ(prompts(), std::vector<QString>{downloadQuestion()});
        EXPECT_EQ(server.requests().mid(before), QStringList{kInfoPath});
        expectStatusIdle(dialog);
        EXPECT_TRUE(FormRegistry::isLoaded<frmSwUpdate>());
        expectIdle(dialog);
    }
}

// The verified file is left in its folder when the user declines, so it can still be read here;
// nothing is opened and the window stays.
TEST_F(SwUpdate, DecliningTheInstallKeepsTheFileAndTheProgram) {
    serve(kNewer);
    box->answer(vbmsg::vbYes);
    box->answer(vbmsg::vbNo);
    frmSwUpdate* dialog = check(2);
    EXPECT_EQ(prompts(), (std::vector<QString>{downloadQuestion(), installQuestion()}));
    expectStatusIdle(dialog);
    QFile file(QDir(dialog->softwareUpdate()->installerFolder()).filePath("setup.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), installer);
    EXPECT_TRUE(shell->opened.empty());
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(FormRegistry::isLoaded<frmSwUpdate>());
}

// Each case breaks the match between what was signed and what was offered in one way. The
// signature covers version, file name and bytes together, so a genuine installer is refused as
// well when it was signed as 2.0.1, as 2.0.4 or under another name, or when the bytes were signed
// alone.
TEST_F(SwUpdate, InstallerThatDoesNotVerifyIsRefused) {
    QByteArray tampered = installer;
    // One flipped bit in the middle keeps the size the same, so only the signature check can
    // notice it.
    tampered[12345] = static_cast<char>(tampered[12345] ^ 0x20);
    const TestSigningKey other;
    const struct {
        const char* name;
        QByteArray served;
        QByteArray signature;
    } cases[] = {
        {"tampered file", tampered, key.signInstaller("2.0.3", "setup.bin", installer)},
        {"another key", installer, other.signInstaller("2.0.3", "setup.bin", installer)},
        {"cut signature", installer, key.signInstaller("2.0.3", "setup.bin", installer).left(40)},
        {"signature of the bytes alone", installer, key.sign(installer)},
        {"older release offered as newer", installer, key.signInstaller("2.0.1", "setup.bin", installer)},
        {"another version's release", installer, key.signInstaller("2.0.4", "setup.bin", installer)},
        {"renamed release", installer, key.signInstaller("2.0.3", "other.bin", installer)},
        {"empty signature", installer, QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->clear();
        server.route(kInfoPath, kNewer);
        server.route(kInstallerPath, c.served);
        server.route(kSignaturePath, c.signature);
        frmSwUpdate* dialog = check(2);
        // The download itself went through, hence the question first; all the cases end in the
        // same message.
        EXPECT_EQ(prompts(), (std::vector<QString>{downloadQuestion(), GetLabel(1324)}));
        EXPECT_EQ(box->shown()[1].buttons, vbmsg::vbOKOnly | vbmsg::vbExclamation);
        expectStatusIdle(dialog);
        // Unlike a declined install, a failed check removes both the file and the folder made for
        // it.
        EXPECT_TRUE(leftInTmp().isEmpty());
        EXPECT_TRUE(FormRegistry::isLoaded<frmSwUpdate>());
        expectIdle(dialog);
    }
    EXPECT_TRUE(shell->opened.empty());
    EXPECT_EQ(ended, 0);
}

// No route is set for the signature, so its request fails. That has its own message, 1323,
// different from the 1324 of a signature that does not match.
TEST_F(SwUpdate, MissingSignatureIsRefused) {
    server.route(kInfoPath, kNewer);
    server.route(kInstallerPath, installer);
    frmSwUpdate* dialog = check(2);
    EXPECT_EQ(prompts(), (std::vector<QString>{downloadQuestion(), GetLabel(1323)}));
    EXPECT_EQ(server.requests(), (QStringList{kInfoPath, kInstallerPath, kSignaturePath}));
    EXPECT_TRUE(leftInTmp().isEmpty());
    EXPECT_TRUE(shell->opened.empty());
    EXPECT_EQ(ended, 0);
    expectIdle(dialog);
}

// The name becomes part of a local path, so separators of either kind, a leading dot or dash, and
// an empty name are refused. The single box shows that this comes before the download question,
// and the single request that nothing was fetched for it.
TEST_F(SwUpdate, PathLikeFileNameIsRefusedBeforeAnyDownload) {
    for (const char* name : {"../setup.bin", "files/setup.bin", "..\\setup.bin", "/tmp/setup.bin",
                             ".setup.bin", "-setup.bin", "..", ""}) {
        SCOPED_TRACE(name);
        box->clear();
        server.route(kInfoPath, QByteArray("7;2.0.3;") + name + ";files/");
        const qsizetype before = server.requests().size();
        frmSwUpdate* dialog = check(1);
        EXPECT_EQ(prompts(), std::vector<QString>{GetLabel(1322)});
        EXPECT_EQ(server.requests().mid(before), QStringList{kInfoPath});
        expectIdle(dialog);
    }
    EXPECT_TRUE(leftInTmp().isEmpty());
    EXPECT_EQ(ended, 0);
}

TEST_F(SwUpdate, ReplyThatIsNotFourFieldsWithAVersionIsReportedNotOffered) {
    for (const char* reply : {"", "7;2.0.3;setup.bin", "7;2.0;setup.bin;files/", "7;2.0.3.1;setup.bin;files/",
                              "7;2.0.x;setup.bin;files/", "<html>error</html>"}) {
        SCOPED_TRACE(reply);
        box->clear();
        server.route(kInfoPath, reply);
        frmSwUpdate* dialog = check(1);
        ASSERT_EQ(box->shown().size(), 1u);
        // Only the beginning is compared, as the message may go on after the label.
        EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1321)));
        EXPECT_EQ(box->shown()[0].title, "");
        EXPECT_TRUE(FormRegistry::isLoaded<frmSwUpdate>());
        expectIdle(dialog);
    }
    EXPECT_EQ(ended, 0);
}

// The number of boxes tells how far the check got: a stall in the info request gives just the
// timeout message, while a later one comes after the download question and gives two.
TEST_F(SwUpdate, StalledServerEndsTheRequestWithAMessage) {
    const struct {
        const char* name;
        QString stalledPath;
        Stall stall;
        size_t boxes;
    } cases[] = {
        {"no answer to the request", kInfoPath, Stall::BeforeHeaders, 1},
        {"request answer stops", kInfoPath, Stall::AfterHeaders, 1},
        {"no answer to the download", kInstallerPath, Stall::BeforeHeaders, 2},
        {"download stops", kInstallerPath, Stall::AfterHeaders, 2},
        {"signature stops", kSignaturePath, Stall::AfterHeaders, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->clear();
        serve(kNewer);
        // Each answer of a size within its limit, so that only the stall ends it.
        const QByteArray body = c.stalledPath == kInfoPath ? kNewer
                                : c.stalledPath == kSignaturePath
                                    ? key.signInstaller("2.0.3", "setup.bin", installer)
                                    : installer;
        // Replaces one of the three routes just set by serve, so the requests before the stalled
        // one are answered normally.
        server.route(c.stalledPath, HttpTestServer::Response{200, body, c.stall});
        frmSwUpdate* dialog = check(c.boxes);
        ASSERT_EQ(box->shown().size(), c.boxes);
        EXPECT_EQ(box->shown().back().prompt, GetLabel(1325));
        EXPECT_EQ(box->shown().back().buttons, vbmsg::vbOKOnly | vbmsg::vbExclamation);
        expectStatusIdle(dialog);
        expectIdle(dialog);
    }
    EXPECT_TRUE(leftInTmp().isEmpty());
    EXPECT_EQ(ended, 0);
}

// The server pauses for 4000 ms after the first 1000 bytes. The total limit of 1000 ms runs out
// first, well before the other two limits of 3000 ms.
TEST_F(SwUpdate, TotalTimeoutEndsASlowDownload) {
    serve(kNewer);
    server.route(kInstallerPath, {200, installer, Stall::None, 1000, 4000});
    frmSwUpdate* dialog = check(2, {3000, 3000, 1000});
    EXPECT_EQ(prompts(), (std::vector<QString>{downloadQuestion(), GetLabel(1325)}));
    expectIdle(dialog);
}

TEST_F(SwUpdate, ProgressBarMovesWhileTheWindowKeepsWorking) {
    serve(kNewer);
    box->answer(vbmsg::vbYes);
    box->answer(vbmsg::vbNo);
    // After a third of the file, 100000 bytes, the server pauses for 400 ms. That keeps the
    // download unfinished long enough for the wait below to see the bar between empty and full;
    // the raised timeouts keep the pauses from ending it.
    server.route(kInstallerPath, {200, installer, Stall::None, installer.size() / 3, 400});
    frmSwUpdate* dialog = openDialog({3000, 3000, 10000});
    dialog->cmdAzione[0]->click();
    QProgressBar* bar = dialog->prgDownload;
    QSignalSpy values(bar, &QProgressBar::valueChanged);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bar->isVisible() && bar->maximum() == 1000 && bar->value() > 0 && bar->value() < 1000; },
        5000));
    // Checked while the transfer is still running: the wait cursor is on and the check button is
    // off, so a second check cannot be started.
    EXPECT_EQ(dialog->cursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(dialog->cmdAzione[0]->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->shown().size() == 2; }, 5000));
    // Full when the download was complete; the install declined, the bar is gone again.
    ASSERT_FALSE(values.isEmpty());
    // The last change of value has to be the full one, so hiding the bar afterwards must not set
    // it back to 0 first.
    EXPECT_EQ(values.last()[0].toInt(), 1000);
    expectIdle(dialog);
    expectStatusIdle(dialog);
}

// Covers an empty address, text that is no address, schemes other than http and https, a missing
// host and hosts outside the rule. The loopback is refused by name too, although the port is the
// running server's, so a wrongly accepted name could really arrive there and show up in the
// request list.
TEST_F(SwUpdate, UnusableAddressIsReported) {
    const QString port = QString::number(QUrl(server.baseUrl()).port());
    for (const QString& url :
         {QString(), QStringLiteral("not an address"), QStringLiteral("ftp://127.0.0.1/"),
          QStringLiteral("file:///etc/"), QStringLiteral("http://updates.invalid/"),
          QStringLiteral("http://localhost:") + port + QLatin1Char('/'),
          QStringLiteral("http://127.0.0.2:") + port + QLatin1Char('/'),
          QStringLiteral("http://[::1]:") + port + QLatin1Char('/'), QStringLiteral("https:///files/")}) {
        SCOPED_TRACE(url.toStdString());
        box->clear();
        gAppOptions->setSwUpdateUrl(url);
        frmSwUpdate* dialog = check(1);
        EXPECT_EQ(prompts(), std::vector<QString>{GetLabel(1320)});
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbExclamation);
        expectIdle(dialog);
        expectStatusIdle(dialog);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// The key in the settings can only agree with the trusted key or stop the update; it cannot
// replace it. An empty setting is passed over, an equal one accepted after trimming, and a
// different or damaged one stops the check after the question, before the installer is requested.
// The last two cases have nothing wrong in the settings and fail at the signature instead.
TEST_F(SwUpdate, OnlyTheBuiltInKeyIsTrusted) {
    const TestSigningKey other;
    const struct {
        const char* name;
        bool trustTestKey;
        QString setting;
        std::vector<QString> messages;
        QStringList requests;
    } cases[] = {
        {"no key in the settings",
         true,
         QString(),
         {downloadQuestion(), installQuestion()},
         {kInfoPath, kInstallerPath, kSignaturePath}},
        {"the trusted key in the settings",
         true,
         QStringLiteral(" ") + key.publicKeyBase64(),
         {downloadQuestion(), installQuestion()},
         {kInfoPath, kInstallerPath, kSignaturePath}},
        {"another key in the settings",
         true,
         other.publicKeyBase64(),
         {downloadQuestion(), GetLabel(1326)},
         {kInfoPath}},
        {"a damaged key in the settings",
         true,
         QStringLiteral("not base64!"),
         {downloadQuestion(), GetLabel(1326)},
         {kInfoPath}},
        {"the signer's key in the settings, the built-in key trusted",
         false,
         key.publicKeyBase64(),
         {downloadQuestion(), GetLabel(1326)},
         {kInfoPath}},
        {"the built-in key trusted, the installer signed with another",
         false,
         QString(),
         {downloadQuestion(), GetLabel(1324)},
         {kInfoPath, kInstallerPath, kSignaturePath}},
        {"the built-in key in the settings and trusted, the installer signed with another",
         false,
         QString::fromLatin1(updatecheck::builtInPublicKey().toBase64()),
         {downloadQuestion(), GetLabel(1324)},
         {kInfoPath, kInstallerPath, kSignaturePath}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->clear();
        box->answer(vbmsg::vbYes);
        box->answer(vbmsg::vbNo);
        const qsizetype before = server.requests().size();
        // Read by openDialog inside check, so it has to be set first.
        trustTestKey = c.trustTestKey;
        gAppOptions->setSwUpdatePublicKey(c.setting);
        serve(kNewer);
        check(2);
        EXPECT_EQ(prompts(), c.messages);
        EXPECT_EQ(server.requests().mid(before), c.requests);
        // The next round must start with a new dialog; a reused one would still trust the test key
        // in the cases that rely on the built-in one.
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(shell->opened.empty());
    EXPECT_EQ(ended, 0);
}

TEST_F(SwUpdate, FailedRequestShowsItsReason) {
    server.route(kInfoPath, {500, "broken"});
    frmSwUpdate* dialog = check(1);
    ASSERT_EQ(box->shown().size(), 1u);
    // The program's own words, then the cause.
    const QString lead = GetLabel(1350) + QStringLiteral(": ");
    // With an empty label the lead would be just ": ", and the comparison below would prove
    // little.
    ASSERT_FALSE(GetLabel(1350).isEmpty());
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(lead)) << box->shown()[0].prompt.toStdString();
    // Something has to follow the lead, but its wording is left open.
    EXPECT_GT(box->shown()[0].prompt.size(), lead.size());
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbExclamation);
    expectStatusIdle(dialog);
    expectIdle(dialog);
}

// The shell records the attempt even though it fails, so one opened file and no end of the program
// are expected together. The third box reports the failure.
TEST_F(SwUpdate, InstallerThatCannotBeOpenedKeepsTheProgram) {
    serve(kNewer);
    shell->openSucceeds = false;
    frmSwUpdate* dialog = check(3);
    EXPECT_EQ(prompts(), (std::vector<QString>{downloadQuestion(), installQuestion(), GetLabel(1328)}));
    EXPECT_EQ(shell->opened.size(), 1u);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(FormRegistry::isLoaded<frmSwUpdate>());
    expectIdle(dialog);
}

// Opened from the menu, the dialog runs modally, so trigger() returns only after it has closed.
TEST_F(SwUpdate, MainWindowItemOpensTheDialogModally) {
    registerCoreWindows();
    auto* mdi = FormRegistry::form<frmMDI>();
    QAction* item = mdi->menuItem("mnuSwUpdate");
    ASSERT_TRUE(item->isEnabled());
    bool modal = false;
    // Queued before the trigger and run by the dialog's own event loop. It must close the dialog,
    // or trigger() would not return; the result is kept in a variable and checked afterwards.
    QTimer::singleShot(0, [&] {
        auto* dialog = FormRegistry::form<frmSwUpdate>();
        modal = dialog->isVisible() && dialog->isModal();
        dialog->cmdAzione[1]->click();
    });
    item->trigger();
    EXPECT_TRUE(modal);
    EXPECT_FALSE(FormRegistry::isLoaded<frmSwUpdate>());
    // The menu actions are cleared through a static call, so they do not belong to this one window
    // and would otherwise outlast the test.
    frmMDI::clearMenuActions();
}

namespace {

// The reply that offers nothing newer, padded with a fifth field to exactly that many bytes.
QByteArray paddedReply(qsizetype size) {
    // This beginning is 25 bytes long, so a size of 65536 adds 65511 fillers. The size must not be
    // below 25, or the filler length would be negative.
    QByteArray reply = "7;2.0.2;setup.bin;files/;";
    reply.append(QByteArray(size - reply.size(), 'x'));
    return reply;
}

// The size is not announced, so the program can find an answer too large only by counting what
// arrives. With a chunk the server pauses 5 ms after that many bytes, which spreads the answer
// over several reads; 0 sends it without pauses.
HttpTestServer::Response withoutLength(const QByteArray& body, qsizetype chunk = 0) {
    HttpTestServer::Response response{200, body};
    response.contentLength = false;
    response.pauseAfter = chunk;
    response.pauseMs = chunk > 0 ? 5 : 0;
    return response;
}

}  // namespace

// A redirect is one more address the program fetches: it is followed only where the first address could
// have pointed, and the server it names is never asked.
TEST_F(SwUpdate, ARedirectOutsideTheAddressRuleIsRefusedAndNeverFetched) {
    // A second server on another loopback address; its own request list shows whether a refused
    // target was contacted.
    HttpTestServer elsewhere(QHostAddress(QStringLiteral("127.0.0.2")));
    const QString port = QString::number(QUrl(server.baseUrl()).port());
    const QString foreign = elsewhere.baseUrl() + QStringLiteral("files/setup.bin");
    const QString byName = QStringLiteral("http://localhost:") + port + QStringLiteral("/named/setup.bin");
    const struct {
        const char* name;
        QString redirected;
        QString target;
        std::vector<QString> before;
    } cases[] = {
        {"the request, to another address", kInfoPath, foreign, {}},
        {"the request, to the loopback by name", kInfoPath, byName, {}},
        {"the installer", kInstallerPath, foreign, {downloadQuestion()}},
        {"the signature", kSignaturePath, foreign, {downloadQuestion()}},
        {"the second of two redirects",
         kInstallerPath,
         server.baseUrl() + QStringLiteral("hop"),
         {downloadQuestion()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->clear();
        serve(kNewer);
        // The forbidden targets would answer with a good installer, so following a redirect would
        // succeed and be noticed instead of failing for some other reason.
        elsewhere.route(QStringLiteral("/files/setup.bin"), installer);
        server.route(QStringLiteral("/named/setup.bin"), installer);
        server.redirect(QStringLiteral("/hop"), foreign);
        server.redirect(c.redirected, c.target);
        frmSwUpdate* dialog = check(c.before.size() + 1);
        std::vector<QString> expected = c.before;
        // The message names the address that was refused, not the one first redirected to: in the
        // case of two redirects the hop on the own server is allowed, and the foreign address
        // behind it is reported.
        const QString refused = c.target == byName ? byName : foreign;
        expected.push_back(GetLabel(2150) + QStringLiteral(": ") + refused);
        EXPECT_EQ(prompts(), expected);
        EXPECT_EQ(box->shown().back().buttons, vbmsg::vbOKOnly | vbmsg::vbExclamation);
        EXPECT_TRUE(elsewhere.requests().isEmpty()) << elsewhere.requests().join(' ').toStdString();
        EXPECT_FALSE(server.requests().contains(QStringLiteral("/named/setup.bin")));
        EXPECT_TRUE(leftInTmp().isEmpty());
        EXPECT_TRUE(FormRegistry::isLoaded<frmSwUpdate>());
        if (!FormRegistry::isLoaded<frmSwUpdate>()) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            continue;
        }
        expectStatusIdle(dialog);
        expectIdle(dialog);
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(shell->opened.empty());
    EXPECT_EQ(ended, 0);
}

// Both an absolute and a relative target are followed. The signature is still requested at its
// original path, not beside the moved installer, and the file keeps the name from the reply.
TEST_F(SwUpdate, ARedirectWithinTheAddressRuleIsFollowed) {
    serve(kNewer);
    server.redirect(kInfoPath, server.baseUrl() + QStringLiteral("moved/info"));
    server.route(QStringLiteral("/moved/info"), kNewer);
    // A relative target is the same server's.
    server.redirect(kInstallerPath, QStringLiteral("/moved/setup.bin"));
    server.route(QStringLiteral("/moved/setup.bin"), installer);
    box->answer(vbmsg::vbYes);
    box->answer(vbmsg::vbNo);
    frmSwUpdate* dialog = check(2);
    EXPECT_EQ(prompts(), (std::vector<QString>{downloadQuestion(), installQuestion()}));
    EXPECT_EQ(server.requests(),
              (QStringList{kInfoPath, "/moved/info", kInstallerPath, "/moved/setup.bin", kSignaturePath}));
    QFile file(QDir(dialog->softwareUpdate()->installerFolder()).filePath("setup.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), installer);
}

// Every byte of an answer counts, whether or not the server announced its size and however the answer
// reached the program.
TEST_F(SwUpdate, AnAnswerLargerThanItsLimitIsRefused) {
    // 71680 bytes against a limit of 65536 for the info reply; a signature may have 4096. The
    // padded reply is otherwise valid and offers nothing newer, so without the limit it would be
    // accepted and close the dialog.
    const QByteArray tooLarge = paddedReply(70 * 1024);
    const struct {
        const char* name;
        QString path;
        HttpTestServer::Response response;
        size_t boxes;
    } cases[] = {
        {"70 KB announced", kInfoPath, {200, tooLarge}, 1},
        {"70 KB unannounced", kInfoPath, withoutLength(tooLarge), 1},
        {"70 KB unannounced, in pieces", kInfoPath, withoutLength(tooLarge, 16 * 1024), 1},
        {"one byte over, unannounced", kInfoPath, withoutLength(paddedReply(64 * 1024 + 1)), 1},
        {"one byte over, announced", kInfoPath, {200, paddedReply(64 * 1024 + 1)}, 1},
        {"a signature one byte over", kSignaturePath, withoutLength(QByteArray(4 * 1024 + 1, 's')), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->clear();
        serve(kNewer);
        server.route(c.path, c.response);
        frmSwUpdate* dialog = check(c.boxes);
        ASSERT_EQ(box->shown().size(), c.boxes);
        EXPECT_EQ(box->shown().back().prompt, GetLabel(1329));
        EXPECT_EQ(box->shown().back().buttons, vbmsg::vbOKOnly | vbmsg::vbExclamation);
        EXPECT_TRUE(leftInTmp().isEmpty());
        // A reply taken as "nothing newer" would have closed the dialog; every case is tried all the same.
        if (!FormRegistry::isLoaded<frmSwUpdate>()) {
            ADD_FAILURE() << "the dialog closed";
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            continue;
        }
        expectIdle(dialog);
    }
    // Redirected to a reply that is too large.
    box->clear();
    // The limit also holds for the answer at the end of a redirect.
    server.redirect(kInfoPath, QStringLiteral("/large"));
    server.route(QStringLiteral("/large"), withoutLength(tooLarge));
    check(1);
    EXPECT_EQ(prompts(), std::vector<QString>{GetLabel(1329)});
    EXPECT_TRUE(shell->opened.empty());
}

// The counterpart of the test above: 65536 bytes of reply and 4096 of signature are still within
// the limit, announced or not, so the comparison must not be off by one.
TEST_F(SwUpdate, AnAnswerOfExactlyItsLimitIsTaken) {
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced);
        const QByteArray full = paddedReply(64 * 1024);
        const QByteArray signature(4 * 1024, 's');
        // The reply read whole: nothing newer.
        box->clear();
        server.route(kInfoPath, announced ? HttpTestServer::Response{200, full} : withoutLength(full));
        check(1);
        EXPECT_EQ(prompts(), std::vector<QString>{GetLabel(80)});
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A signature of the whole limit is taken and checked.
        box->clear();
        serve(kNewer);
        server.route(kSignaturePath,
                     announced ? HttpTestServer::Response{200, signature} : withoutLength(signature));
        check(2);
        // The filler is no valid signature, so it is refused as not matching (1324) and not as too
        // large (1329), which shows it was read and handed to the check.
        EXPECT_EQ(prompts(), (std::vector<QString>{downloadQuestion(), GetLabel(1324)}));
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
