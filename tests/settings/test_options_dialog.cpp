/*
 * Drives the options window with simulated mouse and keyboard input, then checks the settings
 * file, the global options and the database connection that result. Each test starts from a sample
 * veltrix.ini in a temporary folder, on which the global program, options and language objects are
 * built. Message boxes and file or colour dialogs are replaced by recorders: answers are queued
 * before the click and the questions are read after it. A closed window is destroyed only when its
 * deferred delete is delivered, so tests that open another window or check that it is gone deliver
 * those events themselves.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <string>

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/database.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/updatelocaldatabase.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "settings/frmoptions.h"
#include "settings/settingswindows.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/fileevents.h"
#include "support/recordingdialogs.h"
#include "support/recordingmsgbox.h"
#include "support/sqlitetool.h"
#include "support/tempprogramfolder.h"

namespace {

// The recorders and the locale are members, so they are in place before SetUp runs and last until
// TearDown has unloaded the windows.
class OptionsDialog : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // The sample has to be on disk before LoadOptions reads the folder. Tests that need other
        // contents overwrite the file and, where the program should run with them, call
        // LoadOptions again.
        folder.writeFile("veltrix.ini", sample());
        gApp = std::make_unique<CApp>(folder.path(), "veltrix");
        gApp->setSezione("APP");
        gAppOptions = std::make_unique<CAppOptions>(folder.path(), "veltrix");
        gAppOptions->LoadOptions();
        gLanguage = std::make_unique<CLanguage>();
        gDbName = "VELTRIX.db";
    }
    void TearDown() override {
        // Windows go before the global objects they work with. Their deletion is only posted, and
        // no event loop runs here, so the next line delivers it by hand; a window left over would
        // otherwise outlive gApp and gAppOptions.
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmMDI::clearMenuActions();
        gApp.reset();
        gAppOptions.reset();
        gLanguage.reset();
        gDbName.clear();
        DatabaseTest::TearDown();
    }

    static QByteArray sample() { return TempProgramFolder::testData("options_dialog/sample.ini"); }
    static QByteArray golden(const char* name) {
        return TempProgramFolder::testData(QString("options_dialog/") + name);
    }
    // Reads the disk anew on each call, so it shows what was really written and not what
    // gAppOptions holds.
    QByteArray ini() const { return folder.readFile("veltrix.ini"); }

    // Shows the window without exec(), so the test keeps control while it is open. Callers that go
    // on after closing it hold it in a QPointer, which turns null once the window is deleted.
    frmOptions* open() {
        frmOptions* f = FormRegistry::form<frmOptions>();
        f->show();
        return f;
    }
    template <typename T>
    static T* control(QWidget* window, const char* name) {
        // The search goes down through nested tabs and frames and compares the whole object name,
        // including the index in names such as "cmdAzione(1)". A failed lookup is reported by name
        // and the null is still returned, as ASSERT cannot be used in a function with a result.
        T* c = window->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Sends a real press and release to the button. Throughout these tests "cmdAzione(1)" confirms
    // and "cmdAzione(0)" cancels.
    static void click(QWidget* window, const char* button) {
        QTest::mouseClick(control<QPushButton>(window, button), Qt::LeftButton);
    }
    // Goes through key events because setText would bypass a validator and emit no textEdited
    // signal. An empty text sends no further keys and so leaves the field cleared.
    static void retype(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Toggles the rows' check marks with the space bar, as a person does.
    static void toggleRows(QListWidget* list, std::initializer_list<QString> symbols) {
        for (const QString& symbol : symbols) {
            const QList<QListWidgetItem*> rows = list->findItems(symbol, Qt::MatchExactly);
            // A symbol that is missing or found twice ends this helper before rows[0] is read. The
            // ASSERT leaves only the helper; the calling test goes on.
            ASSERT_EQ(rows.size(), 1) << symbol.toStdString();
            list->setCurrentItem(rows[0]);
            QTest::keyClick(list, Qt::Key_Space);
        }
    }
    // The result follows the order of the rows, not the order of the stored exclusions or of the
    // clicks, so expected lists have to be given in row order.
    static QStringList uncheckedRows(const QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() != Qt::Checked) {
                out << list->item(i)->text();
            }
        }
        return out;
    }
    // Line ends count too, so "\r\n" turned into "\n" fails. The conversion to std::string lets a
    // failure print the differing text.
    static void expectBytes(const QByteArray& actual, const QByteArray& expected) {
        EXPECT_EQ(actual.toStdString(), expected.toStdString());
    }

    TempProgramFolder folder;
    ScopedRecordingMsgBox box;
    ScopedRecordingDialogs dialogs;
    // Fixes the decimal point for display and input, so "2.5" is expected whatever the locale of
    // the machine. Tests about other locales put a second scope on top of this one.
    ScopedLocale locale{dotLocale()};
};

}  // namespace

// Confirming without touching anything still rewrites the file from the controls, which is why the
// result is compared with a golden file of its own and not with the sample. Checking the controls
// first tells a loading error from a writing one.
TEST_F(OptionsDialog, ConfirmAsFoundWritesWhatTheControlsShow) {
    QPointer<frmOptions> f = open();
    const struct {
        const char* combo;
        const char* shown;
    } combos[] = {
        {"cboLogMarRightScale", "Nessuna"},
        {"cboLogMarLeftScale", "LogMar"},
        {"cboLogMarNumMaxLetter", "3"},
        {"cboLogMarNumRows", "Auto"},
        {"cboETDRSNumMaxLetter", "1"},
        {"cboETDRSRightScale", "LogMar"},
        {"cboFlagRightScale", "Snellen Decimali"},
        // A left scale has no "none" row, and the flag chart only the automatic count.
        {"cboFlagLeftScale", "Snellen Meter"},
        {"cboFlagNumMaxLetter", "Auto"},
        {"cboFlagNumRows", "1"},
        // A stored 0 selects its own row.
        {"cboDualColorRightScale", "Snellen Meter"},
        {"cboDualColorLeftScale", "Snellen Feet"},
        {"cboDualColorNumRows", "Auto"},
        {"cboPelliRobsonNumMaxLetter", "3"},
        {"cboPelliRobsonNumRows", "Auto"},
        {"cboMarsNumMaxLetter", "Auto"},
        {"cboMarsNumRows", "Auto"},
        {"cboLanguages", "Italiano"},
    };
    for (const auto& c : combos) {
        EXPECT_EQ(control<QComboBox>(f, c.combo)->currentText(), c.shown) << c.combo;
    }
    EXPECT_EQ(control<QLineEdit>(f, "txtTestViewingDistance")->text(), "2.5");
    EXPECT_EQ(control<QLabel>(f, "lblDataPath")->text(), clinicFile());
    EXPECT_EQ(control<QComboBox>(f, "cboFlagNumMaxLetter")->count(), 1);
    // Four rows against five: the right scale has one more, the "none" row, which sits last at
    // index 4.
    EXPECT_EQ(control<QComboBox>(f, "cboLogMarLeftScale")->count(), 4);
    EXPECT_EQ(control<QComboBox>(f, "cboLogMarRightScale")->count(), 5);

    click(f, "cmdAzione(1)");
    EXPECT_TRUE(box->shown().empty());
    // Closing hides the window at once but deletes it later, so both states count as closed.
    EXPECT_TRUE(f.isNull() || !f->isVisible());
    expectBytes(ini(), golden("confirm_as_found.ini"));
    // No other data file was chosen, so the confirmation must leave the existing connection in
    // place.
    EXPECT_EQ(gConn.connectionName(), "clinic");
}

// Touches a text field, combo boxes, check lists, colour boxes and a default button in one go, so
// the golden file shows that the changes do not disturb one another.
TEST_F(OptionsDialog, ConfirmStoresOneChangeOfEachKindOfControl) {
    QPointer<frmOptions> f = open();
    retype(control<QLineEdit>(f, "txtTestViewingDistance"), "3.75");
    // Down on a closed combo box moves the choice by one row without opening the list; for the
    // languages that is from Italiano to English.
    QTest::keyClick(control<QComboBox>(f, "cboLogMarNumRows"), Qt::Key_Down);
    QTest::keyClick(control<QComboBox>(f, "cboLanguages"), Qt::Key_Down);
    toggleRows(control<QListWidget>(f, "lstLogMarLetterSheridan"), {"V", "O"});
    toggleRows(control<QListWidget>(f, "lstLogMarLetterGeneric"), {"A"});
    // Answers are handed out in the order the dialogs open: the first colour goes to the text, the
    // second to the right side of the dual colour chart.
    dialogs->colors = {vb::RGB(1, 2, 3), vb::RGB(200, 100, 50)};
    QTest::mouseDClick(control<QFrame>(f, "picTextColor"), Qt::LeftButton);
    QTest::mouseClick(control<QFrame>(f, "picDualColorRightSidePosterColor"), Qt::LeftButton);
    click(f, "Command2");

    click(f, "cmdAzione(1)");
    // The new language is said to come at the next start.
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(2300));
    // Two questions for two colour boxes: Command2 sets its colours without opening a dialog.
    ASSERT_EQ(dialogs->asked.size(), 2u);
    expectBytes(ini(), golden("confirm_changed.ini"));
    EXPECT_EQ(gLangCode, "EN");
    // V was unchecked before O, yet the list reads "O;V": it is built by going through the rows,
    // not by recording clicks.
    EXPECT_EQ(gAppOptions->LogMar().ExludeLetterListSheridan(), "O;V");
}

// A language chosen anew is said, once and in that language, to come into every window at the next start:
// the open windows keep theirs.
TEST_F(OptionsDialog, AnotherLanguageIsSaidOnceToTakeEffectAtTheNextStart) {
    // The list has two languages, so Up from the first and Down from the last leave the choice
    // where it was. Those two cases show that the message depends on a real change and not on a
    // key press or on confirming.
    const struct {
        const char* stored;
        Qt::Key key;
        const char* written;
        const char* said;  // nullptr: nothing
    } cases[] = {
        {"LANG_ID=1", Qt::Key_Down, "LANG_ID=2",
         "The chosen language will be used in every window from the next start of the program."},
        {"LANG_ID=2", Qt::Key_Up, "LANG_ID=1",
         "La lingua scelta sarà usata in tutte le finestre dal prossimo avvio del programma."},
        {"LANG_ID=1", Qt::Key_Up, "LANG_ID=1", nullptr},
        {"LANG_ID=2", Qt::Key_Down, "LANG_ID=2", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " " + c.written);
        QByteArray stored = sample();
        folder.writeFile("veltrix.ini", stored.replace("LANG_ID=1", c.stored));
        // Puts the stored language in force as at a start. Without it the fourth case, stored as
        // 2, would begin with the 1 that the third case left in memory.
        gAppOptions->LoadOptions();
        box->clear();
        QPointer<frmOptions> f = open();
        QTest::keyClick(control<QComboBox>(f, "cboLanguages"), c.key);
        click(f, "cmdAzione(1)");
        // The closed window must really be gone before the next pass, so that open() builds a new
        // one from the newly written file.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(f.isNull() || !f->isVisible());
        // The line end is part of the search, so a longer number beginning with the same digit
        // cannot match.
        EXPECT_TRUE(ini().contains(QByteArray(c.written) + "\r\n"));
        if (!c.said) {
            EXPECT_TRUE(box->shown().empty());
            continue;
        }
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, QString::fromUtf8(c.said));
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbInformation);
        EXPECT_EQ(box->shown()[0].title, "Veltrix");
    }
}

// Changes a text field, the language, a check list and colours before each way of closing, then
// compares the whole file, so a single setting stored too early shows up.
TEST_F(OptionsDialog, CancelEscapeAndTheCloseBoxLeaveTheFileAsItWas) {
    const std::function<void(frmOptions*)> closings[] = {
        [](frmOptions* f) { click(f, "cmdAzione(0)"); },
        [](frmOptions* f) { QTest::keyClick(f, Qt::Key_Escape); },
        [](frmOptions* f) { f->close(); },
    };
    for (const auto& close : closings) {
        QPointer<frmOptions> f = open();
        retype(control<QLineEdit>(f, "txtTestViewingDistance"), "9");
        QTest::keyClick(control<QComboBox>(f, "cboLanguages"), Qt::Key_Down);
        toggleRows(control<QListWidget>(f, "lstMarsLetterSloan"), {"H"});
        click(f, "cmdColorDefault");
        click(f, "Command1");
        close(f);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Stricter than "not visible": each of the three ways has to delete the window, so the
        // next pass starts with controls read afresh instead of the edited ones.
        EXPECT_TRUE(f.isNull());
        expectBytes(ini(), sample());
    }
    EXPECT_TRUE(box->shown().empty());
    // English was picked in each pass; the choice must not outlast a window that was cancelled.
    EXPECT_EQ(gLangCode, "IT");
}

TEST_F(OptionsDialog, ViewingDistanceMustBeANumberAboveZero) {
    // The distance is written with the decimal mark of the locale in force: 1.5 under the dot
    // locale, 1,5 under the comma locale. "0,0" is a well-formed number there and is refused for
    // its value, not its form.
    const struct {
        QLocale locale;
        const char* typed;
        const char* written;  // nullptr: refused
    } cases[] = {
        {dotLocale(), "", nullptr},
        {dotLocale(), "far", nullptr},
        {dotLocale(), "0", nullptr},
        {dotLocale(), "-1.5", nullptr},
        {dotLocale(), "1.5", "TEST_VIEWING_DISTANCE=1.5\r\n"},
        {commaLocale(), "1,5", "TEST_VIEWING_DISTANCE=1,5\r\n"},
        {commaLocale(), "0,0", nullptr},
    };
    for (const auto& c : cases) {
        // Set before the window opens, so that showing, reading and writing the number all happen
        // under the same locale. The fixture's locale comes back at the end of each pass.
        ScopedLocale scoped(c.locale);
        // An accepted case changes the file, while a refused one is compared with the sample:
        // "0,0" comes right after "1,5" and would fail without this reset.
        folder.writeFile("veltrix.ini", sample());
        box->clear();
        QPointer<frmOptions> f = open();
        retype(control<QLineEdit>(f, "txtTestViewingDistance"), c.typed);
        click(f, "cmdAzione(1)");
        if (c.written) {
            EXPECT_TRUE(box->shown().empty()) << c.typed;
            EXPECT_TRUE(ini().contains(c.written)) << c.typed;
        } else {
            ASSERT_EQ(box->shown().size(), 1u) << c.typed;
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(59) + " " + GetLabel(169));
            // The line above ties the message to its label numbers; this one pins the words, so a
            // changed label text is noticed as well.
            EXPECT_EQ(box->shown()[0].prompt, "Distanza di esecuzione non valido");
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
            EXPECT_EQ(box->shown()[0].title, GetLabel(12));
            EXPECT_TRUE(f->isVisible()) << c.typed;
            expectBytes(ini(), sample());
            // A refusal leaves the window open with the rejected text in it, so it is cancelled
            // here before the next case opens its own.
            click(f, "cmdAzione(0)");
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// First compares what the lists show with the stored exclusions, then checks some letters again
// and confirms, to see the stored lists rebuilt from the check marks.
TEST_F(OptionsDialog, LetterListsShowTheStoredExclusionsAndRewriteThem) {
    QPointer<frmOptions> f = open();
    const struct {
        const char* list;
        QStringList unchecked;
        int rows;
        const char* face;
    } cases[] = {
        {"lstLogMarLetterGeneric", {"A", "B"}, 26, "KELDAFONT"},
        // Lower-case and foreign symbols uncheck nothing.
        {"lstLogMarLetterSloan", {"K"}, 10, "KELDAFONT"},
        {"lstLogMarLetterNumber", {"0"}, 9, "KELDAFONT"},
        {"lstFlagLetterSloan", {"D", "C"}, 10, "KELDAFONT"},
        {"lstDualColorLetterLandolt", {"A", "H"}, 8, "LANDOLT"},
        {"lstPelliRobsonLetterKids", {"B"}, 8, "CARTE"},
        {"lstMarsLetterSheridan", {}, 6, "KELDAFONT"},
    };
    for (const auto& c : cases) {
        const QListWidget* list = control<QListWidget>(f, c.list);
        EXPECT_EQ(uncheckedRows(list), c.unchecked) << c.list;
        EXPECT_EQ(list->count(), c.rows) << c.list;
        // The rows hold plain letters such as "A" and "H" in the LANDOLT and CARTE lists too, so
        // the font face decides what is drawn. A wrong face would leave the texts compared above
        // correct and the picture wrong.
        EXPECT_EQ(list->font().family(), c.face) << c.list;
        EXPECT_DOUBLE_EQ(list->font().pointSizeF(), 20.25) << c.list;
    }
    // The numbers are not in ascending order, so row positions must not be taken for digit values.
    EXPECT_EQ(control<QListWidget>(f, "lstLogMarLetterNumber")->item(0)->text(), "5");

    // The space bar flips a mark, so these letters, unchecked on loading, become checked. Landolt
    // starts with A and H excluded; only H is checked again, which leaves "A".
    toggleRows(control<QListWidget>(f, "lstFlagLetterSloan"), {"C", "D"});
    toggleRows(control<QListWidget>(f, "lstLogMarLetterSloan"), {"K"});
    toggleRows(control<QListWidget>(f, "lstDualColorLetterLandolt"), {"H"});
    click(f, "cmdAzione(1)");
    // Every letter checked again is an empty list; the lower-case and foreign symbols are gone.
    EXPECT_EQ(gAppOptions->Flag().ExludeLetterListSloan(), "");
    EXPECT_EQ(gAppOptions->LogMar().ExludeLetterListSloan(), "");
    EXPECT_EQ(gAppOptions->DualColor().ExludeLetterListLandolt(), "A");
    // The untouched generic list keeps "A;B", and the emptied Sloan list keeps its key with
    // nothing after the equals sign instead of losing the line.
    EXPECT_TRUE(ini().contains("[TEST_LOGMAR]\r\nGENERIC=A;B\r\nSLOAN=\r\n"));
}

// Ten rows flipped once each end up excluded, which also shows that none was excluded at the
// start. They are clicked from Z onwards but stored in row order, which begins with H and ends
// with "Z;D;C", so it is not alphabetical either.
TEST_F(OptionsDialog, EverySloanLetterUncheckedIsTheWholeSet) {
    QPointer<frmOptions> f = open();
    toggleRows(control<QListWidget>(f, "lstMarsLetterSloan"),
               {"Z", "H", "K", "N", "O", "R", "S", "V", "D", "C"});
    click(f, "cmdAzione(1)");
    EXPECT_EQ(gAppOptions->Mars().ExludeLetterListSloan(), "H;K;N;O;R;S;V;Z;D;C");
}

// No colours are queued, so each dialog ends as cancelled, and the file must come out as if no
// colour box had been touched.
TEST_F(OptionsDialog, ColourBoxesOpenOnTheirOwnClickAndCancelledDialogsChangeNothing) {
    QPointer<frmOptions> f = open();
    // Text and background open on a double click only; the side colours on a single click.
    QTest::mouseClick(control<QFrame>(f, "picPosterColor"), Qt::LeftButton);
    EXPECT_TRUE(dialogs->asked.empty());
    for (const char* name : {"picPosterColor", "picTextColor"}) {
        QTest::mouseDClick(control<QFrame>(f, name), Qt::LeftButton);
    }
    for (const char* name : {"picDualColorLefSidePosterColor", "picDualColorRightSidePosterColor",
                             "picBinocularTopSidePosterColor", "picBinocularBottomSidePosterColor"}) {
        QTest::mouseClick(control<QFrame>(f, name), Qt::LeftButton);
    }
    // Two double clicks and four single clicks give six dialogs. A double click also contains an
    // ordinary press and release, which must not open a dialog of its own.
    EXPECT_EQ(dialogs->asked.size(), 6u);
    EXPECT_TRUE(box->shown().empty());
    click(f, "cmdAzione(1)");
    expectBytes(ini(), golden("confirm_as_found.ini"));
}

TEST_F(OptionsDialog, DefaultButtonsRestoreTheirTwoColours) {
    QPointer<frmOptions> f = open();
    // Six different colours, handed out in click order and none equal to a default, so each of the
    // six values checked at the end must have been set back by one of the three buttons.
    dialogs->colors = {1, 2, 3, 4, 5, 6};
    QTest::mouseDClick(control<QFrame>(f, "picTextColor"), Qt::LeftButton);
    QTest::mouseDClick(control<QFrame>(f, "picPosterColor"), Qt::LeftButton);
    for (const char* name : {"picDualColorLefSidePosterColor", "picDualColorRightSidePosterColor",
                             "picBinocularTopSidePosterColor", "picBinocularBottomSidePosterColor"}) {
        QTest::mouseClick(control<QFrame>(f, name), Qt::LeftButton);
    }
    for (const char* name : {"cmdColorDefault", "Command1", "Command2"}) {
        click(f, name);
    }
    click(f, "cmdAzione(1)");
    EXPECT_EQ(gAppOptions->TextColor(), 0);
    EXPECT_EQ(gAppOptions->PosterColor(), 0xFFFFFF);
    // In Visual Basic colour numbers red is the lowest byte: 255 is pure red and 65280, which is
    // 255 * 256, pure green. The left side and the bottom are green, the right side and the top
    // red.
    EXPECT_EQ(gAppOptions->DualColor().LeftSidePosterColor(), 65280);
    EXPECT_EQ(gAppOptions->DualColor().RightSidePosterColor(), 255);
    EXPECT_EQ(gAppOptions->Binocular().TopSidePosterColor(), 255);
    EXPECT_EQ(gAppOptions->Binocular().BottomSidePosterColor(), 65280);
}

// A choice is taken when it is an existing file, not a folder, whose name matches gDbName
// including case. Otherwise a message appears and the path shown stays. Cancelling the dialog,
// given as nullopt, also keeps the path but says nothing.
TEST_F(OptionsDialog, ChoosingTheDataFile) {
    TempProgramFolder other;
    // An empty file is enough here: the contents are not examined when the file is chosen, only
    // when the window is confirmed.
    other.writeFile("VELTRIX.db", "");
    other.writeFile("veltrix.db", "");
    // Makes a folder that bears the expected file name, so a check for mere existence would let it
    // through.
    QDir(other.path()).mkpath("dir/VELTRIX.db");
    const struct {
        std::optional<QString> chosen;
        bool message;
        QString shown;
    } cases[] = {
        {std::nullopt, false, clinicFile()},
        {other.file("veltrix.db"), true, clinicFile()},
        {other.file("missing/VELTRIX.db"), true, clinicFile()},
        {other.file("dir/VELTRIX.db"), true, clinicFile()},
        {other.file("VELTRIX.db"), false, other.file("VELTRIX.db")},
    };
    QPointer<frmOptions> f = open();
    for (const auto& c : cases) {
        box->clear();
        dialogs->asked.clear();
        dialogs->files = {c.chosen};
        QLabel* path = control<QLabel>(f, "lblDataPath");
        // Read before the click because the file dialog has to start from the path on show, and an
        // accepted choice replaces that text.
        const QString before = path->text();
        click(f, "cmdSelPath");
        ASSERT_EQ(dialogs->asked.size(), 1u);
        EXPECT_EQ(dialogs->asked[0].startPath, before);
        EXPECT_EQ(dialogs->asked[0].title, "");
        EXPECT_EQ(dialogs->asked[0].filter, "");
        EXPECT_EQ(path->text(), c.shown);
        if (c.message) {
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(333));
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
            EXPECT_EQ(box->shown()[0].title, GetLabel(12));
        } else {
            EXPECT_TRUE(box->shown().empty());
        }
    }
    click(f, "cmdAzione(0)");
    expectBytes(ini(), sample());
    // The last case put another file on the label, but a choice takes effect only on confirming;
    // after cancelling, the program still uses its own file.
    EXPECT_EQ(gDbFile, clinicFile());
}

// Follows a sound file through the whole switch: the connection, the global file name and
// connection string, and the folder kept in the settings all have to name the new place.
TEST_F(OptionsDialog, ConfirmSwitchesToTheChosenFileUpgradedAndWritesItsFolder) {
    TempProgramFolder other;
    CreateClinicDatabase(other.file("VELTRIX.db"));
    QPointer<frmOptions> f = open();
    dialogs->files = {other.file("VELTRIX.db")};
    click(f, "cmdSelPath");
    // Starts watching after the file is chosen, so that the counts cover the confirmation alone.
    FileEvents events(folder.iniPath());
    click(f, "cmdAzione(1)");

    // The options and the folder of the file reach the settings in one replacement.
    EXPECT_EQ(events.replacements(), 1);
    // A write in place could leave half a settings file if it were interrupted; a replacement
    // shows either the old contents or the new.
    EXPECT_EQ(events.writesInPlace(), 0);
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(gDbFile, other.file("VELTRIX.db"));
    EXPECT_EQ(gConn.databaseName(), other.file("VELTRIX.db"));
    EXPECT_TRUE(gConn.isOpen());
    EXPECT_TRUE(TableExists("tblLowVision"));
    EXPECT_EQ(gConnString,
              "Driver=QSQLITE;Data Source=" + other.file("VELTRIX.db") + ";Persist Security Info=False");
    QByteArray expected = golden("confirm_as_found.ini");
    // The setting holds the folder with a closing slash and no file name: for a file in /tmp/x the
    // line reads DB_FULL_PATH=/tmp/x/. The rest must equal a confirmation without changes, where
    // this key is empty.
    expected.replace("DB_FULL_PATH=\r\n", "DB_FULL_PATH=" + (other.path() + "/").toUtf8() + "\r\n");
    expectBytes(ini(), expected);
}

// Confirming is all or nothing: the distance typed here is valid, yet it must not be stored when
// the chosen database cannot be opened.
TEST_F(OptionsDialog, AFileThatDoesNotOpenLeavesTheFileInUseAndStoresNothing) {
    TempProgramFolder other;
    // The right name but no SQLite header, so the file passes the choice and fails only when the
    // database is first read.
    other.writeFile("VELTRIX.db", QByteArray(4096, 'x'));
    // A marker row: reading it back at the end proves that queries still reach the original
    // database and not merely a connection of the same name.
    clinicSql("INSERT INTO tblUserTypes (usertypecode) VALUES ('ADM')");
    QPointer<frmOptions> f = open();
    retype(control<QLineEdit>(f, "txtTestViewingDistance"), "4");
    dialogs->files = {other.file("VELTRIX.db")};
    click(f, "cmdSelPath");
    click(f, "cmdAzione(1)");

    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.contains("not a database")) << box->shown()[0].prompt.toStdString();
    EXPECT_TRUE(f->isVisible());
    expectBytes(ini(), sample());
    EXPECT_EQ(gDbFile, clinicFile());
    EXPECT_EQ(gConn.connectionName(), "clinic");
    QSqlQuery q = clinicSql("SELECT usertypecode FROM tblUserTypes");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "ADM");
    // The connection in use is called "clinic", without a colon, so it is not counted. What must
    // not remain is a further connection with "clinic:" in its name.
    EXPECT_EQ(QSqlDatabase::connectionNames().filter("clinic:").size(), 0);
}

// The files the start refuses, each chosen in the window and confirmed: a page of the patients' table
// overwritten, an empty file, another program's database. Each is told in the user's language, naming it and
// saying that the program goes on with the file in use, which the window shows again; it stays byte for byte
// as it was with nothing left beside it, and neither the settings nor the file in use change; the window
// stays open, and then takes a sound file.
TEST_F(OptionsDialog, AFileTheStartRefusesIsToldAndLeftAsItWas) {
    // Gives an empty result for a file that cannot be opened; otherwise two equal hashes mean
    // unchanged contents.
    const auto hash = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    };
    // Hidden entries are included and the names sorted, so any journal or temporary file left next
    // to the database changes the list.
    const auto entries = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    };
    const QString goesOn = QString::fromUtf8(
                               "\n\nIl file scelto non è stato preso: il programma continua con il file "
                               "dell'archivio %1.")
                               .arg(clinicFile());
    // Both places are filled by one arg call, which substitutes them together; with two chained
    // calls a path that contained "%2" would be altered by the second.
    const auto refused = [&](const QString& file, const QString& reason) {
        return QString::fromUtf8(
                   "Il file dell'archivio %1 è danneggiato oppure non si può leggere o scrivere. "
                   "Si può controllare con il comando: %2\n\n")
                   .arg(file, db::checkCommand(file)) +
               reason + goesOn;
    };
    TempProgramFolder damaged;
    const QString damagedFile = damaged.file("VELTRIX.db");
    CreateClinicDatabase(damagedFile);
    {
        // Two thousand patients spread the table over many pages, so that there is one well inside
        // it to damage. The connection is released before the file is changed from outside.
        QSqlDatabase c = db::openClinic("test:fill", damagedFile);
        db::exec(c,
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                 "INSERT INTO tblPatients (surname, firstname, birthdate) "
                 "SELECT 'Rossi' || printf('%04d', i), 'Paola', '1970-01-01' FROM n");
        db::release(c);
    }
    // A page of rows inside the table, not its root: reading the schema alone does not meet it.
    const SqliteToolRun leaf =
        sqliteTool(damagedFile,
                   "SELECT pageno FROM dbstat WHERE name = 'tblPatients' AND pagetype = 'leaf' "
                   "ORDER BY pageno LIMIT 1 OFFSET 20");
    const SqliteToolRun pageSize = sqliteTool(damagedFile, "PRAGMA page_size");
    ASSERT_EQ(leaf.exitCode, 0) << leaf.output.toStdString();
    // OFFSET 20 picks the twenty-first leaf page. If the table had fewer, the output would be
    // empty and convert to 0, and the test stops here instead of writing at a meaningless
    // position.
    ASSERT_GT(leaf.output.toLongLong(), 1) << leaf.output.toStdString();
    {
        QFile f(damagedFile);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // SQLite numbers pages from 1, so page n begins at (n - 1) * page size: page 25 with pages
        // of 4096 bytes begins at 98304. Exactly one page is overwritten, which keeps the file
        // length, and the end of the block closes the file before the window reads it.
        ASSERT_TRUE(f.seek((leaf.output.toLongLong() - 1) * pageSize.output.toLongLong()));
        ASSERT_EQ(f.write(QByteArray(pageSize.output.toInt(), 'x')), pageSize.output.toLongLong());
    }
    // Each file needs a folder of its own, since all of them must bear the one name that the
    // choice accepts.
    TempProgramFolder empty;
    empty.writeFile("VELTRIX.db", "");
    TempProgramFolder foreign;
    // This one is a perfectly readable SQLite database; it must be refused for the missing table,
    // with a different message from the damaged files.
    ASSERT_EQ(sqliteTool(foreign.file("VELTRIX.db"),
                         "CREATE TABLE notes (note_id INTEGER PRIMARY KEY, body TEXT); "
                         "INSERT INTO notes (body) VALUES ('Rossi')")
                  .exitCode,
              0);
    const struct {
        const char* what;
        QString file;
        QString told;
    } cases[] = {
        {"a page of the patients' table overwritten", damagedFile,
         refused(damagedFile, "database disk image is malformed")},
        {"an empty file", empty.file("VELTRIX.db"),
         refused(empty.file("VELTRIX.db"), GetLabel(2375).arg(empty.file("VELTRIX.db")))},
        {"another program's database", foreign.file("VELTRIX.db"),
         QString::fromUtf8("Il file %1 non è un archivio del programma: non contiene la tabella "
                           "tblExaminations.")
                 .arg(foreign.file("VELTRIX.db")) +
             goesOn},
    };
    // The expected messages are spelled out in Italian, so a different language is reported here
    // and not as three wrong texts.
    ASSERT_EQ(gLangCode, "IT");
    // One window serves the three refusals and the sound file after them, so anything a refusal
    // leaves behind would disturb the next choice.
    QPointer<frmOptions> f = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = hash(c.file);
        const QStringList beside = entries(QFileInfo(c.file).path());
        box->clear();
        dialogs->files = {c.file};
        click(f, "cmdSelPath");
        click(f, "cmdAzione(1)");

        EXPECT_EQ(box->shown().size(), 1u);
        // The first message is read only if there is one, so a missing message counts as a failure
        // while the checks on the file and the connection still run.
        EXPECT_EQ(box->shown().empty() ? std::string() : box->shown()[0].prompt.toStdString(),
                  c.told.toStdString());
        // The label goes back to the file in use; otherwise confirming again would try the refused
        // file once more.
        EXPECT_EQ(control<QLabel>(f, "lblDataPath")->text().toStdString(), clinicFile().toStdString());
        EXPECT_EQ(hash(c.file), before);
        EXPECT_EQ(entries(QFileInfo(c.file).path()).join(' ').toStdString(), beside.join(' ').toStdString());
        expectBytes(ini(), sample());
        EXPECT_EQ(gDbFile.toStdString(), clinicFile().toStdString());
        EXPECT_EQ(gConn.connectionName().toStdString(), "clinic");
        EXPECT_EQ(QSqlDatabase::connectionNames().filter("clinic:").size(), 0);
        // Stops the test here, because the next pass would use the window through a null pointer.
        ASSERT_TRUE(!f.isNull() && f->isVisible()) << "the window closed";
    }

    TempProgramFolder sound;
    CreateClinicDatabase(sound.file("VELTRIX.db"));
    box->clear();
    dialogs->files = {sound.file("VELTRIX.db")};
    click(f, "cmdSelPath");
    click(f, "cmdAzione(1)");
    EXPECT_TRUE(box->shown().empty());
    EXPECT_TRUE(f.isNull() || !f->isVisible());
    EXPECT_EQ(gDbFile, sound.file("VELTRIX.db"));
    EXPECT_TRUE(ini().contains("DB_FULL_PATH=" + (sound.path() + "/").toUtf8() + "\r\n"));
}

// Choosing the current file again counts as no change. The golden file has an empty DB_FULL_PATH,
// so a folder written here would show as a difference.
TEST_F(OptionsDialog, TheFileAlreadyInUseNeitherReconnectsNorWritesTheFolder) {
    QPointer<frmOptions> f = open();
    dialogs->files = {clinicFile()};
    click(f, "cmdSelPath");
    click(f, "cmdAzione(1)");
    EXPECT_EQ(gConn.connectionName(), "clinic");
    expectBytes(ini(), golden("confirm_as_found.ini"));
}

TEST_F(OptionsDialog, CaptionsComeInTheCurrentLanguage) {
    QByteArray english = sample();
    folder.writeFile("veltrix.ini", english.replace("LANG_ID=1", "LANG_ID=2"));
    // As at start-up: the program already runs in the stored language.
    gAppOptions->LoadOptions();
    QPointer<frmOptions> f = open();
    EXPECT_EQ(gLangCode, "EN");
    const QTabWidget* tabs = control<QTabWidget>(f, "SSTab1");
    ASSERT_EQ(tabs->count(), 8);
    EXPECT_EQ(tabs->tabText(0), GetLabel(54));
    // Pages 1 to 7 take labels 13 to 19 in sequence; page 0 stands outside that run with label 54.
    // A page inserted or moved would shift the captions against the labels.
    for (int page = 1; page < 8; ++page) {
        EXPECT_EQ(tabs->tabText(page), GetLabel(12 + page)) << page;
    }
    EXPECT_EQ(tabs->tabText(0), "General");
    EXPECT_EQ(control<QTabWidget>(f, "SSTab4")->tabText(5), GetLabel(26));
    EXPECT_EQ(control<QPushButton>(f, "cmdAzione(1)")->text(), "Confirm");
    EXPECT_EQ(control<QGroupBox>(f, "Frame7")->title(), "Viewing distance");
    EXPECT_EQ(control<QLabel>(f, "Label5")->text(), "Red");
    EXPECT_EQ(control<QComboBox>(f, "cboLanguages")->currentText(), "English");
    EXPECT_EQ(control<QComboBox>(f, "cboLogMarRightScale")->itemText(4), "None");
    EXPECT_EQ(control<QPushButton>(f, "cmdColorDefault")->font().family(), "Arial");
    EXPECT_TRUE(control<QPushButton>(f, "cmdColorDefault")->font().bold());
}

TEST_F(OptionsDialog, TheOptionsItemOpensTheDialogModallyFromTheFile) {
    registerSettingsWindows();
    frmMDI mdi;
    QAction* item = mdi.menuItem("mnuOptions");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(FormRegistry::hasFactory("frmOptions"));

    // The store is edited elsewhere in memory; the dialog starts from the file all the same.
    gAppOptions->setTestDistanceMeter(7);
    QString shown;
    bool modal = false;
    // Queued before trigger() because that call returns only after the modal dialog closes. The
    // lambda runs inside the dialog's own event loop, reads it and clicks cancel, which is what
    // lets trigger() come back.
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        modal = w->objectName() == "frmOptions";
        shown = w->findChild<QLineEdit*>("txtTestViewingDistance")->text();
        w->findChild<QPushButton*>("cmdAzione(0)")->click();
    });
    item->trigger();
    EXPECT_TRUE(modal);
    // The file holds 2.5 and memory holds 7, so the value shown tells which of them the dialog
    // started from.
    EXPECT_EQ(shown, "2.5");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FormRegistry::isLoaded<frmOptions>());
}

TEST_F(OptionsDialog, ASettingsFileThatNoLongerReadsKeepsTheDialogClosed) {
    QByteArray broken = sample();
    // The pattern spans two lines because RIGHT_SCALE occurs in several sections; the neighbouring
    // line picks out the one in TEST_ETDRS. The replacement changes the variable itself, which
    // then serves as the expected file at the end.
    folder.writeFile("veltrix.ini", broken.replace("RIGHT_SCALE=3\r\nRESOLUTIONMODE=1",
                                                   "RIGHT_SCALE=x\r\nRESOLUTIONMODE=1"));
    frmOptions* f = FormRegistry::form<frmOptions>();
    // Nothing here would close an open dialog, so exec() has to return by itself once the settings
    // fail to load.
    EXPECT_EQ(f->exec(), QDialog::Rejected);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.contains("[TEST_ETDRS] RIGHT_SCALE"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FormRegistry::isLoaded<frmOptions>());
    // The unreadable file is left exactly as found, not replaced with defaults.
    expectBytes(ini(), broken);
}
