/*
 * Tests the list of the practice's aids, the editor behind it, and how a zoom definition becomes
 * rows of tblAuxItemZooms. Most tests open the editor directly with editor or filledEditor, fill
 * its boxes, click cmdAzione 1 and then read tblAuxItems, the distance links and the zoom rows. A
 * saved editor closes and deletes itself, so a null QPointer means saved and a live one means
 * refused. Recorded messages pile up, so they are cleared before each save. Numbers are tried
 * under an English and an Italian locale, and zoom values are compared as exact doubles.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "auxwindowtest.h"
#include "core/frmmdi.h"
#include "core/labels.h"
#include "lowvision/auxzooms.h"
#include "lowvision/frmauxgroups.h"
#include "lowvision/frmauxitems.h"
#include "lowvision/frminsauxitem.h"
#include "lowvision/lowvisionwindows.h"
#include "platform/msgbox.h"
#include "support/fakesources.h"
#include "support/scriptedmodals.h"

namespace {

// Adds two practice groups to the catalogue's data, magnifiers ("Lenti") and screens ("Schermi").
// Tests that use the list keep it in the list field; editors opened directly look after their own
// deletion.
class AuxItems : public AuxWindowTest {
protected:
    void SetUp() override {
        AuxWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        magnifiers = addGroup("Lenti");
        screens = addGroup("Schermi");
    }
    void TearDown() override {
        // The window is destroyed and deferred deletes are run while gApp and the options still
        // exist.
        list.reset();
        settle();
        AuxWindowTest::TearDown();
    }
    frmAuxItems* open() {
        list = std::make_unique<frmAuxItems>();
        list->show();
        settle();
        return list.get();
    }
    // Mode 1 makes a new aid, mode 2 edits the one with this key. The caller holds only a
    // QPointer, so after a save and settle it reads null.
    static QPointer<frmInsAuxItem> editor(int32_t mode, qint64 id = 0) {
        QPointer<frmInsAuxItem> e = new frmInsAuxItem();
        e->setMode(mode);
        e->setIDScheda(int32_t(id));
        e->show();
        return e;
    }
    static void choose(QComboBox* combo, const QString& text) {
        // A text that is not in the combo gives index -1, which leaves nothing chosen; the save is
        // then refused instead of storing a wrong entry.
        combo->setCurrentIndex(combo->findText(text));
    }
    static void selectDistances(QListWidget* list, const QStringList& names) {
        list->clearSelection();
        for (int row = 0; row < list->count(); ++row) {
            // Replaces the whole selection. A name that is not in the list is passed over
            // silently.
            list->item(row)->setSelected(names.contains(list->item(row)->text()));
        }
    }
    // An editor filled with a name, a group, a type, an angle and a distance: one that saves with "Nessuno".
    static QPointer<frmInsAuxItem> filledEditor() {
        // The zoom option is left at 0, the one a new editor starts with, so no zoom box has to be
        // filled. "12" has no decimal mark and reads the same in either locale.
        QPointer<frmInsAuxItem> e = editor(1);
        e->txtAuxName->setText("Lente nuova");
        choose(e->cboGroups, "Lenti");
        choose(e->cboTypes, "Manuale");
        e->txtVisualAngle->setText("12");
        selectDistances(e->lstDistance, {"Vicino"});
        return e;
    }
    static std::vector<double> zooms(qint64 id) {
        // Ordered by the key of the zoom rows, so the values come in the order they were stored,
        // duplicates included.
        QSqlQuery q = clinicSql(
            "SELECT auxitemtargetzoomvalue, auxitemzoomowner FROM tblAuxItemZooms WHERE auxitem_id = ? "
            "ORDER BY auxitemzoom_id",
            {id});
        std::vector<double> out;
        while (q.next()) {
            // Rows written by the editor belong to the practice. A catalogue row that survived a
            // save fails here, so this helper is not for aids with such rows.
            EXPECT_EQ(q.value(1).toString(), "U");
            out.push_back(q.value(0).toDouble());
        }
        return out;
    }
    static QStringList links(qint64 id) {
        return rows(
            "SELECT auxdist_id, auxdistitemowner FROM tblAuxItemDistance WHERE auxitem_id = ? ORDER BY 1",
            {id});
    }

    std::unique_ptr<frmAuxItems> list;
    qint64 magnifiers = 0;
    qint64 screens = 0;
};

// Texts written the English way; under a "," locale "." becomes ",".
QString localised(const char* text) {
    QString t = QString::fromUtf8(text);
    // Only a "," locale changes the text: "1.5" becomes "1,5".
    if (QLocale().decimalPoint() == u",") {
        t.replace(u'.', u',');
    }
    return t;
}

}  // namespace

// Only aids of enabled user groups show; the group filter and the keyword narrow them.
TEST_F(AuxItems, GroupFilterAndKeywordNarrowTheUserAids) {
    addItem(magnifiers, "Lente A");
    addItem(magnifiers, "Lupa d'oro");
    addItem(screens, "Lente B");
    // This aid and the next two must stay out of the list: one is disabled, one sits in a disabled
    // group, and one is the practice's own but filed under a catalogue group.
    addItem(magnifiers, "Lente eliminata", "U", false);
    addItem(addGroup("Gruppo eliminato", "U", "255", false), "Lente orfana");
    addItem(catalogueGroup("Videoingranditori"), "Lente nel catalogo");
    open();
    // The entry for all groups plus "Lenti" and "Schermi"; neither the disabled group nor a
    // catalogue group is offered.
    ASSERT_EQ(list->cboGroups->count(), 3);
    EXPECT_EQ(list->cboGroups->itemText(0), "<" + GetLabel(387) + ">");
    EXPECT_EQ(list->cboGroups->currentIndex(), 0);
    struct Case {
        const char* group;
        const char* keyword;
        QStringList names;
    };
    // A null group means the first entry, all groups. "Schermi" with "lupa" finds nothing because
    // both filters have to hold at once.
    const Case cases[] = {
        {nullptr, "", {"Lente A", "Lente B", "Lupa d'oro"}},
        {"Lenti", "", {"Lente A", "Lupa d'oro"}},
        {"Schermi", "", {"Lente B"}},
        {nullptr, "'", {"Lupa d'oro"}},
        {nullptr, "LENTE", {"Lente A", "Lente B"}},
        {"Schermi", "lente", {"Lente B"}},
        {"Schermi", "lupa", {}},
        {nullptr, "catalogo", {}},
        {nullptr, "Sistema", {}},
    };
    for (const Case& c : cases) {
        // In the second and third case the keyword was empty and stays so, which means the change
        // of group alone has to refresh the grid.
        list->cboGroups->setCurrentIndex(c.group ? list->cboGroups->findText(c.group) : 0);
        list->txtKeyowrd->clear();
        type(list->txtKeyowrd, QString::fromUtf8(c.keyword));
        EXPECT_EQ(gridColumn(list->TDBGrid1, "auxname"), c.names)
            << (c.group ? c.group : "all") << " " << c.keyword;
    }
}

// An empty list answers all three actions with one message. Once aids show again, delete asks
// first and disables the aid only on Yes.
TEST_F(AuxItems, EmptyListAnswersEditDeleteAndDoubleClickAndDeleteDisables) {
    const qint64 id = addItem(magnifiers, "Lente A");
    open();
    type(list->txtKeyowrd, "nessuno");
    ScriptedModals modals;
    list->cmdValues[2]->click();
    list->cmdValues[1]->click();
    QTest::mouseDClick(list->TDBGrid1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_EQ(prompts(), QStringList(3, GetLabel(367)));
    EXPECT_FALSE(GetLabel(367).isEmpty());
    EXPECT_TRUE(modals.asked().empty());

    list->txtKeyowrd->clear();
    // No comes first and has to leave the aid in place, or the second round would find no row to
    // ask about. No row is chosen here, so the list itself must have made one current.
    for (const int answer : {vbmsg::vbNo, vbmsg::vbYes}) {
        box->clear();
        box->answer(answer);
        list->cmdValues[1]->click();
        EXPECT_EQ(prompts(), QStringList{GetLabel(366)});
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbYesNo | vbmsg::vbCritical);
    }
    EXPECT_EQ(scalar("SELECT enabled FROM tblAuxItems WHERE auxitem_id = ?", {id}).toInt(), 0);
    EXPECT_TRUE(gridColumn(list->TDBGrid1, "auxname").isEmpty());
}

// The checks in their order, each stopping the save with its label until the field is right; a range
// step of 0 or one that makes too many rows is refused as a bad step.
TEST_F(AuxItems, ChecksRunInTheirOrder) {
    // One editor goes through all the steps, and what earlier steps typed stays in it.
    QPointer<frmInsAuxItem> e = editor(1);
    // A step changes just enough to pass the check that stopped the save before, so the label
    // expected is that of the next check in line.
    struct Step {
        const char* what;
        std::function<void(frmInsAuxItem*)> change;
        int label;  // 0: saved
    };
    // A name of one blank passes, so the save stops at the group, 410; with a group it stops at
    // the type, 411. "12x" is still refused with 412, as no number. From 1 to 2 by 0.0009 makes
    // 1112 values, too many, and gets the same label as a step of 0.
    const std::vector<Step> steps = {
        {"nothing", [](frmInsAuxItem*) {}, 409},
        {"name of blanks", [](frmInsAuxItem* w) { w->txtAuxName->setText(" "); }, 410},
        {"group", [](frmInsAuxItem* w) { choose(w->cboGroups, "Schermi"); }, 411},
        {"type", [](frmInsAuxItem* w) { choose(w->cboTypes, "Elettronico"); }, 412},
        {"angle no number", [](frmInsAuxItem* w) { w->txtVisualAngle->setText("12x"); }, 412},
        {"angle", [](frmInsAuxItem* w) { w->txtVisualAngle->setText(localised("1.5")); }, 413},
        {"fixed empty",
         [](frmInsAuxItem* w) {
             // The distance answers label 413 from the step before; the click on the fixed value
             // brings up the next check, 414.
             selectDistances(w->lstDistance, {"Lontano"});
             w->optZoom[1]->click();
         },
         414},
        {"range start", [](frmInsAuxItem* w) { w->optZoom[2]->click(); }, 415},
        {"range end", [](frmInsAuxItem* w) { w->txtZoomRangeStart->setText("1"); }, 416},
        {"range step", [](frmInsAuxItem* w) { w->txtZoomRangeEnd->setText("2"); }, 417},
        {"step 0", [](frmInsAuxItem* w) { w->txtZoomRangeStep->setText("0"); }, 417},
        {"1001 rows", [](frmInsAuxItem* w) { w->txtZoomRangeStep->setText(localised("0.0009")); }, 417},
        {"list empty", [](frmInsAuxItem* w) { w->optZoom[3]->click(); }, 418},
        {"list", [](frmInsAuxItem* w) { w->txtZoomList->setPlainText("2"); }, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // If an earlier step had been saved by mistake, the editor would be gone.
        ASSERT_FALSE(e.isNull());
        box->clear();
        step.change(e);
        e->cmdAzione[1]->click();
        settle();
        if (step.label == 0) {
            EXPECT_TRUE(box->shown().empty()) << prompts().join(" / ").toStdString();
            EXPECT_TRUE(e.isNull());
        } else {
            EXPECT_EQ(prompts(), QStringList{GetLabel(step.label)});
            // An empty label would match a message without text, so the label itself is checked
            // too.
            EXPECT_FALSE(GetLabel(step.label).isEmpty());
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
            EXPECT_EQ(box->shown()[0].title, GetLabel(12));
        }
    }
    // Exactly one aid of the practice exists, so none of the refused saves left a row. Its name is
    // the single blank as typed.
    EXPECT_EQ(rows("SELECT auxname, auxgroup_id, auxvisualangle, auxzoomtype, auxitemowner FROM tblAuxItems "
                   "WHERE auxitemowner = 'U'"),
              QStringList{QString(" |%1|1.5|L|U").arg(screens)});

    // A range of exactly the limit of rows is saved; one row more is refused.
    e = filledEditor();
    e->optZoom[2]->click();
    // From 1 to 0 with a step of 0, a loop that stops once it is past the end would yield nothing.
    // The step is refused all the same.
    e->txtZoomRangeStart->setText("1");
    e->txtZoomRangeEnd->setText("0");
    e->txtZoomRangeStep->setText("0");
    box->clear();
    e->cmdAzione[1]->click();
    EXPECT_EQ(prompts(), QStringList{GetLabel(417)}) << "a step of 0 that would give no row";
    // From 1 to 1001 by 1 makes 1001 rows, one more than allowed; the end of 1000 set below makes
    // exactly 1000.
    e->txtZoomRangeEnd->setText("1001");
    e->txtZoomRangeStep->setText("1");
    box->clear();
    e->cmdAzione[1]->click();
    EXPECT_EQ(prompts(), QStringList{GetLabel(417)});
    e->txtZoomRangeEnd->setText("1000");
    box->clear();
    e->cmdAzione[1]->click();
    settle();
    EXPECT_TRUE(box->shown().empty());
    // The aid saved last has the highest key.
    const qint64 id = scalar("SELECT MAX(auxitem_id) FROM tblAuxItems").toLongLong();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tblAuxItemZooms WHERE auxitem_id = ?", {id}).toInt(), 1000);
}

// A range whose step leads away from its end gives the aid no zoom, and a step of 0 never ends: each is
// refused as a bad step, new or edited, with nothing saved and the boxes as typed. A start that meets its
// end, in either direction, and the limit of rows downwards are saved.
TEST_F(AuxItems, ARangeMustReachItsEndFromItsStart) {
    // Counts 1001, 1000 and so on down to 2, which is 1000 values, the most that is accepted. The
    // case that goes on to 1 has 1001 and is refused.
    std::vector<double> downFrom1001;
    for (int v = 1001; v >= 2; --v) {
        downFrom1001.push_back(v);
    }
    // From 1.5 to 1 by 0.5 the first step already leads away from the end, so it is refused
    // although the start itself is a usable value. With 3 and 3 the start meets the end at once,
    // and a step of either sign gives the single zoom 3.
    const struct {
        const char* start;
        const char* end;
        const char* step;
        std::optional<std::vector<double>> zooms;  // none: refused
    } cases[] = {
        {"1", "2", "0", std::nullopt},
        {"2", "2", "0", std::nullopt},
        {"1", "2", "-1", std::nullopt},
        {"1", "1.5", "-0.5", std::nullopt},
        {"1.5", "1", "0.5", std::nullopt},
        {"1001", "1", "-1", std::nullopt},
        {"5", "1", "-1", std::vector<double>{5, 4, 3, 2, 1}},
        {"2", "1", "-0.5", std::vector<double>{2, 1.5, 1}},
        {"3", "3", "-1", std::vector<double>{3}},
        {"3", "3", "1", std::vector<double>{3}},
        {"1001", "2", "-1", downFrom1001},
    };
    // The aid edited in mode 2. It has a distance because the editor refuses to save without one,
    // which would hide the check of the range.
    const qint64 stored = addItem(magnifiers, "Lente A");
    clinicSql("UPDATE tblAuxItems SET auxzoomtype = 'F', auxzoomfixedvalue = 4 WHERE auxitem_id = ?",
              {stored});
    clinicSql("INSERT INTO tblAuxItemDistance (auxitem_id, auxdist_id, auxdistitemowner) VALUES (?, ?, 'U')",
              {stored, distanceId("Vicino")});
    clinicSql(
        "INSERT INTO tblAuxItemZooms (auxitem_id, auxitemzoomowner, auxitemtargetzoomvalue) "
        "VALUES (?, 'U', 4)",
        {stored});
    for (const QLocale& locale : {QLocale(QLocale::English), QLocale(QLocale::Italian)}) {
        ScopedLocale scoped(locale);
        // Both ways into the save are tried, a new aid and the stored one.
        for (const int mode : {1, 2}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(locale.name().toStdString() + " mode " + std::to_string(mode) + " " + c.start +
                             " " + c.end + " " + c.step);
                // The stored aid as it was before each case.
                clinicSql(
                    "UPDATE tblAuxItems SET auxzoomtype = 'F', auxzoomfixedvalue = 4, "
                    "auxzoomrangestart = NULL, auxzoomrangend = NULL, auxzoomranestep = NULL "
                    "WHERE auxitem_id = ?",
                    {stored});
                // An accepted case in mode 2 has replaced these rows, so the single row with 4 is
                // put back.
                clinicSql("DELETE FROM tblAuxItemZooms WHERE auxitem_id = ?", {stored});
                clinicSql(
                    "INSERT INTO tblAuxItemZooms (auxitem_id, auxitemzoomowner, auxitemtargetzoomvalue) "
                    "VALUES (?, 'U', 4)",
                    {stored});
                // Both tables are noted whole, after the reset and before the editor opens. A
                // refused save that changed the stored aid or left a half-made new one shows up in
                // the comparison.
                const QStringList items = rows("SELECT * FROM tblAuxItems ORDER BY auxitem_id");
                const QStringList zoomRows = rows("SELECT * FROM tblAuxItemZooms ORDER BY 1");
                QPointer<frmInsAuxItem> e = mode == 1 ? filledEditor() : editor(2, stored);
                // The option is clicked before the boxes are filled, because switching empties the
                // boxes of the other types.
                e->optZoom[2]->click();
                e->txtZoomRangeStart->setText(localised(c.start));
                e->txtZoomRangeEnd->setText(localised(c.end));
                e->txtZoomRangeStep->setText(localised(c.step));
                box->clear();
                e->cmdAzione[1]->click();
                settle();
                if (!c.zooms) {
                    EXPECT_EQ(prompts(), QStringList{GetLabel(417)});
                    // What follows reads the editor's boxes, so the test stops here if the editor
                    // is gone.
                    ASSERT_FALSE(e.isNull());
                    EXPECT_TRUE(e->isVisible());
                    EXPECT_TRUE(e->optZoom[2]->isChecked());
                    EXPECT_EQ(e->txtZoomRangeStart->text(), localised(c.start));
                    EXPECT_EQ(e->txtZoomRangeEnd->text(), localised(c.end));
                    EXPECT_EQ(e->txtZoomRangeStep->text(), localised(c.step));
                    EXPECT_EQ(rows("SELECT * FROM tblAuxItems ORDER BY auxitem_id"), items);
                    EXPECT_EQ(rows("SELECT * FROM tblAuxItemZooms ORDER BY 1"), zoomRows);
                    // A refused editor is still open and would linger into the next case.
                    e->close();
                    settle();
                    continue;
                }
                EXPECT_TRUE(box->shown().empty()) << prompts().join(" / ").toStdString();
                EXPECT_TRUE(e.isNull());
                // A new aid has the highest key, while an edited one keeps its own.
                const qint64 id =
                    mode == 1 ? scalar("SELECT MAX(auxitem_id) FROM tblAuxItems").toLongLong() : stored;
                // Steps of 1 and 0.5 are exact in binary, so each value of the range can be
                // compared without rounding.
                EXPECT_EQ(zooms(id), *c.zooms);
            }
        }
    }
}

// The zoom rows an aid's definition gives, as exact doubles, and the zoom columns of the other types Null,
// under a "." and a "," locale.
TEST_F(AuxItems, ZoomDefinitionsExpandIntoZoomRows) {
    // option is the index of the zoom button: 0 none, 1 fixed, 2 range, 3 list. storedList is null
    // where no list is stored.
    struct Case {
        int option;
        const char* fixed;
        const char* start;
        const char* end;
        const char* step;
        const char* list;
        std::vector<double> zooms;
        const char* storedList;
    };
    // Adding 0.1 again and again drifts: the tenth value is 1.9000000000000008 and the next would
    // be just over 2, so that range has ten rows and not eleven. Steps of 0.25 and 0.5 are exact
    // and do reach their end. In a list, blank lines and words give no row but are stored, and a
    // value given twice gives two rows.
    const std::vector<Case> cases = {
        {0, "", "", "", "", "", {}, nullptr},
        {1, "2.5", "", "", "", "", {2.5}, nullptr},
        {2,
         "",
         "1",
         "2",
         "0.1",
         "",
         {1, 1.1, 1.2000000000000002, 1.3000000000000003, 1.4000000000000004, 1.5000000000000004,
          1.6000000000000005, 1.7000000000000006, 1.8000000000000007, 1.9000000000000008},
         nullptr},
        {2, "", "2", "3", "0.25", "", {2, 2.25, 2.5, 2.75, 3}, nullptr},
        {2, "", "1.5", "4", "0.5", "", {1.5, 2, 2.5, 3, 3.5, 4}, nullptr},
        {2, "", "5", "1", "-1", "", {5, 4, 3, 2, 1}, nullptr},
        {2, "", "3", "3", "1", "", {3}, nullptr},
        {3, "", "", "", "", "1.5\n2\n3", {1.5, 2, 3}, "1.5\r\n2\r\n3\r\n"},
        {3, "", "", "", "", "1\n\nabc\n 2 \n", {1, 2}, "1\r\n\r\nabc\r\n 2 \r\n"},
        {3, "", "", "", "", "4\n4", {4, 4}, "4\r\n4\r\n"},
        {3, "", "", "", "", "x", {}, "x\r\n"},
    };
    const char* columns[] = {"auxzoomfixedvalue", "auxzoomrangestart", "auxzoomrangend", "auxzoomranestep",
                             "auxzoomvaluelist"};
    // The option's columns: 1 the fixed value, 2 the range, 3 the list.
    const auto holds = [](int option, int column) {
        // Option 2 owns columns 1 to 3, and option 0 owns none, so all five have to be Null for
        // it.
        return option == 1   ? column == 0
               : option == 2 ? column >= 1 && column <= 3
                             : option == 3 && column == 4;
    };
    for (const QLocale& locale : {QLocale(QLocale::English), QLocale(QLocale::Italian)}) {
        ScopedLocale scoped(locale);
        for (const Case& c : cases) {
            const QStringList trace = {
                locale.name(), QString::number(c.option), c.fixed, c.start, c.end, c.step, c.list};
            SCOPED_TRACE(trace.join(' ').toStdString());
            // A new aid for each case, so nothing is left over from the case before.
            QPointer<frmInsAuxItem> e = filledEditor();
            // Comes before the texts, which a later switch would empty again.
            e->optZoom[c.option]->click();
            e->txtZoomFixedValue->setText(localised(c.fixed));
            e->txtZoomRangeStart->setText(localised(c.start));
            e->txtZoomRangeEnd->setText(localised(c.end));
            e->txtZoomRangeStep->setText(localised(c.step));
            e->txtZoomList->setPlainText(localised(c.list));
            box->clear();
            e->cmdAzione[1]->click();
            settle();
            ASSERT_TRUE(box->shown().empty()) << prompts().join(" / ").toStdString();
            const qint64 id = scalar("SELECT MAX(auxitem_id) FROM tblAuxItems").toLongLong();
            EXPECT_EQ(zooms(id), c.zooms);
            QSqlQuery q = clinicSql("SELECT * FROM tblAuxItems WHERE auxitem_id = ?", {id});
            ASSERT_TRUE(q.next());
            // The option picks its letter by position in "NFRL": 0 gives N, 2 gives R.
            EXPECT_EQ(q.value("auxzoomtype").toString(), QString("NFRL").mid(c.option, 1));
            for (int column = 0; column < 5; ++column) {
                // Checked both ways: the option's own columns hold a value, and the others are
                // Null rather than 0 or empty.
                EXPECT_EQ(q.value(columns[column]).isNull(), !holds(c.option, column)) << columns[column];
            }
            if (c.storedList) {
                // The list is kept with the decimal mark as typed, so under the Italian locale
                // "1,5" is what is stored.
                EXPECT_EQ(q.value("auxzoomvaluelist").toString(), localised(c.storedList));
            }
            // The angle typed as "12" comes back as a number and not as text.
            EXPECT_EQ(q.value("auxvisualangle").typeId(), QMetaType::Double);
            EXPECT_EQ(q.value("auxvisualangle").toDouble(), 12.0);
        }
    }
}

// Every number of an aid reads by the program's one rule, whatever the locale: "." or "," is the decimal
// mark, never a group separator, and a text with more than one mark is no number.
TEST_F(AuxItems, AidNumbersReadTheSameInEveryLocale) {
    struct Case {
        const char* typed;
        std::optional<double> value;  // none: not a number
    };
    // "2.000" and "2,000" are both 2 and not two thousand, since a mark is never taken as a
    // thousands separator. "1.000,5" has two marks and is refused, and so is the exponent in
    // "1e3". Blanks around a number do no harm.
    const Case cases[] = {
        {"1.5", 1.5},
        {"1,5", 1.5},
        {"2.000", 2},
        {"2,000", 2},
        {" 3 ", 3},
        {"-0.5", -0.5},
        {"1.2.3", std::nullopt},
        {"1.000,5", std::nullopt},
        {"1e3", std::nullopt},
        {"12x", std::nullopt},
    };
    // Each box of a number, the option that enables it, the label that refuses it (0: a list line, which
    // is kept as typed and gives no zoom row when it is no number) and the column it is stored in.
    struct Box {
        // The object name of the box in the editor, by which findChild finds it.
        const char* name;
        int option;
        int refusal;
        const char* column;
    };
    const Box boxes[] = {
        {"txtVisualAngle", 0, 412, "auxvisualangle"},
        {"txtZoomFixedValue", 1, 414, "auxzoomfixedvalue"},
        {"txtZoomRangeStart", 2, 415, "auxzoomrangestart"},
        {"txtZoomRangeEnd", 2, 416, "auxzoomrangend"},
        {"txtZoomRangeStep", 2, 417, "auxzoomranestep"},
        {"txtZoomList", 3, 0, "auxzoomvaluelist"},
    };
    // The typed text is the same in both rounds, so a reading that followed the locale would fail
    // in one of them.
    for (const QLocale& locale : {QLocale(QLocale::Italian), QLocale(QLocale::English)}) {
        ScopedLocale scoped(locale);
        for (const Box& b : boxes) {
            for (const Case& c : cases) {
                SCOPED_TRACE(locale.name().toStdString() + " " + b.name + " \"" + c.typed + "\"");
                QPointer<frmInsAuxItem> e = filledEditor();
                // Chosen first, so that the box under test is the one in use and a switch does not
                // empty it afterwards.
                e->optZoom[b.option]->click();
                if (b.option == 2) {
                    // A range that reaches its end whatever number is typed into the box: from -1 up to 3,
                    // or from -1 to -1 for a typed step of either sign.
                    e->txtZoomRangeStart->setText("-1");
                    // The typed numbers run from -0.5 to 3. As a start, 3 just meets the end of 3;
                    // as an end, -0.5 still lies above the start of -1.
                    e->txtZoomRangeEnd->setText(std::strcmp(b.name, "txtZoomRangeStep") == 0 ? "-1" : "3");
                    e->txtZoomRangeStep->setText("1");
                }
                QWidget* field = e->findChild<QWidget*>(b.name);
                ASSERT_NE(field, nullptr);
                // The list is the one box of several lines; the others are line edits, so the cast
                // tells which setter applies.
                if (auto* line = qobject_cast<QLineEdit*>(field)) {
                    line->setText(QString::fromUtf8(c.typed));
                } else {
                    qobject_cast<QPlainTextEdit*>(field)->setPlainText(QString::fromUtf8(c.typed));
                }
                box->clear();
                e->cmdAzione[1]->click();
                settle();
                // A list line that is no number has no label to refuse it, so that case goes on to
                // the checks of the stored row.
                if (!c.value && b.refusal != 0) {
                    EXPECT_EQ(prompts(), QStringList{GetLabel(b.refusal)});
                    ASSERT_FALSE(e.isNull());
                    e->close();
                    settle();
                    // Nothing was saved, so the newest aid in the table would belong to an earlier
                    // case.
                    continue;
                }
                ASSERT_TRUE(box->shown().empty()) << prompts().join(" / ").toStdString();
                const qint64 id = scalar("SELECT MAX(auxitem_id) FROM tblAuxItems").toLongLong();
                const QVariant stored =
                    scalar(QString("SELECT %1 FROM tblAuxItems WHERE auxitem_id = ?").arg(b.column), {id});
                if (b.refusal == 0) {
                    // The line is stored as typed, blanks included: " 3 " becomes " 3 " with CR LF
                    // after it, while its zoom row is 3.
                    EXPECT_EQ(stored.toString(), QString::fromUtf8(c.typed) + "\r\n");
                    EXPECT_EQ(zooms(id), c.value ? std::vector<double>{*c.value} : std::vector<double>{});
                } else {
                    // Stored as a number, so "1,5" comes back as 1.5 and can no longer differ by
                    // locale.
                    EXPECT_EQ(stored.typeId(), QMetaType::Double);
                    EXPECT_EQ(stored.toDouble(), *c.value);
                }
                if (b.option == 1) {
                    // A fixed value gives exactly one zoom row, the value itself, and a negative
                    // one is no exception.
                    EXPECT_EQ(zooms(id), std::vector<double>{*c.value});
                }
            }
        }
    }
}

// A stored list's lines end with CR LF or a lone LF; what follows the last line end is no line.
TEST(AuxZoomList, ReadsTheLinesThatEndAndAreNumbers) {
    ScopedLocale english{QLocale(QLocale::English)};
    struct Case {
        const char* stored;
        std::vector<double> zooms;
    };
    // In "2\r\n3" the 3 has no line end after it and is dropped. Empty lines, words, exponents and
    // texts with two marks are skipped without ending the reading, so the lines after them still
    // count.
    const Case cases[] = {
        {"2\r\n3\r\n", {2, 3}},
        {"2\r\n3", {2}},
        {"1\n2\r\n", {1, 2}},
        {"\r\n", {}},
        {"", {}},
        {"a\r\n1e1\r\n", {}},
        {"1,5\r\n2.000\r\n1.2.3\r\n", {1.5, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(auxzooms::list(QString::fromLatin1(c.stored)), c.zooms) << c.stored;
    }
}

// Whatever ends the typed lines, each is stored with CR LF after it.
TEST(AuxZoomList, StoresEveryLineWithCrLf) {
    // A lone CR ends a line too. A text that already ends with a line end gets no empty line
    // added, while an empty line in the middle is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"1\n2", "1\r\n2\r\n"}, {"1\r\n2\r\n", "1\r\n2\r\n"},
        {"1\r2", "1\r\n2\r\n"}, {"1\n\n2\n", "1\r\n\r\n2\r\n"},
        {"x", "x\r\n"},
    };
    for (const auto& [typed, stored] : cases) {
        // The closing CR LF matters, because auxzooms::list ignores whatever follows the last line
        // end.
        EXPECT_EQ(auxzooms::storedList(QString::fromLatin1(typed)), QString::fromLatin1(stored)) << typed;
    }
}

// Switching the option empties the boxes of the other types.
TEST_F(AuxItems, ZoomOptionsEnableTheirBoxesAndEmptyTheOthers) {
    QPointer<frmInsAuxItem> e = editor(1);
    EXPECT_TRUE(e->optZoom[0]->isChecked());
    QLineEdit* fixed = e->txtZoomFixedValue;
    const std::vector<QWidget*> range = {e->txtZoomRangeStart, e->txtZoomRangeEnd, e->txtZoomRangeStep};
    // Goes once around the options: 0 to 1, 1 to 2, 2 to 3 and 3 back to 0.
    for (int option = 0; option <= 3; ++option) {
        SCOPED_TRACE(option);
        e->optZoom[option]->click();
        // All boxes are filled, the disabled ones too since setText does not mind, so each box has
        // something to lose at the switch.
        fixed->setText("1");
        // Inside this loop box is a line edit of the range and hides the fixture's message
        // recorder of that name.
        for (QWidget* box : range) {
            qobject_cast<QLineEdit*>(box)->setText("1");
        }
        e->txtZoomList->setPlainText("1");
        e->optZoom[(option + 1) % 4]->click();
        const int now = (option + 1) % 4;
        EXPECT_EQ(fixed->isEnabled(), now == 1);
        // The box of the option switched to keeps its "1"; only the boxes of the other types are
        // emptied.
        EXPECT_EQ(fixed->text().isEmpty(), now != 1);
        for (QWidget* box : range) {
            EXPECT_EQ(box->isEnabled(), now == 2);
            EXPECT_EQ(qobject_cast<QLineEdit*>(box)->text().isEmpty(), now != 2);
        }
        EXPECT_EQ(e->txtZoomList->isEnabled(), now == 3);
        EXPECT_EQ(e->txtZoomList->toPlainText().isEmpty(), now != 3);
    }
    EXPECT_EQ(frmInsAuxItem::GetZoomIndex("R"), 2);
    EXPECT_EQ(frmInsAuxItem::GetZoomIndex("L"), 3);
    EXPECT_EQ(frmInsAuxItem::GetZoomIndex("F"), 1);
    // The whole text has to match a type letter: an unknown letter, two letters or none at all
    // give 0, the option without zoom.
    EXPECT_EQ(frmInsAuxItem::GetZoomIndex("X"), 0);
    EXPECT_EQ(frmInsAuxItem::GetZoomIndex("RL"), 0);
    EXPECT_EQ(frmInsAuxItem::GetZoomIndex(""), 0);
    e->close();
}

// An edit opens the aid as stored and replaces its links and zoom rows, of any owner, by the new ones.
TEST_F(AuxItems, EditingReplacesTheLinksByTheSelectedDistances) {
    const qint64 id = addItem(magnifiers, "Lente A");
    // The description is set to Null to show that the editor opens it as an empty text.
    clinicSql(
        "UPDATE tblAuxItems SET auxzoomtype = 'L', auxzoomvaluelist = ?, auxvisualangle = 2.5, "
        "auxdesc = NULL WHERE auxitem_id = ?",
        {"2\r\n3\r\n", id});
    // These links and the zoom row below belong to the catalogue although the aid is the
    // practice's. A save that removed only the rows of owner U would leave them behind.
    for (const char* distance : {"Lontano", "Intermedio"}) {
        clinicSql(
            "INSERT INTO tblAuxItemDistance (auxitem_id, auxdist_id, auxdistitemowner) VALUES (?, ?, 'C')",
            {id, distanceId(distance)});
    }
    // The 9 is not in the stored list of 2 and 3, so if it is still there afterwards it was not
    // replaced.
    clinicSql(
        "INSERT INTO tblAuxItemZooms (auxitem_id, auxitemzoomowner, auxitemtargetzoomvalue) VALUES (?, 'C', "
        "9)",
        {id});
    open();
    selectRow(list->TDBGrid1, "auxitem_id", id);
    ScriptedModals modals;
    // Queued before the edit button is clicked, because the editor runs modally inside that click.
    modals.then([&](QDialog* d) {
        auto* e = qobject_cast<frmInsAuxItem*>(d);
        EXPECT_EQ(e->windowTitle(), GetLabel(378));
        EXPECT_EQ(e->txtAuxName->text(), "Lente A");
        EXPECT_EQ(e->txtAuxDesc->text(), "");
        EXPECT_EQ(e->cboGroups->currentText(), "Lenti");
        EXPECT_EQ(e->cboTypes->currentText(), "Manuale");
        EXPECT_EQ(e->txtVisualAngle->text(), "2.5");
        EXPECT_TRUE(e->optZoom[3]->isChecked());
        // The text box keeps its lines with a plain line feed, so the stored CR LF shows as "\n".
        EXPECT_EQ(e->txtZoomList->toPlainText(), "2\n3\n");
        QStringList selected;
        for (const QListWidgetItem* item : e->lstDistance->selectedItems()) {
            selected << item->text();
        }
        // selectedItems promises no order, so the names are sorted before the comparison.
        selected.sort();
        EXPECT_EQ(selected, (QStringList{"Intermedio", "Lontano"}));
        // Of the two stored distances Lontano stays and Intermedio goes, and Vicino is new.
        selectDistances(e->lstDistance, {"Vicino", "Lontano"});
        e->optZoom[1]->click();
        e->txtZoomFixedValue->setText("4");
        e->cmdAzione[1]->click();
    });
    list->cmdValues[2]->click();
    settle();
    EXPECT_EQ(modals.asked(), std::vector<QString>{"frmInsAuxItem"});
    EXPECT_TRUE(box->shown().empty()) << prompts().join(" / ").toStdString();
    QStringList expected = {QString("%1|U").arg(distanceId("Lontano")),
                            QString("%1|U").arg(distanceId("Vicino"))};
    expected.sort();
    EXPECT_EQ(links(id), expected);
    // One row is left, the new fixed value, and zooms also checks that it belongs to the practice.
    EXPECT_EQ(zooms(id), std::vector<double>{4});
    // The grid is read again after the edit, and the edited aid has to be the current row once
    // more.
    EXPECT_EQ(currentCell(list->TDBGrid1, "auxitem_id"), QString::number(id));
}

// A save that fails half-way leaves the aid, its links and its zoom rows as they were, and the editor open
// with its input.
TEST_F(AuxItems, BrokenSaveLeavesEverythingAsItWas) {
    const qint64 id = addItem(magnifiers, "Lente A");
    clinicSql("UPDATE tblAuxItems SET auxzoomtype = 'F', auxzoomfixedvalue = 3 WHERE auxitem_id = ?", {id});
    clinicSql("INSERT INTO tblAuxItemDistance (auxitem_id, auxdist_id, auxdistitemowner) VALUES (?, ?, 'U')",
              {id, distanceId("Lontano")});
    clinicSql(
        "INSERT INTO tblAuxItemZooms (auxitem_id, auxitemzoomowner, auxitemtargetzoomvalue) VALUES (?, 'U', "
        "3)",
        {id});
    // All three tables are noted whole before the trigger exists. Neither round may change them,
    // so the same copies serve both.
    const QStringList before = rows("SELECT * FROM tblAuxItems ORDER BY auxitem_id");
    const QStringList linksBefore = rows("SELECT * FROM tblAuxItemDistance ORDER BY 1");
    const QStringList zoomsBefore = rows("SELECT * FROM tblAuxItemZooms ORDER BY 1");
    // Only the value 7 is refused. The list "5\n7" therefore gets its first zoom row in before the
    // second fails, which leaves work that has to be undone.
    clinicSql(
        "CREATE TRIGGER broken BEFORE INSERT ON tblAuxItemZooms WHEN NEW.auxitemtargetzoomvalue = 7 "
        "BEGIN SELECT RAISE(ABORT, 'zoom refused'); END");

    for (const int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        // The key is passed in mode 1 as well, so a new aid's key that was taken over before the
        // save had succeeded would show in IDScheda.
        QPointer<frmInsAuxItem> e = editor(mode, id);
        // A new aid starts with empty boxes and needs these to get past the checks and as far as
        // the database.
        if (mode == 1) {
            e->txtAuxName->setText("Nuova");
            choose(e->cboGroups, "Lenti");
            choose(e->cboTypes, "Manuale");
            e->txtVisualAngle->setText("0");
        }
        e->txtAuxName->setText("Cambiata");
        selectDistances(e->lstDistance, {"Vicino", "Intermedio"});
        e->optZoom[3]->click();
        e->txtZoomList->setPlainText("5\n7");
        box->clear();
        e->cmdAzione[1]->click();
        settle();
        ASSERT_FALSE(e.isNull());
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(e->txtAuxName->text(), "Cambiata");
        EXPECT_EQ(e->txtZoomList->toPlainText(), "5\n7");
        // A new aid's key is kept only once it is saved.
        EXPECT_EQ(e->IDScheda(), int32_t(id));
        // One message: the label, a blank, and then the text that the database gave for the
        // failure.
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1840) + " "))
            << box->shown()[0].prompt.toStdString();
        EXPECT_TRUE(box->shown()[0].prompt.contains("zoom refused"));
        EXPECT_EQ(rows("SELECT * FROM tblAuxItems ORDER BY auxitem_id"), before);
        EXPECT_EQ(rows("SELECT * FROM tblAuxItemDistance ORDER BY 1"), linksBefore);
        EXPECT_EQ(rows("SELECT * FROM tblAuxItemZooms ORDER BY 1"), zoomsBefore);
        // The editor stays open after the failure and has to be closed before the next round.
        e->close();
        settle();
    }
}

// An aid whose type is no longer enabled opens with no type, and asks for one.
TEST_F(AuxItems, AidOfADisabledTypeAsksForAType) {
    const qint64 id = addItem(magnifiers, "Lente A");
    // The second save needs a distance, or it would stop at label 413.
    clinicSql("INSERT INTO tblAuxItemDistance (auxitem_id, auxdist_id, auxdistitemowner) VALUES (?, ?, 'U')",
              {id, distanceId("Lontano")});
    clinicSql("UPDATE tblAuxTypes SET enabled = 0 WHERE auxtype = 'Manuale'");
    QPointer<frmInsAuxItem> e = editor(2, id);
    // The disabled type is not offered, so nothing is chosen; the editor does not fall back to the
    // first type in the list.
    EXPECT_EQ(e->cboTypes->currentIndex(), -1);
    e->cmdAzione[1]->click();
    EXPECT_EQ(prompts(), QStringList{GetLabel(411)});
    choose(e->cboTypes, "Elettronico");
    // Drops the refusal just checked before the save that should succeed.
    box->clear();
    e->cmdAzione[1]->click();
    settle();
    EXPECT_TRUE(e.isNull());
    EXPECT_EQ(scalar("SELECT auxtype_id FROM tblAuxItems WHERE auxitem_id = ?", {id}).toLongLong(),
              typeId("Elettronico"));
}

// A new aid's key can be read from the editor once it is saved, and the menu item opens the list
// as a modal window.
TEST_F(AuxItems, NewAidKeepsItsKeyAndMenuItemShowsTheListModal) {
    QPointer<frmInsAuxItem> e = filledEditor();
    int32_t key = 0;
    // The key is read while the dialog reports its acceptance, since the editor is deleted once
    // settle runs.
    QObject::connect(e.data(), &QDialog::accepted, [&] { key = e->IDScheda(); });
    e->cmdAzione[1]->click();
    EXPECT_EQ(key, scalar("SELECT MAX(auxitem_id) FROM tblAuxItems").toInt());
    EXPECT_EQ(links(key), QStringList{QString("%1|U").arg(distanceId("Vicino"))});
    settle();

    registerLowVisionWindows();
    auto mdi = std::make_unique<frmMDI>();
    QAction* item = mdi->menuItem("mnuAuxItems");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    ScriptedModals modals;
    QStringList shown;
    modals.then([&](QDialog* d) {
        EXPECT_EQ(QApplication::activeModalWidget(), d);
        // The window arrives as a plain QDialog, so its grid and button are found by their object
        // names.
        shown = gridColumn(d->findChild<QTableView*>("TDBGrid1"), "auxname");
        d->findChild<QPushButton*>("cmdAzione(0)")->click();
    });
    item->trigger();
    settle();
    EXPECT_EQ(modals.asked(), std::vector<QString>{"frmAuxItems"});
    // The aid saved at the start of this test is the one row; the catalogue's own aids are not
    // listed.
    EXPECT_EQ(shown, QStringList{"Lente nuova"});
    // Menu actions and registered forms are static, so they are removed before other tests run.
    frmMDI::clearMenuActions();
    FormRegistry::unregisterFactory("frmBrisvueWizard");
    FormRegistry::unregisterFactory("frmBrisvueExercise");
}

namespace {

// Adds nothing to the base class, so these tests start without the two groups that AuxItems adds.
class AuxListNames : public AuxWindowTest {};

}  // namespace

// A name shows whole while the grid has room for it beside the other columns, and a window too narrow
// for it scrolls rather than cut it.
TEST_F(AuxListNames, ANameShowsWholeWhileTheGridHasRoomForIt) {
    const qint64 group = addGroup("Lenti d'ingrandimento a LED");
    addItem(group, "Videoingranditore portatile da sette pollici");
    // Both windows are handled as an AuxListGrid, and names lists the columns that must never be
    // cut. The list of aids has two of them, which share the room.
    const struct {
        const char* window;
        std::function<std::unique_ptr<AuxListGrid>()> open;
        QStringList names;
    } windows[] = {
        {"groups", [] { return std::make_unique<frmAuxGroups>(); }, {"auxgroupname"}},
        {"aids", [] { return std::make_unique<frmAuxItems>(); }, {"auxgroupname", "auxname"}},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window);
        std::unique_ptr<AuxListGrid> list = w.open();
        list->show();
        settle();
        QTableView* grid = list->TDBGrid1;
        // 0 keeps the size the window opens with, 1000 is wide, and 420 is narrow enough that the
        // names may not fit.
        for (const int width : {0, 1000, 420}) {
            SCOPED_TRACE(width);
            if (width > 0) {
                list->resize(width, list->height());
                settle();
            }
            const auto* model = qobject_cast<QSqlQueryModel*>(grid->model());
            const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
            // What is left of the visible width after the other visible columns and the longest
            // text of each name column. With a viewport of 900, other columns of 200 and names of
            // 250 and 300, 150 pixels remain.
            int room = grid->viewport()->width();
            for (int c = 0; c < model->columnCount(); ++c) {
                const QString column = model->record().fieldName(c);
                if (!grid->isColumnHidden(c) && !w.names.contains(column)) {
                    room -= grid->columnWidth(c);
                }
            }
            for (const QString& column : w.names) {
                int longest = 0;
                for (const QString& name : gridColumn(grid, column)) {
                    // Measured the same way as in cutCells, so the room worked out here and the
                    // check below agree to the pixel.
                    longest = std::max(longest, grid->fontMetrics().horizontalAdvance(name) + 2 * margin);
                }
                room -= longest;
            }
            // Makes sure the two wider sizes really test the case with enough room. At 420 the
            // room may be negative, and the grid has to scroll.
            if (width != 420) {
                ASSERT_GE(room, 0) << "the grid has room for every name";
            }
            for (const QString& column : w.names) {
                // gridColumn has loaded all rows by now, so cutCells sees each name.
                EXPECT_EQ(cutCells(grid, column), QStringList()) << column.toStdString();
            }
        }
        // The window is gone before the next one opens, and before the base class takes the
        // application objects down.
        list.reset();
        settle();
    }
}
