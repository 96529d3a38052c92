/*
 * Exercises the lookup of caption texts in the configuration database and their placement on Qt
 * windows, menus and combo boxes. Two fixtures supply the texts: one replaces the label and
 * language tables with small numbered data, the other keeps the texts that come with the database.
 * The global gLangCode links the parts: SetLanguageCode fills it from a language id, GetLabel uses
 * it to pick the text column, and CLanguage::SetLabels writes the resulting texts to the controls
 * it finds by object name. A test that needs a given language must therefore set it before asking
 * for labels or building a window.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <vector>

#include "core/clanguage.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/caption.h"
#include "platform/vberror.h"
#include "support/databasefixture.h"

namespace {

class Labels : public DatabaseTest {
protected:
    // The base set-up has to run first, because the statements below replace rows in the
    // configuration tables it provides. Labels get the numbers 1 to 400, so tests can use a number
    // such as 9999 as one that doesn't exist.
    void SetUp() override {
        DatabaseTest::SetUp();
        configSql("DELETE FROM tblLabels");
        configSql("DELETE FROM tblLanguage");
        configSql(
            "INSERT INTO tblLanguage (language_id, lngcode, lngdesc, lngdef) VALUES "
            "(1, 'IT', 'Italiano', 1), (2, 'EN', 'English', 0)");
        // Each label reads "it<n>" / "en<n>", so a caption shows which number and language it came from.
        configSql(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
            "INSERT INTO tblLabels (label_id, label_IT, label_EN) SELECT i, 'it' || i, 'en' || i FROM n");
        // Keeps a row whose text is Null in one language only, so a lookup can find the label and
        // still have no text to return.
        configSql("UPDATE tblLabels SET label_EN = NULL WHERE label_id = 300");
    }
};

}  // namespace

TEST_F(Labels, ReadTheCurrentLanguageAtEachCall) {
    SetLanguageCode(1);
    EXPECT_EQ(gLangCode, "IT");
    EXPECT_EQ(GetLabel(12), "it12");
    SetLanguageCode(2);
    EXPECT_EQ(GetLabel(12), "en12");
    EXPECT_EQ(GetLabel(300), "");   // Null text
    EXPECT_EQ(GetLabel(9999), "");  // no such label
    // GetLabel has already read label 12 in English, so the changed text appears only if the next
    // call goes back to the database instead of reusing the earlier result.
    configSql("UPDATE tblLabels SET label_EN = 'changed' WHERE label_id = 12");
    EXPECT_EQ(GetLabel(12), "changed");
}

TEST_F(Labels, LanguageFallsBackToTheDefaultThenTheFirst) {
    SetLanguageCode(2);
    // Id 77 has no row. Starting from EN makes the fallback visible, since a call that left the
    // code alone would not end at IT.
    SetLanguageCode(77);
    EXPECT_EQ(gLangCode, "IT");
    EXPECT_EQ(GetDefaultLanguageId(), 1);
    configSql("UPDATE tblLanguage SET lngdef = 0");
    // Zero means that no language is marked as default. SetLanguageCode must then choose a
    // language itself, which the next lines check by starting from EN again.
    EXPECT_EQ(GetDefaultLanguageId(), 0);
    SetLanguageCode(2);
    SetLanguageCode(77);
    EXPECT_EQ(gLangCode, "IT");  // the first language
    configSql("UPDATE tblLanguage SET lngdef = 1");
    EXPECT_EQ(GetDefaultLanguageId(), 2);  // two marked: the last one read
    configSql("DELETE FROM tblLanguage");
    // With no rows left there is neither a default nor a first language to fall back to, so the
    // call has to fail rather than leave a code without a column.
    EXPECT_THROW(SetLanguageCode(1), VbError);
}

// The code becomes the end of a column name, as in label_IT. Setting gLangCode directly bypasses
// SetLanguageCode, which would replace an unknown language. The second value begins with a valid
// code, so it is refused only if the whole string is compared, and the error must name the column.
TEST_F(Labels, ALanguageWithoutItsColumnIsRefusedNotRun) {
    for (const char* code : {"DE", "IT FROM tblLanguage --", ""}) {
        gLangCode = code;
        try {
            GetLabel(12);
            ADD_FAILURE() << code;
        } catch (const VbError& e) {
            EXPECT_TRUE(e.description().contains("label_")) << e.description().toStdString();
        }
    }
}

namespace {

// A window with the controls of a caption table, each created by name.
template <typename T>
T* add(QWidget* window, const QString& name) {
    // The window is the parent and deletes the control with itself, so callers keep plain
    // pointers. The parent link is also what lets findChild reach the control by its name.
    auto* c = new T(window);
    c->setObjectName(name);
    return c;
}

}  // namespace

TEST_F(Labels, SetLabelsAppliesTheWindowsTable) {
    SetLanguageCode(1);
    CLanguage language;
    QDialog window;
    window.setObjectName("frmSelTestEye");
    window.setWindowTitle("design");
    auto* msg = add<QLabel>(&window, "lblMsg");
    auto* right = add<QPushButton>(&window, "optEye(0)");
    auto* left = add<QPushButton>(&window, "optEye(1)");
    // SetLabels chooses the table by the window's object name, so that name must be set before the
    // call. Array elements are separate controls whose index is part of the name: optEye(0) takes
    // label 94 and optEye(1) takes 95.
    language.SetLabels(&window);
    EXPECT_EQ(window.windowTitle(), "it96");
    EXPECT_EQ(msg->text(), "it93");
    EXPECT_EQ(right->text(), "it94");
    EXPECT_EQ(left->text(), "it95");

    SetLanguageCode(2);
    language.SetLabels(&window);
    EXPECT_EQ(window.windowTitle(), "en96");

    // No table for this window: nothing changes.
    window.setObjectName("frmSelTestDistanceContrast");
    msg->setText("kept");
    language.SetLabels(&window);
    EXPECT_EQ(msg->text(), "kept");
}

namespace {

// One entry of a caption table.
struct Caption {
    // Only the pointer is stored, so the name must outlive the entry; the tables here use string
    // literals.
    const char* control;
    int label;
    int page = -1;  // a page of the tab control
};

// The built configuration database with its own label texts, which differ from label to label.
class CaptionTables : public DatabaseTest {
protected:
    // A window of that name with a control of the kind its name says for each caption of the table; the
    // window's table is applied in both languages, and each caption must read its own label's text.
    static void expectOwnLabels(const char* windowName, const std::vector<Caption>& table) {
        QDialog window;
        window.setObjectName(windowName);
        for (const Caption& c : table) {
            const QString name = QString::fromLatin1(c.control);
            if (name.startsWith("SSTab")) {
                // A tab control has one entry per page, so its name recurs in the table. Reusing
                // the first one keeps the pages together on a single control.
                auto* tab = window.findChild<QTabWidget*>(name);
                if (!tab) {
                    tab = add<QTabWidget>(&window, name);
                }
                // Pages may be listed out of order, so missing lower ones are filled in. SSTab1
                // starts with page 1, which creates pages 0 and 1; the later entry for page 0 then
                // finds its page ready.
                while (tab->count() <= c.page) {
                    tab->addTab(new QWidget(), "design");
                }
            } else if (name.startsWith("Frame")) {
                add<QGroupBox>(&window, name);
            } else if (name.startsWith("cmd") || name.startsWith("Command")) {
                add<QPushButton>(&window, name);
            } else {
                add<QLabel>(&window, name);
            }
        }
        for (const char* code : {"IT", "EN"}) {
            gLangCode = code;
            CLanguage().SetLabels(&window);
            for (const Caption& c : table) {
                const QString expected = GetLabel(c.label);
                // Most controls made above start without text, so an empty label would equal an
                // untouched caption and the comparison below would prove nothing.
                EXPECT_FALSE(expected.isEmpty()) << "label " << c.label << " " << code;
                const QString shown = c.page >= 0 ? window.findChild<QTabWidget*>(c.control)->tabText(c.page)
                                                  : captionOf(window.findChild<QObject*>(c.control));
                EXPECT_EQ(shown, expected) << windowName << " " << c.control << " " << c.page << " " << code;
            }
        }
    }
};

std::vector<Caption> letterSetPages(const char* tab) {
    // The label numbers don't follow the page numbers throughout: pages 0 to 4 take 20 to 24, but
    // page 5 takes 26.
    return {{tab, 20, 0}, {tab, 21, 1}, {tab, 22, 2}, {tab, 23, 3}, {tab, 24, 4}, {tab, 26, 5}};
}

}  // namespace

TEST_F(CaptionTables, OptionsWindowGetsItsEightyCaptions) {
    std::vector<Caption> table = {
        {"lblLanguages", 3}, {"SSTab1", 13, 1},    {"SSTab1", 14, 2},    {"SSTab1", 54, 0},
        {"SSTab1", 15, 3},   {"SSTab1", 16, 4},    {"SSTab1", 17, 5},    {"SSTab1", 18, 6},
        {"SSTab1", 19, 7},   {"cmdAzione(1)", 47}, {"cmdAzione(0)", 46}, {"Frame1", 55},
        {"Frame2", 56},      {"Frame9", 57},       {"Frame11", 58},      {"Frame3", 67},
    };
    const std::vector<std::vector<Caption>> rest = {
        letterSetPages("SSTab2"),
        {{"Frame29", 56},
         {"Frame10", 57},
         {"Frame92", 332},
         {"Frame7", 59},
         {"Frame78", 60},
         {"Label1", 61},
         {"Label2", 62},
         {"cmdColorDefault", 63},
         {"Label3", 64},
         {"Frame8", 60},
         {"Frame91", 156},
         {"Frame23", 55},
         {"Frame22", 56},
         {"Frame15", 57},
         {"Frame14", 58},
         {"Frame21", 67}},
        letterSetPages("SSTab3"),
        {{"Frame30", 55},
         {"Frame31", 56},
         {"Frame32", 58},
         {"Frame48", 60},
         {"Command1", 63},
         {"Label5", 65},
         {"Label4", 66},
         {"Frame38", 67}},
        letterSetPages("SSTab4"),
        {{"Frame49", 58}, {"Frame50", 57}, {"Frame56", 67}},
        letterSetPages("SSTab5"),
        {{"Frame68", 58}, {"Frame67", 57}, {"Frame86", 67}},
        letterSetPages("SSTab6"),
        {{"Frame90", 60}, {"Label6", 65}, {"Label7", 66}, {"Command2", 63}},
    };
    for (const auto& part : rest) {
        table.insert(table.end(), part.begin(), part.end());
    }
    // Guards the list itself: 16 entries above plus 64 from the parts. A lost row would otherwise
    // reduce what is checked without any notice.
    ASSERT_EQ(table.size(), 80u);
    expectOwnLabels("frmOptions", table);
}

TEST_F(CaptionTables, CalibrationWindowGetsItsSixCaptions) {
    expectOwnLabels("frmCalibration", {{"lblHeightMM", 42},
                                       {"lblWidthMm", 43},
                                       {"lblHeight", 44},
                                       {"lblWidth", 45},
                                       {"cmdAzione(0)", 46},
                                       {"cmdAzione(1)", 47}});
}

// Menus with a label read its text in the current language; the others keep their design caption in both.
TEST_F(CaptionTables, MainWindowMenus) {
    // Label 0 marks a menu without a label, and only those rows need a design text.
    const struct {
        const char* control;
        int label;
        const char* design;
    } menus[] = {
        {"mnuFile", 0, "File"},
        {"mnuEsci", 4, nullptr},
        {"mnuManagement", 286, nullptr},
        {"mnuStudio", 268, nullptr},
        {"mnuUsers", 267, nullptr},
        {"mnuMailing", 290, nullptr},
        {"mnuSettings", 37, nullptr},
        {"mnuCalibration", 38, nullptr},
        {"mnuOptions", 39, nullptr},
        {"mnuSmtp", 288, nullptr},
        {"mnuAuxGroups", 0, "Gruppi Ausili"},
        {"mnuAuxItems", 0, "Ausili"},
        {"mnuUtility", 0, "Utility"},
        {"mnuBrisvueWizard", 285, nullptr},
        {"mnuBrisvueIni", 152, nullptr},
        {"mnuArdentis", 331, nullptr},
        {"mnuDataExport", 320, nullptr},
        {"mnuAbout", 0, "?"},
        {"mnuSwUpdate", 92, nullptr},
        {"mnuInfo", 0, "Info"},
    };
    for (const char* code : {"IT", "EN"}) {
        gLangCode = code;
        // The window is built after the language is set and gets no SetLabels call here, so it
        // must apply its captions while being constructed. Each language therefore needs a new
        // window.
        frmMDI window;
        for (const auto& m : menus) {
            const QString expected = m.label ? GetLabel(m.label) : QString::fromLatin1(m.design);
            EXPECT_FALSE(expected.isEmpty()) << m.control << " " << code;
            // The search is for QObject because an entry may be a menu or an action, which share
            // no closer base class. The assertion stops the test before captionOf would receive a
            // null pointer.
            const QObject* control = window.findChild<QObject*>(m.control);
            ASSERT_NE(control, nullptr) << m.control;
            EXPECT_EQ(captionOf(control), expected) << m.control << " " << code;
        }
    }
}

TEST_F(Labels, ChartWindowMenusAndArrays) {
    QWidget window;
    window.setObjectName("frmPoster");
    for (int i = 0; i < 7; ++i) {
        add<QPushButton>(&window, QString("optTest(%1)").arg(i));
    }
    for (int i = 0; i < 9; ++i) {
        add<QPushButton>(&window, QString("optOpto(%1)").arg(i));
    }
    for (const char* n : {"chkInvert", "chkCursor", "chkMask"}) {
        add<QPushButton>(&window, n);
    }
    for (const char* n : {"lblSize", "lblContrast", "lblNumLettersForRow"}) {
        add<QLabel>(&window, n);
    }
    auto* settings = add<QMenu>(&window, "mnuSettings");
    for (const char* n : {"mnuEsci", "mnuCalibration", "mnuOptions", "mnuSwUpdate", "mnuBrisvueIni"}) {
        // These actions are children of the menu, not of the window; findChild searches down
        // through all levels, so they are still found from the window.
        add<QAction>(settings, n);
    }
    CLanguage().SetLabels(&window);
    EXPECT_EQ(window.findChild<QPushButton*>("optTest(6)")->text(), "it19");
    EXPECT_EQ(window.findChild<QPushButton*>("optOpto(8)")->text(), "it28");
    EXPECT_EQ(settings->title(), "it37");
    EXPECT_EQ(window.findChild<QAction*>("mnuSwUpdate")->text(), "it92");

    // A control that the table names but the window lacks stops there; the captions before it stay.
    delete window.findChild<QLabel*>("lblSize");
    window.findChild<QPushButton*>("chkMask")->setText("design");
    window.findChild<QLabel*>("lblContrast")->setText("design");
    EXPECT_THROW(CLanguage().SetLabels(&window), VbError);
    EXPECT_EQ(window.findChild<QPushButton*>("chkMask")->text(), "it157");
    EXPECT_EQ(window.findChild<QLabel*>("lblContrast")->text(), "design");
}

TEST_F(Labels, LanguageComboSelectsTheLanguageOrTheFirst) {
    CLanguage language;
    QComboBox combo;
    QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
    const struct {
        int id;
        // Expected row, counted from 0: id 2 is in row 1, while the unknown ids 77 and -1 fall
        // back to row 0.
        int selected;
    } cases[] = {{2, 1}, {1, 0}, {77, 0}, {-1, 0}};
    for (const auto& c : cases) {
        changed.clear();
        language.LoadCombo(&combo, c.id);
        // The same combo is loaded in every round, so a count of 2 also shows that old rows are
        // removed before the new ones are added.
        ASSERT_EQ(combo.count(), 2);
        EXPECT_EQ(combo.itemText(0), "Italiano");
        EXPECT_EQ(combo.itemData(1).toInt(), 2);
        EXPECT_EQ(combo.currentIndex(), c.selected) << c.id;
        // Selecting the row is one change, as a person's choice is, also when the same row is selected again.
        ASSERT_EQ(changed.count(), 1) << c.id;
        EXPECT_EQ(changed[0][0].toInt(), c.selected) << c.id;
    }

    // PosizionaCombo only moves the selection within rows that are already there. The combo still
    // holds both languages from the last round, with row 0 selected, so reaching row 1 is a real
    // move.
    language.PosizionaCombo(&combo, 2);
    EXPECT_EQ(combo.currentIndex(), 1);
    language.PosizionaCombo(&combo, 5);
    EXPECT_EQ(combo.currentIndex(), 0);
    QComboBox empty;
    language.PosizionaCombo(&empty, 1);
    // Without rows there is no first language to select, and the index stays at -1, Qt's value for
    // no selection.
    EXPECT_EQ(empty.currentIndex(), -1);
}
