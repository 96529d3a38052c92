#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <array>
#include <clocale>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/generale.h"
#include "core/labels.h"
#include "core/recordlist.h"
#include "core/records.h"
#include "core/recordwindow.h"
#include "core/reportwindow.h"
#include "core/resulttargets.h"
#include "core/updatelocaldatabase.h"
#include "lowvision/frmlowvision.h"
#include "lowvision/lowvisionwindows.h"
#include "platform/caption.h"
#include "platform/datebox.h"
#include "platform/formregistry.h"
#include "platform/lookupcombo.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "records/cuser.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/recordingmsgbox.h"
#include "support/recordingshell.h"
#include "support/sqlitetool.h"
#include "support/tempprogramfolder.h"
#include "support/typing.h"
#include "support/userlocale.h"

namespace {

// Stands in for the patient list: counts the refreshes of its record list.
class RecordingList : public QWidget, public RecordList {
public:
    // The counter is a function-local static, not a member, so a test can still read it whatever
    // instance of the list exists at that moment. It outlives a single test too, which is why
    // SetUp sets it back to 0.
    static int& refreshes() {
        static int n = 0;
        return n;
    }
    void refreshExaminations() override { ++refreshes(); }
};

// Stands in for the report window: records what was asked of it.
class RecordingReport : public QWidget, public ReportWindow {
public:
    // One entry for a call of showModal(), holding the kind and id as they stood at that call.
    struct Shown {
        int32_t kind;
        int32_t id;
    };
    // Shared by all instances and kept between tests, so SetUp empties it. A test that prints more
    // than once must clear it itself before checking the size again.
    static std::vector<Shown>& shown() {
        static std::vector<Shown> list;
        return list;
    }
    void setPrintType(int32_t kind) override { kind_ = kind; }
    void setIDScheda(int32_t id) override { id_ = id; }
    // Returns at once instead of waiting for a user, so the click that opens the report comes back
    // to the test. It records the values set last, so the kind and the id have to be set before
    // this call.
    void showModal() override { shown().push_back({kind_, id_}); }

private:
    // Both start at -1, so a report shown without its setters being called records -1 and fails a
    // comparison with a real kind or record id.
    int32_t kind_ = -1;
    int32_t id_ = -1;
};

// Lets pending deletions happen. processEvents() called outside a running event loop does not
// carry out deleteLater(), so the DeferredDelete events are sent explicitly. Without that a closed
// window would still exist, and a QPointer to it would not yet be null.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Sends a mouse press and release to the widget, so the button has to be reachable as for a user.
// EditNeedsARecordId calls the button's own click() instead, because its button is hidden at that
// point.
void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// The user's pick of a row with the arrow keys, from no current row.
void pickRow(LookupCombo* box, int row) {
    // Presses Down once for each row between the current and the wanted one. From -1, row 2 takes
    // three presses and row 0, the empty row, takes one. From row 1, row 2 takes one. A wanted row
    // at or above the current one sends no key at all.
    for (int i = box->currentRow(); i < row; ++i) {
        QTest::keyClick(box->lineEdit(), Qt::Key_Down);
    }
}

// Uses key events rather than setText(), so the box sees an edit by the user. The old text is
// deleted with its own key first, because typing an empty text sends no keys and would otherwise
// leave the old content in place.
void typeInto(QLineEdit* box, const QString& text) {
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// "0.5" in the current locale's form.
QString local(QString text) {
    // Reads the default locale at the moment of the call, so it has to run while the ScopedLocale
    // of the test is alive. Every dot is replaced: under a comma locale "0.5" becomes "0,5" and
    // the malformed "1.2.3" becomes "1,2,3".
    return text.replace('.', QLocale().decimalPoint());
}

using Row = std::map<QString, std::pair<QVariant, QString>>;

// Fixture shared by the tests of this window. It keeps the pieces a test adjusts on the way, such
// as the clock, the queued message box answers and the patient id, and offers helpers to open the
// window and to write or read rows directly.
class LowVisionRecord : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        // A fatal failure in the base SetUp() only returns from that function. Without this check
        // the statements below would run against a database that may not have been prepared.
        if (HasFatalFailure()) {
            return;
        }
        UpgradeDatabase();
        // The raw pointer is kept so that tests can change the time, while scopedClock takes
        // ownership. It must not be used after scopedClock is reset in TearDown.
        clock = new FakeClock;
        scopedClock = std::make_unique<ScopedClock>(std::unique_ptr<FakeClock>(clock));
        gUser = std::make_shared<CUser>();
        // The id 5 is what the save test expects in both usercreator_id and userupdate_id.
        gUser->setIDUser(5);
        // The name is in lower case and has an accent on purpose: the frame caption is expected as
        // "DE ROSSI ÉLODIE", so a conversion that handles only ASCII letters would fail.
        patient = clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES ('de Rossi', 'élodie')")
                      .lastInsertId()
                      .toInt();
        // The lists of the tests' own, whatever the shipped configuration holds.
        for (const char* table : {"tblExFilter", "tblExAdd", "tblExUsage"}) {
            configSql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        }
        // Row 3 is disabled. A new record must not offer it, so the list has three rows counting
        // the empty one, yet a stored id 3 must still show as "Vecchio".
        configSql(
            "INSERT INTO tblExFilter (exfilter_id, exfilter_IT, exfilter_EN, enabled) VALUES "
            "(1, 'Giallo', 'Yellow', 1), (2, 'Grigio', 'Grey', 1), (3, 'Vecchio', 'Old', 0)");
        configSql(
            "INSERT INTO tblExAdd (exadd_id, exadd_IT, exadd_EN, enabled) VALUES "
            "(1, 'Add 1', 'Add 1', 1), (2, 'Add 2', 'Add 2', 1)");
        configSql(
            "INSERT INTO tblExUsage (exusage_id, exusage_IT, exusage_EN, enabled) VALUES "
            "(1, 'Lettura', 'Reading', 1), (2, 'Televisione', 'Television', 1)");
        // The factories hand out the registry's own instance, so the list that the window under
        // test reaches by design name is the one the tests inspect with
        // FormRegistry::form<RecordingList>().
        FormRegistry::registerFactory(RecordList::kDesignName,
                                      [] { return FormRegistry::form<RecordingList>(); });
        FormRegistry::registerFactory(ReportWindow::kDesignName,
                                      [] { return FormRegistry::form<RecordingReport>(); });
        RecordingList::refreshes() = 0;
        RecordingReport::shown().clear();
    }

    // The order matters. Windows are unloaded and their deferred deletions run first, while the
    // factories, the user, the clock and the database still exist for their closing code. Only
    // then are these taken away. The window's own factory is removed as well, because one test
    // registers it.
    void TearDown() override {
        FormRegistry::unloadAll();
        settle();
        FormRegistry::unregisterFactory(RecordList::kDesignName);
        FormRegistry::unregisterFactory(ReportWindow::kDesignName);
        FormRegistry::unregisterFactory(frmLowVision::kDesignName);
        settle();
        // This path is a global that the OpenBook test sets, so it is emptied to keep it out of
        // later tests.
        gOpenBookExePath.clear();
        gUser.reset();
        scopedClock.reset();
        DatabaseTest::TearDown();
    }

    // Unloads a window left from an earlier round first, so every call gives a freshly built one
    // and pointers to the previous window are dead afterwards. Mode 1 starts a new record and mode
    // 6 shows a stored one; only mode 6 passes the id on. Everything is set before showRecord(),
    // which works from those values.
    frmLowVision* open(int mode, int id = -1) {
        FormRegistry::unload<frmLowVision>();
        settle();
        auto* w = FormRegistry::form<frmLowVision>();
        w->setMode(mode);
        w->setIDPaziente(patient);
        if (mode == 6) {
            w->setIDScheda(id);
        }
        w->showRecord();
        QCoreApplication::processEvents();
        return w;
    }

    // A record as an earlier save or another program left it; the values bound in order.
    qint64 store(const QString& columns, const QVariantList& values) const {
        // One placeholder is made for each value, and the patient id is bound ahead of them. So
        // the columns text must name exactly as many columns as there are values, in the same
        // order, and must leave out patient_id, which the statement names itself.
        QStringList marks;
        for (int i = 0; i < values.size(); ++i) {
            marks << "?";
        }
        return clinicSql(QString("INSERT INTO tblLowVision (patient_id, %1) VALUES (?, %2)")
                             .arg(columns, marks.join(',')),
                         QVariantList{patient} + values)
            .lastInsertId()
            .toLongLong();
    }

    // Each column's value and its storage class.
    static Row row(qint64 id) {
        // For an id without a row the map comes back empty, and the at() calls in the tests then
        // throw instead of comparing made-up values.
        Row out;
        QSqlQuery q = clinicSql("SELECT * FROM tblLowVision WHERE lowvision_id = ?", {id});
        if (!q.next()) {
            return out;
        }
        for (int i = 0; i < q.record().count(); ++i) {
            const QString column = q.record().fieldName(i);
            // SQLite is asked for the storage class, so tests can tell Null from an empty text and
            // a real from an integer. The column name is inserted into the statement because an
            // identifier can't be bound; it comes from the query's own record.
            QSqlQuery type = clinicSql(
                QString("SELECT typeof(%1) FROM tblLowVision WHERE lowvision_id = ?").arg(column), {id});
            type.next();
            out[column] = {q.value(i), type.value(0).toString()};
        }
        return out;
    }
    // Gives -1 when the query yields no row, so a failed read can't pass for an empty table in a
    // check against 0.
    static int count() {
        QSqlQuery q = clinicSql("SELECT count(*) FROM tblLowVision");
        return q.next() ? q.value(0).toInt() : -1;
    }

