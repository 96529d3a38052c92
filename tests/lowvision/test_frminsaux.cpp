/*
 * Exercises the aid chooser dialog against a test database: clinicSql, addGroup and addAid prepare
 * the rows, open shows the dialog, and the tests then act on its widgets and read back the grids,
 * the messages collected by box and the rows of tblLowVisionAux. In mode 1 the dialog attaches new
 * aids to a record and stays open; in mode 2 it edits one attached aid and closes. Closing
 * destroys the dialog once settle has run, so a test closes and settles before it opens the next
 * one. Several tests repeat under two locales, because zooms are shown in the locale's form but
 * stored as plain numbers.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <functional>
#include <vector>

#include "auxchoosertest.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/msgbox.h"
#include "support/fakesources.h"

namespace {

// Adds access to the attached aids, so a test can compare what Confirm wrote with what it expects,
// or put a row in place for mode 2 without going through the dialog.
class AuxChooser : public AuxChooserTest {
protected:
    // Returns one string per attached aid in key order, so last() is the newest row. The coalesce
    // turns a Null zoom into the text NULL, which keeps it apart from an empty or zero zoom in the
    // comparison.
    QStringList aidRows() {
        return rows(
            "SELECT lowvision_id, auxitem_id, auxdist_id, coalesce(auxitemzoomvalue, 'NULL') "
            "FROM tblLowVisionAux ORDER BY lowvisionaux_id");
    }
    // Builds the expected form of one aidRows entry: row(7, 12, 3, "3.5") gives "7|12|3|3.5". The
    // numbers are formatted without regard to the locale, so the zoom must be passed with a
    // decimal point.
    QString row(qint64 record, qint64 aid, qint64 distance, const QString& zoom) {
        return QStringList{QString::number(record), QString::number(aid), QString::number(distance), zoom}
            .join(u'|');
    }
    // Inserts the row directly and returns its key, which is what mode 2 is opened with. A null
    // QVariant stores a Null zoom. Record 7 is also the one the mode 1 tests attach to.
    qint64 attach(qint64 aid, qint64 distance, const QVariant& zoom, qint64 record = 7) {
        return lastKey(
            clinicSql("INSERT INTO tblLowVisionAux (lowvision_id, auxitem_id, auxdist_id, auxitemzoomvalue) "
                      "VALUES (?, ?, ?, ?)",
                      {record, aid, distance, zoom}));
    }
};

// One locale writes 2.5 with a point and the other 2,5 with a comma, so a zoom that is shown, read
// or stored in the wrong form fails in at least one of the passes.
const QLocale kLocales[] = {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Italian)};

}  // namespace

// Each tab lists its owner's enabled aids of groups that are not hidden at the chosen distance; the
// filters narrow it and their first entry sets no condition.
TEST_F(AuxChooser, EachTabListsItsOwnersAidsUnderItsFilters) {
    // Each of these two groups gets an aid at the far distance below, so nothing but the group's
    // own state, hidden or not enabled, can keep that aid out of the list.
    const qint64 hiddenGroup = addGroup("Nascosti", "C", "255", true, true);
    const qint64 goneGroup = addGroup("Eliminati", "C", "255", false);
    const qint64 screens = addGroup("Schermi", "C", "255");
    addAid(lenses, "Lente", {far, near});
    addAid(lenses, "Lente elettronica", {far}, {}, Zoom(), "C", "Elettronico");
    addAid(screens, "Schermo", {far});
    addAid(lenses, "Lente vicina", {near});
    addAid(hiddenGroup, "Lente nascosta", {far});
    addAid(goneGroup, "Lente di un gruppo eliminato", {far});
    const qint64 gone = addAid(lenses, "Lente eliminata", {far});
    clinicSql("UPDATE tblAuxItems SET enabled = 0 WHERE auxitem_id = ?", {gone});
    addAid(ownLenses, "Lente mia", {far}, {}, Zoom(), "U");
    addAid(ownLenses, "Lente mia vicina", {near}, {}, Zoom(), "U");
    // An own aid linked by a catalogue row shows on neither tab.
    const qint64 mixed = addAid(ownLenses, "Lente mista", {}, {}, Zoom(), "U");
    clinicSql("INSERT INTO tblAuxItemDistance (auxdist_id, auxitem_id, auxdistitemowner) VALUES (?, ?, 'C')",
              {far, mixed});

    // The arguments are the mode and the target; a third gives the record to attach to and a
    // fourth the key of the attached row for mode 2. The target is 0 here, so no suggestion
    // interferes with the filters under test.
    open(1, 0);
    EXPECT_EQ(chooser->windowTitle(), GetLabel(378));
    EXPECT_TRUE(chooser->Frame1->isEnabled());
    for (QListWidget* list : {chooser->lstAuxDistance, chooser->lstAuxDistanceCustom}) {
        // The distance lists have no entry for all distances: the first real distance is selected
        // at once, so each tab starts out filtered to row 0.
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), "Lontano (Visus = 0.5)");
        EXPECT_EQ(list->currentRow(), 0);
    }
    const QString all = "<" + GetLabel(368) + ">";
    EXPECT_EQ(chooser->cboAuxGroup->itemText(0), all);
    // The first entry plus two groups: neither the hidden group nor the disabled one is offered as
    // a filter.
    EXPECT_EQ(chooser->cboAuxGroup->count(), 3);  // Lenti, Schermi
    EXPECT_EQ(chooser->cboAuxGroupCustom->count(), 2);
    EXPECT_EQ(chooser->cboAuxGroupCustom->itemText(1), "Lenti mie");
    EXPECT_EQ(chooser->cboAuxType->itemText(0), all);
    EXPECT_EQ(chooser->cboAuxType->count(), 5);

    // Lente elettronica comes before Lente although its name is the longer one, because the type,
    // Elettronico before Manuale, ranks ahead of the name. The order is part of what is compared.
    EXPECT_EQ(gridColumn(chooser->TDBGrid1, "auxname"),
              (QStringList{"Lente elettronica", "Lente", "Schermo"}));
    EXPECT_EQ(gridColumn(chooser->TDBGrid2, "auxname"), QStringList{"Lente mia"});

    // A null group or type selects the first entry of its combo box, the one without a condition;
    // distance is a row of the distance list and not a database key.
    struct Case {
        const char* group;
        const char* type;
        int distance;
        QStringList names;
    };
    // Group, type and distance must hold together: Schermi with Elettronico is empty although each
    // of them alone finds an aid. Row 1 is a distance no aid is linked to. Row 2 lists Lente
    // again, since it is linked to two distances.
    const Case cases[] = {
        {"Lenti", nullptr, 0, {"Lente elettronica", "Lente"}},
        {"Schermi", nullptr, 0, {"Schermo"}},
        {nullptr, "Elettronico", 0, {"Lente elettronica"}},
        {"Lenti", "Manuale", 0, {"Lente"}},
        {"Schermi", "Elettronico", 0, {}},
        {nullptr, nullptr, 2, {"Lente", "Lente vicina"}},
        {nullptr, nullptr, 1, {}},
        {nullptr, nullptr, 0, {"Lente elettronica", "Lente", "Schermo"}},
    };
    // Each case sets all three filters on the same open dialog, so none depends on what the one
    // before it left. The last one returns to the starting selection and must give the starting
    // list.
    for (const Case& c : cases) {
        chooser->cboAuxGroup->setCurrentIndex(c.group ? chooser->cboAuxGroup->findText(c.group) : 0);
        chooser->cboAuxType->setCurrentIndex(c.type ? chooser->cboAuxType->findText(c.type) : 0);
        chooser->lstAuxDistance->setCurrentRow(c.distance);
        EXPECT_EQ(gridColumn(chooser->TDBGrid1, "auxname"), c.names)
            << (c.group ? c.group : "all") << " " << (c.type ? c.type : "all") << " " << c.distance;
    }
    // The own tab keeps its own filters.
    EXPECT_EQ(gridColumn(chooser->TDBGrid2, "auxname"), QStringList{"Lente mia"});
    // The catalogue tab stays at row 0 here, so the new list can only come from the own tab's
    // distance.
    chooser->lstAuxDistanceCustom->setCurrentRow(2);
    EXPECT_EQ(gridColumn(chooser->TDBGrid2, "auxname"), QStringList{"Lente mia vicina"});
    chooser->cboAuxTypeCustom->setCurrentIndex(chooser->cboAuxTypeCustom->findText("Elettronico"));
    EXPECT_TRUE(gridColumn(chooser->TDBGrid2, "auxname").isEmpty());
}

// A target of 0 turns the suggestion off on both tabs; otherwise it is on and narrows both lists to the
// aids with a zoom row within 0.5 of Z (both ends in) and the aids without zooms; with no aid near Z
// nothing is narrowed.
TEST_F(AuxChooser, TheSuggestionNarrowsToTheAidsNearTheNeededZoom) {
    // The fourth argument gives the zoom rows the suggestion searches, the fifth the definition
    // that supplies the entries of the zoom box. The values lie on and just past the edges of the
    // range around Z = 5.
    const qint64 a = addAid(lenses, "A 4.5", {far, near}, {4.5}, Zoom::fixedAt(4.5));
    const qint64 b = addAid(lenses, "B 5.5", {far}, {5.5}, Zoom::fixedAt(5.5));
    addAid(lenses, "C 5.6", {far}, {5.6}, Zoom::fixedAt(5.6));
    addAid(lenses, "D nessuno", {far, near});
    const qint64 e = addAid(lenses, "E 3.5", {near}, {3.5}, Zoom::fixedAt(3.5));
    // Has one zoom far from 5 and one equal to it: a single matching row is enough to propose the
    // aid.
    const qint64 f = addAid(lenses, "F 2 e 5", {far}, {2, 5}, Zoom::range(2, 5, 3));
    addAid(lenses, "G 4.4", {far}, {4.4}, Zoom::fixedAt(4.4));
    const qint64 own = addAid(ownLenses, "Mia 5", {far}, {5}, Zoom::fixedAt(5), "U");
    addAid(ownLenses, "Mia 7", {far}, {7}, Zoom::fixedAt(7), "U");
    const auto ids = [](std::initializer_list<qint64> list) {
        QStringList out;
        for (const qint64 id : list) {
            out << QString::number(id);
        }
        return out;
    };
    // The dialog returns the proposed keys as one comma-separated string whose order does not
    // matter here. Empty parts are skipped so that an empty string compares equal to an empty list
    // instead of to a list with one empty key.
    const auto sorted = [](QString joined) {
        QStringList parts = joined.split(',', Qt::SkipEmptyParts);
        parts.sort();
        return parts;
    };

    for (const QLocale& locale : kLocales) {
        SCOPED_TRACE(locale.name().toStdString());
        ScopedLocale scoped(locale);
        struct Case {
            double target;
            int distance;
            QStringList proposed;
            QStringList listed;
            QStringList ownListed;
        };
        // Z is the acuity of the selected distance divided by the target, 0.5 / 0.1 = 5 for row 0.
        // D nessuno has no zoom rows, so it is listed without being proposed. In doubles 0.3 / 0.1
        // is 2.9999999999999996, which puts 3.5 slightly more than 0.5 away, so the comparison
        // needs a tolerance to keep E. In the last case Z = 0.5 / 1 = 0.5 and the empty proposal
        // must leave the lists whole rather than empty them.
        const Case cases[] = {
            // Z = 5: 4.5 and 5.5 on the edges, 5.6 and 4.4 out.
            {0.1, 0, ids({a, b, f}), {"A 4.5", "B 5.5", "D nessuno", "F 2 e 5"}, {"Mia 5"}},
            // Z = 0.3 / 0.1, a hair below 3: 3.5 is on the edge all the same.
            {0.1, 2, ids({e}), {"D nessuno", "E 3.5"}, {}},
            // Z = 0.5: no aid near it, every aid listed.
            {1, 0, {}, {"A 4.5", "B 5.5", "C 5.6", "D nessuno", "F 2 e 5", "G 4.4"}, {"Mia 5", "Mia 7"}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.target);
            SCOPED_TRACE(c.distance);
            open(1, c.target);
            EXPECT_TRUE(chooser->optView[1]->isChecked());
            EXPECT_TRUE(chooser->optViewCustom[1]->isChecked());
            // Z depends on the selected distance, so a change of row must recompute the proposal
            // as well as the list.
            chooser->lstAuxDistance->setCurrentRow(c.distance);
            chooser->lstAuxDistanceCustom->setCurrentRow(c.distance);
            QStringList proposed = c.proposed;
            // Sorted as text, like the result it is compared with; sorting by number would give
            // another order for keys of different length, such as 9 and 10.
            proposed.sort();
            EXPECT_EQ(sorted(chooser->GetProposedItems()), proposed);
            EXPECT_EQ(gridColumn(chooser->TDBGrid1, "auxname"), c.listed);
            EXPECT_EQ(gridColumn(chooser->TDBGrid2, "auxname"), c.ownListed);
            chooser->close();
            settle();
        }
        open(1, 0.1);
        EXPECT_EQ(chooser->GetProposedItemsCustom(), QString::number(own));
        // All aids again, and back.
        chooser->optView[0]->click();
        // Six aids are linked to the far distance; E 3.5 is linked to the near one only. Going
        // back to the suggestion leaves A, B, D and F.
        EXPECT_EQ(gridColumn(chooser->TDBGrid1, "auxname").size(), 6);
        chooser->optView[1]->click();
        EXPECT_EQ(gridColumn(chooser->TDBGrid1, "auxname").size(), 4);
        chooser->optViewCustom[0]->click();
        EXPECT_EQ(gridColumn(chooser->TDBGrid2, "auxname").size(), 2);
        chooser->close();
        settle();

        open(1, 0);
        // Without a target there is no Z to compute, so the suggestion is not merely switched off
        // but cannot be chosen either.
        for (const auto* view : {&chooser->optView, &chooser->optViewCustom}) {
            EXPECT_TRUE(view->at(0)->isChecked());
            EXPECT_FALSE(view->at(1)->isEnabled());
        }
        EXPECT_EQ(gridColumn(chooser->TDBGrid1, "auxname").size(), 6);
        EXPECT_EQ(gridColumn(chooser->TDBGrid2, "auxname").size(), 2);
        chooser->close();
        settle();
    }
}

// The zoom entries of an aid by its definition, in the locale's form; a double click shows the aid.
TEST_F(AuxChooser, AnAidOffersTheZoomsOfItsDefinition) {
    struct Case {
        const char* name;
        Zoom zoom;
        QStringList entries;
    };
    // The expected entries of the huge range, 0 to 999: the dialog stops after a thousand entries
    // instead of filling the box with a thousand million.
    QStringList thousand;
    for (int i = 0; i < 1000; ++i) {
        thousand << QString::number(i);
    }
    // The range of tenths ends at 1.9: adding 0.1 ten times to 1 gives slightly more than 2 in
    // doubles, so 2 is past the end. A step of 0 gives the start once instead of looping, and
    // nothing when the start is past the end. In a list a line counts only when a line end closes
    // it, so the final 3 of "2\r\n3" is dropped, and blank lines are left out. An unknown type
    // letter gives no entries.
    const std::vector<Case> cases = {
        {"fixed", Zoom::fixedAt(3), {"3"}},
        {"fixed half", Zoom::fixedAt(2.5), {"2.5"}},
        {"range up", Zoom::range(2, 4, 0.5), {"2", "2.5", "3", "3.5", "4"}},
        {"range of tenths",
         Zoom::range(1, 2, 0.1),
         {"1", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "1.8", "1.9"}},
        {"range down", Zoom::range(4, 2, -1), {"4", "3", "2"}},
        {"range past its end", Zoom::range(3, 2, 1), {}},
        {"range step 0", Zoom::range(2, 3, 0), {"2"}},
        {"range step 0 past its end", Zoom::range(3, 2, 0), {}},
        {"huge range", Zoom::range(0, 1e9, 1), thousand},
        {"list", Zoom::listOf("2\r\n3\r\n\r\n4\r\n"), {"2", "3", "4"}},
        {"list without its last line end", Zoom::listOf("2\r\n3"), {"2"}},
        {"list of lone LFs", Zoom::listOf("2.5\n3\n"), {"2.5", "3"}},
        {"none", Zoom(), {}},
        {"unknown letter", Zoom::fixedAt(3, "X"), {}},
    };
    // Runs parallel to cases: ids[i] is the key of the aid built from cases[i]. The aids are added
    // once and serve both locale passes.
    std::vector<qint64> ids;
    for (const Case& c : cases) {
        ids.push_back(addAid(lenses, QString::fromUtf8(c.name), {far}, {}, c.zoom));
    }
    for (const QLocale& locale : kLocales) {
        SCOPED_TRACE(locale.name().toStdString());
        ScopedLocale scoped(locale);
        open(1, 0);
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            showAid(chooser->TDBGrid1, ids[i]);
            EXPECT_EQ(chooser->lblAuxNameValue->text(), cases[i].name);
            // The label shows the name while its tag holds the aid's key. The tags carry the
            // identity of the shown aid and distance, which the texts alone could not.
            EXPECT_EQ(frmInsAux::tag(chooser->lblAuxNameValue), QString::number(ids[i]));
            // List entries are the stored lines as they stand.
            const bool list = cases[i].zoom.type == "L";
            EXPECT_EQ(entries(chooser), list ? cases[i].entries : localised(cases[i].entries));
            // Nothing is preselected, even when a fixed zoom leaves a single entry, so the user
            // has to choose one before Confirm accepts the aid.
            EXPECT_EQ(chooser->cboAuxZoomValue->currentIndex(), -1);
        }
        // The remaining details are checked once per locale, on the last aid shown by the loop.
        EXPECT_EQ(chooser->lblAuxGroupValue->text(), "Lenti");
        EXPECT_EQ(chooser->lblAuxTypeValue->text(), "Manuale");
        EXPECT_EQ(chooser->lblAuxDistValue->text(), "Lontano");
        EXPECT_EQ(frmInsAux::tag(chooser->lblAuxDistValue), QString::number(far));
        EXPECT_EQ(chooser->txtAuxDescValue->toPlainText(), "Descrizione di unknown letter");
        EXPECT_EQ(chooser->lblAuxVisualAngleValue->text(), localised(QString("12.5")));
        chooser->close();
        settle();
    }
}

// Confirm in mode 1 checks, writes one row, empties the details and stays open; a second Confirm finds
// no aid. A type-N aid is written with a Null zoom; an entry that is no number is refused.
TEST_F(AuxChooser, ConfirmAttachesTheAidAndClearsTheDetails) {
    const qint64 range = addAid(lenses, "Intervallo", {far}, {}, Zoom::range(2, 4, 0.5));
    const qint64 none = addAid(lenses, "Nessuno", {far, near});
    const qint64 words = addAid(lenses, "Parole", {far}, {}, Zoom::listOf("due\r\n3\r\n"));
    const qint64 mine = addAid(ownLenses, "Mia", {far, near}, {}, Zoom(), "U");
    for (const QLocale& locale : kLocales) {
        SCOPED_TRACE(locale.name().toStdString());
        ScopedLocale scoped(locale);
        // The locale passes share one database, so the rows of the first must go before the row
        // counts of the second can hold.
        clinicSql("DELETE FROM tblLowVisionAux");
        open(1, 0, 7);
        box->clear();
        // Button 1 is Confirm and button 0 leaves the dialog. No aid has been shown yet, so this
        // click must stop at the first check.
        chooser->cmdAzione[1]->click();
        EXPECT_EQ(prompts(), QStringList{GetLabel(367)});
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
        EXPECT_EQ(box->shown()[0].title, GetLabel(12));

        showAid(chooser->TDBGrid1, range);
        box->clear();
        // The aid offers zooms but none is selected: this is refused with a message of its own and
        // nothing is written.
        chooser->cmdAzione[1]->click();
        EXPECT_EQ(prompts(), QStringList{GetLabel(369)});
        EXPECT_TRUE(aidRows().isEmpty());
        // The entry is looked up in the locale's form, 3,5 in Italian, while the row written must
        // hold 3.5 in both passes.
        chooser->cboAuxZoomValue->setCurrentIndex(
            chooser->cboAuxZoomValue->findText(localised(QString("3.5"))));
        box->clear();
        chooser->cmdAzione[1]->click();
        EXPECT_TRUE(prompts().isEmpty());
        EXPECT_EQ(aidRows(), QStringList{row(7, range, far, "3.5")});
        EXPECT_TRUE(chooser->isVisible());
        EXPECT_EQ(chooser->lblAuxNameValue->text(), "");
        // The tags must be emptied along with the texts: a key left behind would let the next
        // Confirm attach the same aid again.
        EXPECT_EQ(frmInsAux::tag(chooser->lblAuxNameValue), "");
        EXPECT_EQ(frmInsAux::tag(chooser->lblAuxDistValue), "");
        EXPECT_EQ(chooser->lblAuxGroupValue->text(), "");
        EXPECT_EQ(chooser->txtAuxDescValue->toPlainText(), "");
        EXPECT_EQ(chooser->cboAuxZoomValue->count(), 0);
        chooser->cmdAzione[1]->click();
        EXPECT_EQ(prompts(), QStringList{GetLabel(367)});
        EXPECT_EQ(aidRows().size(), 1);

        chooser->lstAuxDistance->setCurrentRow(2);
        // This aid is linked to both distances, so the near key in the row can only come from the
        // distance selected in the list.
        showAid(chooser->TDBGrid1, none);
        box->clear();
        chooser->cmdAzione[1]->click();
        EXPECT_TRUE(prompts().isEmpty());
        EXPECT_EQ(aidRows().last(), row(7, none, near, "NULL"));

        chooser->lstAuxDistance->setCurrentRow(0);
        showAid(chooser->TDBGrid1, words);
        // Entry 0 is the word "due". After the refusal the details stay filled in, so the user can
        // pick another entry without finding the aid again.
        chooser->cboAuxZoomValue->setCurrentIndex(0);
        box->clear();
        chooser->cmdAzione[1]->click();
        EXPECT_EQ(prompts(), QStringList{GetLabel(376) + " " + GetLabel(169)});
        EXPECT_EQ(aidRows().size(), 2);
        EXPECT_EQ(chooser->lblAuxNameValue->text(), "Parole");

        // The own aids' tab reads its own distance.
        chooser->SSTab1->setCurrentIndex(1);
        // The catalogue's distance list was set back to the first row above, so Vicino shows that
        // the own tab's list was read and not the other one.
        chooser->lstAuxDistanceCustom->setCurrentRow(2);
        showAid(chooser->TDBGrid2, mine);
        EXPECT_EQ(chooser->lblAuxDistValue->text(), "Vicino");
        box->clear();
        chooser->cmdAzione[1]->click();
        EXPECT_TRUE(prompts().isEmpty());
        EXPECT_EQ(aidRows().last(), row(7, mine, near, "NULL"));

        // Leaving the dialog writes nothing: the three rows are the ones confirmed before.
        chooser->cmdAzione[0]->click();
        settle();
        EXPECT_TRUE(chooser.isNull());
        EXPECT_EQ(aidRows().size(), 3);
    }
}

// Mode 2 shows the attached aid with the selection area disabled, selects the stored zoom or appends it,
// and Confirm rewrites that row's zoom only and closes.
TEST_F(AuxChooser, ModeTwoSelectsTheStoredZoomAndRewritesOnlyIt) {
    const qint64 fixed = addAid(lenses, "Fissa", {far}, {}, Zoom::fixedAt(3));
    const qint64 range = addAid(lenses, "Intervallo", {far}, {}, Zoom::range(2, 4, 0.5));
    const qint64 tenths = addAid(lenses, "Decimi", {far}, {}, Zoom::range(1, 2, 0.1));
    const qint64 list = addAid(lenses, "Elenco", {far}, {}, Zoom::listOf("2\r\n3\r\n4\r\n"));
    // The stored value occurs twice in this list, and the first occurrence, entry 0, is the one to
    // select.
    const qint64 twice = addAid(lenses, "Due volte", {far}, {}, Zoom::listOf("3\r\n2\r\n3\r\n"));
    const qint64 none = addAid(lenses, "Nessuno", {near});
    struct Case {
        const char* what;
        qint64 aid;
        qint64 distance;
        QVariant stored;
        QStringList entries;
        int selected;
    };
    // A stored zoom that is not among the entries is appended after them and selected: the tenths
    // fill entries 0 to 9, so 3.5 becomes entry 10. A row stored without a zoom selects nothing
    // and adds no entry. The index -1 stands for no selection.
    const std::vector<Case> cases = {
        {"fixed, same", fixed, far, 3.0, {"3"}, 0},
        {"fixed, another", fixed, far, 4.0, {"3", "4"}, 1},
        {"range, offered", range, far, 3.5, {"2", "2.5", "3", "3.5", "4"}, 3},
        {"range, no longer offered",
         tenths,
         far,
         3.5,
         {"1", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "1.8", "1.9", "3.5"},
         10},
        {"list", list, far, 3.0, {"2", "3", "4"}, 1},
        {"list, a value twice", twice, far, 3.0, {"3", "2", "3"}, 0},
        {"range, stored without a zoom", range, far, QVariant(), {"2", "2.5", "3", "3.5", "4"}, -1},
        {"none", none, near, QVariant(), {}, -1},
    };
    for (const QLocale& locale : kLocales) {
        SCOPED_TRACE(locale.name().toStdString());
        ScopedLocale scoped(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            clinicSql("DELETE FROM tblLowVisionAux");
            // A second record gets the same aid, distance and zoom. An update that searched by aid
            // and distance instead of by the row's key would change this row too.
            const qint64 other = attach(c.aid, c.distance, c.stored, 8);
            const qint64 id = attach(c.aid, c.distance, c.stored);
            open(2, 0, 0, int32_t(id));
            EXPECT_EQ(chooser->windowTitle(), GetLabel(1920));
            EXPECT_FALSE(chooser->Frame1->isEnabled());
            EXPECT_EQ(frmInsAux::tag(chooser->lblAuxNameValue), QString::number(c.aid));
            EXPECT_EQ(frmInsAux::tag(chooser->lblAuxDistValue), QString::number(c.distance));
            EXPECT_EQ(entries(chooser), localised(c.entries));
            EXPECT_EQ(chooser->cboAuxZoomValue->currentIndex(), c.selected);
            box->clear();
            chooser->cmdAzione[1]->click();
            settle();
            // An aid without zooms has nothing to choose, so Confirm closes without a message and
            // the remaining steps do not apply.
            if (c.entries.isEmpty()) {
                EXPECT_TRUE(prompts().isEmpty());
                EXPECT_TRUE(chooser.isNull());
                continue;
            }
            // With entries but none selected, Confirm refuses and the same dialog remains for the
            // next step. Otherwise it accepted the preselected zoom and closed, and has to be
            // opened again.
            if (c.selected < 0) {
                EXPECT_EQ(prompts(), QStringList{GetLabel(369)});
                ASSERT_FALSE(chooser.isNull());
            } else {
                EXPECT_TRUE(chooser.isNull());
                open(2, 0, 0, int32_t(id));
            }
            // Choosing entry 0 makes the new zoom differ from the stored one in cases such as 3.5
            // to 2, so the comparison below shows which of the two rows changed.
            chooser->cboAuxZoomValue->setCurrentIndex(0);
            chooser->cmdAzione[1]->click();
            settle();
            EXPECT_TRUE(chooser.isNull());
            // Formats the number with a decimal point in either locale, 3.0 as "3" and 3.5 as
            // "3.5", to match the text read back from the table.
            const QString storedText = c.stored.isNull() ? "NULL" : QString::number(c.stored.toDouble());
            EXPECT_EQ(aidRows(), (QStringList{row(8, c.aid, c.distance, storedText),
                                              row(7, c.aid, c.distance, c.entries[0])}));
            // Reads the column without the coalesce: aidRows alone could not tell a real Null from
            // a stored text NULL.
            EXPECT_EQ(
                scalar("SELECT auxitemzoomvalue FROM tblLowVisionAux WHERE lowvisionaux_id = ?", {other})
                    .isNull(),
                c.stored.isNull());
        }
    }
}

// A list left empty by hidden groups says so and names the menu where groups are shown; a list empty for
// any other reason, or one with aids, says nothing.
TEST_F(AuxChooser, AListEmptiedByHiddenGroupsSaysWhereGroupsAreShown) {
    const qint64 hiddenGroup = addGroup("Nascosti", "C", "255", true, true);
    const qint64 hiddenOwn = addGroup("Miei nascosti", "U", "255", true, true);
    addAid(hiddenGroup, "Lente nascosta", {far});
    addAid(hiddenGroup, "Schermo nascosto", {far}, {}, Zoom(), "C", "Elettronico");
    addAid(hiddenOwn, "Mia nascosta", {far}, {}, Zoom(), "U");
    // Shown on its tab, whichever tab is in front.
    const auto noteShown = [this](const char* name) {
        const QLabel* note = chooser->findChild<QLabel*>(name);
        EXPECT_NE(note, nullptr) << name;
        // A widget on the tab page at the back is not visible even when its own state is shown.
        // isHidden looks at the widget's own state, so both notes can be tested without switching
        // tabs.
        return note && !note->isHidden();
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool catalogueNote;
        bool ownNote;
    };
    // The changes act on one open dialog and build on each other, so their order matters. The
    // grids are empty throughout; what differs is whether an aid of a hidden group would fit the
    // current filters, and that decides the note.
    const std::vector<Case> cases = {
        {"only hidden groups", [] {}, true, true},
        {"a type that only hidden groups have",
         [this] { chooser->cboAuxType->setCurrentIndex(chooser->cboAuxType->findText("Elettronico")); }, true,
         true},
        {"a distance without aids",
         [this] {
             // No aid at all is linked to this distance, hidden or not, so showing the groups
             // would not help and both notes go.
             chooser->cboAuxType->setCurrentIndex(0);
             chooser->lstAuxDistance->setCurrentRow(2);
             chooser->lstAuxDistanceCustom->setCurrentRow(2);
         },
         false, false},
        {"a type without aids",
         [this] {
             // Back at the far distance, the own tab's note returns. The catalogue has no aid of
             // the chosen type even in its hidden group, so its note stays away.
             chooser->lstAuxDistance->setCurrentRow(0);
             chooser->lstAuxDistanceCustom->setCurrentRow(0);
             chooser->cboAuxType->setCurrentIndex(chooser->cboAuxType->findText("Con supporto"));
         },
         false, true},
    };
    open(1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_TRUE(gridColumn(chooser->TDBGrid1, "auxname").isEmpty());
        EXPECT_EQ(noteShown("lblHiddenGroups"), c.catalogueNote);
        EXPECT_EQ(noteShown("lblHiddenGroupsCustom"), c.ownNote);
    }
    // An aid that shows: no note.
    chooser->close();
    settle();
    addAid(lenses, "Lente", {far});
    open(1, 0);
    // The hidden group still has aids that fit, but a list with a single aid in it is enough to
    // drop the note. The own tab is judged by itself and keeps its note.
    EXPECT_EQ(gridColumn(chooser->TDBGrid1, "auxname"), QStringList{"Lente"});
    EXPECT_FALSE(noteShown("lblHiddenGroups"));
    EXPECT_TRUE(noteShown("lblHiddenGroupsCustom"));
}

// A new practice: the catalogue's groups arrive hidden, so its tab is empty and says why, in the user's
// language, naming the menu as the main window shows it.
TEST_F(AuxChooser, ANewPracticeIsToldWhereTheCatalogueGroupsAreShown) {
    UpgradeDatabase();
    // Without catalogue aids in the database the empty list below would prove nothing about hidden
    // groups.
    ASSERT_GT(scalar("SELECT count(*) FROM tblAuxItems WHERE auxitemowner = 'C'").toInt(), 0);
    for (const char* code : {"IT", "EN"}) {
        SCOPED_TRACE(code);
        // Set before open, because the dialog's texts must come out in this language; the main
        // window built further down takes its menu texts from the same setting.
        gLangCode = code;
        open(1, 0);
        EXPECT_TRUE(gridColumn(chooser->TDBGrid1, "auxname").isEmpty());
        const QLabel* shown = chooser->findChild<QLabel*>("lblHiddenGroups");
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->isVisible());
        const QString note = shown->text();
        EXPECT_EQ(note, GetLabel(1970));
        // Builds a real main window and takes the two texts from its menu, so renaming the menu or
        // the item without adapting the note fails here, in either language.
        frmMDI mdi;
        const QString menu = mdi.menu("mnuSettings")->title() + " > " + mdi.menuItem("mnuAuxGroups")->text();
        EXPECT_TRUE(note.contains(menu)) << note.toStdString() << " / " << menu.toStdString();
        EXPECT_TRUE(note.contains(GetLabel(395))) << note.toStdString();
        chooser->close();
        settle();
    }
    // Shown again from the group dialog, the catalogue lists its aids.
    clinicSql("UPDATE tblAuxGroups SET hidden = 0 WHERE auxgroupowner = 'C'");
    open(1, 0);
    EXPECT_FALSE(gridColumn(chooser->TDBGrid1, "auxname").isEmpty());
    EXPECT_FALSE(chooser->findChild<QLabel*>("lblHiddenGroups")->isVisible());
}

// The zoom entries of a list stand as they were typed; whatever the locale, each reads by the program's
// one rule, so the magnification attached and the entry found again in mode 2 are the ones shown.
TEST_F(AuxChooser, ListEntriesReadTheSameInEveryLocale) {
    const qint64 list = addAid(lenses, "Elenco", {far}, {}, Zoom::listOf("1.5\r\n2,5\r\n2.000\r\n1.2.3\r\n"));
    // Read by the rules of the locale, 2,5 would fail or change in English and 2.000 would become
    // two thousand in Italian. The fixed rule takes either sign as the decimal one, giving 2.5 and
    // 2, and refuses 1.2.3 for its second point.
    const struct {
        const char* entry;
        const char* stored;  // nullptr: refused as no number
    } cases[] = {{"1.5", "1.5"}, {"2,5", "2.5"}, {"2.000", "2"}, {"1.2.3", nullptr}};
    for (const QLocale& locale : kLocales) {
        SCOPED_TRACE(locale.name().toStdString());
        ScopedLocale scoped(locale);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.entry);
            clinicSql("DELETE FROM tblLowVisionAux");
            open(1, 0, 7);
            showAid(chooser->TDBGrid1, list);
            ASSERT_EQ(entries(chooser), (QStringList{"1.5", "2,5", "2.000", "1.2.3"}));
            chooser->cboAuxZoomValue->setCurrentIndex(chooser->cboAuxZoomValue->findText(c.entry));
            box->clear();
            chooser->cmdAzione[1]->click();
            // In mode 1 the dialog stays open after an accepted Confirm as well as after a refused
            // one, so it can be closed here in both cases. The messages are kept by box and can
            // still be read afterwards.
            chooser->close();
            settle();
            if (!c.stored) {
                EXPECT_EQ(prompts(), QStringList{GetLabel(376) + " " + GetLabel(169)});
                EXPECT_TRUE(aidRows().isEmpty());
                continue;
            }
            EXPECT_TRUE(prompts().isEmpty());
            ASSERT_EQ(aidRows(), QStringList{row(7, list, far, c.stored)});
            // Opened again, the stored zoom is the entry it came from, with no entry added.
            const qint64 id = scalar("SELECT lowvisionaux_id FROM tblLowVisionAux").toLongLong();
            open(2, 0, 0, int32_t(id));
            EXPECT_EQ(entries(chooser), (QStringList{"1.5", "2,5", "2.000", "1.2.3"}));
            // The stored 2 has to find the entry 2.000 by its value; comparing texts would miss it
            // and append a second entry.
            EXPECT_EQ(chooser->cboAuxZoomValue->currentText(), c.entry);
            chooser->close();
            settle();
        }
    }
}

// The document button opens only an existing document through the shell; anything else is refused
// with a message, and an aid without a document does nothing.
TEST_F(AuxChooser, TheDocumentButtonOpensOnlyAnExistingDocument) {
    const QString document = textFile("scheda.pdf");
    const QString program = textFile("scheda.sh", "#!/bin/sh\n");
    // The execute right marks the script as a program, which must not reach the shell even though
    // the file exists.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner | QFile::ExeUser);
    const QString missing = folder.file("manca.pdf");
    const qint64 withDocument = addAid(lenses, "Documento", {far}, {}, Zoom(), "C", "Manuale", document);
    const qint64 withProgram = addAid(lenses, "Programma", {far}, {}, Zoom(), "C", "Manuale", program);
    const qint64 withMissing = addAid(lenses, "Mancante", {far}, {}, Zoom(), "C", "Manuale", missing);
    // A folder that does not pass for a program either.
    const QString shelf = folder.file("cartella");
    ASSERT_TRUE(QDir().mkpath(shelf));
    // A directory normally carries the execute right and would be refused for that alone. Without
    // it, the refusal must come from its not being a file.
    ASSERT_TRUE(QFile::setPermissions(shelf, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                 QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther));
    const qint64 withFolder = addAid(lenses, "Cartella", {far}, {}, Zoom(), "C", "Manuale", shelf);
    const qint64 without = addAid(lenses, "Senza", {far});
    open(1, 0);
    box->clear();
    // No aid has been shown yet, so the button has no path to work with and must stay silent.
    chooser->cmdAuxDoc->click();
    EXPECT_TRUE(prompts().isEmpty());
    struct Case {
        qint64 aid;
        bool opens;
    };
    for (const Case& c : {Case{withDocument, true}, Case{withProgram, false}, Case{withMissing, false},
                          Case{withFolder, false}, Case{without, false}}) {
        SCOPED_TRACE(c.aid);
        showAid(chooser->TDBGrid1, c.aid);
        shell->opened.clear();
        box->clear();
        chooser->cmdAuxDoc->click();
        if (c.opens) {
            EXPECT_EQ(shell->opened, std::vector<QString>{document});
            EXPECT_TRUE(prompts().isEmpty());
        } else if (c.aid == without) {
            EXPECT_TRUE(shell->opened.empty());
            EXPECT_TRUE(prompts().isEmpty());
        } else {
            EXPECT_TRUE(shell->opened.empty());
            // The message names the path as the details show it, so the user can see which
            // document was refused.
            EXPECT_EQ(prompts(), QStringList{GetLabel(1921) + "\n" + chooser->lblAuxDocValue->text()});
        }
        // Holds for each case, the accepted one included: a document is opened through its
        // association and never started as a program.
        EXPECT_TRUE(shell->started.empty());
    }
    // Gives the directory its execute right back, without which it cannot be entered on Unix-like
    // systems.
    QFile::setPermissions(shelf, QFile::permissions(shelf) | QFile::ExeOwner | QFile::ExeUser);
}

// With no enabled working distance both tabs have nothing to list and Confirm finds no aid.
TEST_F(AuxChooser, WithoutAWorkingDistanceNothingIsListed) {
    addAid(lenses, "Lente", {far}, {5}, Zoom::fixedAt(5));
    addAid(lenses, "Nessuno", {far});
    addAid(ownLenses, "Lente mia", {far}, {}, Zoom(), "U");
    // The aids and their links stay in place, so the empty lists come from the missing distances
    // alone.
    clinicSql("UPDATE tblAuxDistances SET enabled = 0");
    // A target is given on purpose: with no distance selected there is no acuity to divide by it,
    // and the suggestion must come out empty rather than fail.
    open(1, 0.1);
    EXPECT_EQ(chooser->lstAuxDistance->count(), 0);
    EXPECT_EQ(chooser->lstAuxDistanceCustom->count(), 0);
    EXPECT_TRUE(gridColumn(chooser->TDBGrid1, "auxname").isEmpty());
    EXPECT_TRUE(gridColumn(chooser->TDBGrid2, "auxname").isEmpty());
    EXPECT_EQ(chooser->GetProposedItems(), "");
    // Double-clicks the empty grid, where there is no row under the pointer. No aid may be taken
    // from it, which the Confirm below verifies.
    QTest::mouseDClick(chooser->TDBGrid1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    box->clear();
    chooser->cmdAzione[1]->click();
    EXPECT_EQ(prompts(), QStringList{GetLabel(367)});
    EXPECT_EQ(scalar("SELECT count(*) FROM tblLowVisionAux").toInt(), 0);
}
