/*
 * Drives the examination window as a user does, by clicks and keys, and compares the row it writes
 * in tblExaminations with what was entered. The fixture upgrades a clinic database, fixes the
 * clock and the current user, and puts recording versions of the patient list, the message box and
 * the test screens in the window's way. ExaminationColumns::all() ties each column to its control
 * and storage rule, so many tests walk that table instead of naming boxes. open() shows a record,
 * save() presses Save, and row() reads the record back. The later parts cover the lens section,
 * whose lists, proposals and pictures follow the configuration tables.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <clocale>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/ccalibrationoptions.h"
#include "core/currentuser.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/recordlist.h"
#include "core/records.h"
#include "core/resulttarget.h"
#include "core/resulttargets.h"
#include "core/testscreens.h"
#include "core/updatelocaldatabase.h"
#include "examination/examinationcolumns.h"
#include "examination/frmexamination.h"
#include "examination/frmpicpreview.h"
#include "examination/frmtextpreview.h"
#include "platform/datebox.h"
#include "platform/formregistry.h"
#include "platform/lookupcombo.h"
#include "platform/msgbox.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/lenspicturefiles.h"
#include "support/recordingmsgbox.h"
#include "support/scriptedmodals.h"
#include "support/sqlitetool.h"
#include "support/tempprogramfolder.h"
#include "support/typing.h"
#include "support/userlocale.h"

namespace {

using Row = std::map<QString, QVariant>;

// The patient list as the window sees it when it closes.
class FakeList : public QWidget, public RecordList {
public:
    // The registry creates the list through a factory and the tests hold no pointer to it, so the
    // count is static; SetUp sets it back to 0.
    void refreshExaminations() override { ++refreshes; }
    static inline int refreshes = 0;
};

// Answers with the number of monitors a test sets and writes each call down as text, so that the
// kind, the arguments and the order of calls are compared in one go.
struct FakeScreens : TestScreens {
    int monitors = 1;
    std::vector<QString> calls;
    int32_t monitorCount() override { return monitors; }
    void restoreTestResolution(int32_t monitor) override {
        calls.push_back(QStringLiteral("restore %1").arg(monitor));
    }
    bool showTest(const QString& window, int16_t code) override {
        calls.push_back(QStringLiteral("%1 %2").arg(window).arg(code));
        return true;
    }
};

// A mouse click and not click(): it goes through the widget's event handling, and a disabled
// button ignores it.
void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// Replaces the text by key strokes, so that the box reports edits by the user. Delete comes first
// because an empty text sends no keys and would otherwise leave the old contents in place.
void type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

class ExaminationTest : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before the database is used.
        DatabaseTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        UpgradeDatabase();
        // The clock and the fake screens below are handed over to their owners; the raw pointers
        // stay behind so that a test can change them. The clock's pointer is valid until
        // scopedClock is reset.
        clock = new FakeClock;
        scopedClock = std::make_unique<ScopedClock>(std::unique_ptr<FakeClock>(clock));
        // The source reads the member at each call, so a test changes the current user by
        // assigning to it. It refers to this fixture and is therefore cleared in TearDown.
        SetCurrentUserIdSource([this] { return user; });
        gAppOptions = std::make_unique<CAppOptions>();
        auto fake = std::make_unique<FakeScreens>();
        screens = fake.get();
        previousScreens = TestScreens::install(std::move(fake));
        FakeList::refreshes = 0;
        // Closing an examination brings up the patient list and the main window; with these
        // factories it gets plain widgets instead of the real forms.
        FormRegistry::registerFactory(QLatin1String(RecordList::kDesignName), [] { return new FakeList; });
        FormRegistry::registerFactory(QStringLiteral("frmMDI"), [] { return new QWidget; });
        // Patient 7 is the one that open() uses by default. Patient 8 has no first name and serves
        // for records that must not be mixed with those of 7.
        clinicSql(
            "INSERT INTO tblPatients (patient_id, surname, firstname) VALUES (7, 'Rossi', 'Anna'), "
            "(8, 'Bianchi', NULL)");
    }

    void TearDown() override {
        // The window goes first, while the factories, the screens and the options it may use still
        // exist. The pointer is null by now if the window has deleted itself.
        if (window) {
            delete window.data();
        }
        FormRegistry::unregisterFactory(QLatin1String(RecordList::kDesignName));
        FormRegistry::unregisterFactory(QStringLiteral("frmMDI"));
        QCoreApplication::processEvents();
        TestScreens::install(std::move(previousScreens));
        gAppOptions.reset();
        SetCurrentUserIdSource({});
        scopedClock.reset();
        DatabaseTest::TearDown();
    }

    // Mode 1 is a new examination: it takes the patient and no record id. Other modes, such as 6
    // for viewing, also take the id of the stored record, and showRecord runs after these are set.
    // The fixture keeps a QPointer that owns nothing, so tests that open a window per case delete
    // each one themselves.
    frmExamination* open(int mode, int id = -1, int patient = 7) {
        window = new frmExamination;
        if (mode == 1) {
            window->setIDPaziente(patient);
            window->setMode(1);
        } else {
            window->setMode(mode);
            window->setIDPaziente(patient);
            window->setIDScheda(id);
        }
        window->showRecord();
        QCoreApplication::processEvents();
        return window.data();
    }

    // Writes a record straight into the table, past the window's checks and conversions, so that a
    // test can hold values the window would not store. Columns, marks and bound values come from
    // one pass over the map and so stay in step.
    static qint64 store(const Row& values) {
        QStringList columns;
        QStringList marks;
        QVariantList bound;
        for (const auto& [column, value] : values) {
            columns << column;
            marks << QStringLiteral("?");
            bound << value;
        }
        return clinicSql(QStringLiteral("INSERT INTO tblExaminations (%1) VALUES (%2)")
                             .arg(columns.join(','), marks.join(',')),
                         bound)
            .lastInsertId()
            .toLongLong();
    }

    static Row row(qint64 id) {
        // A record that does not exist gives an empty map. The at() calls of the tests then throw,
        // so a missing row cannot pass for a NULL column.
        Row out;
        QSqlQuery q = clinicSql("SELECT * FROM tblExaminations WHERE examination_id = ?", {id});
        if (q.next()) {
            for (int i = 0; i < q.record().count(); ++i) {
                out[q.record().fieldName(i)] = q.value(i);
            }
        }
        return out;
    }

    static qint64 lastId() {
        // max() returns one row even for an empty table, with NULL in it, hence the second test
        // before -1 is given.
        QSqlQuery q = clinicSql("SELECT max(examination_id) FROM tblExaminations");
        return q.next() && !q.value(0).isNull() ? q.value(0).toLongLong() : -1;
    }

    static int count() {
        QSqlQuery q = clinicSql("SELECT count(*) FROM tblExaminations");
        return q.next() ? q.value(0).toInt() : -1;
    }

    // The action buttons are an array: 1 is Edit, 2 Save and 3 Cancel. Save being enabled is what
    // the tests take as the sign that the window is still editing.
    void save() { click(window->cmdAzione[2]); }

    FakeClock* clock = nullptr;
    std::unique_ptr<ScopedClock> scopedClock;
    ScopedRecordingMsgBox box;
    QPointer<frmExamination> window;
    FakeScreens* screens = nullptr;
    std::unique_ptr<TestScreens> previousScreens;
    int32_t user = 5;
};

}  // namespace

TEST_F(ExaminationTest, TheColumnTableCoversEveryColumnOnce) {
    std::set<QString> columns;
    for (const auto& c : ExaminationColumns::all()) {
        // insert() reports false for a column listed twice, which would make two controls write
        // the same place.
        EXPECT_TRUE(columns.insert(QLatin1String(c.column)).second) << c.column;
    }
    // No row meets WHERE 0, yet the query still describes the columns, so the table can stay
    // empty.
    QSqlQuery q = clinicSql("SELECT * FROM tblExaminations WHERE 0");
    const QSqlRecord record = q.record();
    EXPECT_EQ(record.count(), 83);
    const std::set<QString> header{"examination_id", "patient_id",    "usercreator_id",
                                   "creationdate",   "userupdate_id", "lastupdate"};
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        // Of the two memberships exactly one must hold: a column belongs to a control or to the
        // header that the save fills by itself. A column in neither list or in both makes the two
        // sides equal and fails.
        EXPECT_NE(columns.count(name) == 1, header.count(name) == 1) << name.toStdString();
    }
}

TEST_F(ExaminationTest, ANewExaminationWithoutPredecessorSavesItsDefaults) {
    frmExamination* w = open(1);
    EXPECT_EQ(w->windowTitle(), GetLabel(231));
    EXPECT_EQ(w->txtExDate->text(), "02/01/2026");
    EXPECT_EQ(w->Frame4->title(), GetLabel(203) + " ( ROSSI ANNA )");
    EXPECT_TRUE(w->optRef_dominat_eye[0]->isChecked());
    EXPECT_TRUE(w->optZel_od_lens[0]->isChecked());
    EXPECT_TRUE(w->optZel_os_lens[0]->isChecked());
    EXPECT_EQ(w->cboOdl_od_sf->currentRow(), -1);
    EXPECT_EQ(w->cboOdl_filter_id->currentRow(), -1);
    // Puts the enabled states of the buttons 0 to 4 into one text, so that a whole state is
    // compared at once and a failure shows which button differs.
    const auto buttons = [w] {
        QString on;
        for (int i = 0; i <= 4; ++i) {
            on += w->cmdAzione[i]->isEnabled() ? '1' : '0';
        }
        return on;
    };
    // Save and Cancel only; Print waits for the report window.
    EXPECT_EQ(buttons(), "00110");
    EXPECT_TRUE(w->Frame13->isEnabled());
    EXPECT_EQ(w->SSTab1->currentIndex(), 0);

    save();
    ASSERT_EQ(count(), 1);
    // The window takes over the new key, so that a further save writes to this record.
    EXPECT_EQ(w->IDScheda(), lastId());
    EXPECT_EQ(w->Mode(), 1);
    const Row r = row(lastId());
    // The columns that a save of untouched boxes fills; the loop below expects NULL in each other
    // one. The dominant eye is stored as 4 when none is chosen, and the note as empty text.
    const Row expected{{"patient_id", 7},
                       {"usercreator_id", 5},
                       {"userupdate_id", 5},
                       {"creationdate", "2026-01-02 03:04:05"},
                       {"lastupdate", "2026-01-02 03:04:05"},
                       {"exdate", "2026-01-02"},
                       {"exdesc", ""},
                       {"ref_dominat_eye", 4},
                       {"zel_od_lentype_id", 0},
                       {"zel_os_lentype_id", 0}};
    for (const auto& [column, value] : r) {
        if (column == "examination_id") {
            continue;
        }
        const auto it = expected.find(column);
        if (it == expected.end()) {
            EXPECT_TRUE(value.isNull()) << column.toStdString() << " " << value.toString().toStdString();
        } else {
            EXPECT_EQ(value.toString(), it->second.toString()) << column.toStdString();
            // NULL and empty text look alike after toString, so the empty note needs this separate
            // check.
            EXPECT_FALSE(value.isNull()) << column.toStdString();
        }
    }
    EXPECT_EQ(buttons(), "11000");
    EXPECT_FALSE(w->Frame13->isEnabled());
}

TEST_F(ExaminationTest, ANewExaminationIsPrefilledFromTheLatestOfThatPatient) {
    // Two examinations share the latest date, so the later key has to decide between them. The
    // record of patient 8 is newer than all three and must not be used.
    store({{"patient_id", 7}, {"exdate", "2025-03-01"}, {"exdesc", "older"}});
    store({{"patient_id", 7}, {"exdate", "2025-06-01"}, {"exdesc", "first of the day"}});
    store({{"patient_id", 7},
           {"exdate", "2025-06-01"},
           {"exdesc", "latest"},
           {"odl_od_sf", 1.25},
           {"ref_os_tonometria", 25},
           {"zel_od_lentype_id", 3},
           {"zel_od_val_diottrico", 21.5},
           {"zel_od_lens_desc", "Lens A"},
           {"zel_od_brolt_ring_id", 2}});
    store({{"patient_id", 8}, {"exdate", "2025-12-01"}, {"exdesc", "another patient"}});
    const qint64 before = lastId();

    frmExamination* w = open(1);
    // The visit's date is today's, not copied from the examination that fills the other boxes.
    EXPECT_EQ(w->txtExDate->text(), "02/01/2026");
    EXPECT_EQ(w->txtExDesc->toPlainText(), "latest");
    EXPECT_EQ(w->cboOdl_od_sf->text(), "+1.25");
    EXPECT_EQ(w->txtRef_os_tonometria->text(), "25");
    EXPECT_TRUE(w->optZel_od_lens[3]->isChecked());
    EXPECT_TRUE(w->optZel_os_lens[0]->isChecked());
    EXPECT_EQ(w->txtZel_od_val_diottrico->text(), "21.5");
    EXPECT_EQ(w->txtZel_od_lens_desc->text(), "Lens A");
    EXPECT_FALSE(w->IsLoading());
    // The values are copied but not the identity: the id stays -1, so the save adds a record
    // instead of overwriting the one copied from.
    EXPECT_EQ(w->IDScheda(), -1);

    save();
    EXPECT_EQ(lastId(), before + 1);
    const Row r = row(lastId());
    EXPECT_EQ(r.at("exdate").toString(), "2026-01-02");
    EXPECT_EQ(r.at("exdesc").toString(), "latest");
    EXPECT_EQ(r.at("zel_od_lentype_id").toInt(), 3);
    EXPECT_EQ(r.at("zel_od_brolt_ring_id").toInt(), 2);
    EXPECT_EQ(r.at("patient_id").toInt(), 7);
}

namespace {

// One storage rule: what the user does, the column to look at, and the value it must hold. A null
// QVariant as the expected value stands for NULL in the database.
struct RuleCase {
    const char* name;
    std::function<void(frmExamination*)> input;
    const char* column;
    QVariant expected;
};

}  // namespace

TEST_F(ExaminationTest, EachStorageRuleStoresWhatItSays) {
    // Blanks count as empty and give NULL in a number column, a comma is read as the decimal sign,
    // and the first row of a list means no choice and gives NULL. The dominant eye is 4 for none,
    // also when no option is checked, while the lens type tells option 0, stored as 0, from no
    // option at all, stored as NULL.
    const RuleCase cases[] = {
        {"empty number", [](frmExamination* w) { type(w->txtRef_od_lun_ass, ""); }, "ref_od_lun_ass",
         QVariant()},
        {"blanks in a number", [](frmExamination* w) { type(w->txtRef_od_lun_ass, "  "); }, "ref_od_lun_ass",
         QVariant()},
        {"number with comma", [](frmExamination* w) { type(w->txtRef_od_lun_ass, "23,5"); }, "ref_od_lun_ass",
         23.5},
        {"signed list value", [](frmExamination* w) { w->cboOdl_os_cil->setText("-0.75"); }, "odl_os_cil",
         -0.75},
        {"plus list value", [](frmExamination* w) { w->cboOdv_od_sf->setText("+1.25"); }, "odv_od_sf", 1.25},
        {"list first row", [](frmExamination* w) { w->cboOdv_od_sf->setCurrentRow(0); }, "odv_od_sf",
         QVariant()},
        {"kept list number", [](frmExamination* w) { w->cboRef_os_rx->setText("7"); }, "ref_os_rx", 7.0},
        {"lookup first row", [](frmExamination* w) { w->cboRef_od_patology_id->setCurrentRow(0); },
         "ref_od_patology_id", QVariant()},
        {"lookup row", [](frmExamination* w) { LoadLookupList(w->cboRef_od_patology_id, 9, 3, true); },
         "ref_od_patology_id", 3},
        {"notes empty", [](frmExamination*) {}, "exdesc", QString("")},
        {"lens description empty", [](frmExamination*) {}, "zel_os_lens_desc", QVariant()},
        {"dominant right", [](frmExamination* w) { click(w->optRef_dominat_eye[1]); }, "ref_dominat_eye", 1},
        {"dominant left", [](frmExamination* w) { click(w->optRef_dominat_eye[2]); }, "ref_dominat_eye", 2},
        {"dominant none", [](frmExamination* w) { click(w->optRef_dominat_eye[0]); }, "ref_dominat_eye", 4},
        {"dominant unselected",
         [](frmExamination* w) {
             // Qt does not let the checked button of an exclusive group be unchecked, so the
             // exclusiveness is taken away first.
             w->optRef_dominat_eye[0]->setAutoExclusive(false);
             w->optRef_dominat_eye[0]->setChecked(false);
         },
         "ref_dominat_eye", 4},
        {"lens option 0", [](frmExamination*) {}, "zel_od_lentype_id", 0},
        {"no lens option",
         [](frmExamination* w) {
             w->optZel_os_lens[0]->setAutoExclusive(false);
             w->optZel_os_lens[0]->setChecked(false);
         },
         "zel_os_lentype_id", QVariant()},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each new window is filled from the record the case before it saved. A case therefore
        // sets its own column, or relies on one that no earlier case has filled.
        frmExamination* w = open(1);
        c.input(w);
        save();
        const QVariant stored = row(w->IDScheda()).at(QLatin1String(c.column));
        // Compared before the text, because NULL would print as an empty string and pass for the
        // stored empty note.
        EXPECT_EQ(stored.isNull(), c.expected.isNull()) << stored.toString().toStdString();
        if (!c.expected.isNull()) {
            EXPECT_EQ(stored.toString(), c.expected.toString());
        }
        delete window.data();
    }
}

namespace {

// A number of the column's own; white-to-white within the range the check admits.
QString distinctNumber(const ExaminationColumns::Column& c, int i) {
    // The save refuses a white-to-white value outside 10.5 to 13, so these get 11 and the position
    // as decimals: position 34 would give 11.34, where another number box would get 34.5.
    if (QString::fromLatin1(c.column).contains(QStringLiteral("white_to_white"))) {
        return QStringLiteral("11.") + QString::number(i);
    }
    return QString::number(i) + QStringLiteral(".5");
}

// Every control given a value of its own, derived from the column's position in the table. The lens
// types come first: choosing one reruns the proposal, which clears the ring.
void fillDistinct(frmExamination* w) {
    w->optZel_od_lens[4]->setChecked(true);
    w->optZel_os_lens[5]->setChecked(true);
    // Counts each column of the table, also those set without it. distinctExpected and
    // makeDistinctLensChoicesReal depend on the same count from 1, so a change here has to be made
    // there too.
    int i = 0;
    for (const auto& c : ExaminationColumns::all()) {
        ++i;
        const QString name = QLatin1String(c.control);
        switch (c.rule) {
            case ExaminationColumns::Rule::Date:
                // Day first: this is 5 March 2009, stored as 2009-03-05.
                w->txtExDate->setText("05/03/2009");
                break;
            case ExaminationColumns::Rule::Text:
                w->txtExDesc->setPlainText("notes");
                break;
            case ExaminationColumns::Rule::TextOrNull:
            case ExaminationColumns::Rule::Number:
                // The table names the control by its object name, which is how one line here
                // reaches each number and text box.
                w->findChild<QLineEdit*>(name)->setText(distinctNumber(c, i));
                break;
            case ExaminationColumns::Rule::ListValue:
                // A number from 1001.25 up, written as text: a value list takes numbers that are
                // none of its rows.
                w->findChild<LookupCombo*>(name)->setText(QString::number(1000 + i) + ".25");
                break;
            case ExaminationColumns::Rule::LookupId:
                // Puts the id in the list as its chosen row. Ids from 101 up are distinct from
                // each other, so a lookup stored in the wrong column shows.
                LoadLookupList(w->findChild<LookupCombo*>(name), c.kind, 100 + i, true);
                break;
            case ExaminationColumns::Rule::DominantEye:
                w->optRef_dominat_eye[2]->setChecked(true);
                break;
            // Both eyes' lens types were checked before the loop, right eye 4 and left eye 5.
            case ExaminationColumns::Rule::LensType:
                break;
        }
    }
}

// The simulators and crystalline states that fillDistinct chooses made configuration rows, the states
// of code "PS", so that the section refresh after a load keeps the eye feature the record holds.
void makeDistinctLensChoicesReal() {
    // The count has to run as in fillDistinct, so that the ids inserted here are the ones it
    // chooses.
    int i = 0;
    for (const auto& c : ExaminationColumns::all()) {
        ++i;
        const QString column = QLatin1String(c.column);
        if (column.endsWith(QLatin1String("_simulator_id"))) {
            DatabaseTest::configSql(
                "INSERT INTO tblExZelSimulator (simulator_id, simulator_IT, simulator_EN, "
                "simulatorcode) VALUES (?, 'S', 'S', 'P')",
                {100 + i});
        } else if (column.endsWith(QLatin1String("_stato_cristallino_id"))) {
            DatabaseTest::configSql(
                "INSERT INTO tblExCrystallineStatus (crystallinestatus_id, crystallinestatus_IT, "
                "crystallinestatus_EN, crystallinestatuscode) VALUES (?, 'P', 'P', 'PS')",
                {100 + i});
        }
    }
}

// The text expected in the column for the value that fillDistinct gave its control, by the same
// rule and position. The two functions change together.
QString distinctExpected(const ExaminationColumns::Column& c, int i) {
    switch (c.rule) {
        case ExaminationColumns::Rule::Date:
            return "2009-03-05";
        case ExaminationColumns::Rule::Text:
            return "notes";
        case ExaminationColumns::Rule::TextOrNull:
        case ExaminationColumns::Rule::Number:
            return distinctNumber(c, i);
        case ExaminationColumns::Rule::ListValue:
            return QString::number(1000 + i) + ".25";
        case ExaminationColumns::Rule::LookupId:
            return QString::number(100 + i);
        case ExaminationColumns::Rule::DominantEye:
            return "2";
        case ExaminationColumns::Rule::LensType:
            // The eye is read from the column's name: 4 was checked for the right one and 5 for
            // the left.
            return QString::fromLatin1(c.column).contains(QStringLiteral("_od_")) ? QStringLiteral("4")
                                                                                  : QStringLiteral("5");
    }
    return {};
}

}  // namespace

TEST_F(ExaminationTest, EveryColumnIsFedByItsOwnControl) {
    frmExamination* w = open(1);
    fillDistinct(w);
    save();
    // A message would mean that the save was refused and the row compared below does not exist.
    ASSERT_TRUE(box->shown().empty());
    const Row r = row(w->IDScheda());
    int i = 0;
    for (const auto& c : ExaminationColumns::all()) {
        ++i;
        // Since the values differ from column to column, two controls written to each other's
        // columns fail here and not just a missing one.
        EXPECT_EQ(r.at(QLatin1String(c.column)).toString(), distinctExpected(c, i)) << c.column;
    }
}

TEST_F(ExaminationTest, SaveLoadSaveGivesTheSameRowInBothLocales) {
    makeDistinctLensChoicesReal();
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Italian)}) {
        SCOPED_TRACE(locale.name().toStdString());
        ScopedLocale scoped(locale);
        frmExamination* w = open(1);
        fillDistinct(w);
        LoadLookupList(w->cboOdl_filter_id, 6, 4, true);  // a row no longer offered
        // The number is written the way the locale shows it, "+1.25" or "+1,25", and has to come
        // back as 1.25 from both.
        w->cboOdl_od_sf->setText(QLocale().toString(1.25, 'f', 2).prepend('+'));
        save();
        const qint64 id = w->IDScheda();
        const Row first = row(id);
        delete window.data();

        // Another user on the next day opens the record, so that the two update columns must
        // change while the creator and the creation date must not.
        user = 9;
        clock->time = clock->time.addDays(1);
        // Mode 6 opens the record for viewing. Edit then turns the mode to 2, and the save below
        // is an update of the same row.
        w = open(6, int(id));
        EXPECT_EQ(w->txtExDate->text(), "05/03/2009");
        EXPECT_EQ(w->cboOdl_filter_id->currentRow() >= 0, true);
        click(w->cmdAzione[1]);
        EXPECT_EQ(w->Mode(), 2);
        save();
        const Row second = row(id);
        EXPECT_EQ(count(), 1);
        // Nothing was changed between the two saves, so a difference in another column would mean
        // that loading and saving do not undo each other.
        for (const auto& [column, value] : first) {
            if (column == "userupdate_id") {
                EXPECT_EQ(second.at(column).toInt(), 9);
            } else if (column == "lastupdate") {
                EXPECT_EQ(second.at(column).toString(), "2026-01-03 03:04:05");
            } else {
                EXPECT_EQ(second.at(column), value) << column.toStdString();
            }
        }
        EXPECT_EQ(second.at("odl_od_sf").toDouble(), 1.25);
        EXPECT_EQ(second.at("usercreator_id").toInt(), 5);
        delete window.data();
        // Clears the record, so that the next locale starts without a predecessor to copy from,
        // and puts user and clock back for its expected values.
        clinicSql("DELETE FROM tblExaminations");
        user = 5;
        clock->time = clock->time.addDays(-1);
    }
}

TEST_F(ExaminationTest, LoadShowsTheStoredForms) {
    ScopedLocale scoped{QLocale(QLocale::Italian)};
    // Written past the window, so that NULL, zero, negative numbers and a lens type of 9 can be
    // seen as a load treats them.
    const qint64 id = store({{"patient_id", 7},
                             {"exdate", "2009-03-05"},
                             {"exdesc", QVariant()},
                             {"odl_od_sf", 1.25},
                             {"odl_od_cil", -0.5},
                             {"odl_os_sf", 0},
                             {"odl_od_ax", 90},
                             {"ref_od_rx", -2.5},
                             {"ref_od_cellule_endo", 1200},
                             {"zel_od_prisma_base", 3},
                             {"ref_dominat_eye", 1},
                             {"ref_od_av_num", 5},
                             {"ref_od_av_den", 10},
                             {"ref_od_av_value", 0.8},
                             {"ref_od_tonometria", 25},
                             {"zel_os_lentype_id", 9},
                             {"ref_od_patology_id", 5}});
    frmExamination* w = open(6, int(id));
    EXPECT_EQ(w->windowTitle(), GetLabel(232));
    EXPECT_EQ(w->txtExDate->text(), "05/03/2009");
    EXPECT_EQ(w->txtExDesc->toPlainText(), "");
    // Sphere and cylinder are shown with two decimals, and a positive value with a plus sign; zero
    // has none. The other lists show the number without padding, as in "-2,5" and "90".
    EXPECT_EQ(w->cboOdl_od_sf->text(), "+1,25");
    EXPECT_EQ(w->cboOdl_od_cil->text(), "-0,50");
    EXPECT_EQ(w->cboOdl_os_sf->text(), "0,00");
    EXPECT_EQ(w->cboOdl_od_ax->text(), "90");
    EXPECT_EQ(w->cboRef_od_rx->text(), "-2,5");
    EXPECT_EQ(w->cboRef_od_cellule_endo->text(), "1200");
    EXPECT_EQ(w->cboZel_od_prisma_base->text(), "3");
    // The text was matched with a row of the list and not just written into the box.
    EXPECT_GE(w->cboOdl_od_sf->currentRow(), 0);
    EXPECT_TRUE(w->optRef_dominat_eye[1]->isChecked());
    EXPECT_EQ(w->txtRef_od_av_value->text(), "0,8");
    EXPECT_EQ(w->txtExDesc->toPlainText(), "");
    // A lens type the save never writes leaves option 0; a disabled pathology is still listed and chosen.
    EXPECT_TRUE(w->optZel_os_lens[0]->isChecked());
    EXPECT_EQ(w->cboRef_od_patology_id->value(), "5");
    EXPECT_GE(w->cboRef_od_patology_id->currentRow(), 0);
    // The frames are disabled while viewing, which locks the boxes in them.
    EXPECT_FALSE(w->Frame12->isEnabled());
    EXPECT_FALSE(w->cmdAzione[2]->isEnabled());
    EXPECT_TRUE(w->cmdAzione[1]->isEnabled());
    EXPECT_TRUE(w->cmdAzione[0]->isEnabled());
}

TEST_F(ExaminationTest, AnExaminationNoLongerThereIsReportedAndTheWindowReturns) {
    // Held in a QPointer, because the window may delete itself when the record is not found; the
    // last check accepts both that and a hidden window.
    QPointer<frmExamination> w = open(6, 999);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1780));
    QCoreApplication::processEvents();
    EXPECT_EQ(FakeList::refreshes, 1);
    EXPECT_TRUE(!w || !w->isVisible());
}

TEST_F(ExaminationTest, CheckDataStopsAtTheFirstFailureWithItsFocus) {
    // The limits belong to the range: 10.5 and 13 pass, 10.49 and 13.01 do not. The first two
    // cases have more than one mistake, and just the earlier one is reported, in the order date,
    // right eye, left eye.
    struct Case {
        const char* date;
        const char* right;
        const char* left;
        int label;  // 0: passes
        const char* focus;
    } cases[] = {
        {"31/02/2025", "20", "20", 202, "txtExDate"},
        {"01/02/2025", "10.49", "20", 295, "txtRef_od_white_to_white"},
        {"01/02/2025", "10.5", "13.01", 296, "txtRef_os_white_to_white"},
        {"01/02/2025", "13", "10,5", 0, nullptr},
        {"01/02/2025", "", "", 0, nullptr},
        {"01/02/2025", "", "abc", 1785, "txtRef_os_white_to_white"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date + std::string(" ") + c.right + " " + c.left);
        box->clear();
        frmExamination* w = open(1);
        // Qt reports a focus widget for the active window alone, so without this the focus check
        // below would see nothing.
        QApplication::setActiveWindow(w);
        w->txtExDate->setText(QLatin1String(c.date));
        w->txtRef_od_white_to_white->setText(QLatin1String(c.right));
        w->txtRef_os_white_to_white->setText(QLatin1String(c.left));
        save();
        if (c.label == 0) {
            EXPECT_TRUE(box->shown().empty());
            EXPECT_EQ(count(), 1);
        } else {
            ASSERT_EQ(box->shown().size(), 1u);
            // The message for a date is made of two labels, the one for a text that is no number
            // takes the box's caption and eye, and the range messages are labels as they stand.
            const QString expected = c.label == 202 ? GetLabel(202) + " " + GetLabel(169)
                                     : c.label == 1785
                                         ? GetLabel(1785).arg(w->lblRef_os_white_to_white->text() + " (OSX)")
                                         : GetLabel(c.label);
            EXPECT_EQ(box->shown()[0].prompt, expected);
            EXPECT_EQ(box->shown()[0].title, GetLabel(12));
            EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                      QLatin1String(c.focus));
            EXPECT_EQ(count(), 0);
            EXPECT_TRUE(w->cmdAzione[2]->isEnabled());
        }
        delete window.data();
        // An empty table also keeps the next case's window from being filled with the values of
        // this one.
        clinicSql("DELETE FROM tblExaminations");
    }
}

// A date typed over the shown one that is no date stays in the box and stops the save; the stored
// examination keeps its date. Digits without slashes make a whole date.
TEST_F(ExaminationTest, AnImpossibleDateTypedOverTheShownOneIsKeptAndRefused) {
    const qint64 id = store({{"patient_id", 7}, {"exdate", "2009-03-05"}, {"exdesc", "prima"}});
    frmExamination* w = open(6, int(id));
    QApplication::setActiveWindow(w);
    click(w->cmdAzione[1]);
    w->txtExDate->setFocus();
    w->txtExDate->selectAll();
    // Typed key by key, because the box has to take the keys of an impossible date before it can
    // refuse it. 31 February passes as digits and fails as a date.
    QTest::keyClicks(w->txtExDate, "31/02/2024");
    save();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(202) + " " + GetLabel(169));
    EXPECT_EQ(w->txtExDate->text(), "31/02/2024");
    EXPECT_TRUE(w->txtExDate->property(DateBox::kInvalidProperty).toBool());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->txtExDate->hasFocus());
    EXPECT_TRUE(w->cmdAzione[2]->isEnabled());
    // The stored date and the still empty lastupdate together show that nothing was written;
    // store() left lastupdate NULL.
    EXPECT_EQ(row(id).at("exdate").toString(), "2009-03-05");
    EXPECT_TRUE(row(id).at("lastupdate").isNull());

    w->txtExDate->selectAll();
    // Eight digits are read as day, month and year.
    QTest::keyClicks(w->txtExDate, "12031950");
    EXPECT_EQ(w->txtExDate->text(), "12/03/1950");
    save();
    // Still the one message from before: the corrected date was saved without a second one.
    EXPECT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(row(id).at("exdate").toString(), "1950-03-12");
}

TEST_F(ExaminationTest, AcuityValuesFollowNumeratorAndDenominator) {
    frmExamination* w = open(1);
    // The value is the quotient rounded to two decimals, with halves going up and no trailing
    // zeros: 6 / 9 gives 0.67, 1 / 8 = 0.125 gives 0.13 and 10 / 10 gives 1. A missing, unreadable
    // or negative number or a denominator of 0 leaves it empty, while 0 / 10 is 0.
    struct Case {
        const char* num;
        const char* den;
        const char* value;
    } cases[] = {
        {"6", "9", "0.67"}, {"20", "40", "0.5"}, {"10", "10", "1"}, {"6", "0", ""},      {"1", "8", "0.13"},
        {"", "8", ""},      {"x", "8", ""},      {"3", "", ""},     {"2,5", "5", "0.5"}, {"-5", "10", ""},
        {"5", "-10", ""},   {"0", "10", "0"},    {"1", "0,5", "2"},
    };
    // One acuity from each of three sections stands for the rule. The third name of each triple is
    // the box that shows the value.
    for (const auto& [num, den, section] :
         {std::tuple{w->txtOdl_od_av_num, w->txtOdl_od_av_den, w->txtOdl_od_av_value},
          std::tuple{w->txtRef_os_av_num, w->txtRef_os_av_den, w->txtRef_os_av_value},
          std::tuple{w->txtZel_od_av_num, w->txtZel_od_av_den, w->txtZel_od_av_value}}) {
        section->clear();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.num) + "/" + c.den);
            type(num, QLatin1String(c.num));
            type(den, QLatin1String(c.den));
            EXPECT_EQ(section->text(), QLatin1String(c.value));
        }
    }
    // Only this eye's box follows.
    EXPECT_EQ(w->txtOdl_os_av_value->text(), "");
    // A value a test wrote stays until the user changes a number again.
    ResultTargets::find("frmExamination")->setFieldText("txtRef_od_av_value", -1, "0.8");
    EXPECT_EQ(w->txtRef_od_av_value->text(), "0.8");
    // Shown from its start.
    EXPECT_EQ(w->txtRef_od_av_value->cursorPosition(), 0);
    EXPECT_EQ(w->txtRef_od_av_num->text(), "");
}

TEST_F(ExaminationTest, TheRaisedPressureNoteStandsFirstOnce) {
    frmExamination* w = open(1);
    QApplication::setActiveWindow(w);
    const QString right = GetLabel(281) + "\n";
    const QString left = GetLabel(282) + "\n";
    w->txtExDesc->setPlainText("seen");
    // The note is worked out when the pressure box is left, so the focus is moved to the date
    // after typing.
    const auto leave = [&](QLineEdit* box, const char* text) {
        type(box, QLatin1String(text));
        w->txtExDate->setFocus();
        QCoreApplication::processEvents();
    };
    // 21 raises the note and so does 20.5 further down, while exactly 20 takes it away: the limit
    // is above 20.
    leave(w->txtRef_od_tonometria, "21");
    EXPECT_EQ(w->txtExDesc->toPlainText(), right + "seen");
    leave(w->txtRef_od_tonometria, "21");
    EXPECT_EQ(w->txtExDesc->toPlainText(), right + "seen");
    // The eye entered last comes first, so the left eye's line now stands before the right one's.
    leave(w->txtRef_os_tonometria, "20,5");
    EXPECT_EQ(w->txtExDesc->toPlainText(), left + right + "seen");
    leave(w->txtRef_od_tonometria, "20");
    EXPECT_EQ(w->txtExDesc->toPlainText(), left + "seen");
    // Here the note already stands in the middle of the text. It must be moved to the front and
    // not added a second time.
    w->txtExDesc->setPlainText("a\n" + right + "b");
    leave(w->txtRef_od_tonometria, "30");
    EXPECT_EQ(w->txtExDesc->toPlainText(), right + "a\nb");
    // A text that is no number adds no note for the left eye and leaves the right eye's alone.
    leave(w->txtRef_os_tonometria, "x");
    EXPECT_EQ(w->txtExDesc->toPlainText(), right + "a\nb");
}

TEST_F(ExaminationTest, StatesAndClosing) {
    frmExamination* w = open(1);
    // New, unsaved: Edit is off, Cancel closes without writing.
    click(w->cmdAzione[3]);
    QCoreApplication::processEvents();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(FakeList::refreshes, 1);
    // Closing the examination shows the main window again and refreshes the list, also when
    // nothing was saved.
    EXPECT_TRUE(FormRegistry::byName("frmMDI")->isVisible());
    EXPECT_TRUE(!window || !window->isVisible());

    w = open(1);
    save();
    const auto id = w->IDScheda();
    click(w->cmdAzione[1]);
    EXPECT_EQ(w->Mode(), 2);
    EXPECT_TRUE(w->Frame1->isEnabled());
    type(w->txtRef_od_lun_ass, "24");
    // Cancel while editing shows the stored row again, in the view state.
    click(w->cmdAzione[3]);
    // The typed 24 is gone and the stored NULL is shown again as an empty box.
    EXPECT_EQ(w->txtRef_od_lun_ass->text(), "");
    // The mode stays 2 after Cancel, so it does not tell whether the window is editing; the frames
    // and the buttons do.
    EXPECT_EQ(w->Mode(), 2);
    EXPECT_FALSE(w->Frame1->isEnabled());
    EXPECT_TRUE(w->cmdAzione[0]->isEnabled());
    click(w->cmdAzione[1]);
    type(w->txtRef_od_lun_ass, "24");
    save();
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(row(id).at("ref_od_lun_ass").toDouble(), 24.0);

    // The title bar while editing asks first; No keeps the window.
    click(w->cmdAzione[1]);
    // The answer has to be set before close(), since the question is asked and answered within
    // that call.
    box->answer(vbmsg::vbNo);
    w->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window && window->isVisible());
    box->answer(vbmsg::vbYes);
    w->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(!window || !window->isVisible());
    // One refresh from the first window and one from this last close; the close that was answered
    // No added none.
    EXPECT_EQ(FakeList::refreshes, 2);
}

TEST_F(ExaminationTest, EditWithoutRecordAndAFailedSaveKeepTheInput) {
    frmExamination* w = open(1);
    type(w->txtRef_od_lun_ass, "23");
    // The trigger makes the database itself refuse the insert, so the window meets a real SQL
    // error on a save that passed its checks.
    clinicSql(
        "CREATE TRIGGER refuse BEFORE INSERT ON tblExaminations BEGIN SELECT RAISE(ABORT, 'full'); END");
    save();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1781)));
    // The id must stay -1. Otherwise the second attempt, after the trigger is gone, would try to
    // update a record that was never added.
    EXPECT_EQ(w->IDScheda(), -1);
    EXPECT_EQ(w->windowTitle(), GetLabel(231));
    EXPECT_TRUE(w->cmdAzione[2]->isEnabled());
    EXPECT_EQ(w->txtRef_od_lun_ass->text(), "23");
    clinicSql("DROP TRIGGER refuse");
    save();
    EXPECT_EQ(count(), 1);
    EXPECT_NE(w->IDScheda(), -1);
    EXPECT_EQ(w->windowTitle(), GetLabel(232)) << "titled as an opened examination";

    // Deleted meanwhile (from the patient list of another workstation): told so, the input kept.
    box->clear();
    click(w->cmdAzione[1]);
    type(w->txtRef_od_lun_ass, "5");
    // An UPDATE that finds no row is no SQL error, so the save has to notice the missing record
    // itself. The message then holds both the failure and its reason.
    clinicSql("DELETE FROM tblExaminations");
    save();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1781)));
    EXPECT_TRUE(box->shown()[0].prompt.contains(GetLabel(1780))) << box->shown()[0].prompt.toStdString();
    EXPECT_TRUE(w->cmdAzione[2]->isEnabled());
    EXPECT_EQ(w->txtRef_od_lun_ass->text(), "5");
    EXPECT_EQ(count(), 0);
}

TEST_F(ExaminationTest, TestButtonsStartTheRightScreenWithTheirCode) {
    // The console is used when there are two monitors and the dual setting is on; either one alone
    // still gives the poster.
    struct Case {
        int monitors;
        bool dual;
        const char* window;
    } cases[] = {{1, false, "frmPoster"},
                 {1, true, "frmPoster"},
                 {2, false, "frmPoster"},
                 {2, true, "frmTestConsole"}};
    // The code of each button by its index. Buttons 1 and 2 do not follow the order: they carry 3
    // and 2.
    const int codes[] = {1, 3, 2, 4, 5, 6};
    for (const Case& c : cases) {
        frmExamination* w = open(1);
        screens->monitors = c.monitors;
        gDualMonitorEnabled = c.dual;
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(std::to_string(c.monitors) + " " + std::to_string(c.dual) + " " + std::to_string(i));
            screens->calls.clear();
            // Starts from mode 1, so that the poster's return to mode 0 can be seen.
            gAppOptions->Calibration().setSelectedTestResolutionMode(1);
            // Buttons 0 to 3 are on the first page and 4 and 5 on the third; the page has to be
            // shown for the click to reach them.
            w->SSTab1->setCurrentIndex(i < 4 ? 0 : 2);
            click(w->cmdTest[i]);
            EXPECT_FALSE(w->isVisible());
            std::vector<QString> expected;
            if (QLatin1String(c.window) == QLatin1String("frmPoster")) {
                // The poster needs the test resolution put back first, so this call has to come
                // before the one that shows the window.
                expected.push_back("restore 1");
                EXPECT_EQ(gAppOptions->Calibration().SelectedTestResolutionMode(), 0);
            }
            expected.push_back(QString("%1 %2").arg(c.window).arg(codes[i]));
            EXPECT_EQ(screens->calls, expected);
            // The test screen finds the hidden examination by name, writes its result and asks for
            // it to be shown again. These calls play that part.
            ResultTarget* target = ResultTargets::find("frmExamination");
            ASSERT_NE(target, nullptr);
            target->setFieldText("txtRef_od_sen_con", -1, "1.5");
            target->showAgain();
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->txtRef_od_sen_con->text(), "1.5");
        }
        delete window.data();
    }
    // The setting is global, so the tests that follow would otherwise start with dual monitors on.
    gDualMonitorEnabled = false;
}

namespace {

// One eye's lens-implant section as the tests drive it.
struct LensSide {
    const char* name;
    LookupCombo* simulator;
    LookupCombo* crystalline;
    LookupCombo* feature;
    QLabel* featureLabel;
    LookupCombo* prism;
    QLabel* prismLabel;
    LookupCombo* ring;
    QLabel* ringLabel;
    ControlArray<QRadioButton>* options;
    QLineEdit* value;
    QLineEdit* lensName;
    QLabel* message;
    QLineEdit* camAnt;
    LookupCombo* cells;
    QLineEdit* lunAss;
    LookupCombo* rx;
};

std::vector<LensSide> lensSides(frmExamination* w) {
    // The values go into the members by position. Several neighbours have the same type, so an
    // exchanged pair would compile and quietly test the wrong list.
    return {{"od", w->cboZel_od_simulator_id, w->cboZel_od_stato_cristallino_id, w->cboZel_od_eye_feature_id,
             w->lblZel_od_eye_feature_id, w->cboZel_od_prisma_base, w->lblZel_od_prisma_base,
             w->cboZel_od_brolt_ring_id, w->lblZel_od_brolt_ring_id, &w->optZel_od_lens,
             w->txtZel_od_val_diottrico, w->txtZel_od_lens_desc, w->lblZel_od_msg, w->txtRef_od_cam_ant,
             w->cboRef_od_cellule_endo, w->txtRef_od_lun_ass, w->cboRef_od_rx},
            {"os", w->cboZel_os_simulator_id, w->cboZel_os_stato_cristallino_id, w->cboZel_os_eye_feature_id,
             w->lblZel_os_eye_feature_id, w->cboZel_os_prisma_base, w->lblZel_os_prisma_base,
             w->cboZel_os_brolt_ring_id, w->lblZel_os_brolt_ring_id, &w->optZel_os_lens,
             w->txtZel_os_val_diottrico, w->txtZel_os_lens_desc, w->lblZel_os_msg, w->txtRef_os_cam_ant,
             w->cboRef_os_cellule_endo, w->txtRef_os_lun_ass, w->cboRef_os_rx}};
}

// The user's choice of the row whose first column is the key, by the arrow keys as the list allows it.
void pick(LookupCombo* list, const QString& key) {
    int target = -1;
    for (int r = 0; r < list->rowCount(); ++r) {
        if (list->columnText(r, 0) == key) {
            target = r;
        }
    }
    ASSERT_GE(target, 0) << key.toStdString();
    // The list is first put on a neighbour of the row by the program, then moved onto it by one
    // key. The key matters: the section reruns for a user's choice and not for setCurrentRow. The
    // first row has no row above it and is reached from the second with Up.
    list->setFocus();
    if (target > 0) {
        list->setCurrentRow(target - 1);
        QTest::keyClick(list, Qt::Key_Down);
    } else {
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Up);
    }
}

void pick(LookupCombo* list, int id) {
    pick(list, QString::number(id));
}

// The lens types that can be chosen now. Option 0, no lens, is left out because the sets compare
// the types 1 to 5.
std::set<int> enabledLensTypes(const LensSide& side) {
    std::set<int> out;
    for (int i = 1; i <= 5; ++i) {
        if ((*side.options)[i]->isEnabled()) {
            out.insert(i);
        }
    }
    return out;
}

// Adds one row saying which lens type goes with a simulator, a crystalline state and an eye
// feature. The last argument admits the proposal with 1 and refuses it with 0; the type's button
// is enabled by the row either way.
void logic(const QVariant& simulator, const QVariant& crystalline, const QVariant& feature,
           const QVariant& type, int view) {
    DatabaseTest::configSql(
        "INSERT INTO tblExZelLenLogic (simulator_id, crystallinestatus_id, eyefeature_id, lentype_id, "
        "viewcriteriaresult) VALUES (?, ?, ?, ?, ?)",
        {simulator, crystalline, feature, type, view});
}

// A typed null, which is bound as NULL in the integer columns of the logic table.
const QVariant kNull{QMetaType::fromType<int>()};

}  // namespace

// Shipped rows: simulator 1 code "P", 2 code "C"; crystalline state 1 "FA", 2 "PS"; eye features 1 to 3.
TEST_F(ExaminationTest, TheSectionRefreshFollowsTheChoicesOfEachEye) {
    configSql(
        "INSERT INTO tblExZelSimulator (simulator_id, simulator_IT, simulator_EN) VALUES (3, 'N', 'N')");
    // For a phakic eye the feature is not looked at, so types 1 and 3 both count, even though the
    // row of 3 names feature 2 and ends in 0. The rows with NULL and with type 7 lie outside 1 to
    // 5 and must enable nothing.
    logic(1, 1, kNull, 1, 1);
    logic(1, 1, 2, 3, 0);
    logic(1, 2, 1, 2, 1);
    logic(1, 2, 2, 4, 1);
    logic(2, 1, kNull, 5, 1);
    logic(2, 1, kNull, kNull, 1);
    logic(2, 1, kNull, 7, 1);
    logic(2, 2, kNull, 3, 1);
    // -1 leaves a list untouched. The prism base shows for a chosen simulator whose code is not
    // "C", also for one without a code; the eye feature shows for a pseudophakic eye alone, and
    // that eye has no lens types until a feature is chosen.
    struct Case {
        const char* name;
        int simulator;
        int crystalline;
        int feature;
        bool prism;
        bool featureShown;
        std::set<int> enabled;
    } cases[] = {
        {"no simulator", -1, 1, -1, false, false, {}},
        {"no crystalline state", 1, -1, -1, true, false, {}},
        {"code C, no crystalline state", 2, -1, -1, false, false, {}},
        {"phakic: every eye feature counts", 1, 1, -1, true, false, {1, 3}},
        {"code C phakic: rows without a lens type in range enable nothing", 2, 1, -1, false, false, {5}},
        {"pseudophakic without eye feature", 1, 2, -1, true, true, {}},
        {"pseudophakic, feature 1", 1, 2, 1, true, true, {2}},
        {"pseudophakic, feature 2", 1, 2, 2, true, true, {4}},
        {"pseudophakic, feature without rows", 2, 2, 3, false, true, {}},
        {"simulator without a code", 3, 1, -1, true, false, {}},
    };
    for (const Case& c : cases) {
        for (int eye = 0; eye < 2; ++eye) {
            SCOPED_TRACE(std::string(c.name) + (eye == 0 ? " od" : " os"));
            frmExamination* w = open(1);
            const std::vector<LensSide> sides = lensSides(w);
            const LensSide& s = sides[eye];
            const LensSide& other = sides[1 - eye];
            // Noted before the choices are made, so that the check at the end shows that one eye's
            // section leaves the other's alone.
            const bool otherPrism = other.prism->isShown();
            if (c.simulator != -1) {
                pick(s.simulator, c.simulator);
            }
            if (c.crystalline != -1) {
                pick(s.crystalline, c.crystalline);
            }
            if (c.feature != -1) {
                pick(s.feature, c.feature);
            }
            if (!c.featureShown) {
                // Choosing a feature for an eye that has none reruns the section, which puts the
                // list back on the row with -1.
                pick(s.feature, 3);
                EXPECT_EQ(s.feature->currentColumnText(0), "-1") << "a hidden eye feature is cleared";
            }
            EXPECT_EQ(s.prism->isShown(), c.prism);
            EXPECT_EQ(!s.prismLabel->isHidden(), c.prism);
            EXPECT_EQ(s.feature->isShown(), c.featureShown);
            EXPECT_EQ(!s.featureLabel->isHidden(), c.featureShown);
            EXPECT_EQ(enabledLensTypes(s), c.enabled);
            EXPECT_TRUE(enabledLensTypes(other).empty());
            EXPECT_EQ(other.prism->isShown(), otherPrism);
            delete window.data();
        }
    }
}

TEST_F(ExaminationTest, AChangedChoiceWithdrawsTheChosenLensType) {
    logic(1, 2, 1, 2, 1);
    logic(1, 1, kNull, 1, 1);
    // The calculation stands under crystalline state 1 although the eye below is in state 2: type
    // 2 uses the phakic calculation for both. With a keratometry of 23, LUNASS/10 gives 2.3.
    configSql(
        "INSERT INTO tblExZelLenCriteria (lentype_id, simulator_id, crystallinestatus_id, "
        "lencriteriaformula, "
        "lencriterianame) VALUES (2, 1, 1, 'LUNASS/10', 'G lens')");
    for (int eye = 0; eye < 2; ++eye) {
        SCOPED_TRACE(eye);
        frmExamination* w = open(1);
        const LensSide s = lensSides(w)[eye];
        // The chamber depth and the cell count go in first, since the proposal of this lens type
        // checks them and would otherwise give a message in place of a value.
        type(s.lunAss, "23");
        type(s.camAnt, "3");
        pick(s.cells, "2000");
        pick(s.simulator, 1);
        pick(s.crystalline, 2);
        pick(s.feature, 1);
        pick(s.prism, "5");
        click((*s.options)[2]);
        ASSERT_EQ(s.value->text(), "2.3");
        EXPECT_EQ(s.lensName->text(), "G lens");

        // A program write into a choice list does not rerun the section.
        for (int r = 0; r < s.crystalline->rowCount(); ++r) {
            if (s.crystalline->columnText(r, 0) == "1") {
                s.crystalline->setCurrentRow(r);
            }
        }
        ASSERT_EQ(s.crystalline->columnText(s.crystalline->currentRow(), 0), "1");
        // The list now stands on state 1, whose lens type is 1, yet type 2 is still the enabled
        // one: the section has not been worked out again.
        EXPECT_EQ(enabledLensTypes(s), std::set<int>{2});
        EXPECT_TRUE((*s.options)[2]->isChecked());

        pick(s.crystalline, 1);
        // A user's choice takes back all that followed from the old one: the lens type returns to
        // none, the value and name are emptied, and the options follow the new state.
        EXPECT_TRUE((*s.options)[0]->isChecked());
        EXPECT_EQ(s.value->text(), "");
        EXPECT_EQ(s.lensName->text(), "");
        EXPECT_EQ(s.prism->text(), "") << "the prism base is chosen again";
        EXPECT_EQ(enabledLensTypes(s), std::set<int>{1});

        // The row with -1 means no simulator, without which no lens type can be chosen.
        pick(s.simulator, "-1");
        EXPECT_TRUE(enabledLensTypes(s).empty());
        EXPECT_TRUE((*s.options)[0]->isChecked());
        delete window.data();
    }
}

// A choice typed into a lens list as a row's description in another letter case is that row chosen: the
// section follows it as it follows a pick, for the first row of a list that stood on none, and for the row a
// pick left the list on, typed again after another.
TEST_F(ExaminationTest, TheSectionFollowsAChoiceTypedInAnotherLetterCase) {
    logic(1, 1, kNull, 1, 1);
    logic(2, 1, kNull, 5, 1);
    logic(1, 2, 1, 2, 1);
    logic(1, 2, 2, 4, 1);
    struct Step {
        // A pointer to a member, so that the same steps can be applied to the lists of either eye.
        LookupCombo* LensSide::*list;
        int id;
        bool typed;
        bool prism;
        bool featureShown;
        std::set<int> enabled;
    };
    // The steps build on each other: each expected set holds for the choices made so far, so a
    // step cannot be moved or left out alone. Step 2 is a pick that takes the simulator away from
    // row 1; step 3 types row 1 again, the case of a row that the list had been on before.
    const Step steps[] = {
        {&LensSide::simulator, 1, true, true, false, {}},
        {&LensSide::crystalline, 1, true, true, false, {1}},
        {&LensSide::simulator, 2, false, false, false, {5}},
        {&LensSide::simulator, 1, true, true, false, {1}},
        {&LensSide::simulator, 2, true, false, false, {5}},
        {&LensSide::simulator, 1, true, true, false, {1}},
        {&LensSide::crystalline, 2, true, true, true, {}},
        {&LensSide::feature, 1, true, true, true, {2}},
        {&LensSide::feature, 2, true, true, true, {4}},
        {&LensSide::feature, 1, true, true, true, {2}},
    };
    for (int eye = 0; eye < 2; ++eye) {
        frmExamination* w = open(1);
        QApplication::setActiveWindow(w);
        // The lens section is on the third page, and a list has to be visible to take the focus
        // and the keys.
        w->SSTab1->setCurrentIndex(2);
        const std::vector<LensSide> sides = lensSides(w);
        const LensSide& s = sides[eye];
        const LensSide& other = sides[1 - eye];
        for (size_t i = 0; i < std::size(steps); ++i) {
            const Step& step = steps[i];
            LookupCombo* list = s.*step.list;
            const QString id = QString::number(step.id);
            SCOPED_TRACE((eye == 0 ? "od, step " : "os, step ") + std::to_string(i));
            if (!step.typed) {
                pick(list, id);
            } else {
                QString description;
                for (int r = 0; r < list->rowCount(); ++r) {
                    if (list->columnText(r, 0) == id) {
                        description = list->columnText(r, 1);
                    }
                }
                ASSERT_FALSE(description.isEmpty());
                // Capitals, or small letters when the description is in capitals already, so that
                // the typed text differs from the row's own.
                const QString typed =
                    description.toUpper() != description ? description.toUpper() : description.toLower();
                typeAndTab(list, typed);
                // The list keeps the letters as typed; that the right row was found is seen from
                // its id below.
                ASSERT_EQ(list->text(), typed);
            }
            EXPECT_EQ(list->currentColumnText(0), id);
            EXPECT_EQ(s.prism->isShown(), step.prism);
            EXPECT_EQ(s.feature->isShown(), step.featureShown);
            EXPECT_EQ(enabledLensTypes(s), step.enabled);
            EXPECT_TRUE(enabledLensTypes(other).empty());
        }
        delete window.data();
    }
}

namespace {

// Simulator 1 with every lens type; type 3 admitted and type 4 refused by their last logic row.
void proposalRows() {
    // Type 3 has a refusing row followed by an admitting one, type 4 the reverse, so the two show
    // that the last row decides. The rows for crystalline state 2 admit types 1 and 2 with eye
    // feature 1.
    logic(1, 1, kNull, 1, 1);
    logic(1, 1, kNull, 2, 1);
    logic(1, 1, kNull, 3, 0);
    logic(1, 1, kNull, 3, 1);
    logic(1, 1, kNull, 4, 1);
    logic(1, 1, kNull, 4, 0);
    logic(1, 1, kNull, 5, 1);
    logic(1, 2, 1, 1, 1);
    logic(1, 2, 1, 2, 1);
    for (int type = 1; type <= 5; ++type) {
        // The "x" stands in the name column that must not be read: the phakic calculation takes
        // its lens name from lencriterianame, the pseudophakic one below from lensname.
        DatabaseTest::configSql(
            "INSERT INTO tblExZelLenCriteria (lentype_id, simulator_id, crystallinestatus_id, "
            "lencriteriaformula, lencriterianame, lensname) VALUES (?, 1, 1, 'LUNASS/10', 'FA lens', 'x')",
            {type});
    }
    DatabaseTest::configSql(
        "INSERT INTO tblExZelLenCriteria (lentype_id, simulator_id, crystallinestatus_id, "
        "lencriteriaformula, "
        "lencriterianame, lensname) VALUES (1, 1, 2, 'RX*2', 'x', 'PS lens')");
}

}  // namespace

TEST_F(ExaminationTest, TheLensProposalChecksAndCalculatesByTheLensTypeCode) {
    proposalRows();
    // Types 1 to 5 are the codes D, G, Q, QA and Y. D and G need a chamber depth above 2 and a
    // cell count above 1600, so exactly 2 and exactly 1600 fail, and the chamber is reported
    // first. The phakic formula gives 23 / 10 = 2.3, the pseudophakic one 1.5 * 2 = 3. A message
    // of 0 means none.
    struct Case {
        const char* name;
        int crystalline;
        int type;
        const char* camAnt;
        const char* cells;
        const char* value;
        const char* lensName;
        int message;
        bool ring;
    } cases[] = {
        {"D, chamber of exactly 2", 1, 1, "2", "1700", "", "", 229, false},
        {"D, cell count of exactly 1600", 1, 1, "2.1", "1600", "", "", 277, false},
        {"D, both too low: the chamber is said", 1, 1, "1.5", "1000", "", "", 229, false},
        {"D, no chamber depth", 1, 1, "", "2000", "", "", 229, false},
        {"D, no cell count", 1, 1, "2.1", "", "", "", 277, false},
        {"D phakic passes", 1, 1, "2.1", "1700", "2.3", "FA lens", 0, false},
        {"D pseudophakic takes the other calculation", 2, 1, "3", "2000", "3", "PS lens", 0, false},
        {"G pseudophakic takes the phakic calculation", 2, 2, "3", "2000", "2.3", "FA lens", 0, true},
        {"G, shallow chamber", 1, 2, "2", "2000", "", "", 229, true},
        {"Q has no checks", 1, 3, "1.5", "", "2.3", "FA lens", 0, true},
        {"QA refused by its last logic row", 1, 4, "1.5", "", "", "", 0, true},
        {"Y proposes nothing", 1, 5, "3", "2000", "", "", 0, false},
    };
    for (const Case& c : cases) {
        for (int eye = 0; eye < 2; ++eye) {
            SCOPED_TRACE(std::string(c.name) + (eye == 0 ? " od" : " os"));
            frmExamination* w = open(1);
            const std::vector<LensSide> sides = lensSides(w);
            const LensSide& s = sides[eye];
            type(s.lunAss, "23");
            s.rx->setText("1.5");
            type(s.camAnt, QLatin1String(c.camAnt));
            // An empty count is left unchosen, as pick() would look for a row with an empty key.
            if (*c.cells) {
                pick(s.cells, QLatin1String(c.cells));
            }
            pick(s.simulator, 1);
            pick(s.crystalline, c.crystalline);
            // A pseudophakic eye has no enabled lens types before its feature is chosen, so the
            // click below would have no effect.
            if (c.crystalline == 2) {
                pick(s.feature, 1);
            }
            click((*s.options)[c.type]);
            ASSERT_TRUE((*s.options)[c.type]->isChecked());
            EXPECT_EQ(s.value->text(), QLatin1String(c.value));
            EXPECT_EQ(s.lensName->text(), QLatin1String(c.lensName));
            EXPECT_EQ(s.message->text(), c.message ? GetLabel(c.message) : QString());
            EXPECT_EQ(s.ring->isShown(), c.ring);
            EXPECT_EQ(!s.ringLabel->isHidden(), c.ring);
            // The other eye's proposal must stay empty: both sides read their own boxes.
            EXPECT_EQ(sides[1 - eye].value->text(), "");
            EXPECT_EQ(sides[1 - eye].message->text(), "");

            // Choosing no lens type takes everything back.
            click((*s.options)[0]);
            EXPECT_EQ(s.value->text(), "");
            EXPECT_EQ(s.lensName->text(), "");
            EXPECT_EQ(s.message->text(), "");
            EXPECT_FALSE(s.ring->isShown());
            delete window.data();
        }
    }
}

TEST_F(ExaminationTest, TheProposalFollowsTheChamberAndTheCellCount) {
    proposalRows();
    ScopedLocale scoped{QLocale(QLocale::Italian)};
    for (int eye = 0; eye < 2; ++eye) {
        SCOPED_TRACE(eye);
        frmExamination* w = open(1);
        const LensSide s = lensSides(w)[eye];
        type(s.lunAss, "23");
        pick(s.cells, "2000");
        pick(s.simulator, 1);
        pick(s.crystalline, 1);
        // The chamber box is still empty, which counts as too shallow and gives the message
        // instead of a value.
        click((*s.options)[1]);
        EXPECT_EQ(s.message->text(), GetLabel(229));
        type(s.camAnt, "2,5");
        // Typing the depth was enough to run the proposal again: 2,5 is above 2, so 23 / 10 is
        // shown in the locale's form.
        EXPECT_EQ(s.value->text(), "2,3");
        EXPECT_EQ(s.message->text(), "");

        pick(s.ring, 1);
        // A count of exactly 1600 fails the check, so the value just proposed is withdrawn.
        pick(s.cells, "1600");
        EXPECT_EQ(s.message->text(), GetLabel(277));
        EXPECT_EQ(s.value->text(), "");
        EXPECT_EQ(s.ring->currentColumnText(0), "-1") << "every rerun clears the ring";

        // Type 3 has no checks, so it proposes 2,3 even with the low cell count.
        click((*s.options)[3]);
        pick(s.ring, 1);
        // The keratometry and the ring do not rerun the proposal.
        type(s.lunAss, "30");
        // With a keratometry of 30 a new run would show 3 and clear the ring, so the old value and
        // the kept ring show that none took place.
        EXPECT_EQ(s.value->text(), "2,3");
        EXPECT_EQ(s.ring->currentColumnText(0), "1");
        delete window.data();
    }
}

TEST_F(ExaminationTest, LoadingKeepsTheCopiedLensChoices) {
    proposalRows();
    // The stored values differ from what the formulas would give, 21.5 and "Lens A" among them, so
    // a proposal that ran during the load would overwrite them visibly. The left eye has a lens
    // type but no simulator.
    const qint64 id = store({{"patient_id", 7},
                             {"exdate", "2025-05-01"},
                             {"zel_od_simulator_id", 1},
                             {"zel_od_stato_cristallino_id", 1},
                             {"zel_od_eye_feature_id", 2},
                             {"zel_od_prisma_base", 5},
                             {"zel_od_lentype_id", 3},
                             {"zel_od_brolt_ring_id", 1},
                             {"zel_od_val_diottrico", 21.5},
                             {"zel_od_lens_desc", "Lens A"},
                             {"zel_os_eye_feature_id", 1},
                             {"zel_os_prisma_base", 4},
                             {"zel_os_lentype_id", 2},
                             {"zel_os_val_diottrico", 19},
                             {"zel_os_lens_desc", "Lens B"}});
    frmExamination* w = open(6, int(id));
    const std::vector<LensSide> sides = lensSides(w);
    const LensSide& od = sides[0];
    const LensSide& os = sides[1];
    EXPECT_TRUE((*od.options)[3]->isChecked());
    // While viewing, the disabled frames make each option report itself as disabled, so the
    // enabled types can be told only after Edit.
    click(w->cmdAzione[1]);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE((*od.options)[i]->isEnabled()) << i;
        EXPECT_FALSE((*os.options)[i]->isEnabled()) << i;
    }
    // The ring is cleared by each run of the proposal; that it still stands shows that the load
    // restored it afterwards or ran none.
    EXPECT_EQ(od.ring->currentColumnText(0), "1");
    EXPECT_TRUE(od.ring->isShown());
    EXPECT_EQ(od.prism->text(), "5");
    EXPECT_TRUE(od.prism->isShown());
    EXPECT_EQ(od.feature->currentColumnText(0), "-1") << "a phakic eye has no eye feature";
    EXPECT_EQ(od.value->text(), "21.5");
    EXPECT_EQ(od.lensName->text(), "Lens A");

    // Without a simulator the copied lens type stays, though nothing can choose it again.
    EXPECT_TRUE((*os.options)[2]->isChecked());
    EXPECT_EQ(os.prism->text(), "4");
    EXPECT_FALSE(os.prism->isShown());
    EXPECT_FALSE(os.feature->isShown());
    EXPECT_EQ(os.value->text(), "19");
    EXPECT_EQ(os.lensName->text(), "Lens B");
}

namespace {

// What a lens window showed when it came up: its design name, and the picture or the text.
struct Shown {
    QString window;
    QString file;
    QColor centre;
    QString text;
};

// Gives the answer to one modal window: it reads what is shown, then closes it by its own button.
// The reading comes first because the dialog may be gone after the click. The vector is held by
// reference and must outlive the scripted modals.
ScriptedModals::Answer noteAndClose(std::vector<Shown>& shown) {
    return [&shown](QDialog* d) {
        Shown s{d->objectName(), {}, {}, {}};
        if (auto* picture = qobject_cast<frmPicPreview*>(d)) {
            s.file = QFileInfo(picture->loadedFile()).fileName();
            s.centre = LensPictureFiles::centreColour(picture->Image1);
            click(picture->Command1);
        } else if (auto* description = qobject_cast<frmTextPreview*>(d)) {
            s.text = description->txtText->toPlainText();
            click(description->Command1);
        } else {
            // Another kind of dialog is closed as well, since the test would hang in its modal
            // loop; its name is still noted.
            d->reject();
        }
        shown.push_back(s);
    };
}

}  // namespace

// Lens types as the buttons see them: 1 KORMELQ, 2 KORMELG, 3 KORMELD, 4 KORMELQA, 5 KORMELY (no picture).
TEST_F(ExaminationTest, TheLensPictureButtonsShowTheFileOfTheTypeAndThePrismBase) {
    TempProgramFolder folder;
    gApp = std::make_unique<CApp>(folder.path(), QStringLiteral("veltrix"));
    // The codes of types 1 and 3 are set here, so the picture has to follow the code in the table
    // and not a fixed order of the types.
    configSql("UPDATE tblExZelLenTypes SET lentypecode = 'KORMELQ' WHERE lentype_id = 1");
    configSql("UPDATE tblExZelLenTypes SET lentypecode = 'KORMELD' WHERE lentype_id = 3");
    // Each picture has a colour of its own, which tells that the contents shown are those of the
    // named file. KORMELG_7 exists although button 2 must not use it.
    const std::map<QString, QColor> files = {
        {"KORMELQ.jpg", QColor(200, 30, 30)},   {"KORMELQ_7.jpg", QColor(30, 200, 30)},
        {"KORMELG.jpg", QColor(30, 30, 200)},   {"KORMELG_7.jpg", QColor(200, 200, 30)},
        {"KORMELD.jpg", QColor(30, 200, 200)},  {"KORMELQA.jpg", QColor(200, 30, 200)},
        {"KORMELQA_7.jpg", QColor(120, 60, 0)},
    };
    for (const auto& [name, colour] : files) {
        ASSERT_TRUE(LensPictureFiles::write(folder.path(), name, colour));
    }
    // A shown prism-base list adds its number to the file name for buttons 1 and 4: base 7 and
    // button 1 give KORMELQ_7.jpg. Buttons 2 and 3 ignore it. With the list shown but empty,
    // button 1 asks for a base while button 4 falls back to the plain picture; a hidden list's
    // contents do not count.
    const struct Case {
        const char* name;
        int simulator;      // -1 none: the prism-base list is hidden; 1 shows it; 2 hides it
        const char* prism;  // the row chosen, or written by the program while the list is hidden
        int button;
        const char* shown;  // nullptr: message 228 and no window; "": the window without a picture
    } cases[] = {
        {"hidden list, no simulator", -1, "7", 1, "KORMELQ.jpg"},
        {"hidden list, simulator C", 2, "7", 4, "KORMELQA.jpg"},
        {"empty row, button 1", 1, "", 1, nullptr},
        {"empty row, button 4", 1, "", 4, "KORMELQA.jpg"},
        {"empty row, button 5, no file", 1, "", 5, ""},
        {"prism base 7, button 1", 1, "7", 1, "KORMELQ_7.jpg"},
        {"prism base 7, button 4", 1, "7", 4, "KORMELQA_7.jpg"},
        {"prism base 7, button 2", 1, "7", 2, "KORMELG.jpg"},
        {"prism base 7, button 3", 1, "7", 3, "KORMELD.jpg"},
        {"prism base 7, button 5, no file", 1, "7", 5, ""},
        {"a prism base that is no whole number, button 1", 1, "7.5", 1, nullptr},
    };
    for (const Case& c : cases) {
        for (int eye = 0; eye < 2; ++eye) {
            SCOPED_TRACE(std::string(c.name) + (eye == 0 ? " od" : " os"));
            box->clear();
            frmExamination* w = open(1);
            const LensSide s = lensSides(w)[eye];
            if (c.simulator != -1) {
                pick(s.simulator, c.simulator);
            }
            const QString prism = QString::fromLatin1(c.prism);
            // 7.5 is no row of the list, and a hidden list is not for the user to pick from; in
            // those cases the text is written by the program.
            if (s.prism->isShown() && !prism.isEmpty() && prism != QLatin1String("7.5")) {
                pick(s.prism, prism);
            } else {
                s.prism->setText(prism);
            }
            ASSERT_EQ(s.prism->isShown(), c.simulator == 1);
            std::vector<Shown> shown;
            ScriptedModals modals;
            modals.then(noteAndClose(shown));
            click((eye == 0 ? w->cmdZel_od_lens_image : w->cmdZel_os_lens_image)[c.button]);
            // Carries out the deletions that were put off to the event loop, so that the check
            // below can find no preview window still registered.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!c.shown) {
                EXPECT_TRUE(shown.empty());
                ASSERT_EQ(box->shown().size(), 1U);
                EXPECT_EQ(box->shown()[0].prompt, GetLabel(228));
                EXPECT_EQ(box->shown()[0].title, GetLabel(12));
                EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
            } else {
                EXPECT_TRUE(box->shown().empty());
                ASSERT_EQ(shown.size(), 1U);
                EXPECT_EQ(shown[0].window, "frmPicPreview");
                EXPECT_EQ(shown[0].file, QString::fromLatin1(c.shown));
                const auto file = files.find(QString::fromLatin1(c.shown));
                if (file != files.end()) {
                    // The colours are compared loosely, because JPEG does not keep them exactly.
                    EXPECT_TRUE(LensPictureFiles::near(shown[0].centre, file->second))
                        << shown[0].centre.name().toStdString();
                }
            }
            EXPECT_FALSE(FormRegistry::isLoaded<frmPicPreview>());
            delete window.data();
        }
    }
    // gApp refers to the temporary folder, which goes at the end of the test.
    gApp.reset();
}

TEST_F(ExaminationTest, TheLensDescriptionButtonsShowTheTypesTextWhileEditingOnly) {
    // A disabled type still has its button, but the text window then comes up empty; this is the
    // case i == 2 below.
    configSql("UPDATE tblExZelLenTypes SET enabled = 0 WHERE lentype_id = 2");
    const qint64 id = store({{"patient_id", 7}, {"exdate", "2025-05-01"}});
    frmExamination* w = open(6, int(id));
    for (auto* buttons : {&w->cmdZel_od_lens_image, &w->cmdZel_od_lens_info, &w->cmdZel_os_lens_image,
                          &w->cmdZel_os_lens_info}) {
        for (int i = 1; i <= 5; ++i) {
            EXPECT_FALSE((*buttons)[i]->isEnabled()) << "viewing " << i;
        }
    }
    click(w->cmdAzione[1]);
    // The buttons are the same for both eyes and open the same text, the one stored for the type
    // with the button's number.
    for (const auto* buttons : {&w->cmdZel_od_lens_info, &w->cmdZel_os_lens_info}) {
        for (int i = 1; i <= 5; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE((*buttons)[i]->isEnabled());
            std::vector<Shown> shown;
            ScriptedModals modals;
            modals.then(noteAndClose(shown));
            click((*buttons)[i]);
            ASSERT_EQ(shown.size(), 1U);
            EXPECT_EQ(shown[0].window, "frmTextPreview");
            QSqlQuery q =
                configSql("SELECT lentypefulldesc_IT FROM tblExZelLenTypes WHERE lentype_id = ?", {i});
            ASSERT_TRUE(q.next());
            EXPECT_EQ(shown[0].text, i == 2 ? QString() : q.value(0).toString());
        }
    }
    EXPECT_TRUE(box->shown().empty());
}

// The boxes the program fills are not the examiner's to correct: what one of them shows that the number
// rule does not read, an acuity too large for plain digits or a text another program stored, never stops
// the save.
TEST_F(ExaminationTest, WhatABoxTheProgramFillsShowsNeverStopsTheSave) {
    // SQLite keeps "8/10" as text even in a number column, so such a value can reach the window
    // from outside.
    const qint64 id = store({{"patient_id", 7}, {"exdate", "2009-03-05"}, {"ref_os_av_value", "8/10"}});
    frmExamination* w = open(6, int(id));
    QApplication::setActiveWindow(w);
    ASSERT_EQ(w->txtRef_os_av_value->text(), "8/10");
    click(w->cmdAzione[1]);
    w->SSTab1->setCurrentIndex(0);
    // 10^17 over 1 is too large for the value box to show in plain digits. The line that asserts
    // isNumber to be false makes sure that this still holds, since the test would prove nothing
    // otherwise.
    type(w->txtRef_od_av_num, "100000000000000000");
    type(w->txtRef_od_av_den, "1");
    ASSERT_TRUE(w->txtRef_od_av_value->isReadOnly());
    ASSERT_TRUE(w->txtRef_os_av_value->isReadOnly());
    ASSERT_FALSE(rec::isNumber(w->txtRef_od_av_value->text())) << w->txtRef_od_av_value->text().toStdString();
    box->clear();
    save();
    EXPECT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
    // Save is disabled again, so the window has gone back to viewing and the record was written.
    EXPECT_FALSE(w->cmdAzione[2]->isEnabled()) << "still editing";
    EXPECT_DOUBLE_EQ(row(id).at("ref_od_av_num").toDouble(), 1e17);
}

// A number the rule refuses stops the save with the box's name, on the page of the box; the text stays,
// the window goes on editing and the stored examination is unchanged. Every number box does so, an
// empty box and a number in either notation still save.
TEST_F(ExaminationTest, ANumberBoxThatIsNoNumberIsNamedAndKept) {
    const qint64 id = store(
        {{"patient_id", 7}, {"exdate", "2009-03-05"}, {"ref_od_tonometria", 15.0}, {"ref_os_lun_ass", 23.5}});
    const Row stored = row(id);
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        const ScopedLocale scoped(locale);
        frmExamination* w = open(6, int(id));
        QApplication::setActiveWindow(w);
        click(w->cmdAzione[1]);
        for (const ExaminationColumns::Column& c : ExaminationColumns::all()) {
            auto* field = w->findChild<QLineEdit*>(QLatin1String(c.control));
            // The order of the two conditions matters: findChild gives null for a control that is
            // no line edit, and the rule is tested before the box is asked.
            if (c.rule != ExaminationColumns::Rule::Number || field->isReadOnly()) {
                continue;
            }
            // Both kinds of separator at once, a unit and two points: none of them may be read as
            // a number, whichever sign the locale uses.
            for (const char* text : {"1.000,5", "1,000.5", "15 mmHg", "1.2.3"}) {
                SCOPED_TRACE(locale.name().toStdString() + " " + c.control + " " + text);
                box->clear();
                // Starts from the first page, so that a box on another page becomes visible only
                // if the refused save turns to it.
                w->SSTab1->setCurrentIndex(0);
                const QString before = field->text();
                type(field, QLatin1String(text));
                save();
                ASSERT_EQ(box->shown().size(), 1u);
                EXPECT_EQ(box->shown()[0].prompt, GetLabel(1785).arg(rec::captionOf(field)));
                EXPECT_NE(rec::captionOf(field), field->objectName()) << "named by its caption";
                EXPECT_EQ(field->text(), text);
                EXPECT_TRUE(field->isVisible()) << "its page is shown";
                EXPECT_EQ(QApplication::focusWidget(), field);
                EXPECT_TRUE(w->cmdAzione[2]->isEnabled());
                EXPECT_EQ(row(id), stored);
                // Puts the good text back, as the next box's save would otherwise stop at this
                // one.
                field->setText(before);
            }
        }
        delete window.data();
    }
    // The name a person reads: the box's caption, its section where it has one, and its eye.
    frmExamination* w = open(6, int(id));
    EXPECT_EQ(rec::captionOf(w->txtRef_od_tonometria), w->lblRef_od_tonometria->text() + " (ODX)");
    EXPECT_EQ(rec::captionOf(w->txtRef_os_kera_max),
              w->lblRef_os_kera->text() + " (" + w->Frame6->title() + ", OSX)");
    EXPECT_EQ(rec::captionOf(w->txtOdl_od_av_den),
              w->lblOdl_od_av_value->text() + " (" + w->Frame3->title() + ", ODX)");
    click(w->cmdAzione[1]);
    box->clear();
    // An emptied box and one with a decimal comma go into the same save: the first becomes NULL,
    // the second 24.25.
    type(w->txtRef_od_tonometria, "");
    type(w->txtRef_os_lun_ass, "24,25");
    save();
    EXPECT_TRUE(box->shown().empty());
    EXPECT_TRUE(row(id).at("ref_od_tonometria").isNull());
    EXPECT_DOUBLE_EQ(row(id).at("ref_os_lun_ass").toDouble(), 24.25);
}

namespace {

// The tab page of the examination that holds the box.
int tabOf(frmExamination* w, const QWidget* box) {
    // isAncestorOf also finds boxes that lie deeper, inside frames on the page. A box on none of
    // the pages gives -1.
    for (int i = 0; i < w->SSTab1->count(); ++i) {
        if (w->SSTab1->widget(i)->isAncestorOf(box)) {
            return i;
        }
    }
    return -1;
}

// The box typed into on its own page, as the user reaches it.
void typeOnItsPage(frmExamination* w, QWidget* box, const QString& text) {
    w->SSTab1->setCurrentIndex(tabOf(w, box));
    // A hidden box takes no focus, so typing into it would test nothing; the assertion ends this
    // helper but not the test that called it.
    ASSERT_TRUE(box->isVisible()) << box->objectName().toStdString();
    typeAndTab(box, text);
}

// The acuities of the window: numerator, denominator and the columns they are stored in.
struct AcuityBoxes {
    QLineEdit* numerator;
    QLineEdit* denominator;
    const char* stem;
};

std::vector<AcuityBoxes> acuityBoxes(frmExamination* w) {
    return {{w->txtOdl_od_av_num, w->txtOdl_od_av_den, "odl_od_av"},
            {w->txtOdl_os_av_num, w->txtOdl_os_av_den, "odl_os_av"},
            {w->txtRef_od_av_num, w->txtRef_od_av_den, "ref_od_av"},
            {w->txtRef_os_av_num, w->txtRef_os_av_den, "ref_os_av"},
            {w->txtZel_od_av_num, w->txtZel_od_av_den, "zel_od_av"},
            {w->txtZel_os_av_num, w->txtZel_os_av_den, "zel_os_av"}};
}

// Every list of the lens section on the screen: a simulator with a prism base, a pseudophakic eye, a lens
// type with a ring.
void showEveryLensList(frmExamination* w) {
    // The lists appear one after the other, so the order is fixed: the simulator brings the prism
    // base, the crystalline state 2 the eye feature, and lens type 2 the ring. The type is checked
    // by the program, as its button need not be enabled without an eye feature.
    w->SSTab1->setCurrentIndex(2);
    for (const LensSide& s : lensSides(w)) {
        pick(s.simulator, 1);
        pick(s.crystalline, 2);
        (*s.options)[2]->setChecked(true);
    }
}

}  // namespace

// Each value list of the window, typed into key by key and left with Tab, then saved: the record holds the
// number typed, also where it is no row of the list; a row in another form of the number is that row. In
// both locales.
TEST_F(ExaminationTest, ATypedValueIsSavedAsTypedInEveryValueList) {
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        const ScopedLocale scoped(locale);
        // Each round types one more value into each list. Kinds of list with fewer values sit out
        // the later rounds.
        for (size_t round = 0; round < 5; ++round) {
            SCOPED_TRACE(locale.name().toStdString() + " round " + std::to_string(round));
            frmExamination* w = open(1);
            QApplication::setActiveWindow(w);
            showEveryLensList(w);
            // Remembers what was typed where, so that the record is compared after one save with
            // the values of all the lists together.
            std::vector<std::pair<const ExaminationColumns::Column*, const TypedValue*>> typed;
            for (const ExaminationColumns::Column& c : ExaminationColumns::all()) {
                if (c.rule != ExaminationColumns::Rule::ListValue) {
                    continue;
                }
                const std::vector<TypedValue>& values = typedListValues().at(c.kind);
                if (round >= values.size()) {
                    continue;
                }
                auto* list = w->findChild<LookupCombo*>(QLatin1String(c.control));
                typeOnItsPage(w, list, QLatin1String(values[round].typed));
                // Leaving the box must not rewrite the text, neither to a row's form nor to a
                // rounded number.
                EXPECT_EQ(list->text(), QLatin1String(values[round].typed)) << c.control;
                typed.emplace_back(&c, &values[round]);
            }
            save();
            ASSERT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
            const Row r = row(w->IDScheda());
            for (const auto& [c, value] : typed) {
                EXPECT_DOUBLE_EQ(r.at(QLatin1String(c->column)).toDouble(), value->stored)
                    << c->control << " typed " << value->typed;
            }
            delete window.data();
        }
    }
}

// A value list's text that is no number, and a lookup list's text that is none of its rows, stop the save
// as a number box's does: the box named, its page shown, the focus in it, the text kept, nothing written.
TEST_F(ExaminationTest, AListTextThatIsNoValueIsNamedAndKept) {
    const qint64 id = store({{"patient_id", 7}, {"exdate", "2009-03-05"}, {"odl_od_sf", -1.5}});
    const Row stored = row(id);
    frmExamination* w = open(6, int(id));
    QApplication::setActiveWindow(w);
    click(w->cmdAzione[1]);
    showEveryLensList(w);
    for (const ExaminationColumns::Column& c : ExaminationColumns::all()) {
        const bool valueList = c.rule == ExaminationColumns::Rule::ListValue;
        if (!valueList && c.rule != ExaminationColumns::Rule::LookupId) {
            // Value lists get texts that are no numbers, lookup lists texts that match none of
            // their rows; both kinds share the checks below.
            continue;
        }
        auto* list = w->findChild<LookupCombo*>(QLatin1String(c.control));
        for (const QString& text : valueList ? malformedNumbers() : unknownLookupTexts(list)) {
            SCOPED_TRACE(std::string(c.control) + " " + text.toStdString());
            box->clear();
            const QString before = list->text();
            typeOnItsPage(w, list, text);
            // Turns to another of the three pages before saving, so that the box can be visible
            // afterwards only because the save went back to it.
            w->SSTab1->setCurrentIndex((tabOf(w, list) + 1) % 3);
            save();
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(1785).arg(rec::captionOf(list)));
            EXPECT_NE(rec::captionOf(list), list->objectName()) << "named by its caption";
            EXPECT_EQ(list->text(), text);
            EXPECT_TRUE(list->isVisible()) << "its page is shown";
            EXPECT_EQ(QApplication::focusWidget(), list);
            EXPECT_TRUE(w->cmdAzione[2]->isEnabled());
            EXPECT_EQ(row(id), stored);
            // The old text goes back in, so that the next list is the single wrong one.
            list->setText(before);
        }
    }
    EXPECT_EQ(rec::captionOf(w->cboOdl_od_sf),
              w->lblOdl_od_sf->text() + " (" + w->Frame3->title() + ", ODX)");
    EXPECT_EQ(rec::captionOf(w->cboRef_os_patology_id), w->lblRef_os_patology_id->text() + " (OSX)");
    // Emptied lists store Null.
    box->clear();
    typeOnItsPage(w, w->cboOdl_od_sf, "");
    save();
    EXPECT_TRUE(box->shown().empty());
    EXPECT_TRUE(row(id).at("odl_od_sf").isNull());
}

// A list holding only blanks is an emptied list: every value list and lookup list typed over with blanks
// saves without a word, each column Null where the record held a value.
TEST_F(ExaminationTest, AListOfBlanksIsStoredAsNull) {
    const qint64 id = store({{"patient_id", 7},
                             {"exdate", "2009-03-05"},
                             {"odl_od_sf", -1.5},
                             {"ref_od_rx", 2.0},
                             {"ref_os_patology_id", 2},
                             {"odl_filter_id", 1}});
    frmExamination* w = open(6, int(id));
    QApplication::setActiveWindow(w);
    click(w->cmdAzione[1]);
    showEveryLensList(w);
    std::vector<const ExaminationColumns::Column*> lists;
    // Last to first: an emptied choice of the lens section hides the lists that follow it.
    const std::vector<ExaminationColumns::Column>& columns = ExaminationColumns::all();
    for (auto c = columns.rbegin(); c != columns.rend(); ++c) {
        if (c->rule != ExaminationColumns::Rule::ListValue && c->rule != ExaminationColumns::Rule::LookupId) {
            continue;
        }
        auto* list = w->findChild<LookupCombo*>(QLatin1String(c->control));
        // Two lengths of blanks, because one blank might be treated as a keystroke and not as a
        // text; each must stay in the box until the save.
        for (const char* blanks : {" ", "   "}) {
            typeOnItsPage(w, list, QLatin1String(blanks));
            ASSERT_EQ(list->text(), QLatin1String(blanks)) << c->control;
        }
        lists.push_back(&*c);
    }
    // The record has to hold a value before the save, or the NULL found afterwards would prove
    // nothing.
    ASSERT_FALSE(row(id).at("ref_os_patology_id").isNull());
    box->clear();
    save();
    EXPECT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
    // Save is off when the window has returned to viewing, which shows that the save went through.
    EXPECT_FALSE(w->cmdAzione[2]->isEnabled()) << "saved";
    const Row r = row(id);
    for (const ExaminationColumns::Column* c : lists) {
        EXPECT_TRUE(r.at(QLatin1String(c->column)).isNull()) << c->control;
    }
}

// A lookup list's description typed in another letter case is that row: the record holds its id.
TEST_F(ExaminationTest, ALookupTypedInAnotherLetterCaseIsItsRow) {
    frmExamination* w = open(1);
    QApplication::setActiveWindow(w);
    std::vector<std::pair<const ExaminationColumns::Column*, QString>> typed;
    for (const ExaminationColumns::Column& c : ExaminationColumns::all()) {
        if (c.rule != ExaminationColumns::Rule::LookupId) {
            continue;
        }
        auto* list = w->findChild<LookupCombo*>(QLatin1String(c.control));
        // Without a lens type that has a ring, this list would be hidden and could not be typed
        // into.
        if (QString::fromLatin1(c.column).endsWith(QLatin1String("_brolt_ring_id"))) {
            // The ring is asked for by a lens type with a ring.
            (QString::fromLatin1(c.column).contains(QLatin1String("_od_")) ? w->optZel_od_lens
                                                                           : w->optZel_os_lens)[2]
                ->setChecked(true);
        }
        // The last row: for the crystalline state the pseudophakic one, which shows the eye feature.
        const int last = list->rowCount() - 1;
        // Column 1 is the description the user reads and column 0 the id that is stored; the typed
        // text comes from the first and the expected value from the second.
        const QString description = list->columnText(last, 1);
        // An addition has no letters ("+3.00").
        const QString text =
            description.toUpper() != description ? description.toUpper() : description.toLower();
        typeOnItsPage(w, list, text);
        EXPECT_EQ(list->text(), text) << c.control;
        typed.emplace_back(&c, list->columnText(last, 0));
    }
    save();
    ASSERT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
    const Row r = row(w->IDScheda());
    for (const auto& [c, id] : typed) {
        EXPECT_EQ(r.at(QLatin1String(c->column)).toString(), id) << c->control;
    }
}

// A refusal names a box so that it reads apart from every other one: the far and the near glasses' sphere
// of one eye, and their filters, by the caption of their group. In both languages.
TEST_F(ExaminationTest, BoxesOfOneCaptionAreNamedApartByTheirGroupsInBothLanguages) {
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language);
        // The language is set before the window is opened, because the captions that the names are
        // built from are put in place then.
        SetLanguageCode(language);
        frmExamination* w = open(1);
        QApplication::setActiveWindow(w);
        const QString far = GetLabel(206);
        const QString near = GetLabel(207);
        const QString both = GetLabel(216);
        const struct {
            LookupCombo* list;
            const char* text;
            QString name;
        } cases[] = {
            {w->cboOdl_od_sf, "abc", GetLabel(208) + " (" + far + ", ODX)"},
            {w->cboOdv_od_sf, "abc", GetLabel(208) + " (" + near + ", ODX)"},
            {w->cboOdl_os_cil, "abc", GetLabel(209) + " (" + far + ", OSX)"},
            {w->cboOdv_os_cil, "abc", GetLabel(209) + " (" + near + ", OSX)"},
            {w->cboOdl_filter_id, "xyz", GetLabel(212) + " (" + far + ", " + both + ")"},
            {w->cboOdv_filter_id, "xyz", GetLabel(212) + " (" + near + ", " + both + ")"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.list->objectName().toStdString());
            box->clear();
            typeOnItsPage(w, c.list, QLatin1String(c.text));
            save();
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(1785).arg(c.name));
            EXPECT_EQ(QApplication::focusWidget(), c.list);
            // Empties the list again; the next case would otherwise be stopped by this one if it
            // comes earlier in the check.
            typeOnItsPage(w, c.list, QString());
        }
        // No two fields that a save can refuse read alike; a fraction's two boxes and keratometry's two are
        // one field each.
        std::map<QString, std::string> names;
        for (const ExaminationColumns::Column& c : ExaminationColumns::all()) {
            using Rule = ExaminationColumns::Rule;
            if (c.rule != Rule::Number && c.rule != Rule::ListValue && c.rule != Rule::LookupId) {
                continue;
            }
            auto* field = w->findChild<QWidget*>(QLatin1String(c.control));
            ASSERT_NE(field, nullptr) << c.control;
            if (auto* edit = qobject_cast<QLineEdit*>(field); edit && edit->isReadOnly()) {
                continue;
            }
            // The four-letter ending is cut off, so that "txtRef_os_av_num" and "txtRef_os_av_den"
            // give the same stem and may share a name, while two different fields may not.
            std::string stem = c.control;
            for (const char* part : {"_num", "_den", "_min", "_max"}) {
                if (stem.size() > 4 && stem.substr(stem.size() - 4) == part) {
                    stem.resize(stem.size() - 4);
                }
            }
            const auto [at, added] = names.emplace(rec::captionOf(field), stem);
            EXPECT_TRUE(added || at->second == stem)
                << at->first.toStdString() << " names " << at->second << " and " << c.control;
        }
        delete window.data();
    }
    // The language is global and has to be put back for the tests that follow.
    SetLanguageCode(1);
}

// A new examination takes typing in its first box, the visit's date, with a stored one to start from and
// without; Tab passes by the boxes only the program writes (the acuities computed, the lens value and name)
// on every tab.
TEST_F(ExaminationTest, ANewExaminationStartsInItsDateAndTabPassesTheBoxesOnlyTheProgramWrites) {
    // The empty patient comes first: the examination stored for the second round stays in the
    // table.
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "prefilled" : "first examination");
        if (earlier) {
            store({{"patient_id", 7}, {"exdate", "2009-03-05"}, {"ref_od_av_num", 8}, {"ref_od_av_den", 10}});
        }
        frmExamination* w = open(1);
        QApplication::setActiveWindow(w);
        EXPECT_EQ(QApplication::focusWidget(), w->txtExDate);
        // One box on each page that the user can type into, used to show that the walk really got
        // there.
        const std::pair<int, QLineEdit*> pages[] = {
            {0, w->txtRef_od_av_num}, {1, w->txtRef_od_tonometria}, {2, w->txtZel_od_av_num}};
        for (const auto& [page, typed] : pages) {
            SCOPED_TRACE(page);
            w->SSTab1->setCurrentIndex(page);
            w->txtExDate->setFocus();
            const std::vector<QWidget*> stops = tabStops();
            // Without this a walk that ended before the page would find no read-only box and pass.
            EXPECT_NE(std::find(stops.begin(), stops.end(), typed), stops.end())
                << "the walk reached the page";
            for (QWidget* stop : stops) {
                const auto* edit = qobject_cast<QLineEdit*>(stop);
                EXPECT_FALSE(edit && edit->isReadOnly()) << stop->objectName().toStdString();
            }
        }
        delete window.data();
    }
}

// A fraction with a denominator of 0, or a numerator or denominator below 0, is no acuity: its save stops
// naming the box, the input kept and the stored examination unchanged, in every acuity and in either locale
// of the user. 0 over a denominator above 0 is an acuity of 0. The same for one another program stored.
TEST_F(ExaminationTest, AFractionThatIsNoAcuityStopsTheSaveNamingItsBox) {
    // Names the box that the message must point to; None is a fraction that is saved.
    enum Refused { None, Numerator, Denominator };
    // The numerator is looked at first, so -5 / 0 names it and not the denominator. A wrong number
    // is refused even when the other box is empty. The last three cases are saved: 0 / 10 is 0, 1
    // / 0.5 is 2 and 0.5 / 0.01 is 50.
    const struct {
        const char* numerator;
        const char* denominator;
        Refused refused;
        // The acuity's columns as stored afterwards: numerator, denominator and value.
        const char* stored;
    } cases[] = {
        {"5", "0", Denominator, ""},
        {"-5", "10", Numerator, ""},
        {"5", "-10", Denominator, ""},
        {"-5", "0", Numerator, ""},
        {"", "0", Denominator, ""},
        {"-5", "", Numerator, ""},
        {"0", "10", None, "0.0 10.0 0.0"},
        {"1", "0.5", None, "1.0 0.5 2.0"},
        {"0.5", "0.01", None, "0.5 0.01 50.0"},
    };
    // Reads the row with the standard tool and not over the program's connection. quote() keeps
    // NULL, "0.0" and text apart, which plain output would not.
    const auto stored = [&](qint64 id, const char* stem) {
        return sqliteTool(clinicFile(),
                          QStringLiteral("SELECT quote(%1_num) || ' ' || quote(%1_den) || ' ' || "
                                         "quote(%1_value) FROM tblExaminations WHERE "
                                         "examination_id = %2")
                              .arg(QLatin1String(stem))
                              .arg(id))
            .output.toStdString();
    };
    // Every acuity as another program wrote it: 8 / 10, and 5 / 0 with a value of 0 in the refraction's left
    // eye.
    const SqliteToolRun written = sqliteTool(
        clinicFile(),
        "INSERT INTO tblExaminations (patient_id, exdate, odl_od_av_num, odl_od_av_den, odl_od_av_value, "
        "odl_os_av_num, odl_os_av_den, odl_os_av_value, ref_od_av_num, ref_od_av_den, ref_od_av_value, "
        "ref_os_av_num, ref_os_av_den, ref_os_av_value, zel_od_av_num, zel_od_av_den, zel_od_av_value, "
        "zel_os_av_num, zel_os_av_den, zel_os_av_value) VALUES (7, '2009-03-05', 8, 10, 0.8, 8, 10, 0.8, 8, "
        "10, 0.8, 5, 0, 0, 8, 10, 0.8, 8, 10, 0.8); SELECT last_insert_rowid();");
    ASSERT_EQ(written.exitCode, 0) << written.output.toStdString();
    const qint64 id = written.output.toLongLong();
    for (const UserLocale& user : dotAndCommaUsers()) {
        SCOPED_TRACE(user.what);
        const ScopedUserLocale locale(user.names, user.qt);
        // The test needs the locale in the C library as well as in Qt, and it is skipped where the
        // system does not have it.
        if (locale.name().empty()) {
            GTEST_SKIP() << "the C library has no locale " << user.names[0]
                         << ": scripts/bootstrap generates it";
        }
        ASSERT_STREQ(std::localeconv()->decimal_point, user.decimal);
        // The cases are written with a point; this turns them into what a user of the locale
        // types, such as 0,5.
        const auto local = [&](const char* text) {
            return QString::fromLatin1(text).replace('.', user.decimal);
        };
        // The nine cases go round the six acuities: the first six take one each, and the last
        // three the first three again. The count starts anew for each locale.
        size_t next = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.numerator) + " / " + c.denominator);
            // The state that each case starts from; the UPDATE at the end of the loop has to
            // restore it.
            ASSERT_EQ(stored(id, "ref_os_av"), "5.0 0.0 0.0");
            frmExamination* w = open(6, int(id));
            QApplication::setActiveWindow(w);
            click(w->cmdAzione[1]);
            const std::vector<AcuityBoxes> acuities = acuityBoxes(w);
            // Saved untouched, the other program's 5 / 0 is refused.
            box->clear();
            save();
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(1785).arg(rec::captionOf(w->txtRef_os_av_den)));
            EXPECT_EQ(QApplication::focusWidget(), w->txtRef_os_av_den);
            // Makes the left eye's stored fraction 5 / 10, so that a refusal after this can come
            // only from the case itself.
            typeOnItsPage(w, w->txtRef_os_av_den, local("10"));

            // Each case in another acuity, round the six.
            const AcuityBoxes& a = acuities[next++ % acuities.size()];
            typeOnItsPage(w, a.numerator, local(c.numerator));
            typeOnItsPage(w, a.denominator, local(c.denominator));
            box->clear();
            save();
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
                EXPECT_TRUE(w->cmdAzione[2]->isEnabled()) << "still editing";
                // A refused save writes nothing, so the acuity is as it was stored, which is 5 / 0
                // for the refraction's left eye and 8 / 10 for the others.
                EXPECT_EQ(stored(id, a.stem),
                          a.stem == std::string("ref_os_av") ? "5.0 0.0 0.0" : "8.0 10.0 0.8");
            }
            delete window.data();
            // The order of the assignments matters in the round where the case's acuity is
            // ref_os_av itself: each column is then set twice, and SQLite takes the rightmost
            // value, so 5 / 0 comes back.
            sqliteTool(clinicFile(),
                       QStringLiteral("UPDATE tblExaminations SET %1_num = 8, %1_den = 10, %1_value = 0.8, "
                                      "ref_os_av_num = 5, ref_os_av_den = 0, ref_os_av_value = 0 WHERE "
                                      "examination_id = %2")
                           .arg(QLatin1String(a.stem))
                           .arg(id));
        }
    }
}

// A new examination starts from the patient's last one, 9 / 10 = 0.9 in every acuity. Typed into, a fraction
// works its value out again; one left with a box empty has none, never the last examination's. A value a
// test confirmed beside two empty boxes is saved as it stands. The row read back from the clinic file.
TEST_F(ExaminationTest, ATypedFractionLeftWithABoxEmptyHasNoValue) {
    enum Box { Numerator, Denominator };
    struct Typed {
        Box box;
        const char* text;
    };
    // A test's result empties the numerator and denominator that came from the last examination,
    // which is why those rows are stored with NULL in both. Typing works the value out from what
    // the two boxes hold: 6 / 12 = 0.5, 9 / 12 = 0.75 and, with the copied denominator, 5 / 10 =
    // 0.5.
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
        {"numerator cleared", "ref_od_av", nullptr, {{Numerator, ""}}, "", "NULL 10.0 NULL"},
        {"denominator cleared", "odl_os_av", nullptr, {{Denominator, ""}}, "", "9.0 NULL NULL"},
        {"both cleared", "zel_od_av", nullptr, {{Numerator, ""}, {Denominator, ""}}, "", "NULL NULL NULL"},
        {"numerator cleared and typed again",
         "zel_os_av",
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
        {"a test's result in the lens section", "zel_od_av", "0.7", {}, "0.7", "NULL NULL 0.7"},
    };
    const auto stored = [&](qint64 id, const char* stem) {
        return sqliteTool(clinicFile(),
                          QStringLiteral("SELECT quote(%1_num) || ' ' || quote(%1_den) || ' ' || "
                                         "quote(%1_value) FROM tblExaminations WHERE examination_id = %2")
                              .arg(QLatin1String(stem))
                              .arg(id))
            .output.trimmed()
            .toStdString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case saves an examination of today, which would be the latest one for the next
        // case, so the table is emptied first.
        clinicSql("DELETE FROM tblExaminations");
        Row last{{"patient_id", 7}, {"exdate", "2025-06-01"}, {"exdesc", "last"}};
        for (const char* stem :
             {"odl_od_av", "odl_os_av", "ref_od_av", "ref_os_av", "zel_od_av", "zel_os_av"}) {
            last[QLatin1String(stem) + "_num"] = 9;
            last[QLatin1String(stem) + "_den"] = 10;
            last[QLatin1String(stem) + "_value"] = 0.9;
        }
        store(last);
        frmExamination* w = open(1);
        QApplication::setActiveWindow(w);
        const std::vector<AcuityBoxes> acuities = acuityBoxes(w);
        // The stems are character pointers, so they are compared as strings and not by address.
        const auto acuity = std::find_if(acuities.begin(), acuities.end(),
                                         [&](const AcuityBoxes& a) { return std::string(a.stem) == c.stem; });
        ASSERT_NE(acuity, acuities.end());
        // "ref_os_av" is the value box "txtRef_os_av_value".
        const QString valueName = QStringLiteral("txt") + QChar(c.stem[0]).toUpper() +
                                  QLatin1String(c.stem + 1) + QStringLiteral("_value");
        auto* value = w->findChild<QLineEdit*>(valueName);
        ASSERT_NE(value, nullptr) << valueName.toStdString();
        if (c.result) {
            // Comes before the typing, as in use, where the result is written when the test ends
            // and the examiner may then change the boxes.
            ResultTargets::find("frmExamination")->setFieldText(valueName, -1, c.result);
        }
        for (const Typed& t : c.typed) {
            typeOnItsPage(w, t.box == Numerator ? acuity->numerator : acuity->denominator, t.text);
        }
        EXPECT_EQ(value->text(), c.shown);
        box->clear();
        save();
        ASSERT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
        EXPECT_EQ(stored(lastId(), c.stem), c.stored);
        delete window.data();
    }
}