    // While a record is only shown, close, edit and print (0, 1, 4) are offered, save and cancel
    // (2, 3) are hidden, the input frames are disabled and the page at index 3 can be opened.
    // isHidden() reads a button's own flag, so the result does not depend on whether its parent is
    // on screen.
    static void expectBrowseState(frmLowVision* w) {
        SCOPED_TRACE("browse state");
        for (int i : {0, 1, 4}) {
            EXPECT_FALSE(w->cmdAzione[i]->isHidden()) << i;
        }
        for (int i : {2, 3}) {
            EXPECT_TRUE(w->cmdAzione[i]->isHidden()) << i;
        }
        for (QGroupBox* frame :
             {w->Frame3, w->Frame4, w->Frame5, w->Frame6, w->Frame18, w->Frame11, w->Frame12}) {
            EXPECT_FALSE(frame->isEnabled()) << frame->objectName().toStdString();
        }
        EXPECT_TRUE(w->SSTab1->isTabEnabled(3));
    }
    // The exact reverse of the browse state: only save and cancel are offered, the frames take
    // input and the page at index 3 is closed. Tests also call this after a refused save, to show
    // that the window has not left editing.
    static void expectEditState(frmLowVision* w) {
        SCOPED_TRACE("edit state");
        for (int i : {0, 1, 4}) {
            EXPECT_TRUE(w->cmdAzione[i]->isHidden()) << i;
        }
        for (int i : {2, 3}) {
            EXPECT_FALSE(w->cmdAzione[i]->isHidden()) << i;
        }
        for (QGroupBox* frame :
             {w->Frame3, w->Frame4, w->Frame5, w->Frame6, w->Frame18, w->Frame11, w->Frame12}) {
            EXPECT_TRUE(frame->isEnabled()) << frame->objectName().toStdString();
        }
        EXPECT_FALSE(w->SSTab1->isTabEnabled(3));
    }

    // Points at the clock owned by scopedClock.
    FakeClock* clock = nullptr;
    std::unique_ptr<ScopedClock> scopedClock;
    // Records message boxes and answers them, so no test waits for a click. The record grows
    // through the whole test, so a test that counts boxes step by step has to call clear() or
    // reckon with the earlier ones.
    ScopedRecordingMsgBox box;
    int patient = 0;
};

}  // namespace

// The same window has to be found in three ways: by record kind, by its type and by its design
// name among the result targets. A second instance behind one of them would make the patient list
// and the test screens work on different windows.
TEST_F(LowVisionRecord, TheRegistryGivesThePatientListThisWindow) {
    registerLowVisionWindows();
    ASSERT_TRUE(RecordWindow::available(RecordWindow::kLowVision));
    RecordWindow* record = RecordWindow::instance(RecordWindow::kLowVision);
    EXPECT_EQ(dynamic_cast<frmLowVision*>(record), FormRegistry::form<frmLowVision>());
    EXPECT_EQ(ResultTargets::find(frmLowVision::kDesignName), FormRegistry::form<frmLowVision>());
}

TEST_F(LowVisionRecord, ANewRecordOpensWithTodayInItsEditState) {
    // Set before the window opens, because the date box is filled while it is being shown. With
    // day 9 and month 3 the expected "09/03/2026" also proves that the day comes first.
    clock->time = QDateTime(QDate(2026, 3, 9), QTime(10, 0));
    frmLowVision* w = open(1);
    EXPECT_EQ(w->windowTitle(), GetLabel(338));
    EXPECT_EQ(w->IDScheda(), -1);
    EXPECT_EQ(w->txtLvDate->text(), "09/03/2026");
    expectEditState(w);
    EXPECT_EQ(captionOf(w->Frame4), GetLabel(203) + " ( DE ROSSI ÉLODIE )");
    EXPECT_EQ(w->SSTab1->tabText(0), GetLabel(204));
    EXPECT_EQ(w->SSTab1->tabText(3), GetLabel(342));
    EXPECT_EQ(w->cmdAzione[4]->text(), "Print");

    // Lists: an empty row, then the values; lookups hold only enabled rows.
    ASSERT_EQ(w->cboOdl_od_sf->rowCount(), 322);
    // Evenly spaced values from -40.00 to +40.00 in 321 rows make steps of 0.25 (80 / 0.25 + 1),
    // and the empty row brings the total to 322. Positive values carry a plus sign.
    EXPECT_EQ(w->cboOdl_od_sf->itemText(0), "");
    EXPECT_EQ(w->cboOdl_od_sf->itemText(1), local("-40.00"));
    EXPECT_EQ(w->cboOdl_od_sf->itemText(321), local("+40.00"));
    EXPECT_EQ(w->cboOdv_os_cil->rowCount(), 74);
    EXPECT_EQ(w->cboOdv_os_ax->itemText(37), "180");
    // The empty row and the two enabled filters; the disabled "Vecchio" is left out.
    EXPECT_EQ(w->cboOdl_filter_id->rowCount(), 3);
    // -1 means that nothing has been chosen, which differs from row 0, the empty row that a user
    // can pick.
    EXPECT_EQ(w->cboOdl_filter_id->currentRow(), -1);
    // In a lookup list column 0 holds the id and column 1 the description.
    EXPECT_EQ(w->cboOdv_usage_id->columnText(2, 1), "Televisione");

    // Read-only value boxes, and the exercise target that takes typing, share one colour.
    for (QLineEdit* value :
         {w->txtRef_od_av_value, w->txtOdl_os_av_value, w->txtQyTargetVisus, w->txtQy4_av[3], w->txtQy_result,
          w->txtBsv_ES_status[11], w->txtBsvTargetVisus}) {
        SCOPED_TRACE(value->objectName().toStdString());
        // The comparison expects read-only to be true for every box of this list except
        // txtBsvTargetVisus, which must accept typing although it has the same colour.
        EXPECT_EQ(value->isReadOnly(), value != w->txtBsvTargetVisus);
        EXPECT_EQ(vb::fromQColor(value->palette().color(QPalette::Base)), 0xC0E0FF);
    }
    EXPECT_FALSE(w->txtRef_od_av_num->isReadOnly());

    // Cancel of a new record closes it without saving.
    QPointer<frmLowVision> alive = w;
    click(w->cmdAzione[3]);
    // The QPointer becomes null only when the window is really destroyed, so the deferred deletion
    // has to run before the check.
    settle();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(RecordingList::refreshes(), 1);
    EXPECT_TRUE(FormRegistry::form<RecordingList>()->isVisible());
}

// Fills a new record by keyboard, saves it and compares the row column by column, once in each
// locale. The inputs are stored as functions so that the table is complete before the first key is
// sent. They hold raw pointers to widgets of this round's window and are useless once another one
// is opened.
TEST_F(LowVisionRecord, TypedValuesAreSavedByTheirRules) {
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        ScopedLocale scoped(locale);
        SCOPED_TRACE(locale.name().toStdString());
        frmLowVision* w = open(1);
        const auto type = [](QLineEdit* box, const char* text) {
            return [box, text] { typeInto(box, local(text)); };
        };
        const auto typeList = [](LookupCombo* list, const char* text) {
            return [list, text] { QTest::keyClicks(list->lineEdit(), local(text)); };
        };
        const auto pick = [](LookupCombo* list, int row) { return [list, row] { pickRow(list, row); }; };
        // The type of the expected value picks the check: a null QVariant demands SQL Null, a
        // double demands storage as a real as well as the number, and the rest are compared as
        // they are.
        struct Case {
            const char* column;
            std::function<void()> input;
            QVariant expected;
        };
        // Worth noting among the inputs: 1.3 is no row of a list in quarter steps and is still
        // stored as typed, picking the empty row 0 stores Null, blanks alone count as empty, and
        // blanks around a number or a leading plus are accepted.
        const std::vector<Case> cases = {
            {"lvdate", type(w->txtLvDate, "5/3/2026"), "2026-03-05"},
            {"odl_od_sf", typeList(w->cboOdl_od_sf, "+1.50"), 1.5},
            {"odl_od_cil", pick(w->cboOdl_od_cil, 2), -8.75},
            {"odl_od_ax", pick(w->cboOdl_od_ax, 0), QVariant()},
            {"odl_od_av_num", type(w->txtOdl_od_av_num, "6"), 6.0},
            {"odl_od_av_den", type(w->txtOdl_od_av_den, "12"), 12.0},
            {"odl_os_sf", typeList(w->cboOdl_os_sf, "-0.25"), -0.25},
            {"odl_os_cil", typeList(w->cboOdl_os_cil, "1.3"), 1.3},
            {"odl_os_ax", typeList(w->cboOdl_os_ax, "90"), 90.0},
            {"odl_os_av_num", type(w->txtOdl_os_av_num, ""), QVariant()},
            {"odl_os_av_den", type(w->txtOdl_os_av_den, "  "), QVariant()},
            {"odl_filter_id", pick(w->cboOdl_filter_id, 2), 2},
            {"odv_od_sf", typeList(w->cboOdv_od_sf, "0.00"), 0.0},
            {"odv_od_add_id", pick(w->cboOdv_od_add_id, 0), QVariant()},
            {"odv_os_ax", typeList(w->cboOdv_os_ax, ""), QVariant()},
            {"odv_os_add_id", pick(w->cboOdv_os_add_id, 1), 1},
            {"odv_usage_id", pick(w->cboOdv_usage_id, 1), 1},
            {"ref_od_sen_con", type(w->txtRef_od_sen_con, " -1.5 "), -1.5},
            {"ref_od_av_num", type(w->txtRef_od_av_num, "+2"), 2.0},
            {"ref_od_av_den", type(w->txtRef_od_av_den, "3"), 3.0},
            {"ref_os_av_den", type(w->txtRef_os_av_den, ""), QVariant()},
        };
        for (const Case& c : cases) {
            c.input();
        }
        click(w->cmdAzione[2]);
        // The text after << is evaluated only when the assertion fails, so indexing the first box
        // is not attempted on an empty list.
        ASSERT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
        ASSERT_GT(w->IDScheda(), 0);
        // Saving does not change the mode: a new record stays in mode 1 although it now has an id
        // and is in the browse state.
        EXPECT_EQ(w->Mode(), 1);
        expectBrowseState(w);
        const Row stored = row(w->IDScheda());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.column);
            const auto& [value, storage] = stored.at(c.column);
            if (c.expected.isNull()) {
                EXPECT_EQ(storage, "null");
            } else if (c.expected.typeId() == QMetaType::Double) {
                EXPECT_EQ(storage, "real");
                EXPECT_DOUBLE_EQ(value.toDouble(), c.expected.toDouble());
            } else {
                EXPECT_EQ(value, c.expected);
            }
        }
        // The values the window worked out from the fractions.
        EXPECT_DOUBLE_EQ(stored.at("odl_od_av_value").first.toDouble(), 0.5);
        // 2 / 3 is rounded to two decimals before it is stored. The left eye's glasses had both
        // boxes empty, so no value exists there and the column is Null.
        EXPECT_DOUBLE_EQ(stored.at("ref_od_av_value").first.toDouble(), 0.67);
        EXPECT_EQ(stored.at("odl_os_av_value").second, "null");
        // An empty note is an empty text.
        EXPECT_EQ(stored.at("lvdesc").second, "text");
        EXPECT_EQ(stored.at("lvdesc").first.toString(), "");
        EXPECT_EQ(stored.at("patient_id").first.toInt(), patient);
        EXPECT_EQ(stored.at("usercreator_id").first.toInt(), 5);
        EXPECT_EQ(stored.at("userupdate_id").first.toInt(), 5);
        // The test leaves the fake clock alone, so this is its initial time. Both stamps are equal
        // because the row has just been inserted.
        EXPECT_EQ(stored.at("creationdate").first.toString(), "2026-01-02 03:04:05");
        EXPECT_EQ(stored.at("lastupdate").first.toString(), "2026-01-02 03:04:05");
        // No test screen has written a result, so both groups of test columns have to stay Null
        // rather than become 0 or empty text.
        for (const char* column : {"qy4_0_av_value", "qy4_1_av_value", "qy4_2_av_value", "qy4_3_av_value",
                                   "qy4_best_simulator_index", "qy4_test_target_visus", "qy4_test_result",
                                   "bsv_test_target_visus", "bsv_test_last_readed_index"}) {
            EXPECT_EQ(stored.at(column).second, "null") << column;
        }
        // Print reports the new record.
        click(w->cmdAzione[4]);
        ASSERT_EQ(RecordingReport::shown().size(), 1u);
        EXPECT_EQ(RecordingReport::shown()[0].kind, 3);
        EXPECT_EQ(RecordingReport::shown()[0].id, w->IDScheda());
        RecordingReport::shown().clear();
        // The next locale starts without rows, just as the list of shown reports is emptied above
        // so that its size is 1 again.
        clinicSql("DELETE FROM tblLowVision");
    }
}

