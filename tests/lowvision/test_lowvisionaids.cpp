/*
 * Drives the aids tab of the low-vision window and the chooser dialog it opens, against a real
 * clinic database, and compares three things after each step: the table, the list on screen and
 * the messages shown. Rows are often inserted with plain SQL, which the list does not notice, so a
 * test opens the chooser and closes it again to make the list reload. Dialog answers are queued in
 * ScriptedModals before the click that opens the dialog, and message box answers in the recording
 * box before the click that asks. Labels are compared by number through GetLabel, so the checks do
 * not depend on the wording.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "auxchoosertest.h"
#include "core/labels.h"
#include "lowvision/frmlowvision.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "support/scriptedmodals.h"
#include "support/writelock.h"

namespace {

// The aids tab of a stored low-vision record whose best acuity is 0.4.
class LowVisionAids : public AuxChooserTest {
protected:
    // A fatal failure in the base SetUp returns from that function alone, so it is checked here
    // before the database is used. The window gets its mode, patient and record before showRecord,
    // which loads by them, and the aids tab is brought to the front last.
    void SetUp() override {
        AuxChooserTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const qint64 patient =
            lastKey(clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES ('Rossi', 'Anna')"));
        // The two acuities differ, 0.2 and 0.4, so that a test can tell which one the window hands
        // to the chooser as its target.
        record = lastKey(
            clinicSql("INSERT INTO tblLowVision (patient_id, lvdate, odl_od_av_value, ref_os_av_value) "
                      "VALUES (?, '2026-03-01', 0.2, 0.4)",
                      {patient}));
        // A second record of the same patient. Rows attached to it must stay out of the list and
        // survive changes made to the first record.
        otherRecord = lastKey(
            clinicSql("INSERT INTO tblLowVision (patient_id, lvdate) VALUES (?, '2026-03-02')", {patient}));
        window = FormRegistry::form<frmLowVision>();
        window->setMode(6);
        window->setIDPaziente(int32_t(patient));
        window->setIDScheda(int32_t(record));
        window->showRecord();
        settle();
        window->SSTab1->setCurrentIndex(3);
        settle();
    }

    // Answers the chooser: shows the aid, picks the zoom entry and confirms, as often as asked; then closes.
    static ScriptedModals::Answer choose(std::vector<std::pair<qint64, int>> picks) {
        // The picks are captured by value, because the answer runs later, when the dialog opens,
        // and the caller's list is gone by then.
        return [picks](QDialog* d) {
            auto* w = qobject_cast<frmInsAux*>(d);
            ASSERT_NE(w, nullptr);
            for (const auto& [aid, entry] : picks) {
                // In mode 1 the aid has to be found in the grid first. In mode 2 the chooser
                // already stands on the aid of the row, so the key in the pick is ignored and
                // callers pass 0.
                if (w->Mode() == 1) {
                    showAid(w->TDBGrid1, aid);
                }
                // The entry is a position in the zoom list, not a zoom: with a range from 1 to 2
                // in steps of 0.25, entry 1 is 1.25 and entry 4 is 2. An aid without zooms takes
                // -1, no selection.
                w->cboAuxZoomValue->setCurrentIndex(entry);
                w->cmdAzione[1]->click();
            }
            // A confirmed change closes the chooser by itself, while after attaching it stays open
            // for the next aid. Close is therefore pressed only if the window is still there; an
            // empty list of picks goes straight to this step.
            if (w->isVisible()) {
                w->cmdAzione[0]->click();
            }
        };
    }
    QStringList listed(const QString& column) { return gridColumn(window->TDBGrid1, column); }

    frmLowVision* window = nullptr;
    qint64 record = 0;
    // Key of the record that is not on screen, used to prove that work on the shown one leaves its
    // rows alone.
    qint64 otherRecord = 0;
};

}  // namespace

// Add opens the chooser for this record with its best acuity; every aid attached there shows, the same one
// twice too; Remove and Show with an empty list say that no aid is chosen.
TEST_F(LowVisionAids, AidsAttachedInTheChooserShowInTheList) {
    const qint64 range = addAid(lenses, "Intervallo", {far}, {1.25}, Zoom::range(1, 2, 0.25));
    const qint64 none = addAid(lenses, "Nessuno", {far});
    addAid(lenses, "Altra", {far});
    // This row belongs to the other record, so the list must still be empty when the window shows
    // its own record.
    clinicSql("INSERT INTO tblLowVisionAux (lowvision_id, auxitem_id, auxdist_id) VALUES (?, ?, ?)",
              {otherRecord, none, far});
    EXPECT_TRUE(window->SSTab1->isTabEnabled(3));
    EXPECT_TRUE(listed("auxname").isEmpty());
    // Button 1 is Remove and button 2 is Show. Both must stop at the message, without opening the
    // chooser.
    for (const int index : {1, 2}) {
        box->clear();
        ScriptedModals modals;
        window->cmdAux[index]->click();
        settle();
        EXPECT_EQ(prompts(), QStringList{GetLabel(367)}) << index;
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
        EXPECT_TRUE(modals.asked().empty());
    }

    // Start values that the chooser cannot be expected to report, so that an answer which never
    // ran fails the comparisons below.
    double target = -1;
    int32_t owner = -1;
    int32_t mode = -1;
    ScriptedModals modals;
    // The chooser's state is read before choose runs, since choose closes the dialog at its end.
    modals.then([&](QDialog* d) {
        auto* w = qobject_cast<frmInsAux*>(d);
        target = w->TargetVisus();
        owner = w->IDLowVision();
        mode = w->Mode();
        choose({{range, 1}, {range, 1}, {none, -1}})(d);
    });
    window->cmdAux[0]->click();
    settle();
    EXPECT_EQ(modals.asked(), std::vector<QString>{"frmInsAux"});
    EXPECT_EQ(target, 0.4);
    EXPECT_EQ(owner, record);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(listed("auxname"), (QStringList{"Intervallo", "Intervallo", "Nessuno"}));
    // Entry 1 of the range is 1 + 0.25 = 1.25 for both copies of the first aid; the aid without
    // zooms leaves its cell empty.
    EXPECT_EQ(listed("auxitemzoomvalue"), (QStringList{"1.25", "1.25", ""}));
    EXPECT_EQ(listed("auxdistname"), (QStringList{"Lontano", "Lontano", "Lontano"}));
    EXPECT_EQ(listed("lowvision_id"), QStringList(3, QString::number(record)));

    // The headings, left to right, after the colour patch.
    QStringList headings;
    auto* header = window->TDBGrid1->horizontalHeader();
    // Goes by visual position and maps it back to the logical column, because the order on screen
    // may differ from that of the query. Hidden columns such as keys are skipped.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!window->TDBGrid1->isColumnHidden(logical)) {
            headings << window->TDBGrid1->model()->headerData(logical, Qt::Horizontal).toString();
        }
    }
    QStringList expected;
    // The 0 stands for a column whose heading is empty; the other numbers are labels.
    for (const int label : {370, 0, 371, 372, 373, 374, 375, 376}) {
        expected << (label ? GetLabel(label) : QString());
    }
    EXPECT_EQ(headings, expected);
}

// Remove asks first: No keeps the row, Yes deletes it from the table and the list.
TEST_F(LowVisionAids, RemoveAsksAndDeletesOnlyTheCurrentRow) {
    const qint64 none = addAid(lenses, "Nessuno", {far});
    std::vector<qint64> rowsOf;
    // Two identical rows for the shown record and one for the other. They differ in nothing but
    // key and record, so a delete by aid instead of by row key would take too many.
    for (const qint64 r : {record, record, otherRecord}) {
        rowsOf.push_back(lastKey(
            clinicSql("INSERT INTO tblLowVisionAux (lowvision_id, auxitem_id, auxdist_id) VALUES (?, ?, ?)",
                      {r, none, far})));
    }
    // Opens and closes the chooser without a pick, so that the list reloads and shows the rows
    // inserted by SQL.
    ScriptedModals modals;
    modals.then(choose({}));
    window->cmdAux[0]->click();
    settle();
    ASSERT_EQ(listed("lowvisionaux_id").size(), 2);
    // The second row is made current, so that removing simply the first row would be noticed.
    selectRow(window->TDBGrid1, "lowvisionaux_id", rowsOf[1]);
    box->clear();
    box->answer(vbmsg::vbNo);
    window->cmdAux[1]->click();
    EXPECT_EQ(prompts(), QStringList{GetLabel(366)});
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbYesNo | vbmsg::vbCritical);
    EXPECT_EQ(scalar("SELECT count(*) FROM tblLowVisionAux").toInt(), 3);
    box->answer(vbmsg::vbYes);
    window->cmdAux[1]->click();
    // The first row stays in the list, and in the table the other record's row stays as well.
    EXPECT_EQ(listed("lowvisionaux_id"), QStringList{QString::number(rowsOf[0])});
    EXPECT_EQ(rows("SELECT lowvisionaux_id FROM tblLowVisionAux ORDER BY 1"),
              (QStringList{QString::number(rowsOf[0]), QString::number(rowsOf[2])}));
}

// Show opens the chooser on the current row in mode 2 without a target; the changed row stays current.
TEST_F(LowVisionAids, ShowAndChangeKeepsThatRowCurrent) {
    const qint64 range = addAid(lenses, "Intervallo", {far}, {}, Zoom::range(1, 2, 0.25));
    std::vector<qint64> rowsOf;
    // The middle row will be changed; its neighbours show whether the change reached the wrong row
    // or moved the current one.
    for (const double zoom : {1.0, 1.5, 2.0}) {
        rowsOf.push_back(lastKey(
            clinicSql("INSERT INTO tblLowVisionAux (lowvision_id, auxitem_id, auxdist_id, auxitemzoomvalue) "
                      "VALUES (?, ?, ?, ?)",
                      {record, range, far, zoom})));
    }
    ScriptedModals modals;
    modals.then(choose({}));
    window->cmdAux[0]->click();
    settle();
    selectRow(window->TDBGrid1, "lowvisionaux_id", rowsOf[1]);
    double target = -1;
    int32_t id = -1;
    modals.then([&](QDialog* d) {
        auto* w = qobject_cast<frmInsAux*>(d);
        target = w->TargetVisus();
        id = w->IDScheda();
        EXPECT_EQ(w->Mode(), 2);
        // The stored 1.5 must come up preselected: 1 + 2 * 0.25 = 1.5, hence entry 2.
        EXPECT_EQ(w->cboAuxZoomValue->currentIndex(), 2);
        // Entry 4 is 1 + 4 * 0.25 = 2, so the list afterwards reads 1, 2, 2 with the middle row
        // still current.
        choose({{0, 4}})(d);
    });
    window->cmdAux[2]->click();
    settle();
    EXPECT_EQ(target, 0);
    EXPECT_EQ(id, rowsOf[1]);
    EXPECT_EQ(currentCell(window->TDBGrid1, "lowvisionaux_id"), QString::number(rowsOf[1]));
    EXPECT_EQ(listed("auxitemzoomvalue"), (QStringList{"1", "2", "2"}));
}

// The colour patch of each row is the group's colour; a colour text that is no number paints black.
TEST_F(LowVisionAids, TheColourColumnPaintsTheGroupsColour) {
    // The group's colour is given as the word "verde", which cannot be read as a number.
    const qint64 odd = addGroup("Strano", "C", "verde");
    const qint64 red = addAid(lenses, "Rossa", {far});
    const qint64 black = addAid(odd, "Nera", {far});
    for (const qint64 aid : {red, black}) {
        clinicSql("INSERT INTO tblLowVisionAux (lowvision_id, auxitem_id, auxdist_id) VALUES (?, ?, ?)",
                  {record, aid, far});
    }
    ScriptedModals modals;
    modals.then(choose({}));
    window->cmdAux[0]->click();
    settle();
    auto* model = qobject_cast<QSqlQueryModel*>(window->TDBGrid1->model());
    const int column = model->record().indexOf("auxgroupbackcolor");
    ASSERT_GE(column, 0);
    // Reads the colour from the painted viewport rather than from the model, so the test covers
    // the drawing itself. The pixel is taken at the centre of the cell, away from grid lines and
    // borders.
    const QImage image = window->TDBGrid1->viewport()->grab().toImage();
    const auto patch = [&](int row) {
        return QColor(image.pixel(window->TDBGrid1->visualRect(model->index(row, column)).center()));
    };
    EXPECT_EQ(patch(0), QColor(255, 0, 0));
    EXPECT_EQ(patch(1), QColor(Qt::black));
}

// Another instance's save in progress: attaching, changing and removing an aid each stop with their own
// label and the engine's cause, write nothing and keep what was chosen; with the lock gone, the same
// confirm or removal goes through.
TEST_F(LowVisionAids, AnotherInstancesSaveStopsEachChangeWithItsOwnLabel) {
    const qint64 range = addAid(lenses, "Intervallo", {far}, {}, Zoom::range(1, 2, 0.25));
    const qint64 kept = lastKey(
        clinicSql("INSERT INTO tblLowVisionAux (lowvision_id, auxitem_id, auxdist_id, auxitemzoomvalue) "
                  "VALUES (?, ?, ?, 1.5)",
                  {record, range, far}));
    // Checks the latest message alone, because a removal shows its question first. The label must
    // open the text and the engine's "locked" must follow it.
    const auto stopped = [this](int label) {
        ASSERT_FALSE(box->shown().empty());
        const RecordingMsgBox::Shown& last = box->shown().back();
        EXPECT_TRUE(last.prompt.startsWith(GetLabel(label) + " ")) << last.prompt.toStdString();
        EXPECT_TRUE(last.prompt.contains("locked")) << last.prompt.toStdString();
        EXPECT_EQ(last.buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
        EXPECT_EQ(last.title, GetLabel(12));
    };
    // Takes whole rows in key order, so that a changed value shows up as well as an added or
    // missing row.
    const auto stored = [] { return rows("SELECT * FROM tblLowVisionAux ORDER BY 1"); };

    // Attach: the chooser stays open with the aid and its zoom chosen.
    QStringList before = stored();
    ScriptedModals modals;
    modals.then([&](QDialog* d) {
        auto* w = qobject_cast<frmInsAux*>(d);
        showAid(w->TDBGrid1, range);
        w->cboAuxZoomValue->setCurrentIndex(2);
        box->clear();
        {
            // The lock lasts as long as this block. It has to end before the second confirm, which
            // is expected to succeed with the same choice.
            ScopedWriteLock other(gConn, clinicFile());
            ASSERT_TRUE(other.locked());
            w->cmdAzione[1]->click();
        }
        EXPECT_EQ(box->shown().size(), 1u);
        stopped(1847);
        EXPECT_EQ(stored(), before);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->lblAuxNameValue->text(), "Intervallo");
        EXPECT_EQ(w->cboAuxZoomValue->currentText(), localised("1.5"));
        box->clear();
        w->cmdAzione[1]->click();
        EXPECT_TRUE(box->shown().empty()) << prompts().join(" / ").toStdString();
        // After a successful attach the chooser drops the aid but stays open, so it is closed by
        // hand.
        EXPECT_EQ(w->lblAuxNameValue->text(), "");
        w->cmdAzione[0]->click();
    });
    window->cmdAux[0]->click();
    settle();
    EXPECT_EQ(listed("auxitemzoomvalue"), (QStringList{"1.5", "1.5"}));

    // Change: the chooser stays open with the new zoom chosen, the row keeps its old one.
    before = stored();
    // The list now holds two rows with the same aid and zoom, so the row is selected by its key.
    selectRow(window->TDBGrid1, "lowvisionaux_id", kept);
    modals.then([&](QDialog* d) {
        auto* w = qobject_cast<frmInsAux*>(d);
        w->cboAuxZoomValue->setCurrentIndex(0);
        box->clear();
        {
            ScopedWriteLock other(gConn, clinicFile());
            w->cmdAzione[1]->click();
        }
        EXPECT_EQ(box->shown().size(), 1u);
        stopped(1847);
        EXPECT_EQ(stored(), before);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->cboAuxZoomValue->currentText(), localised("1"));
        box->clear();
        // This confirm succeeds and closes the chooser, so no press on Close follows as it did for
        // attaching.
        w->cmdAzione[1]->click();
        EXPECT_TRUE(box->shown().empty()) << prompts().join(" / ").toStdString();
    });
    window->cmdAux[2]->click();
    settle();
    EXPECT_EQ(
        scalar("SELECT auxitemzoomvalue FROM tblLowVisionAux WHERE lowvisionaux_id = ?", {kept}).toDouble(),
        1.0);

    // Remove: asked, then stopped; the row stays in the table and current in the list.
    before = stored();
    selectRow(window->TDBGrid1, "lowvisionaux_id", kept);
    box->clear();
    box->answer(vbmsg::vbYes);
    {
        ScopedWriteLock other(gConn, clinicFile());
        window->cmdAux[1]->click();
    }
    // Two messages: the question, answered Yes, and then the stop. The lock is met after the
    // question, not before it.
    ASSERT_EQ(box->shown().size(), 2u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(366));
    stopped(1848);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(listed("lowvisionaux_id").size(), 2);
    EXPECT_EQ(currentCell(window->TDBGrid1, "lowvisionaux_id"), QString::number(kept));
    box->clear();
    box->answer(vbmsg::vbYes);
    window->cmdAux[1]->click();
    EXPECT_EQ(prompts(), QStringList{GetLabel(366)});
    EXPECT_EQ(scalar("SELECT count(*) FROM tblLowVisionAux WHERE lowvisionaux_id = ?", {kept}).toInt(), 0);
    EXPECT_EQ(listed("lowvisionaux_id").size(), 1);
}

// A row that another instance removed meanwhile: changing or removing it says that the aid is no longer in
// the record, and nothing is written.
TEST_F(LowVisionAids, ARowRemovedMeanwhileIsNoLongerInTheRecord) {
    const qint64 range = addAid(lenses, "Intervallo", {far}, {}, Zoom::range(1, 2, 0.25));
    std::vector<qint64> rowsOf;
    for (int i = 0; i < 2; ++i) {
        rowsOf.push_back(lastKey(
            clinicSql("INSERT INTO tblLowVisionAux (lowvision_id, auxitem_id, auxdist_id, auxitemzoomvalue) "
                      "VALUES (?, ?, ?, 1.5)",
                      {record, range, far})));
    }
    ScriptedModals modals;
    modals.then(choose({}));
    window->cmdAux[0]->click();
    settle();
    ASSERT_EQ(listed("lowvisionaux_id").size(), 2);

    selectRow(window->TDBGrid1, "lowvisionaux_id", rowsOf[0]);
    modals.then([&](QDialog* d) {
        auto* w = qobject_cast<frmInsAux*>(d);
        w->cboAuxZoomValue->setCurrentIndex(0);
        // Deletes the row while the chooser is open on it, so the change finds no row to update.
        // The message joins the label of the failed action with the one for the missing aid.
        clinicSql("DELETE FROM tblLowVisionAux WHERE lowvisionaux_id = ?", {rowsOf[0]});
        box->clear();
        w->cmdAzione[1]->click();
        EXPECT_EQ(prompts(), QStringList{GetLabel(1847) + " " + GetLabel(1849)});
        EXPECT_TRUE(w->isVisible());
        w->cmdAzione[0]->click();
    });
    window->cmdAux[2]->click();
    settle();
    EXPECT_EQ(rows("SELECT lowvisionaux_id FROM tblLowVisionAux"), QStringList{QString::number(rowsOf[1])});
    // The chooser was closed without a change, yet the list reloads and drops the vanished row.
    EXPECT_EQ(listed("lowvisionaux_id"), QStringList{QString::number(rowsOf[1])});

    // Inserted while the second row still exists, so it cannot receive that row's key. It belongs
    // to the other record and must be the one row left at the end.
    clinicSql("INSERT INTO tblLowVisionAux (lowvision_id, auxitem_id, auxdist_id) VALUES (?, ?, ?)",
              {otherRecord, range, far});
    selectRow(window->TDBGrid1, "lowvisionaux_id", rowsOf[1]);
    clinicSql("DELETE FROM tblLowVisionAux WHERE lowvisionaux_id = ?", {rowsOf[1]});
    box->clear();
    box->answer(vbmsg::vbYes);
    window->cmdAux[1]->click();
    // The question still comes first, since the list does not yet know that the row is gone; the
    // failed removal then reloads it to empty.
    EXPECT_EQ(prompts(), (QStringList{GetLabel(366), GetLabel(1848) + " " + GetLabel(1849)}));
    EXPECT_TRUE(listed("lowvisionaux_id").isEmpty());
    EXPECT_EQ(scalar("SELECT count(*) FROM tblLowVisionAux").toInt(), 1);
}
