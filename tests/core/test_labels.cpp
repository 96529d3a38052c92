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

#include "core/clanguage.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/caption.h"
#include "platform/vberror.h"
#include "support/databasefixture.h"

namespace {

class Labels : public DatabaseTest {
protected:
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
    configSql("UPDATE tblLabels SET label_EN = 'changed' WHERE label_id = 12");
    EXPECT_EQ(GetLabel(12), "changed");
}

TEST_F(Labels, LanguageFallsBackToTheDefaultThenTheFirst) {
    SetLanguageCode(2);
    SetLanguageCode(77);
    EXPECT_EQ(gLangCode, "IT");
    EXPECT_EQ(GetDefaultLanguageId(), 1);
    configSql("UPDATE tblLanguage SET lngdef = 0");
    EXPECT_EQ(GetDefaultLanguageId(), 0);
    SetLanguageCode(2);
    SetLanguageCode(77);
    EXPECT_EQ(gLangCode, "IT");  // the first language
    configSql("UPDATE tblLanguage SET lngdef = 1");
    EXPECT_EQ(GetDefaultLanguageId(), 2);  // two marked: the last one read
    configSql("DELETE FROM tblLanguage");
    EXPECT_THROW(SetLanguageCode(1), VbError);
}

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

TEST_F(Labels, OptionsWindowGetsItsEightyCaptions) {
    QDialog window;
    window.setObjectName("frmOptions");
    std::vector<QObject*> controls;
    const char* groupBoxes[] = {"Frame1",  "Frame2",  "Frame9",  "Frame11", "Frame3",  "Frame29",
                                "Frame10", "Frame92", "Frame7",  "Frame78", "Frame8",  "Frame91",
                                "Frame23", "Frame22", "Frame15", "Frame14", "Frame21", "Frame30",
                                "Frame31", "Frame32", "Frame48", "Frame38", "Frame49", "Frame50",
                                "Frame56", "Frame68", "Frame67", "Frame86", "Frame90"};
    for (const char* n : groupBoxes) {
        controls.push_back(add<QGroupBox>(&window, n));
    }
    for (const char* n :
         {"lblLanguages", "Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7"}) {
        controls.push_back(add<QLabel>(&window, n));
    }
    for (const char* n : {"cmdAzione(0)", "cmdAzione(1)", "cmdColorDefault", "Command1", "Command2"}) {
        controls.push_back(add<QPushButton>(&window, n));
    }
    std::vector<QTabWidget*> tabs;
    for (int t = 1; t <= 6; ++t) {
        auto* tab = add<QTabWidget>(&window, QString("SSTab%1").arg(t));
        for (int p = 0; p < (t == 1 ? 8 : 6); ++p) {
            tab->addTab(new QWidget(), "design");
        }
        tabs.push_back(tab);
    }
    CLanguage().SetLabels(&window);

    int set = 0;
    for (QObject* c : controls) {
        set += captionOf(c).startsWith("it");
    }
    for (QTabWidget* tab : tabs) {
        for (int p = 0; p < tab->count(); ++p) {
            set += tab->tabText(p).startsWith("it");
        }
    }
    EXPECT_EQ(set, 80);
    EXPECT_EQ(tabs[0]->tabText(0), "it54");
    for (int p = 1; p <= 7; ++p) {
        EXPECT_EQ(tabs[0]->tabText(p), QString("it%1").arg(12 + p));
    }
    EXPECT_EQ(tabs[3]->tabText(5), "it26");
    EXPECT_EQ(window.findChild<QGroupBox*>("Frame92")->title(), "it332");
    EXPECT_EQ(window.findChild<QPushButton*>("cmdAzione(0)")->text(), "it46");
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
        int selected;
    } cases[] = {{2, 1}, {1, 0}, {77, 0}, {-1, 0}};
    for (const auto& c : cases) {
        changed.clear();
        language.LoadCombo(&combo, c.id);
        ASSERT_EQ(combo.count(), 2);
        EXPECT_EQ(combo.itemText(0), "Italiano");
        EXPECT_EQ(combo.itemData(1).toInt(), 2);
        EXPECT_EQ(combo.currentIndex(), c.selected) << c.id;
        // Selecting the row is one change, as a person's choice is, also when the same row is selected again.
        ASSERT_EQ(changed.count(), 1) << c.id;
        EXPECT_EQ(changed[0][0].toInt(), c.selected) << c.id;
    }

    language.PosizionaCombo(&combo, 2);
    EXPECT_EQ(combo.currentIndex(), 1);
    language.PosizionaCombo(&combo, 5);
    EXPECT_EQ(combo.currentIndex(), 0);
    QComboBox empty;
    language.PosizionaCombo(&empty, 1);
    EXPECT_EQ(empty.currentIndex(), -1);
}