TEST_F(LowVisionRecord, StoredValuesLoadByTheirRules) {
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        ScopedLocale scoped(locale);
        SCOPED_TRACE(locale.name().toStdString());
        // The row is chosen to be awkward. The note is Null, the value 0.5 does not match 1 / 3,
        // 1.13 is no quarter step, filter 3 is disabled and addition 99 does not exist. Loading
        // has to show what it can, and saving must lose none of the numbers and ids.
        const qint64 id = store(
            "lvdate, lvdesc, odl_od_sf, odl_od_cil, odl_od_ax, odl_od_av_num, odl_od_av_den, "
            "odl_od_av_value, "
            "odl_os_sf, odl_os_ax, odl_filter_id, odv_od_sf, odv_usage_id, ref_os_sen_con, odv_od_add_id",
            {"2026-03-05", QVariant(), 1.5, -0.25, 90.0, 1.0, 3.0, 0.5, 0.0, 1.13, 3, 1.13, 2, 2.5, 99});
        frmLowVision* w = open(6, int(id));
        ASSERT_TRUE(box->shown().empty());
        EXPECT_EQ(w->windowTitle(), GetLabel(339));
        EXPECT_EQ(w->Mode(), 6);
        expectBrowseState(w);
        EXPECT_EQ(captionOf(w->Frame4), GetLabel(203) + " ( DE ROSSI ÉLODIE )");

        struct Shown {
            QString name;
            QString text;
        };
        // The same number is written as its list writes it: 1.13 shows as "+1.13" among the sphere
        // values but as "1.13" among the axes, and 0 gets no sign. The unknown id 99 shows as an
        // empty text.
        const std::vector<Shown> shown = {
            {"txtLvDate", "05/03/2026"},
            {"txtLvDesc", ""},
            {"cboOdl_od_sf", local("+1.50")},
            {"cboOdl_od_cil", local("-0.25")},
            {"cboOdl_od_ax", "90"},
            {"txtOdl_od_av_num", "1"},
            {"txtOdl_od_av_den", "3"},
            // The stored value, not one worked out from the fraction.
            {"txtOdl_od_av_value", local("0.5")},
            {"cboOdl_os_sf", local("0.00")},
            {"cboOdl_os_cil", ""},
            {"cboOdl_os_ax", local("1.13")},
            {"cboOdl_filter_id", "Vecchio"},
            {"cboOdv_od_sf", local("+1.13")},
            {"cboOdv_usage_id", "Televisione"},
            {"cboOdv_od_add_id", ""},
            {"txtRef_os_sen_con", local("2.5")},
            {"txtRef_os_av_value", ""},
        };
        for (const Shown& s : shown) {
            SCOPED_TRACE(s.name.toStdString());
            QWidget* control = w->findChild<QWidget*>(s.name);
            ASSERT_NE(control, nullptr);
            // The last branch uses the cast result without a check, so every name in the table has
            // to belong to a LookupCombo, a QPlainTextEdit or a QLineEdit.
            if (auto* list = qobject_cast<LookupCombo*>(control)) {
                EXPECT_EQ(list->text(), s.text);
            } else if (auto* note = qobject_cast<QPlainTextEdit*>(control)) {
                EXPECT_EQ(note->toPlainText(), s.text);
            } else {
                EXPECT_EQ(qobject_cast<QLineEdit*>(control)->text(), s.text);
            }
        }
        // (1.5 + 40) / 0.25 = 166 steps from the first value, plus one for the empty row, is row
        // 167.
        EXPECT_EQ(w->cboOdl_od_sf->currentRow(), 167);
        EXPECT_EQ(w->cboOdl_filter_id->value(), "3");

        // Saved back unchanged, the values no row lists and the id whose entry is gone among them.
        click(w->cmdAzione[1]);
        click(w->cmdAzione[2]);
        ASSERT_TRUE(box->shown().empty());
        const Row stored = row(id);
        EXPECT_DOUBLE_EQ(stored.at("odl_os_ax").first.toDouble(), 1.13);
        EXPECT_DOUBLE_EQ(stored.at("odv_od_sf").first.toDouble(), 1.13);
        EXPECT_EQ(stored.at("odl_filter_id").first.toInt(), 3);
        // The list could only show an empty text for id 99, yet the save keeps the id. An
        // untouched list must therefore not be saved from its visible text.
        EXPECT_EQ(stored.at("odv_od_add_id").first.toInt(), 99);
        // The note was stored as Null and comes back as an empty text; the column changes its
        // storage class on the first save.
        EXPECT_EQ(stored.at("lvdesc").second, "text");
        EXPECT_DOUBLE_EQ(stored.at("odl_od_av_value").first.toDouble(), 0.5);
        clinicSql("DELETE FROM tblLowVision");
    }
}

// A missing date can be shown but not saved again: the save has to stop with one critical box and
// leave the window editing.
TEST_F(LowVisionRecord, ANullDateLoadsAsAnEmptyBox) {
    const qint64 id = store("lvdate, lvdesc", {QVariant(), "nota"});
    frmLowVision* w = open(6, int(id));
    EXPECT_EQ(w->txtLvDate->text(), "");
    EXPECT_EQ(w->txtLvDesc->toPlainText(), "nota");
    // Saving needs a date.
    click(w->cmdAzione[1]);
    click(w->cmdAzione[2]);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(202) + " " + GetLabel(169));
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
    expectEditState(w);
    // The test does not activate the window, so there may be no focus widget at all. What it
    // excludes is that another widget holds the focus.
    EXPECT_TRUE(w->txtLvDate->hasFocus() || !QApplication::focusWidget());
}

// Types fractions into all four acuity rows in both locales and compares the value box after the
// last key, without any save.
TEST_F(LowVisionRecord, AcuityValueFollowsTheFraction) {
    struct Case {
        const char* numerator;
        const char* denominator;
        const char* value;
    };
    // The rounding cases are picked with care. 1 / 8 is exactly 0.125 and must give 0.13, which
    // rounding halves to the even digit would miss. The double nearest to 57 / 200 lies just below
    // 0.285, yet 0.29 is expected. Trailing zeros are dropped, 0 / 3 is a real 0, and a zero
    // denominator, a negative part, an empty part or a text that is no number gives an empty box.
    const Case cases[] = {
        {"10", "20", "0.5"}, {"1", "3", "0.33"},    {"2", "3", "0.67"}, {"7", "0", ""},
        {"1", "8", "0.13"},  {"57", "200", "0.29"}, {"-1", "3", ""},    {"1.5", "3", "0.5"},
        {"4", "2", "2"},     {"abc", "3", ""},      {"1.2.3", "3", ""}, {"2", "x3", ""},
        {"", "3", ""},       {"1", "-3", ""},       {"0", "3", "0"},    {"1", "0.5", "2"},
    };
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        ScopedLocale scoped(locale);
        frmLowVision* w = open(1);
        const std::vector<std::array<QLineEdit*, 3>> rows = {
            {w->txtOdl_od_av_num, w->txtOdl_od_av_den, w->txtOdl_od_av_value},
            {w->txtOdl_os_av_num, w->txtOdl_os_av_den, w->txtOdl_os_av_value},
            {w->txtRef_od_av_num, w->txtRef_od_av_den, w->txtRef_od_av_value},
            {w->txtRef_os_av_num, w->txtRef_os_av_den, w->txtRef_os_av_value},
        };
        for (const auto& [num, den, value] : rows) {
            for (const Case& c : cases) {
                SCOPED_TRACE(locale.name().toStdString() + " " + value->objectName().toStdString() + " " +
                             c.numerator + "/" + c.denominator);
                num->clear();
                den->clear();
                // The marker is written after the two boxes are cleared, so clearing can't remove
                // it. Where an empty value is expected, the window must therefore have emptied the
                // box actively instead of leaving it as it was.
                value->setText("prev");
                typeInto(num, local(c.numerator));
                typeInto(den, local(c.denominator));
                EXPECT_EQ(value->text(), local(c.value));
            }
            // Each row writes its own value box only.
            for (const auto& other : rows) {
                // The other three boxes get a marker, so a handler connected to the wrong row
                // would show at once when 1 / 4 is typed into this one.
                if (other[2] != value) {
                    other[2]->setText("other");
                }
            }
            typeInto(num, "1");
            typeInto(den, "4");
            for (const auto& other : rows) {
                EXPECT_EQ(other[2]->text(), other[2] == value ? local("0.25") : QString("other"));
            }
        }
    }
}

