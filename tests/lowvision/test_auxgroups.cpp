/*
 * Tests the list of aid groups and the editor it opens, on a clinic database that already holds
 * the catalogue's groups. Most tests add groups, open the list, press its buttons and then compare
 * both the database row and what the grid shows. cmdValues 0, 1 and 2 of the list add, delete and
 * edit; in the editor cmdAzione 1 saves and 0 leaves. The editor runs modally from the list, so
 * what happens inside it has to be queued in ScriptedModals before the button is clicked.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <vector>

#include "auxwindowtest.h"
#include "core/frmmdi.h"
#include "core/labels.h"
#include "lowvision/frmauxgroups.h"
#include "lowvision/frminsauxgroup.h"
#include "lowvision/lowvisionwindows.h"
#include "platform/colournumber.h"
#include "platform/msgbox.h"
#include "support/scriptedmodals.h"

namespace {

// Written out rather than read with GetLabel, so a changed wording makes the test fail.
const QString kNoGroup = "Nessun gruppo selezionato !!";

// Owns the list window. names reads the grid of that window, so open has to come first, while
// group reads the database and needs no window.
class AuxGroups : public AuxWindowTest {
protected:
    void TearDown() override {
        // The window goes before the base class resets gApp and gAppOptions and closes the
        // database side of the test.
        list.reset();
        settle();
        AuxWindowTest::TearDown();
    }
    frmAuxGroups* open() {
        // A second call replaces the window, so groups added since then are in the new list.
        list = std::make_unique<frmAuxGroups>();
        list->show();
        settle();
        return list.get();
    }
    QStringList names() { return gridColumn(list->TDBGrid1, "auxgroupname"); }
    QString group(qint64 id, const QString& column) {
        // A column name cannot be bound as a value, so it is put into the SQL text. Null and a
        // missing row both give an empty text.
        return scalar(QString("SELECT %1 FROM tblAuxGroups WHERE auxgroup_id = ?").arg(column), {id})
            .toString();
    }

    std::unique_ptr<frmAuxGroups> list;
};

}  // namespace

// The enabled groups of both owners by name; a keyword keeps those whose name holds it as typed, in any
// letter case, accents too, with its wildcards plain.
TEST_F(AuxGroups, KeywordNarrowsTheGroupsAtEachKeystroke) {
    addGroup("Ottica Élite");
    addGroup("Lenti 50%");
    addGroup("Lenti_rosse");
    // Disabled, so it is absent from the full list and also from the search for "vecchie".
    addGroup("Lenti vecchie", "U", "255", false);
    struct Case {
        const char* keyword;
        QStringList names;
    };
    // The three names not added above come from the catalogue. As wildcards, "50_" would find
    // "Lenti 50%" and "i%r" would find "Lenti_rosse"; taken as plain text they find nothing. The
    // expected order also checks the sorting by name.
    const Case cases[] = {
        {"",
         {"Lenti 50%", "Lenti d'ingrandimento", "Lenti_rosse", "Ottica Élite", "Sistemi telescopici",
          "Videoingranditori"}},
        {"'", {"Lenti d'ingrandimento"}},
        {"d'i", {"Lenti d'ingrandimento"}},
        {"LENTI", {"Lenti 50%", "Lenti d'ingrandimento", "Lenti_rosse"}},
        {"élite", {"Ottica Élite"}},
        {"ÉLITE", {"Ottica Élite"}},
        {"%", {"Lenti 50%"}},
        {"_", {"Lenti_rosse"}},
        {"50_", {}},
        {"i%r", {}},
        {"vecchie", {}},
        {"Filtri", {}},
    };
    open();
    for (const Case& c : cases) {
        // One window serves all cases, so the keyword of the last case has to go first.
        list->txtKeyowrd->clear();
        type(list->txtKeyowrd, QString::fromUtf8(c.keyword));
        EXPECT_EQ(names(), c.names) << c.keyword;
    }
    // Each keystroke asks again.
    list->txtKeyowrd->clear();
    QTest::keyClicks(list->txtKeyowrd, "Ott");
    EXPECT_EQ(names(), QStringList{"Ottica Élite"});
    QTest::keyClick(list->txtKeyowrd, Qt::Key_Backspace);
    // Two steps back from "Ott" leave "O", which five of the six names hold in some letter case;
    // only "Lenti 50%" has none.
    QTest::keyClick(list->txtKeyowrd, Qt::Key_Backspace);
    EXPECT_EQ(names().size(), 5);
}

// With no row to act on, edit, delete and a double click each answer with the same message, and no
// editor opens.
TEST_F(AuxGroups, EmptyListAnswersEditDeleteAndDoubleClickWithNoGroupChosen) {
    open();
    // No group name holds this word, so the grid is empty although the table is not.
    QTest::keyClicks(list->txtKeyowrd, "nessuno");
    ASSERT_TRUE(names().isEmpty());
    ScriptedModals modals;
    list->cmdValues[2]->click();
    list->cmdValues[1]->click();
    QTest::mouseDClick(list->TDBGrid1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_EQ(prompts(), QStringList(3, kNoGroup));
    for (const auto& shown : box->shown()) {
        EXPECT_EQ(shown.title, "Attenzione ....");
        EXPECT_EQ(shown.buttons, vbmsg::vbOKOnly | vbmsg::vbInformation);
    }
    // Nothing was scripted, and an editor opened by mistake would be listed here.
    EXPECT_TRUE(modals.asked().empty());
}

// A group is deleted (disabled) only when no enabled aid of any owner is filed under it, and only on Yes.
TEST_F(AuxGroups, DeleteDisablesAGroupNoEnabledAidUses) {
    // Each case files its aids under a group of its own. deleted and refused are both false when
    // the question was asked and answered with No.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, bool>> aids;  // owner, enabled
        int answer;
        bool deleted;
        bool refused;
    };
    // Disabled aids do not hold a group back, whoever owns them. One enabled aid is enough to
    // refuse, even beside a disabled one, and a catalogue aid counts like one of the practice.
    const Case cases[] = {
        {"Senza ausili", {}, vbmsg::vbYes, true, false},
        {"Ausili eliminati", {{"U", false}, {"C", false}}, vbmsg::vbYes, true, false},
        {"Ausilio utente", {{"U", true}, {"U", false}}, vbmsg::vbYes, false, true},
        {"Ausilio catalogo", {{"C", true}}, vbmsg::vbYes, false, true},
        {"Risposta No", {}, vbmsg::vbNo, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = addGroup(c.name);
        for (const auto& [owner, enabled] : c.aids) {
            addItem(id, "aid", owner, enabled);
        }
        // Opened anew in each round, after the group and its aids are stored, so that the list
        // holds the new group.
        open();
        box->clear();
        // The answer is queued before the click, because the message box is answered while the
        // click is still being handled.
        box->answer(c.answer);
        selectRow(list->TDBGrid1, "auxgroup_id", id);
        list->cmdValues[1]->click();
        EXPECT_EQ(group(id, "enabled"), c.deleted ? "0" : "1");
        EXPECT_EQ(names().contains(c.name), !c.deleted);
        // One box exactly: a refusal does not go on to ask, and a confirmed delete reports nothing
        // more.
        ASSERT_EQ(box->shown().size(), 1u);
        if (c.refused) {
            EXPECT_EQ(box->shown()[0].prompt,
                      "Impossibile eliminare gruppo è associato ad almeno un'ausilio !!");
            EXPECT_EQ(box->shown()[0].title, "Attenzione ....");
        } else {
            EXPECT_EQ(box->shown()[0].prompt, "Vuoi eliminare il gruppo selezionato ?");
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbYesNo | vbmsg::vbCritical);
            EXPECT_EQ(box->shown()[0].title, "Attenzione ...");
        }
    }
}

// A catalogue group keeps the catalogue's name and colour: only its hidden flag is stored. The group
// edited is current again afterwards, confirmed or cancelled.
TEST_F(AuxGroups, CatalogueGroupChangesOnlyItsHiddenFlag) {
    const qint64 id = catalogueGroup("Sistemi telescopici");
    ASSERT_GT(id, 0);
    // The notation &HFF means 255. If the save wrote the colour back from the editor's number, the
    // text would change to "255" and the row compared below would differ.
    clinicSql("UPDATE tblAuxGroups SET auxgroupbackcolor = '&HFF' WHERE auxgroup_id = ?", {id});
    // The catalogue ships this group hidden; otherwise clearing the box would change nothing and
    // prove nothing.
    ASSERT_EQ(group(id, "hidden"), "1");
    open();
    ScriptedModals modals;
    // Both start with the value the test does not want, so a script that never ran fails the
    // checks below.
    bool nameEnabled = true;
    bool colourShown = true;
    modals.then([&](QDialog* d) {
        auto* editor = qobject_cast<frmInsAuxGroup*>(d);
        nameEnabled = editor->txtGroupName->isEnabled();
        // isHidden asks for the button's own state, whatever its parents show.
        colourShown = !editor->cmdColor->isHidden();
        EXPECT_EQ(editor->windowTitle(), GetLabel(392));
        EXPECT_TRUE(editor->chkHidden->isChecked());
        EXPECT_EQ(editor->backColor(), 255);
        // setText works on a disabled box too, so a different name is in the editor when it saves.
        // The stored name must still be the old one.
        editor->txtGroupName->setText("Altro nome");
        editor->chkHidden->setChecked(false);
        editor->cmdAzione[1]->click();
    });
    selectRow(list->TDBGrid1, "auxgroup_id", id);
    list->cmdValues[2]->click();
    settle();
    EXPECT_EQ(modals.asked(), std::vector<QString>{"frmInsAuxGroup"});
    EXPECT_FALSE(nameEnabled);
    EXPECT_FALSE(colourShown);
    EXPECT_EQ(rows("SELECT auxgroupname, auxgroupbackcolor, hidden, auxgroupowner, enabled FROM tblAuxGroups "
                   "WHERE auxgroup_id = ?",
                   {id}),
              QStringList{"Sistemi telescopici|&HFF|0|C|1"});
    EXPECT_EQ(currentCell(list->TDBGrid1, "auxgroup_id"), QString::number(id));

    // Cancelled: the group is current again all the same.
    const qint64 other = catalogueGroup("Videoingranditori");
    // A different group from the one before, so a row left current by the first edit cannot pass
    // for this one.
    selectRow(list->TDBGrid1, "auxgroup_id", other);
    modals.then(ScriptedModals::confirm());
    list->cmdValues[2]->click();
    settle();
    EXPECT_EQ(currentCell(list->TDBGrid1, "auxgroup_id"), QString::number(other));
    EXPECT_EQ(group(other, "hidden"), "1");
}

// A new group takes the button face when no colour was chosen, shown in the palette's button colour; it
// is the practice's and not hidden. An empty name is refused; blanks are a name.
TEST_F(AuxGroups, NewGroupWithoutAColourIsTheButtonFace) {
    open();
    ScriptedModals modals;
    modals.then([&](QDialog* d) {
        auto* editor = qobject_cast<frmInsAuxGroup*>(d);
        EXPECT_EQ(editor->windowTitle(), GetLabel(391));
        EXPECT_FALSE(editor->chkHidden->isChecked());
        // The name is still empty: the save is refused, the editor stays open and exactly one
        // message is shown.
        editor->cmdAzione[1]->click();
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(prompts(), QStringList{GetLabel(396)});
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
        EXPECT_EQ(box->shown()[0].title, GetLabel(12));
        // Two blanks are saved as typed, which shows that the check does not trim the name.
        editor->txtGroupName->setText("  ");
        editor->cmdAzione[1]->click();
    });
    list->cmdValues[0]->click();
    settle();
    // Were the label empty, the comparison with the prompt above would also accept a message
    // without text.
    EXPECT_FALSE(GetLabel(396).isEmpty());
    // The number -2147483633 is &H8000000F, the system colour of the button face rather than a
    // mixed colour. It is stored as that number and turned into a real colour only when drawn.
    EXPECT_EQ(rows("SELECT auxgroupname, auxgroupbackcolor, hidden, auxgroupowner, enabled, auxgroupcfg_id "
                   "FROM tblAuxGroups WHERE auxgroupowner = 'U'"),
              QStringList{"  |-2147483633|0|U|1|NULL"});

    // The patch in its row: the palette's button colour.
    const qint64 id = scalar("SELECT auxgroup_id FROM tblAuxGroups WHERE auxgroupowner = 'U'").toLongLong();
    selectRow(list->TDBGrid1, "auxgroup_id", id);
    // The row number is noted before the selection is cleared. A selected row is painted in the
    // highlight colour, which would hide the patch.
    const int row = datagrid::currentRow(list->TDBGrid1);
    list->TDBGrid1->clearSelection();
    settle();
    const int colourColumn =
        qobject_cast<QSqlQueryModel*>(list->TDBGrid1->model())->record().indexOf("auxgroupbackcolor");
    // Makes sure the column measured is the one headed as the colour, since its place follows the
    // query.
    ASSERT_EQ(list->TDBGrid1->model()->headerData(colourColumn, Qt::Horizontal).toString(), GetLabel(110));
    const QRect cell = list->TDBGrid1->visualRect(list->TDBGrid1->model()->index(row, colourColumn));
    // visualRect counts from the viewport's corner, so the viewport is grabbed and not the whole
    // grid.
    const QImage image = list->TDBGrid1->viewport()->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(cell.center())), list->TDBGrid1->palette().color(QPalette::Button));
}

// The colour dialog starts from the box's colour; Cancel keeps it, a choice replaces it. A stored colour
// that is no number opens black.
TEST_F(AuxGroups, ColourDialogReplacesTheColourOnlyWhenOneIsChosen) {
    const qint64 red = addGroup("Rosso", "U", "255");
    const qint64 broken = addGroup("Guasto", "U", "verde");
    // Opens the editor directly and not modally, in mode 2 for an existing group. It deletes
    // itself after closing, which the QPointer shows by turning null.
    const auto edit = [](qint64 id) {
        QPointer<frmInsAuxGroup> editor = new frmInsAuxGroup();
        editor->setMode(2);
        editor->setIDScheda(int32_t(id));
        editor->show();
        return editor;
    };
    {
        QPointer<frmInsAuxGroup> editor = edit(broken);
        EXPECT_EQ(editor->backColor(), 0);
        EXPECT_EQ(editor->picBackColor->palette().color(QPalette::Window), QColor(Qt::black));
        // Leaving without saving must not replace the unreadable colour by the black shown for it.
        editor->cmdAzione[0]->click();
        settle();
        EXPECT_TRUE(editor.isNull());
        EXPECT_EQ(group(broken, "auxgroupbackcolor"), "verde");
    }
    QPointer<frmInsAuxGroup> editor = edit(red);
    // An empty answer stands for Cancel. Each click on the colour button uses up one queued
    // answer.
    dialogs->colors.push_back(std::nullopt);
    editor->cmdColor->click();
    EXPECT_EQ(editor->backColor(), 255);
    // Red is the lowest byte of the number and green the next: 255 is full red, and 65280 = 255 *
    // 256 is full green, QColor(0, 255, 0).
    dialogs->colors.push_back(65280);
    editor->cmdColor->click();
    EXPECT_EQ(editor->backColor(), 65280);
    EXPECT_EQ(editor->picBackColor->palette().color(QPalette::Window), QColor(0, 255, 0));
    // Both clicks asked the dialog, so the colour kept after the first one comes from the Cancel
    // and not from a dead button.
    EXPECT_EQ(dialogs->asked.size(), 2u);
    editor->cmdAzione[1]->click();
    settle();
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(group(red, "auxgroupbackcolor"), "65280");
}

// The menu item leads to the list through the form registry. The script runs while the list is
// open, and has to close it or trigger would not return.
TEST_F(AuxGroups, MenuItemShowsTheListModal) {
    registerLowVisionWindows();
    auto mdi = std::make_unique<frmMDI>();
    QAction* item = mdi->menuItem("mnuAuxGroups");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    ScriptedModals modals;
    QString title;
    modals.then([&](QDialog* d) {
        title = d->windowTitle();
        // Being the active modal widget is what tells a modal window from one that is merely
        // shown.
        EXPECT_EQ(QApplication::activeModalWidget(), d);
        d->findChild<QPushButton*>("cmdAzione(0)")->click();
    });
    item->trigger();
    settle();
    EXPECT_EQ(modals.asked(), std::vector<QString>{"frmAuxGroups"});
    EXPECT_EQ(title, GetLabel(1844));
    // Menu actions and registered forms are static and outlast this test, so they are taken back
    // for the tests that follow.
    frmMDI::clearMenuActions();
    FormRegistry::unregisterFactory("frmBrisvueWizard");
    FormRegistry::unregisterFactory("frmBrisvueExercise");
}