TEST_F(LowVisionRecord, TheBestAcuityIsTheLargestNumberAmongTheFourValueBoxes) {
    struct Case {
        // Glasses right, glasses left, refraction right, refraction left.
        std::array<const char*, 4> boxes;
        double best;
    };
    // With no number in the boxes the best is 0. That 0 is not the starting point of the search,
    // though: a lone -0.2 is the best at -0.2, and of -0.2 and -0.1 the larger is -0.1. Texts that
    // are no numbers are passed over.
    const Case cases[] = {
        {{"", "", "", ""}, 0},        {{"abc", "", "x", ""}, 0},           {{"0.3", "", "", ""}, 0.3},
        {{"", "", "", "0.4"}, 0.4},   {{"0.2", "0.5", "0.1", "0.4"}, 0.5}, {{"0.5", "0.5", "", ""}, 0.5},
        {{"-0.2", "", "", ""}, -0.2}, {{"-0.2", "-0.1", "", ""}, -0.1},    {{"-0.2", "0", "0.1", ""}, 0.1},
        {{"0", "", "0.6", ""}, 0.6},
    };
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        ScopedLocale scoped(locale);
        frmLowVision* w = open(1);
        const std::array<QLineEdit*, 4> boxes = {w->txtOdl_od_av_value, w->txtOdl_os_av_value,
                                                 w->txtRef_od_av_value, w->txtRef_os_av_value};
        for (const Case& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.boxes[0] + "|" + c.boxes[1] + "|" +
                         c.boxes[2] + "|" + c.boxes[3]);
            for (size_t i = 0; i < boxes.size(); ++i) {
                // The boxes are read-only, so their text is set directly; keys would not reach it.
                boxes[i]->setText(local(c.boxes[i]));
            }
            EXPECT_DOUBLE_EQ(w->GetBestVisus(), c.best);
        }
    }
}

TEST_F(LowVisionRecord, DuringALoadTheRuleWritesZeroThenTheStoredValueStands) {
    const qint64 id =
        store("lvdate, ref_od_av_num, ref_od_av_den, ref_od_av_value, odl_os_av_num, odl_os_av_den",
              {"2026-01-01", 1.0, 3.0, 0.5, 1.0, 4.0});
    // Built here rather than through open(), because the signal has to be connected before
    // showRecord() loads the row. The order of the setters is that of open().
    auto* w = FormRegistry::form<frmLowVision>();
    QStringList written;
    QObject::connect(w->txtRef_od_av_value, &QLineEdit::textChanged, [&](const QString& t) { written << t; });
    w->setMode(6);
    w->setIDPaziente(patient);
    w->setIDScheda(int(id));
    w->showRecord();
    QCoreApplication::processEvents();
    // textChanged fires only when the text really changes. The fraction being filled in makes the
    // rule write "0", and then the stored 0.5 replaces it. The 0.33 of 1 / 3 does not turn up in
    // between.
    EXPECT_EQ(written, QStringList({"0", "0.5"}));
    EXPECT_EQ(w->txtRef_od_av_value->text(), "0.5");
    // A Null stored value leaves the box empty, not at the 0 of the load.
    EXPECT_EQ(w->txtOdl_os_av_value->text(), "");
    // Typing after the load works the value out again.
    click(w->cmdAzione[1]);
    // 1 / 2 gives the same 0.5 that was loaded and so can't tell a new calculation from an old
    // text. The following 1 / 5 = 0.2 can.
    typeInto(w->txtRef_od_av_den, "2");
    EXPECT_EQ(w->txtRef_od_av_value->text(), "0.5");
    typeInto(w->txtRef_od_av_den, "5");
    EXPECT_EQ(w->txtRef_od_av_value->text(), "0.2");
}

TEST_F(LowVisionRecord, TheSentenceAndExerciseGroupsComeBackAsSaved) {
    ScopedLocale scoped(commaLocale());
    // One run through save and reload: the slot states to set, whether the exercise button is
    // shown, the simulator option (-1 for none), the index expected in the row and the slot states
    // expected after loading.
    struct Case {
        const char* name;
        std::vector<const char*> statuses;
        bool buttonShown;
        int option;
        QVariant storedIndex;
        std::vector<const char*> reloaded;
    };
    // Only the index of the last "0" is stored, and loading rebuilds the slots from it: "1" up to
    // that index and "0" at it. So 1, 0, 1, 0 is stored as 3 and returns as 1, 1, 1, 0, with the
    // earlier stop gone. The last case has neither a "0" nor a shown button and stores no exercise
    // at all.
    const Case cases[] = {
        {"stopped at 2", {"1", "1", "0"}, true, 2, 2, {"1", "1", "0"}},
        {"stopped at 0", {"0"}, true, 0, 0, {"0"}},
        {"last stop counts", {"1", "0", "1", "0"}, true, 3, 3, {"1", "1", "1", "0"}},
        {"button hidden", {"1", "1"}, false, -1, QVariant(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmLowVision* w = open(1);
        // What the test screens leave in the window.
        w->setFieldText("txtQy4_av", 0, "0,1");
        w->setFieldText("txtQy4_av", 1, "0,2");
        w->setFieldText("txtQy4_av", 2, "");
        // This text is no number. The save goes through and the column becomes Null, unlike the
        // boxes a user types into, where such a text stops the save.
        w->setFieldText("txtQy4_av", 3, "abc");
        w->txtQyTargetVisus->setText("0,2");
        w->txtQy_result->setText("1,5");
        if (c.option >= 0) {
            w->optQy4[c.option]->setChecked(true);
        }
        for (int i = 0; i < int(c.statuses.size()); ++i) {
            w->setSlotStatus(i, c.statuses[i]);
        }
        w->cmdBrisvueIni->setVisible(c.buttonShown);
        // Typed in every case, also in the one that stores no exercise, to show that the target is
        // then left out of the row together with the index.
        typeInto(w->txtBsvTargetVisus, "0,3");
        click(w->cmdAzione[2]);
        ASSERT_TRUE(box->shown().empty());
        const Row stored = row(w->IDScheda());
        EXPECT_DOUBLE_EQ(stored.at("qy4_test_result").first.toDouble(), 1.5);
        EXPECT_DOUBLE_EQ(stored.at("qy4_test_target_visus").first.toDouble(), 0.2);
        EXPECT_DOUBLE_EQ(stored.at("qy4_0_av_value").first.toDouble(), 0.1);
        EXPECT_DOUBLE_EQ(stored.at("qy4_1_av_value").first.toDouble(), 0.2);
        EXPECT_EQ(stored.at("qy4_2_av_value").second, "null");
        EXPECT_EQ(stored.at("qy4_3_av_value").second, "null");
        if (c.option >= 0) {
            EXPECT_EQ(stored.at("qy4_best_simulator_index").first, QVariant(qlonglong(c.option)));
        } else {
            EXPECT_EQ(stored.at("qy4_best_simulator_index").second, "null");
        }
        if (c.storedIndex.isNull()) {
            EXPECT_EQ(stored.at("bsv_test_last_readed_index").second, "null");
            EXPECT_EQ(stored.at("bsv_test_target_visus").second, "null");
        } else {
            EXPECT_EQ(stored.at("bsv_test_last_readed_index").first.toInt(), c.storedIndex.toInt());
            EXPECT_DOUBLE_EQ(stored.at("bsv_test_target_visus").first.toDouble(), 0.3);
        }

        // The id is read from the old window before open() runs and destroys it. From here on w is
        // the new window.
        w = open(6, w->IDScheda());
        EXPECT_EQ(w->txtQy_result->text(), "1,5");
        EXPECT_EQ(w->txtQyTargetVisus->text(), "0,2");
        EXPECT_EQ(w->txtQy4_av[0]->text(), "0,1");
        EXPECT_EQ(w->txtQy4_av[1]->text(), "0,2");
        EXPECT_EQ(w->txtQy4_av[2]->text(), "");
        EXPECT_EQ(w->txtQy4_av[3]->text(), "");
        // With option -1 no index matches, so all four buttons are expected to be unchecked.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(w->optQy4[i]->isChecked(), i == c.option) << i;
        }
        // Their frames are disabled while browsing; the buttons' own state is what the load set.
        EXPECT_TRUE(w->cmdReset[0]->isEnabledTo(w->Frame18));
        // isEnabledTo() ignores the disabled frame and tells only what the load did to the button
        // itself: a stored sentence result leaves reset usable and start blocked.
        EXPECT_FALSE(w->cmdStart[0]->isEnabledTo(w->Frame18));
        for (int i = 0; i < 12; ++i) {
            const QString expected = i < int(c.reloaded.size()) ? c.reloaded[i] : "";
            // Slots past the expected list must be empty. The state is held apart from the text of
            // the box, which stays blank for every slot, so slotStatus() is the only way to read
            // it here.
            EXPECT_EQ(w->slotStatus(i), expected) << i;
            EXPECT_EQ(w->txtBsv_ES_status[i]->text(), "") << i;
        }
        // The exercise can be started only if the row holds no result of it, which here means that
        // no index was stored.
        EXPECT_EQ(w->cmdStart[1]->isEnabledTo(w->Frame11), c.storedIndex.isNull());
        EXPECT_EQ(w->txtBsvTargetVisus->text(), c.storedIndex.isNull() ? "" : "0,3");
    }
}

TEST_F(LowVisionRecord, AnEmptyResultStoresNoSentenceGroupAndAStoredChoiceOutlivesAnUpdateWithoutOne) {
    const qint64 id =
        store("lvdate, qy4_test_result, qy4_best_simulator_index, qy4_test_target_visus, qy4_1_av_value",
              {"2026-01-01", 2.0, 1, QVariant(), QVariant()});
    frmLowVision* w = open(6, int(id));
    // Nulls of a stored group load as empty boxes.
    EXPECT_EQ(w->txtQyTargetVisus->text(), "");
    EXPECT_EQ(w->txtQy4_av[1]->text(), "");
    EXPECT_TRUE(w->optQy4[1]->isChecked());
    click(w->cmdAzione[1]);
    // Qt refuses to uncheck the checked button of an auto-exclusive group, so the exclusivity is
    // switched off before the choice is removed.
    w->optQy4[1]->setAutoExclusive(false);
    w->optQy4[1]->setChecked(false);
    click(w->cmdAzione[2]);
    // The result is still filled in but no option is checked. The update then leaves the stored
    // index alone instead of writing Null over it.
    EXPECT_EQ(row(id).at("qy4_best_simulator_index").first.toInt(), 1);

    click(w->cmdAzione[1]);
    // Without a result the whole group goes to Null, even though one of its value boxes is filled
    // right after. The result box decides for the group.
    w->txtQy_result->clear();
    w->txtQy4_av[0]->setText("0.4");
    click(w->cmdAzione[2]);
    const Row stored = row(id);
    for (const char* column :
         {"qy4_0_av_value", "qy4_best_simulator_index", "qy4_test_target_visus", "qy4_test_result"}) {
        EXPECT_EQ(stored.at(column).second, "null") << column;
    }
}

TEST_F(LowVisionRecord, EditAndSaveUpdateTheOneRow) {
    // Creator 3 and a date in the past differ from the current user and clock, so an update that
    // wrote the creation columns again would be noticed.
    const qint64 id =
        store("lvdate, usercreator_id, creationdate, lvdesc", {"2025-12-01", 3, "2025-12-01 08:00:00", "a"});
    frmLowVision* w = open(6, int(id));
    click(w->cmdAzione[1]);
    EXPECT_EQ(w->Mode(), 2);
    expectEditState(w);
    QTest::keyClick(w->txtLvDesc, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(w->txtLvDesc, "b");
    // User and clock change after the record was opened. The update has to take both at the moment
    // of saving, not from the time of loading.
    gUser->setIDUser(9);
    clock->time = QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6));
    click(w->cmdAzione[2]);
    ASSERT_TRUE(box->shown().empty());
    expectBrowseState(w);
    // A second round in the same window, because the first save might leave it in a state where
    // the next one inserts a second row. The note grows from "a" to "abc" and the count stays at
    // 1.
    click(w->cmdAzione[1]);
    QTest::keyClick(w->txtLvDesc, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(w->txtLvDesc, "c");
    click(w->cmdAzione[2]);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(w->IDScheda(), id);
    const Row stored = row(id);
    EXPECT_EQ(stored.at("lvdesc").first.toString(), "abc");
    EXPECT_EQ(stored.at("usercreator_id").first.toInt(), 3);
    EXPECT_EQ(stored.at("creationdate").first.toString(), "2025-12-01 08:00:00");
    EXPECT_EQ(stored.at("userupdate_id").first.toInt(), 9);
    EXPECT_EQ(stored.at("lastupdate").first.toString(), "2026-02-03 04:05:06");
    EXPECT_EQ(stored.at("patient_id").first.toInt(), patient);
}

// A date typed over the shown one that is no date stays in the box and stops the save; the stored
// assessment keeps its date.
TEST_F(LowVisionRecord, AnImpossibleDateTypedOverTheShownOneIsKeptAndRefused) {
    const qint64 id = store("lvdate, lvdesc", {"2025-12-01", "a"});
    frmLowVision* w = open(6, int(id));
    // Keyboard focus is only given in an active window, and the test later checks that the date
    // box holds it.
    QApplication::setActiveWindow(w);
    click(w->cmdAzione[1]);
    w->txtLvDate->setFocus();
    w->txtLvDate->selectAll();
    QTest::keyClicks(w->txtLvDate, "31/02/2024");
    click(w->cmdAzione[2]);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(202) + " " + GetLabel(169));
    EXPECT_EQ(w->txtLvDate->text(), "31/02/2024");
    // The box is marked as invalid but keeps the text, so the user can correct it rather than type
    // the date again.
    EXPECT_TRUE(w->txtLvDate->property(DateBox::kInvalidProperty).toBool());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->txtLvDate->hasFocus());
    expectEditState(w);
    EXPECT_EQ(row(id).at("lvdate").first.toString(), "2025-12-01");
    // store() left lastupdate unset, so it still being Null shows that no update was carried out
    // at all, not just that the date was spared.
    EXPECT_EQ(row(id).at("lastupdate").second, "null");

    w->txtLvDate->selectAll();
    // Eight digits without separators are read as day, month and year. 2024 is a leap year, so 29
    // February is accepted.
    QTest::keyClicks(w->txtLvDate, "29022024");
    click(w->cmdAzione[2]);
    // Still the one box from the refused attempt; the list was not cleared in between.
    EXPECT_EQ(box->shown().size(), 1u);
    expectBrowseState(w);
    EXPECT_EQ(row(id).at("lvdate").first.toString(), "2024-02-29");
}

// Changes a control of every sort, cancels, and expects the window to match the row again,
// including fields that had no stored value and so have to be emptied.
TEST_F(LowVisionRecord, CancelWhileEditingShowsTheStoredRecordAgain) {
    const qint64 id = store("lvdate, lvdesc, odv_usage_id, ref_od_av_num", {"2026-01-01", "nota", 1, 6.0});
    frmLowVision* w = open(6, int(id));
    click(w->cmdAzione[1]);
    QTest::keyClicks(w->cboOdl_od_sf->lineEdit(), "+1.00");
    pickRow(w->cboOdl_filter_id, 1);
    pickRow(w->cboOdv_usage_id, 2);
    QTest::keyClicks(w->txtLvDesc, " nuova");
    typeInto(w->txtRef_od_av_num, "9");
    // Slots, option and result are set directly, as the test screens would leave them, since no
    // typing leads to them.
    w->setSlotStatus(0, "0");
    w->cmdBrisvueIni->show();
    w->optQy4[0]->setChecked(true);
    w->txtQy_result->setText("3");
    click(w->cmdAzione[3]);
    EXPECT_TRUE(box->shown().empty());
    // Cancelling returns to the browse state without going back to mode 6.
    EXPECT_EQ(w->Mode(), 2);
    expectBrowseState(w);
    EXPECT_EQ(w->cboOdl_od_sf->text(), "");
    EXPECT_EQ(w->cboOdl_filter_id->currentRow(), -1);
    // The id behind the list has to go along with its visible row; otherwise the next save could
    // still write the cancelled choice.
    EXPECT_EQ(w->cboOdl_filter_id->value(), "");
    EXPECT_EQ(w->cboOdv_usage_id->text(), "Lettura");
    EXPECT_EQ(w->txtLvDesc->toPlainText(), "nota");
    EXPECT_EQ(w->txtRef_od_av_num->text(), "6");
    EXPECT_EQ(w->txtQy_result->text(), "");
    EXPECT_EQ(w->slotStatus(0), "");
    EXPECT_TRUE(w->cmdBrisvueIni->isHidden());
    EXPECT_FALSE(w->optQy4[0]->isChecked());
    EXPECT_EQ(row(id).at("lvdesc").first.toString(), "nota");

    // Nothing of the cancelled edit reaches the next save.
    click(w->cmdAzione[1]);
    // Saving untouched is the real check: a leftover that no widget shows would appear in the row
    // now.
    click(w->cmdAzione[2]);
    const Row stored = row(id);
    EXPECT_EQ(count(), 1);
    for (const char* column :
         {"odl_od_sf", "odl_filter_id", "qy4_test_result", "bsv_test_last_readed_index"}) {
        EXPECT_EQ(stored.at(column).second, "null") << column;
    }
    EXPECT_EQ(stored.at("odv_usage_id").first.toInt(), 1);
    EXPECT_DOUBLE_EQ(stored.at("ref_od_av_num").first.toDouble(), 6);
}

TEST_F(LowVisionRecord, AFailedSaveKeepsTheEditStateAndTheInput) {
    // The trigger makes SQLite refuse the insert, which gives a controlled database error whose
    // text is expected in the message.
    clinicSql(
        "CREATE TRIGGER refuse BEFORE INSERT ON tblLowVision BEGIN SELECT RAISE(ABORT, 'full disk'); END");
    frmLowVision* w = open(1);
    typeInto(w->txtRef_od_av_num, "6");
    QTest::keyClicks(w->cboOdl_od_sf->lineEdit(), "+2.00");
    click(w->cmdAzione[2]);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1821) + " "));
    EXPECT_TRUE(box->shown()[0].prompt.contains("full disk"));
    expectEditState(w);
    // The id has to remain -1 after the failure, because the second attempt must insert a row and
    // not update one that does not exist.
    EXPECT_EQ(w->IDScheda(), -1);
    EXPECT_EQ(w->windowTitle(), GetLabel(338));
    EXPECT_EQ(w->txtRef_od_av_num->text(), "6");
    EXPECT_EQ(w->cboOdl_od_sf->text(), "+2.00");
    // The same window saves again without anything being typed anew, so the one row shows that the
    // input survived the failure.
    clinicSql("DROP TRIGGER refuse");
    click(w->cmdAzione[2]);
    EXPECT_EQ(count(), 1);
    expectBrowseState(w);
    // Saved, it is titled as an opened record, also once edited and saved again.
    EXPECT_EQ(w->windowTitle(), GetLabel(339));
    click(w->cmdAzione[1]);
    click(w->cmdAzione[2]);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(w->windowTitle(), GetLabel(339));
}

// Covers two moments at which the row can be missing: before the window opens and between editing
// and saving. In the second, an update that hits no row must be reported, and the count of 0 shows
// that it is not turned into an insert.
TEST_F(LowVisionRecord, ARecordThatIsGoneIsReportedAndNeverInserted) {
    frmLowVision* w = open(6, 999);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1820));
    EXPECT_TRUE(w->isVisible());
    box->clear();

    const qint64 id = store("lvdate", {"2026-01-01"});
    w = open(6, int(id));
    click(w->cmdAzione[1]);
    clinicSql("DELETE FROM tblLowVision");
    click(w->cmdAzione[2]);
    ASSERT_EQ(box->shown().size(), 1u);
    // The text of a failed save comes first and the reason, the same label as on opening, follows
    // it.
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1821) + " " + GetLabel(1820));
    EXPECT_EQ(count(), 0);
    expectEditState(w);
}

TEST_F(LowVisionRecord, EditNeedsARecordId) {
    frmLowVision* w = open(1);
    // The edit button is hidden while a new record is being written, so it is triggered in code.
    // The handler itself has to refuse when there is no id, and the mode stays 1.
    w->cmdAzione[1]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(227));
    EXPECT_EQ(w->Mode(), 1);
}

TEST_F(LowVisionRecord, CloseRefreshesTheRecordListAndShowsTheMainWindow) {
    const qint64 id = store("lvdate", {"2026-01-01"});
    // A QPointer, because the window is destroyed by its own close button and the test asks for
    // that afterwards.
    QPointer<frmLowVision> w = open(6, int(id));
    EXPECT_FALSE(FormRegistry::form<RecordingList>()->isVisible());
    click(w->cmdAzione[0]);
    settle();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(RecordingList::refreshes(), 1);
    EXPECT_TRUE(FormRegistry::form<RecordingList>()->isVisible());
    // A closed window must also leave the list of result targets, or a test screen would write
    // into a destroyed object.
    EXPECT_EQ(ResultTargets::find(frmLowVision::kDesignName), nullptr);
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(LowVisionRecord, TheFramesCloseAsksWhileEditing) {
    QPointer<frmLowVision> w = open(1);
    typeInto(w->txtRef_od_av_num, "6");
    // The answer is set before close(), since the question comes up inside that call.
    box->answer(vbmsg::vbNo);
    w->close();
    settle();
    // Fatal on purpose: the checks below use the window and would crash on a null pointer.
    ASSERT_FALSE(w.isNull());
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1822));
    EXPECT_TRUE(w->isVisible());
    expectEditState(w);
    EXPECT_EQ(w->txtRef_od_av_num->text(), "6");
    EXPECT_EQ(RecordingList::refreshes(), 0);

    box->answer(vbmsg::vbYes);
    w->close();
    settle();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(RecordingList::refreshes(), 1);
    EXPECT_EQ(count(), 0);

    // Browsing, it closes without a question.
    box->clear();
    // The record is opened in the browse state, where nothing unsaved can be lost.
    w = open(6, int(store("lvdate", {"2026-01-01"})));
    w->close();
    settle();
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(box->shown().empty());
}

// The program is started only when the path ends in exactly the expected file name and that file
// exists. A wrong path gives an information box, an empty one does nothing, and a failed start
// shows the reason.
TEST_F(LowVisionRecord, OpenBookStartsOnlyTheExactProgram) {
    TempProgramFolder folder;
    QDir(folder.path()).mkpath("reader");
    QDir(folder.path()).mkpath("obu.exe.d");
    // Creates a folder that bears the program's name, so a check for mere existence would accept
    // it wrongly.
    QDir(folder.path()).mkpath("dir/obu.exe");
    folder.writeFile("reader/obu.exe", "x");
    // The file is there under this spelling, so the refusal expected for it comes from the letter
    // case and not from a missing file.
    folder.writeFile("reader/OBU.EXE", "x");
    folder.writeFile("obu.exe.d/obu.exe", "x");
    struct Case {
        const char* name;
        QString path;
        bool starts;
        QString workingFolder;
    };
    const QString root = folder.path();
    // In the last case the program's name also occurs in the folder name. The working folder has
    // to be cut at the last part of the path; cutting at the first occurrence would give the root.
    const Case cases[] = {
        {"exact name", root + "/reader/obu.exe", true, root + "/reader"},
        {"other letter case", root + "/reader/OBU.EXE", false, {}},
        {"missing", root + "/elsewhere/obu.exe", false, {}},
        {"a folder of that name", root + "/dir/obu.exe", false, {}},
        {"folder whose name holds it", root + "/obu.exe.d/obu.exe", true, root + "/obu.exe.d"},
    };
    frmLowVision* w = open(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new shell for every case, so the list of started programs begins empty.
        ScopedRecordingShell shell;
        box->clear();
        gOpenBookExePath = c.path;
        click(w->cmdOpenBook);
        if (c.starts) {
            ASSERT_EQ(shell->started.size(), 1u);
            EXPECT_EQ(shell->started[0].program, c.path);
            EXPECT_TRUE(shell->started[0].arguments.isEmpty());
            EXPECT_EQ(shell->started[0].workingFolder, c.workingFolder);
            EXPECT_TRUE(box->shown().empty());
        } else {
            EXPECT_TRUE(shell->started.empty());
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, "OpenBook Not Found!");
            EXPECT_EQ(box->shown()[0].title, "OpenBook program");
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbInformation);
        }
    }
    {
        SCOPED_TRACE("empty path");
        ScopedRecordingShell shell;
        box->clear();
        gOpenBookExePath.clear();
        click(w->cmdOpenBook);
        EXPECT_TRUE(shell->started.empty());
        EXPECT_TRUE(box->shown().empty());
    }
    {
        SCOPED_TRACE("failed start");
        ScopedRecordingShell shell;
        shell->startError = "no permission";
        box->clear();
        gOpenBookExePath = root + "/reader/obu.exe";
        click(w->cmdOpenBook);
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(1823) + " no permission");
    }
}

// A result longer than its box is shown from its start.
TEST_F(LowVisionRecord, AWrittenResultShowsTheStartOfItsText) {
    frmLowVision* w = open(1);
    ResultTarget* target = ResultTargets::find(frmLowVision::kDesignName);
    ASSERT_EQ(target, w);
    const QString text = QStringLiteral("0.575439937337157");
    // Index -1 addresses a single box; 0 and above address an element of an array of boxes, as in
    // the next line.
    target->setFieldText("txtRef_od_av_value", -1, text);
    target->setFieldText("txtQy4_av", 1, text);
    for (const QLineEdit* box : {w->txtRef_od_av_value, w->txtQy4_av[1]}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_EQ(box->text(), text);
        // setText() leaves the cursor at the end, which would scroll a long text to its last
        // digits. Position 0 keeps the leading digits in view.
        EXPECT_EQ(box->cursorPosition(), 0);
    }
}

TEST_F(LowVisionRecord, TestScreensWriteIntoTheLoadedWindowOnly) {
    frmLowVision* w = open(1);
    ResultTarget* target = ResultTargets::find(frmLowVision::kDesignName);
    ASSERT_EQ(target, w);
    target->setFieldText("txtRef_os_av_value", -1, "0.63");
    target->setFieldText("txtQy4_av", 2, "0.25");
    target->setSlotStatus(11, "1");
    EXPECT_EQ(w->txtRef_os_av_value->text(), "0.63");
    EXPECT_EQ(w->txtQy4_av[2]->text(), "0.25");
    EXPECT_EQ(w->slotStatus(11), "1");
    // A slot state written from outside does not appear as text in its box.
    EXPECT_EQ(w->txtBsv_ES_status[11]->text(), "");
    w->hide();
    target->showAgain();
    EXPECT_TRUE(w->isVisible());
}

// A number the rule refuses stops the save with the box's name, on the page of the box; the text stays,
// the window goes on editing and the stored record is unchanged. An empty box and a number in either
// notation still save.
TEST_F(LowVisionRecord, ANumberBoxThatIsNoNumberIsNamedAndKept) {
    const qint64 id = store("lvdate, ref_od_sen_con, odl_os_av_den", {"2025-12-01", 1.5, 10.0});
    // The whole row, values and storage classes, is the reference. Comparing it after each refused
    // save covers every column, the update stamps included.
    const Row stored = row(id);
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        const ScopedLocale scoped(locale);
        frmLowVision* w = open(6, int(id));
        QApplication::setActiveWindow(w);
        click(w->cmdAzione[1]);
        for (QLineEdit* field :
             {w->txtOdl_od_av_num, w->txtOdl_od_av_den, w->txtOdl_os_av_num, w->txtOdl_os_av_den,
              w->txtRef_od_sen_con, w->txtRef_od_av_num, w->txtRef_od_av_den, w->txtRef_os_sen_con,
              w->txtRef_os_av_num, w->txtRef_os_av_den}) {
            // Two numbers with thousands separators, one in each notation, one with a unit and one
            // with two points. All are typed unchanged in both locales, because none may be taken
            // for a number in either.
            for (const char* text : {"1.000,5", "1,000.5", "15 mmHg", "1.2.3"}) {
                SCOPED_TRACE(locale.name().toStdString() + " " + field->objectName().toStdString() + " " +
                             text);
                box->clear();
                // Moves to the last page first, so for a box on another page its being visible
                // afterwards shows that the refused save turned to it.
                w->SSTab1->setCurrentIndex(w->SSTab1->count() - 1);
                const QString before = field->text();
                typeInto(field, QLatin1String(text));
                click(w->cmdAzione[2]);
                ASSERT_EQ(box->shown().size(), 1u);
                EXPECT_EQ(box->shown()[0].prompt, GetLabel(1785).arg(rec::captionOf(field)));
                // A caption equal to the object name would mean that the user is shown an internal
                // name.
                EXPECT_NE(rec::captionOf(field), field->objectName()) << "named by its caption";
                EXPECT_EQ(field->text(), text);
                EXPECT_TRUE(field->isVisible()) << "its page is shown";
                EXPECT_EQ(QApplication::focusWidget(), field);
                expectEditState(w);
                EXPECT_EQ(row(id), stored);
                // Puts back a valid text, so that the next box is the only one that can be
                // refused.
                field->setText(before);
            }
        }
    }
    frmLowVision* w = open(6, int(id));
    // Many boxes share a label, so the caption adds the group and the eye in brackets.
    EXPECT_EQ(rec::captionOf(w->txtRef_od_sen_con),
              w->findChild<QLabel*>("lblRef_od_sen_con")->text() + " (" + GetLabel(205) + ", ODX)");
    EXPECT_EQ(rec::captionOf(w->txtOdl_os_av_den), GetLabel(211) + " (" + GetLabel(206) + ", OSX)");
    click(w->cmdAzione[1]);
    box->clear();
    typeInto(w->txtRef_od_sen_con, "");
    typeInto(w->txtOdl_os_av_den, local("12.5"));
    click(w->cmdAzione[2]);
    EXPECT_TRUE(box->shown().empty());
    expectBrowseState(w);
    EXPECT_EQ(row(id).at("ref_od_sen_con").second, "null");
    EXPECT_DOUBLE_EQ(row(id).at("odl_os_av_den").first.toDouble(), 12.5);
}

namespace {

// The value lists with their number-range kind, and the lookup lists.
std::vector<std::pair<LookupCombo*, int>> valueLists(frmLowVision* w) {
    // The number with each list is the key into typedListValues(), so it has to fit the kind of
    // values the list holds: 0 for the _sf lists, 1 for _cil and 2 for _ax.
    return {{w->cboOdl_od_sf, 0},  {w->cboOdl_od_cil, 1}, {w->cboOdl_od_ax, 2},  {w->cboOdl_os_sf, 0},
            {w->cboOdl_os_cil, 1}, {w->cboOdl_os_ax, 2},  {w->cboOdv_od_sf, 0},  {w->cboOdv_od_cil, 1},
            {w->cboOdv_od_ax, 2},  {w->cboOdv_os_sf, 0},  {w->cboOdv_os_cil, 1}, {w->cboOdv_os_ax, 2}};
}

std::vector<LookupCombo*> lookupLists(frmLowVision* w) {
    return {w->cboOdl_filter_id, w->cboOdv_od_add_id, w->cboOdv_os_add_id, w->cboOdv_filter_id,
            w->cboOdv_usage_id};
}

// The record's column of a list: its name without the kind.
QString columnOf(const QWidget* list) {
    // Drops the three-letter prefix: cboOdl_od_sf becomes odl_od_sf. This works because the
    // controls are named after their columns.
    return list->objectName().mid(3).toLower();
}

}  // namespace

// Each value list of the window, typed into key by key and left with Tab, then saved: the record holds the
// number typed, also where it is no row of the list; a row in another form of the number is that row. In
// both locales.
TEST_F(LowVisionRecord, ATypedValueIsSavedAsTypedInEveryValueList) {
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        const ScopedLocale scoped(locale);
        // Each round types the entry at that position for all twelve lists, so every kind in
        // typedListValues() needs at least five entries.
        for (size_t round = 0; round < 5; ++round) {
            SCOPED_TRACE(locale.name().toStdString() + " round " + std::to_string(round));
            frmLowVision* w = open(1);
            // Tab moves the focus only in an active window.
            QApplication::setActiveWindow(w);
            for (const auto& [list, kind] : valueLists(w)) {
                typeAndTab(list, QLatin1String(typedListValues().at(kind)[round].typed));
                // Checked right after leaving the list: the text must stay as typed and not be
                // rewritten to the form of a matching row.
                EXPECT_EQ(list->text(), QLatin1String(typedListValues().at(kind)[round].typed))
                    << columnOf(list).toStdString();
            }
            click(w->cmdAzione[2]);
            ASSERT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
            const Row stored = row(w->IDScheda());
            for (const auto& [list, kind] : valueLists(w)) {
                const TypedValue& value = typedListValues().at(kind)[round];
                EXPECT_DOUBLE_EQ(stored.at(columnOf(list)).first.toDouble(), value.stored)
                    << columnOf(list).toStdString() << " typed " << value.typed;
            }
        }
    }
}

// A value list's text that is no number, a lookup list's text that is none of its rows and an exercise
// target that is no number stop the save as a number box's does: the box named, its page shown, the focus
// in it, the text kept, nothing written.
TEST_F(LowVisionRecord, AListTextThatIsNoValueIsNamedAndKept) {
    const qint64 id = store("lvdate, odl_od_sf, odl_filter_id", {"2025-12-01", -1.5, 2});
    const Row stored = row(id);
    frmLowVision* w = open(6, int(id));
    QApplication::setActiveWindow(w);
    click(w->cmdAzione[1]);
    std::vector<std::pair<QWidget*, QStringList>> cases;
    for (const auto& [list, kind] : valueLists(w)) {
        cases.emplace_back(list, malformedNumbers());
    }
    for (LookupCombo* list : lookupLists(w)) {
        cases.emplace_back(list, unknownLookupTexts(list));
    }
    cases.emplace_back(w->txtBsvTargetVisus, malformedNumbers());
    for (const auto& [field, texts] : cases) {
        // Null for the exercise target, the one field here that is a plain text box. The code
        // below uses this to choose how to read and restore the text.
        auto* list = qobject_cast<LookupCombo*>(field);
        for (const QString& text : texts) {
            SCOPED_TRACE(field->objectName().toStdString() + " " + text.toStdString());
            box->clear();
            const QString before = list ? list->text() : w->txtBsvTargetVisus->text();
            // Turns to the page holding the field before typing, because a widget on a hidden page
            // can't take the focus. After typing, the test moves away again to see whether the
            // refused save comes back.
            for (int i = 0; i < w->SSTab1->count(); ++i) {
                if (w->SSTab1->widget(i)->isAncestorOf(field)) {
                    w->SSTab1->setCurrentIndex(i);
                }
            }
            typeAndTab(field, text);
            w->SSTab1->setCurrentIndex(w->SSTab1->count() - 1);
            click(w->cmdAzione[2]);
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(1785).arg(rec::captionOf(field)));
            EXPECT_NE(rec::captionOf(field), field->objectName()) << "named by its caption";
            EXPECT_EQ(list ? list->text() : w->txtBsvTargetVisus->text(), text);
            EXPECT_TRUE(field->isVisible()) << "its page is shown";
            EXPECT_EQ(QApplication::focusWidget(), field);
            expectEditState(w);
            EXPECT_EQ(row(id), stored);
            if (list) {
                // Restores the earlier text so that a fault from this case can't be the one
                // reported in the next.
                list->setText(before);
            } else {
                w->txtBsvTargetVisus->setText(before);
            }
        }
    }
    EXPECT_EQ(rec::captionOf(w->cboOdv_os_add_id),
              w->findChild<QLabel*>("lblOdv_os_add_id")->text() + " (" + GetLabel(207) + ", OSX)");
    // Emptied lists store Null.
    box->clear();
    typeAndTab(w->cboOdl_od_sf, "");
    typeAndTab(w->cboOdl_filter_id, "");
    click(w->cmdAzione[2]);
    EXPECT_TRUE(box->shown().empty());
    expectBrowseState(w);
    // Both columns held a value before, -1.5 and 2, so Null here comes from the emptied lists and
    // not from the row as it was inserted.
    EXPECT_EQ(row(id).at("odl_od_sf").second, "null");
    EXPECT_EQ(row(id).at("odl_filter_id").second, "null");
}

// A lookup list's description typed in another letter case is that row: the record holds its id.
TEST_F(LowVisionRecord, ALookupTypedInAnotherLetterCaseIsItsRow) {
    frmLowVision* w = open(1);
    QApplication::setActiveWindow(w);
    for (LookupCombo* list : lookupLists(w)) {
        // Takes the description of row 2 in capitals, for example "GRIGIO" for "Grigio".
        const QString typed = list->columnText(2, 1).toUpper();
        typeAndTab(list, typed);
        EXPECT_EQ(list->text(), typed) << "as typed";
    }
    click(w->cmdAzione[2]);
    ASSERT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
    const Row stored = row(w->IDScheda());
    for (LookupCombo* list : lookupLists(w)) {
        // The saved value has to be the id from column 0, although the visible text still differs
        // from the row's description.
        EXPECT_EQ(stored.at(columnOf(list)).first.toString(), list->columnText(2, 0))
            << columnOf(list).toStdString();
    }
}

// Tab passes by the boxes only the program writes: the acuities computed from their fractions, the results
// and the exercise tab's twelve slot states, on every tab of a record being written.
TEST_F(LowVisionRecord, TabPassesTheBoxesOnlyTheProgramWrites) {
    frmLowVision* w = open(1);
    QApplication::setActiveWindow(w);
    ASSERT_EQ(w->txtBsv_ES_status.elements().size(), 12u);
    for (int page = 0; page < w->SSTab1->count(); ++page) {
        // A page that is closed while editing can't be reached by the user, so its boxes are left
        // out.
        if (!w->SSTab1->isTabEnabled(page)) {
            continue;
        }
        SCOPED_TRACE(page);
        w->SSTab1->setCurrentIndex(page);
        // Every walk starts from the tab bar, so the stops gathered belong to the page just
        // selected.
        w->SSTab1->tabBar()->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), w->SSTab1->tabBar());
        const std::vector<QWidget*> stops = tabStops();
        EXPECT_GT(stops.size(), 5u) << "the walk went round the window";
        for (QWidget* stop : stops) {
            const auto* edit = qobject_cast<QLineEdit*>(stop);
            EXPECT_FALSE(edit && edit->isReadOnly()) << stop->objectName().toStdString();
        }
    }
}

// A fraction with a denominator of 0, or a numerator or denominator below 0, is no acuity: its save stops
// naming the box, the input kept and the stored record unchanged, in every acuity and in either locale of the
// user. 0 over a denominator above 0 is an acuity of 0. The same for one another program stored.
TEST_F(LowVisionRecord, AFractionThatIsNoAcuityStopsTheSaveNamingItsBox) {
    // Tells which of the two boxes the message must name, or that the save must succeed.
    enum Refused { None, Numerator, Denominator };
    struct Acuity {
        QLineEdit* numerator;
        QLineEdit* denominator;
        const char* stem;
    };
    // Where both parts are wrong, as in -5 / 0, the numerator is named. An empty partner does not
    // excuse a bad part: a 0 below an empty numerator and a -5 above an empty denominator are both
    // refused.
    const struct {
        const char* numerator;
        const char* denominator;
        Refused refused;
        // The acuity's columns as stored afterwards: numerator, denominator and value.
        const char* stored;
    } cases[] = {
        {"5", "0", Denominator, ""},       {"-5", "10", Numerator, ""},       {"5", "-10", Denominator, ""},
        {"-5", "0", Numerator, ""},        {"", "0", Denominator, ""},        {"-5", "", Numerator, ""},
        {"0", "10", None, "0.0 10.0 0.0"}, {"1", "0.5", None, "1.0 0.5 2.0"},
    };
    // Reads the clinic file with a separate SQLite tool instead of the program's own connection,
    // so it sees what was really written. quote() makes Null and the storage as a real visible in
    // the text.
    const auto stored = [&](qint64 id, const char* stem) {
        return sqliteTool(clinicFile(),
                          QStringLiteral("SELECT quote(%1_num) || ' ' || quote(%1_den) || ' ' || "
                                         "quote(%1_value) FROM tblLowVision WHERE lowvision_id = %2")
                              .arg(QLatin1String(stem))
                              .arg(id))
            .output.toStdString();
    };
    // Every acuity as another program wrote it: 8 / 10, and 5 / 0 with a value of 0 in the refraction's left
    // eye.
    const SqliteToolRun written = sqliteTool(
        clinicFile(),
        QStringLiteral("INSERT INTO tblLowVision (patient_id, lvdate, odl_od_av_num, odl_od_av_den, "
                       "odl_od_av_value, odl_os_av_num, odl_os_av_den, odl_os_av_value, "
                       "ref_od_av_num, ref_od_av_den, ref_od_av_value, ref_os_av_num, ref_os_av_den, "
                       "ref_os_av_value) VALUES (%1, '2025-12-01', 8, 10, 0.8, 8, 10, 0.8, 8, 10, "
                       "0.8, 5, 0, 0); SELECT last_insert_rowid();")
            .arg(patient));
    ASSERT_EQ(written.exitCode, 0) << written.output.toStdString();
    // The insert ends with a query for the new row id, and that is the output read here.
    const qint64 id = written.output.toLongLong();
    for (const UserLocale& user : dotAndCommaUsers()) {
        SCOPED_TRACE(user.what);
        const ScopedUserLocale locale(user.names, user.qt);
        // An empty name means that the C library does not offer the locale, so the test is skipped
        // rather than run with the wrong decimal sign.
        if (locale.name().empty()) {
            GTEST_SKIP() << "the C library has no locale " << user.names[0]
                         << ": scripts/bootstrap generates it";
        }
        ASSERT_STREQ(std::localeconv()->decimal_point, user.decimal);
        // Counts through the cases so that case i uses acuity i modulo 4. With eight cases every
        // acuity is used twice for each user.
        size_t next = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.numerator) + " / " + c.denominator);
            // Each case relies on the row being restored at the end of the one before.
            ASSERT_EQ(stored(id, "ref_os_av"), "5.0 0.0 0.0");
            frmLowVision* w = open(6, int(id));
            QApplication::setActiveWindow(w);
            click(w->cmdAzione[1]);
            const std::vector<Acuity> acuities = {
                {w->txtOdl_od_av_num, w->txtOdl_od_av_den, "odl_od_av"},
                {w->txtOdl_os_av_num, w->txtOdl_os_av_den, "odl_os_av"},
                {w->txtRef_od_av_num, w->txtRef_od_av_den, "ref_od_av"},
                {w->txtRef_os_av_num, w->txtRef_os_av_den, "ref_os_av"},
            };
            // Saved untouched, the other program's 5 / 0 is refused.
            box->clear();
            click(w->cmdAzione[2]);
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(1785).arg(rec::captionOf(w->txtRef_os_av_den)));
            EXPECT_EQ(QApplication::focusWidget(), w->txtRef_os_av_den);
            // Makes the foreign 5 / 0 a valid 5 / 10, so that the next refusal can only come from
            // the case's own fraction.
            typeInto(w->txtRef_os_av_den, "10");

            // Each case in another acuity, round the four.
            const Acuity& a = acuities[next++ % acuities.size()];
            typeInto(a.numerator, local(c.numerator));
            typeInto(a.denominator, local(c.denominator));
            box->clear();
            click(w->cmdAzione[2]);
            if (c.refused == None) {
                ASSERT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
                EXPECT_EQ(stored(id, a.stem), c.stored);
            } else {
                QLineEdit* refused = c.refused == Numerator ? a.numerator : a.denominator;
                ASSERT_EQ(box->shown().size(), 1u);
                EXPECT_EQ(box->shown()[0].prompt, GetLabel(1785).arg(rec::captionOf(refused)));
                EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
                EXPECT_TRUE(refused->isVisible()) << "its page is shown";
                EXPECT_EQ(QApplication::focusWidget(), refused);
                EXPECT_EQ(a.numerator->text(), local(c.numerator));
                EXPECT_EQ(a.denominator->text(), local(c.denominator));
                expectEditState(w);
                // After a refusal the row is as it was at the start: 5 / 0 in the refraction's
                // left eye and 8 / 10 in the other three.
                EXPECT_EQ(stored(id, a.stem),
                          a.stem == std::string("ref_os_av") ? "5.0 0.0 0.0" : "8.0 10.0 0.8");
            }
            // Restores both the acuity just used and the foreign 5 / 0. When they are the same
            // one, its columns are assigned twice in this statement; SQLite then uses the
            // rightmost assignment, so 5 / 0 wins.
            sqliteTool(clinicFile(),
                       QStringLiteral("UPDATE tblLowVision SET %1_num = 8, %1_den = 10, %1_value = 0.8, "
                                      "ref_os_av_num = 5, ref_os_av_den = 0, ref_os_av_value = 0 WHERE "
                                      "lowvision_id = %2")
                           .arg(QLatin1String(a.stem))
                           .arg(id));
        }
    }
}

// A stored assessment with 9 / 10 = 0.9 in every acuity, edited. Typed into, a fraction works its value out
// again; one left with a box empty has none, never the value of the fraction before. A value a test
// confirmed beside two empty boxes is saved as it stands. The row read back from the clinic file.
TEST_F(LowVisionRecord, ATypedFractionLeftWithABoxEmptyHasNoValue) {
    enum Box { Numerator, Denominator };
    struct Typed {
        Box box;
        const char* text;
    };
    // Each case starts from 9 / 10 = 0.9. Clearing a part removes the value, and typing completes
    // it again: 5 / 10 = 0.5, 9 / 12 = 0.75. In the two cases with a test's result nothing is
    // typed, yet numerator and denominator are stored as Null, because the confirmed value
    // replaces the fraction it did not come from.
    const struct {
        const char* what;
        const char* stem;
        // A test's result written into the value box before any typing; nullptr for none.
        const char* result;
        std::vector<Typed> typed;
        // The value box afterwards, then the acuity's numerator, denominator and value as stored.
        const char* shown;
        const char* stored;
    } cases[] = {
        {"numerator cleared, 10 typed as denominator",
         "ref_os_av",
         nullptr,
         {{Numerator, ""}, {Denominator, "10"}},
         "",
         "NULL 10.0 NULL"},
        {"numerator cleared", "odl_od_av", nullptr, {{Numerator, ""}}, "", "NULL 10.0 NULL"},
        {"denominator cleared", "ref_od_av", nullptr, {{Denominator, ""}}, "", "9.0 NULL NULL"},
        {"both cleared", "odl_os_av", nullptr, {{Numerator, ""}, {Denominator, ""}}, "", "NULL NULL NULL"},
        {"numerator cleared and typed again",
         "ref_os_av",
         nullptr,
         {{Numerator, ""}, {Numerator, "5"}},
         "0.5",
         "5.0 10.0 0.5"},
        {"another fraction",
         "odl_od_av",
         nullptr,
         {{Numerator, "6"}, {Denominator, "12"}},
         "0.5",
         "6.0 12.0 0.5"},
        {"another denominator", "ref_os_av", nullptr, {{Denominator, "12"}}, "0.75", "9.0 12.0 0.75"},
        {"nothing typed", "ref_os_av", nullptr, {}, "0.9", "9.0 10.0 0.9"},
        {"a test's result", "ref_os_av", "0.8", {}, "0.8", "NULL NULL 0.8"},
        {"a test's result, right eye", "ref_od_av", "0.7", {}, "0.7", "NULL NULL 0.7"},
    };
    const auto stored = [&](qint64 id, const char* stem) {
        return sqliteTool(clinicFile(),
                          QStringLiteral("SELECT quote(%1_num) || ' ' || quote(%1_den) || ' ' || "
                                         "quote(%1_value) FROM tblLowVision WHERE lowvision_id = %2")
                              .arg(QLatin1String(stem))
                              .arg(id))
            .output.trimmed()
            .toStdString();
    };
    // Columns and values are built in step, three for each acuity, so that they stay matched when
    // store() binds them by position.
    QStringList columns{"lvdate"};
    QVariantList values{"2025-12-01"};
    for (const char* stem : {"odl_od_av", "odl_os_av", "ref_od_av", "ref_os_av"}) {
        columns << QLatin1String(stem) + "_num" << QLatin1String(stem) + "_den"
                << QLatin1String(stem) + "_value";
        values << 9 << 10 << 0.9;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = store(columns.join(", "), values);
        frmLowVision* w = open(6, int(id));
        QApplication::setActiveWindow(w);
        click(w->cmdAzione[1]);
        // "ref_os_av" is the boxes "txtRef_os_av_num", "txtRef_os_av_den" and "txtRef_os_av_value".
        const QString name = QStringLiteral("txt") + QChar(c.stem[0]).toUpper() + QLatin1String(c.stem + 1);
        auto* numerator = w->findChild<QLineEdit*>(name + "_num");
        auto* denominator = w->findChild<QLineEdit*>(name + "_den");
        auto* value = w->findChild<QLineEdit*>(name + "_value");
        // The names are assembled from text, so a box that is not found ends the test here instead
        // of crashing below.
        ASSERT_TRUE(numerator && denominator && value) << name.toStdString();
        if (c.result) {
            // Goes through the result target, the way a test screen hands over its result, since
            // setting the box's text directly would not touch the fraction.
            ResultTargets::find(frmLowVision::kDesignName)->setFieldText(name + "_value", -1, c.result);
        }
        for (const Typed& t : c.typed) {
            // Leaves each box with Tab, so whatever the window does when a box loses the focus has
            // also happened before the value is compared.
            typeAndTab(t.box == Numerator ? numerator : denominator, t.text);
        }
        EXPECT_EQ(value->text(), c.shown);
        box->clear();
        click(w->cmdAzione[2]);
        ASSERT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
        EXPECT_EQ(stored(id, c.stem), c.stored);
    }
}
