/*
 * Tests the data export from the database to the saved file: frmDataExport::BuildPrePostVisus
 * joins implants with the examinations before and after them into stpPrePostVisus, the window
 * shows those rows in a grid, and GridWorkbook::save writes the grid as an xlsx file. Most tests
 * add patients, implants and examinations, open the window, choose entry 1 of cboExport and click
 * cmdAzione[1]. The save dialog's answers have to be queued in dialogs before that click, and
 * messages are collected in box. Saved files are read back by a separate Python reader. Other
 * tests cover failing disks, file modes, leftover part-files and protected targets.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/capp.h"
#include "core/database.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/datacontrol.h"
#include "platform/dialogservice.h"
#include "platform/formregistry.h"
#include "reports/frmdataexport.h"
#include "reports/gridworkbook.h"
#include "reports/reportwindows.h"
#include "support/childprocess.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/filemodes.h"
#include "support/folderstate.h"
#include "support/realsavedialog.h"
#include "support/recordingdialogs.h"
#include "support/recordingmsgbox.h"
#include "support/scopedhome.h"
#include "support/scopedprogramfiles.h"
#include "support/tempprogramfolder.h"
#include "support/userlocale.h"
#include "syncrefusal.h"

namespace {

// A program that saves workbooks into a folder, one after another, until it is killed.
int workbookWriter(const QStringList& arguments) {
    // With 20000 rows a save takes long enough for the parent, which polls every millisecond, to
    // see the hidden part-file and kill the process while it is there.
    QStandardItemModel model(20000, 3);
    for (int r = 0; r < model.rowCount(); ++r) {
        // The model takes ownership of its items, so they are not deleted here.
        model.setItem(r, 0, new QStandardItem(QString::number(r)));
        model.setItem(r, 1, new QStandardItem(QStringLiteral("Paziente %1").arg(r)));
        model.setItem(r, 2, new QStandardItem(QStringLiteral("0.5")));
    }
    // One entry per column, in column order. The third column stays text although it holds "0.5".
    const std::vector<GridWorkbook::Cell> cells = {GridWorkbook::Cell::Number, GridWorkbook::Cell::Text,
                                                   GridWorkbook::Cell::Text};
    // There is no way out but being killed. A new number each time gives every save its own
    // target, so no finished workbook is replaced.
    for (int n = 0;; ++n) {
        GridWorkbook::save(model, cells,
                           QDir(arguments.at(0)).filePath(QStringLiteral("acuita_%1.xlsx").arg(n)));
    }
}

// The initialiser runs before any test does, so the role is known when the program is started
// again as a child.
const bool registered = child::registerRole("workbook-writer", workbookWriter);

// Files whose names begin with a dot are hidden to Qt, so without QDir::Hidden the list would be
// empty. Folders are left out.
QStringList hiddenFiles(const QString& folder) {
    return QDir(folder).entryList({".*"}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// An acuity that was never measured.
constexpr std::optional<double> none;

// One row of stpPrePostVisus as the tests compare it. The acuities are optional, so a null and a
// measured 0 are different values; the comparison is exact, with no tolerance on the doubles.
struct ScratchRow {
    qint64 patient;
    QString plantdate;
    std::optional<double> preRef;
    std::optional<double> preSim;
    std::optional<double> postRef;
    QString eye;
    bool operator==(const ScratchRow&) const = default;
};

// GoogleTest finds this overload through the type's namespace and uses it in failure messages,
// which would otherwise show the raw bytes of a row.
void PrintTo(const ScratchRow& r, std::ostream* os) {
    const auto acuity = [](const std::optional<double>& v) {
        return v ? QString::number(*v).toStdString() : "none";
    };
    *os << r.patient << " " << r.plantdate.toStdString() << " " << acuity(r.preRef) << " " << acuity(r.preSim)
        << " " << acuity(r.postRef) << " " << r.eye.toStdString();
}

std::optional<double> acuityOf(const QVariant& value) {
    return value.isNull() ? none : std::optional<double>(value.toDouble());
}

class DataExportTest : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    // A fatal assertion in the base set-up only leaves that function, hence the check before going
    // on. The eye labels are read afterwards because they come from the database; they are what
    // eye_type_desc is compared with.
    void SetUp() override {
        DatabaseTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(out.isValid());
        right = GetLabel(94);
        left = GetLabel(95);
    }

    // Windows go before the databases they show. Unloading may leave a deletion posted, and with
    // no event loop running it has to be delivered by hand; only then does the base class take the
    // connections down.
    void TearDown() override {
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmMDI::clearMenuActions();
        DatabaseTest::TearDown();
    }

    static qint64 addPatient(const QString& surname, const QString& firstname) {
        return clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES (?, ?)", {surname, firstname})
            .lastInsertId()
            .toLongLong();
    }

    // Date and eye type are variants so that a test can store a null for either.
    static void addImplant(qint64 patient, const QVariant& date, const QVariant& eyeType) {
        clinicSql("INSERT INTO tblZelPlants (patient_id, plantdate, planteyetype) VALUES (?, ?, ?)",
                  {patient, date, eyeType});
    }

    // An examination with the acuities right reference, right simulator, left reference, left simulator.
    static void addExamination(qint64 patient, const QString& exdate, const QString& created,
                               const QVariantList& acuities) {
        // value(i) past the end of a list gives an invalid variant, which is stored as null. A
        // call with two acuities such as {0.5, 0.3} therefore sets the right eye and leaves the
        // left one unmeasured.
        clinicSql(
            "INSERT INTO tblExaminations (patient_id, exdate, creationdate, ref_od_av_value, "
            "zel_od_av_value, ref_os_av_value, zel_os_av_value) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {patient, exdate, created, acuities.value(0), acuities.value(1), acuities.value(2),
             acuities.value(3)});
    }

    // Ordered by rowid, so a comparison also checks the order in which the build inserted its
    // rows. A null date comes back as an empty string.
    static std::vector<ScratchRow> scratchRows() {
        std::vector<ScratchRow> rows;
        QSqlQuery q = db::select(gConnCfg,
                                 "SELECT patient_id, plantdate, av_pre_ref_value, av_pre_sim_value, "
                                 "av_post_ref_value, eye_type_desc FROM stpPrePostVisus ORDER BY rowid");
        while (q.next()) {
            rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), acuityOf(q.value(2)),
                            acuityOf(q.value(3)), acuityOf(q.value(4)), q.value(5).toString()});
        }
        return rows;
    }

    static frmDataExport* open() { return FormRegistry::form<frmDataExport>(); }

    // Null when the grid has no model, which is how the tests recognise an emptied grid; a query
    // without rows still gives a model.
    static QSqlQueryModel* grid(frmDataExport* w) {
        return qobject_cast<QSqlQueryModel*>(w->VSFlexGrid1->model());
    }

    // The workbook's first sheet as python3-openpyxl reads it: per row, the cells as [type, value].
    static QJsonArray readWorkbook(const QString& file) {
        // The path is passed as an argument and not pasted into the script, so names with quotes
        // or non-ASCII letters need no escaping. A date cell carries a third entry, its number
        // format. If the script fails, the output is no JSON and the array is empty, so the
        // callers' size checks fail as well.
        QProcess python;
        python.start("/usr/bin/python3",
                     {"-c",
                      "import json, sys, datetime, openpyxl\n"
                      "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                      "def cell(c):\n"
                      "    v = c.value\n"
                      "    if isinstance(v, datetime.datetime):\n"
                      "        return ['date', v.strftime('%Y-%m-%d'), c.number_format]\n"
                      "    if isinstance(v, (int, float)):\n"
                      "        return ['number', v]\n"
                      "    return ['text' if v is not None else 'empty', v]\n"
                      "print(json.dumps([[cell(c) for c in row] for row in ws.iter_rows()]))\n",
                      file});
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    }

    // The sheet's page margins as the reader takes them: left, right, top, bottom, header, footer.
    static QJsonArray readPageMargins(const QString& file) {
        QProcess python;
        python.start("/usr/bin/python3",
                     {"-c",
                      "import json, sys, openpyxl\n"
                      "m = openpyxl.load_workbook(sys.argv[1]).worksheets[0].page_margins\n"
                      "print(json.dumps([m.left, m.right, m.top, m.bottom, m.header, m.footer]))\n",
                      file});
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    }

    // The target folder for most exports, removed with its contents when the fixture is destroyed.
    QTemporaryDir out;
    ScopedRecordingMsgBox box;
    // Stands in for the file dialogs: each entry pushed to files answers one request, std::nullopt
    // being a cancel, and asked records what was requested.
    ScopedRecordingDialogs dialogs;
    // Fixes the decimal point for numbers shown as text, whatever the machine's settings; tests
    // about locales set their own on top.
    ScopedLocale locale{dotLocale()};
    QString right;
    QString left;
};

}  // namespace

// Type 1 gives a right-eye row, 2 a left-eye row and 3 both, right first; 4, 0 and null give none,
// so six implants make four rows. The examination is dated before every implant, so the value
// after the implant is empty throughout.
TEST_F(DataExportTest, EyeTypesGiveTheirRowsRightEyeFirst) {
    const qint64 a = addPatient("Rossi", "Anna");
    addExamination(a, "2024-01-01", "2024-01-01 10:00:00", {0.1, 0.2, 0.3, 0.4});
    addImplant(a, "2024-02-01", 1);
    addImplant(a, "2024-02-02", 2);
    addImplant(a, "2024-02-03", 3);
    addImplant(a, "2024-02-04", 4);
    addImplant(a, "2024-02-05", 0);
    addImplant(a, "2024-02-06", QVariant());
    frmDataExport::BuildPrePostVisus();
    const std::vector<ScratchRow> expected = {
        {a, "2024-02-01", 0.1, 0.2, none, right},
        {a, "2024-02-02", 0.3, 0.4, none, left},
        {a, "2024-02-03", 0.1, 0.2, none, right},
        {a, "2024-02-03", 0.3, 0.4, none, left},
    };
    EXPECT_EQ(scratchRows(), expected);
    // DISTINCT over both names must leave one row, which shows that each inserted row carries the
    // patient's full name.
    QSqlQuery names = db::select(gConnCfg, "SELECT DISTINCT surname, firstname FROM stpPrePostVisus");
    ASSERT_TRUE(names.next());
    EXPECT_EQ(names.value(0).toString(), "Rossi");
    EXPECT_EQ(names.value(1).toString(), "Anna");
    EXPECT_FALSE(names.next());
}

// Examinations dated up to and including the implant day count as before, those from that day on
// as after, and within each group the latest creationdate decides. In the case of the latest
// created, 2024-01-10 was created on 02-20 and beats 2024-02-01, created on 02-02, giving 0.1;
// afterwards 2024-03-05, created on 03-20, beats 2024-06-01, created on 03-10, giving 0.9.
TEST_F(DataExportTest, TheExaminationChoiceBeforeAndAfterTheImplant) {
    const struct {
        const char* what;
        std::vector<std::tuple<const char*, const char*, QVariantList>> exams;  // exdate, created, acuities
        // Empty stands for no implant date and is stored as null below. Such an implant still gets
        // a row, with no acuity on either side.
        QString plantdate;
        ScratchRow rightRow;  // patient and eye filled in below
    } cases[] = {
        {"no examinations", {}, "2024-03-01", {0, "2024-03-01", none, none, none, {}}},
        {"an examination on the implant day serves both",
         {{"2024-03-01", "2024-03-01 09:00:00", {0.5, 0.6, 0.7, 0.8}}},
         "2024-03-01",
         {0, "2024-03-01", 0.5, 0.6, 0.5, {}}},
        {"the day itself with a time of day",
         {{"2024-03-01 16:30:00", "2024-03-01 16:30:00", {0.5, 0.6, 0.7, 0.8}}},
         "2024-03-01",
         {0, "2024-03-01", 0.5, 0.6, 0.5, {}}},
        {"the latest created wins, not the latest dated",
         {{"2024-01-10", "2024-02-20 10:00:00", {0.1, 0.15, 0, 0}},
          {"2024-02-01", "2024-02-02 10:00:00", {0.2, 0.25, 0, 0}},
          {"2024-03-05", "2024-03-20 10:00:00", {0.9, 0.95, 0, 0}},
          {"2024-06-01", "2024-03-10 10:00:00", {0.8, 0.85, 0, 0}}},
         "2024-03-01",
         {0, "2024-03-01", 0.1, 0.15, 0.9, {}}},
        {"a day before and a day after only",
         {{"2024-02-29", "2024-02-29 10:00:00", {0.3, 0.35, 0, 0}},
          {"2024-03-02", "2024-03-02 10:00:00", {0.6, 0.65, 0, 0}}},
         "2024-03-01",
         {0, "2024-03-01", 0.3, 0.35, 0.6, {}}},
        {"empty values stay empty",
         {{"2024-02-01", "2024-02-01 10:00:00", {QVariant(), QVariant(), 0.3, 0.3}},
          {"2024-04-01", "2024-04-01 10:00:00", {QVariant(), 0.4, 0.3, 0.3}}},
         "2024-03-01",
         {0, "2024-03-01", none, none, none, {}}},
        {"a measured 0 stays 0",
         {{"2024-02-01", "2024-02-01 10:00:00", {0, 0, 0.3, 0.3}},
          {"2024-04-01", "2024-04-01 10:00:00", {0, 0.4, 0.3, 0.3}}},
         "2024-03-01",
         {0, "2024-03-01", 0, 0, 0, {}}},
        {"no implant date",
         {{"2024-02-01", "2024-02-01 10:00:00", {0.5, 0.5, 0.5, 0.5}}},
         QString(),
         {0, "", none, none, none, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Patients from earlier rounds stay, which does no harm: without an implant they produce
        // no rows.
        clinicSql("DELETE FROM tblZelPlants");
        clinicSql("DELETE FROM tblExaminations");
        const qint64 p = addPatient("Verdi", "Bruno");
        // Another patient's examination never counts.
        const qint64 other = addPatient("Neri", "Carla");
        // Dated on the implant day and created in 2030, it would win on both sides if the choice
        // ignored the patient, and 0.05 appears in no expected row.
        addExamination(other, "2024-03-01", "2030-01-01 10:00:00", {0.05, 0.05, 0.05, 0.05});
        for (const auto& [exdate, created, acuities] : c.exams) {
            addExamination(p, exdate, created, acuities);
        }
        addImplant(p, c.plantdate.isEmpty() ? QVariant() : QVariant(c.plantdate), 1);
        frmDataExport::BuildPrePostVisus();
        // Copied because the case is const and the patient's id is known only now.
        ScratchRow expected = c.rightRow;
        expected.patient = p;
        expected.eye = right;
        EXPECT_EQ(scratchRows(), std::vector<ScratchRow>{expected});
    }
}

// Walks the window through its states: opened with the blank entry, filled by choosing the export,
// then emptied again by going back.
TEST_F(DataExportTest, TheWindowOpensEmptyAndShowsTheRowsOfTheChoice) {
    const qint64 b = addPatient("Bianchi", "Dario");
    const qint64 a = addPatient("Rossi", "Anna");
    // Implant order is by date; the grid's by patient, then right eye before left.
    addImplant(a, "2024-01-01", 3);
    addImplant(b, "2024-02-01", 2);
    addExamination(a, "2023-12-01", "2023-12-01 10:00:00", {0.4, 0.5, 0.6, 0.7});
    frmDataExport* w = open();
    EXPECT_EQ(w->windowTitle(), GetLabel(320));
    EXPECT_EQ(w->cboExport->count(), 2);
    EXPECT_EQ(w->cboExport->currentIndex(), 0);
    // The blank entry carries -1 and the export 0, so item data and list position differ by one.
    EXPECT_EQ(w->cboExport->itemData(0).toInt(), -1);
    EXPECT_EQ(w->cboExport->itemText(1), GetLabel(322));
    EXPECT_EQ(w->cboExport->itemData(1).toInt(), 0);
    EXPECT_EQ(grid(w), nullptr);
    EXPECT_FALSE(w->cmdAzione[1]->isEnabled());

    // The change of index alone triggers the build and fills the grid; there is no separate button
    // for it.
    w->cboExport->setCurrentIndex(1);
    QSqlQueryModel* model = grid(w);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_TRUE(w->cmdAzione[1]->isEnabled());
    // Bianchi was added first.
    const QVariant rows[3][8] = {
        {b, "Bianchi", "Dario", "2024-02-01", QVariant(), QVariant(), QVariant(), left},
        {a, "Rossi", "Anna", "2024-01-01", 0.4, 0.5, QVariant(), right},
        {a, "Rossi", "Anna", "2024-01-01", 0.6, 0.7, QVariant(), left},
    };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 8; ++c) {
            // Compared as text, so an integer id matches whatever number type the query returns,
            // and a null matches the empty variant.
            EXPECT_EQ(model->data(model->index(r, c)).toString(), rows[r][c].toString()) << r << " " << c;
        }
    }

    // The empty choice only empties the grid; the table keeps its rows.
    w->cboExport->setCurrentIndex(0);
    EXPECT_EQ(grid(w), nullptr);
    EXPECT_FALSE(w->cmdAzione[1]->isEnabled());
    EXPECT_EQ(scratchRows().size(), 3u);
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(DataExportTest, WithoutImplantsTheGridIsEmptyAndExportDisabled) {
    // A leftover row for a patient that does not exist: the build must clear the table even when
    // it has nothing to put in.
    db::exec(gConnCfg, "INSERT INTO stpPrePostVisus (patient_id) VALUES (99)");
    addPatient("Rossi", "Anna");
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    ASSERT_NE(grid(w), nullptr);
    EXPECT_EQ(grid(w)->rowCount(), 0);
    // The eight columns show that the query ran and found nothing, as opposed to a grid without a
    // model.
    EXPECT_EQ(grid(w)->columnCount(), 8);
    EXPECT_FALSE(w->cmdAzione[1]->isEnabled());
    EXPECT_TRUE(scratchRows().empty());
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(DataExportTest, AFailedBuildShowsItsErrorAndLeavesTheGridEmpty) {
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 1);
    db::exec(gConnCfg, "INSERT INTO stpPrePostVisus (patient_id) VALUES (99)");
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    ASSERT_EQ(grid(w)->rowCount(), 1);
    // Back to the blank entry first, because setting the index it already has would signal no
    // change and start no build.
    w->cboExport->setCurrentIndex(0);
    // The build can no longer read the examinations, while the implant that needs them is still
    // there.
    clinicSql("ALTER TABLE tblExaminations RENAME TO tblExaminationsGone");
    w->cboExport->setCurrentIndex(1);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1880)));
    // The prompt opens with the label and also has to carry the database's own message, which
    // names the table.
    EXPECT_TRUE(box->shown()[0].prompt.contains("tblExaminations"));
    EXPECT_EQ(grid(w), nullptr);
    EXPECT_FALSE(w->cmdAzione[1]->isEnabled());
    // The table keeps the rows of the last build that completed.
    ASSERT_EQ(scratchRows().size(), 1u);
    EXPECT_EQ(scratchRows()[0].patient, a);
    EXPECT_TRUE(FormRegistry::isLoaded<frmDataExport>());
}

// Blank, slash and backslash each become one underscore, and runs are not merged: two blanks, two
// slashes and two backslashes give six underscores. Tabs, quotes, dots and accented letters pass
// unchanged.
TEST_F(DataExportTest, CleanFileNameReplacesBlanksAndSlashesOnly) {
    const struct {
        const char* text;
        const char* clean;
    } cases[] = {
        {"", ""},
        {"Acuity", "Acuity"},
        {"Acuity pre/post", "Acuity_pre_post"},
        {"a\\b c/d", "a_b_c_d"},
        {"  //\\\\", "______"},
        {"l'acuità \"x\".(y)", "l'acuità_\"x\".(y)"},
        {"tab\there", "tab\there"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frmDataExport::CleanFileName(QString::fromUtf8(c.text)), QString::fromUtf8(c.clean))
            << c.text;
    }
}

// The labels hold quotes, an apostrophe, a semicolon and SQL words, which would break or change
// the grid's query if they were pasted into it unquoted. They must come out as plain header text
// with just the blanks and slashes replaced.
TEST_F(DataExportTest, GridCaptionsAreTheCleanedLabelsWhateverTheyHold) {
    configSql("UPDATE tblLabels SET label_IT = ? WHERE label_id = 174", {"Cog nome"});
    configSql("UPDATE tblLabels SET label_IT = ? WHERE label_id = 173", {"No/me"});
    configSql("UPDATE tblLabels SET label_IT = ? WHERE label_id = 327", {"Data\\impianto"});
    configSql("UPDATE tblLabels SET label_IT = ? WHERE label_id = 324", {"Pre \"ref\" l'AV; DROP TABLE x"});
    configSql("UPDATE tblLabels SET label_IT = ? WHERE label_id = 325", {"Pre sim"});
    configSql("UPDATE tblLabels SET label_IT = ? WHERE label_id = 326", {"Post ref"});
    configSql("UPDATE tblLabels SET label_IT = ? WHERE label_id = 201", {"Occhio"});
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 1);
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    QSqlQueryModel* model = grid(w);
    ASSERT_NE(model, nullptr);
    // The first caption is the fixed text ID; the other seven come from the labels set above, in
    // grid order.
    const QStringList expected = {
        "ID",      "Cog_nome", "No_me", "Data_impianto", "Pre_\"ref\"_l'AV;_DROP_TABLE_x",
        "Pre_sim", "Post_ref", "Occhio"};
    ASSERT_EQ(model->columnCount(), expected.size());
    for (int c = 0; c < expected.size(); ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), expected[c]) << c;
    }
    // The row is still found and no message appeared, so the captions did not disturb the query.
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(DataExportTest, TheSavedWorkbookHoldsTheCaptionRowAndTheGridsRows) {
    configSql("UPDATE tblLabels SET label_IT = ? WHERE label_id = 322", {"Acuity pre/post"});
    ScopedClock clock{std::make_unique<FakeClock>()};
    // A fixed time makes the proposed file name predictable: the cleaned label followed by
    // _2024_03_05_14_07_09.
    static_cast<FakeClock&>(clockSource()).time = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    const qint64 a = addPatient("Rossi", "Anna");
    const qint64 b = addPatient("Bianchi", "Dario");
    addImplant(b, "2024-01-01", 3);
    addImplant(a, "2024-02-01", 2);
    // Bianchi's examination precedes the implant and fills the two columns before it for each eye;
    // Rossi's follows the implant and fills only the column after it, with the left reference 0.3.
    addExamination(b, "2023-12-01", "2023-12-01 10:00:00", {0.4, 0.5, 0.6, 0.75});
    addExamination(a, "2024-03-01", "2024-03-01 10:00:00", {0.1, 0.2, 0.3, 0.4});
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    const QString file = QDir(out.path()).filePath("export.xlsx");
    // Queued before the click, since the dialog is asked for and answered while click() runs.
    dialogs->files.push_back(file);
    w->cmdAzione[1]->click();
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].kind, "save");
    EXPECT_EQ(dialogs->asked[0].name, "Acuity_pre_post_2024_03_05_14_07_09.xlsx");
    EXPECT_TRUE(box->shown().empty());
    // Nothing but the workbook is left in the folder.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"export.xlsx"});
    // The owner's alone: it holds patients' data.
    EXPECT_EQ(modeOf(file), "600");

    const QJsonArray sheet = readWorkbook(file);
    // The caption row and three rows: one for Rossi's left eye, two for Bianchi's eyes.
    ASSERT_EQ(sheet.size(), 4);
    const QStringList captions = {"ID",
                                  "Cognome",
                                  "Nome",
                                  "Data_impianto",
                                  "Acuità_pre_(refrazione)",
                                  "Acuità_pre_(simulatore)",
                                  "Acuità_post_(refrazione)",
                                  "Tipo"};
    for (int c = 0; c < captions.size(); ++c) {
        EXPECT_EQ(sheet[0][c][0].toString(), "text");
        EXPECT_EQ(sheet[0][c][1].toString(), captions[c]);
    }
    // These build expected cells in the shape readWorkbook returns, so whole cells can be
    // compared, type included.
    const auto number = [](double v) { return QJsonArray{"number", v}; };
    const auto text = [](const QString& v) { return QJsonArray{"text", v}; };
    const QJsonArray empty{"empty", QJsonValue::Null};
    // By patient id: Rossi first (added first), then Bianchi right and left.
    const QJsonArray rows[] = {
        {number(double(a)), text("Rossi"), text("Anna"), QJsonArray{"date", "2024-02-01", "dd/mm/yyyy"},
         empty, empty, number(0.3), text(left)},
        {number(double(b)), text("Bianchi"), text("Dario"), QJsonArray{"date", "2024-01-01", "dd/mm/yyyy"},
         number(0.4), number(0.5), empty, text(right)},
        {number(double(b)), text("Bianchi"), text("Dario"), QJsonArray{"date", "2024-01-01", "dd/mm/yyyy"},
         number(0.6), number(0.75), empty, text(left)},
    };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 8; ++c) {
            // A date that was written as text would fail here on its type, even if it looked the
            // same in a spreadsheet.
            EXPECT_EQ(sheet[r + 1][c].toArray(), rows[r][c].toArray()) << r << " " << c;
        }
    }
}

// In either decimal form of the user's locale, a reader of the workbook finds in each number cell the
// grid's value and reads the page set-up; the thread's numbers follow the user's locale again after the
// save, after one that failed too.
TEST_F(DataExportTest, TheWorkbookHoldsTheGridsNumbersInEitherLocale) {
    const qint64 a = addPatient("Rossi", "Anna");
    const qint64 b = addPatient("Bianchi", "Dario");
    addImplant(a, "2024-02-01", 3);
    addImplant(b, "2024-03-01", 1);
    // Both patients have examinations on either side of the implant, so no acuity is empty and
    // each number column can be compared in every row. Values such as 0.58 and 0.125 have decimals
    // that a wrong separator would spoil.
    addExamination(a, "2024-01-10", "2024-01-10 10:00:00", {0.58, 0.125, 1.0, 0.05});
    addExamination(a, "2024-02-20", "2024-02-20 10:00:00", {0.8, 0.63, 1.25, 0.4});
    addExamination(b, "2024-02-01", "2024-02-01 10:00:00", {0.32, 0.16, 0.9, 0.9});
    addExamination(b, "2024-04-01", "2024-04-01 10:00:00", {2.0, 0.5, 0.9, 0.9});
    const struct {
        const char* what;
        // Locale names to try for the C library. C.UTF-8 serves in place of en_US because it
        // writes the same decimal point.
        std::vector<const char*> names;
        QLocale qt;
        const char* decimal;
        const char* shown;  // the grid's text of Rossi's right reference acuity before the implant
    } locales[] = {
        {"it_IT", {"it_IT.UTF-8"}, commaLocale(), ",", "0,58"},
        {"en_US", {"en_US.UTF-8", "C.UTF-8"}, dotLocale(), ".", "0.58"},
    };
    const int numberColumns[] = {0, 4, 5, 6};
    for (const auto& l : locales) {
        SCOPED_TRACE(l.what);
        // Sets the locale of the C library and of Qt together for this round. An empty name means
        // none of the candidates is installed, and the test is skipped.
        const ScopedUserLocale user(l.names, l.qt);
        if (user.name().empty()) {
            GTEST_SKIP() << "the C library has no locale " << l.names[0]
                         << ": scripts/bootstrap generates it";
        }
        // Makes sure the C library really uses this separator; otherwise the comparisons below
        // would prove nothing about the locale.
        ASSERT_STREQ(std::localeconv()->decimal_point, l.decimal);
        box->clear();
        frmDataExport* w = open();
        w->cboExport->setCurrentIndex(1);
        QSqlQueryModel* model = grid(w);
        ASSERT_EQ(model->rowCount(), 3);
        const QModelIndex first = model->index(0, 4);
        // The text comes from the delegate, as the view would draw it, and follows the locale,
        // unlike the value in the model.
        auto* delegate = qobject_cast<QStyledItemDelegate*>(w->VSFlexGrid1->itemDelegateForIndex(first));
        ASSERT_NE(delegate, nullptr);
        EXPECT_EQ(delegate->displayText(first.data(), w->VSFlexGrid1->locale()), l.shown);

        const QString file = QDir(out.path()).filePath(QStringLiteral("export_%1.xlsx").arg(l.what));
        dialogs->files.push_back(file);
        {
            // Files may not grow past 1024 bytes inside this block, so the first save fails
            // part-way. Leaving the block lifts the limit for the second one.
            const ScopedFileSizeLimit limit(1024);
            w->cmdAzione[1]->click();
        }
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1881)));
        // The save must put the thread's separator back even when it ends in an error.
        EXPECT_STREQ(std::localeconv()->decimal_point, l.decimal);

        // The failed attempt used up the queued answer, so the second click needs its own.
        dialogs->files.push_back(file);
        w->cmdAzione[1]->click();
        // Still the one message of the failed save: the second added none.
        EXPECT_EQ(box->shown().size(), 1u);
        EXPECT_STREQ(std::localeconv()->decimal_point, l.decimal);

        const QJsonArray sheet = readWorkbook(file);
        ASSERT_EQ(sheet.size(), 4);
        for (int r = 0; r < 3; ++r) {
            for (const int c : numberColumns) {
                const QVariant value = model->data(model->index(r, c));
                ASSERT_FALSE(value.isNull()) << r << " " << c;
                EXPECT_EQ(sheet[r + 1][c][0].toString(), "number") << r << " " << c;
                // Exact equality: 0.58 must come back as the same double, not merely a near one.
                EXPECT_EQ(sheet[r + 1][c][1].toDouble(), value.toDouble()) << r << " " << c;
            }
        }
        // Margins are decimal fractions in the file as well, and one written as 0,7 would be no
        // number to the reader.
        EXPECT_EQ(readPageMargins(file), (QJsonArray{0.7, 0.7, 0.75, 0.75, 0.3, 0.3}));
        // Closes the window and delivers its deletion, so the next round opens one built under the
        // next locale.
        w->cmdAzione[0]->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An acuity that no examination holds is an empty cell in the grid and in the workbook, never a 0 that
// reads as blindness; the measured ones stay numbers.
TEST_F(DataExportTest, AnAcuityNeverMeasuredIsAnEmptyCellInTheGridAndTheWorkbook) {
    const qint64 a = addPatient("Rossi", "Anna");
    const qint64 b = addPatient("Bianchi", "Dario");
    // Rossi: no examination before the implant; one after it without the left eye's reference.
    addImplant(a, "2024-03-01", 3);
    addExamination(a, "2024-04-01", "2024-04-01 10:00:00", {0.8, 0.7, QVariant(), 0.6});
    // Bianchi: before the implant a reference acuity without the simulator's; nothing after it.
    addImplant(b, "2024-03-01", 1);
    addExamination(b, "2024-02-01", "2024-02-01 10:00:00", {0.5, QVariant(), 0.4, 0.4});
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    QSqlQueryModel* model = grid(w);
    ASSERT_EQ(model->rowCount(), 3);
    // Before the implant, reference and simulator; after it, reference. 0: not measured.
    const double acuities[3][3] = {{0, 0, 0.8}, {0, 0, 0}, {0.5, 0, 0}};
    const qint64 patients[3] = {a, a, b};

    const QString file = QDir(out.path()).filePath("export.xlsx");
    dialogs->files.push_back(file);
    w->cmdAzione[1]->click();
    EXPECT_TRUE(box->shown().empty());
    const QJsonArray sheet = readWorkbook(file);
    ASSERT_EQ(sheet.size(), 4);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(model->data(model->index(r, 0)).toLongLong(), patients[r]);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(QString("row %1, acuity %2").arg(r).arg(i).toStdString());
            // Columns 4, 5 and 6 are the acuities: reference and simulator before the implant,
            // reference after it.
            const QModelIndex index = model->index(r, 4 + i);
            auto* delegate = qobject_cast<QStyledItemDelegate*>(w->VSFlexGrid1->itemDelegateForIndex(index));
            ASSERT_NE(delegate, nullptr);
            const double measured = acuities[r][i];
            EXPECT_EQ(delegate->displayText(index.data(), w->VSFlexGrid1->locale()),
                      measured ? QLocale().toString(measured) : QString());
            const QJsonArray cell =
                measured ? QJsonArray{"number", measured} : QJsonArray{"empty", QJsonValue::Null};
            EXPECT_EQ(sheet[r + 1][4 + i].toArray(), cell);
        }
    }
}

// An acuity as another program may have stored it: a text, read by the rule the record windows read a
// number by. A text that is no number, empty or blanks among them, is no measured acuity and stays an empty
// cell; a 0 measured stays 0.
TEST_F(DataExportTest, AnAcuityStoredAsTextIsReadAsTheRecordWindowsReadIt) {
    // The stored variant goes into the right reference column as it is. The expected value is
    // empty for text that is no number, so "8/10" is not computed as 0.8, whereas "0,8" and " 0.5
    // " are accepted.
    const struct {
        const char* name;
        QVariant stored;
        std::optional<double> exported;
    } cases[] = {
        {"empty text", "", std::nullopt},
        {"blanks", "   ", std::nullopt},
        {"a fraction", "8/10", std::nullopt},
        {"a measured 0", 0.0, 0.0},
        {"0 as text", "0", 0.0},
        {"a decimal comma", "0,8", 0.8},
        {"a decimal point with blanks around", " 0.5 ", 0.5},
    };
    for (const auto& c : cases) {
        // The case's name serves as surname. Patients are added in the order of the cases and the
        // grid sorts by patient, so row r belongs to case r.
        const qint64 patient = addPatient(QLatin1String(c.name), "Anna");
        addImplant(patient, "2024-03-01", 1);
        // Two values only: the text under test and a normal simulator value next to it; the left
        // eye stays null.
        addExamination(patient, "2024-02-01", "2024-02-01 10:00:00", {c.stored, 0.3});
    }
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    QSqlQueryModel* model = grid(w);
    ASSERT_EQ(model->rowCount(), int(std::size(cases)));
    const QString file = QDir(out.path()).filePath("export.xlsx");
    dialogs->files.push_back(file);
    w->cmdAzione[1]->click();
    EXPECT_TRUE(box->shown().empty());
    const QJsonArray sheet = readWorkbook(file);
    ASSERT_EQ(sheet.size(), int(std::size(cases)) + 1);
    for (int r = 0; r < int(std::size(cases)); ++r) {
        const auto& c = cases[r];
        SCOPED_TRACE(c.name);
        const QModelIndex index = model->index(r, 4);
        auto* delegate = qobject_cast<QStyledItemDelegate*>(w->VSFlexGrid1->itemDelegateForIndex(index));
        ASSERT_NE(delegate, nullptr);
        EXPECT_EQ(delegate->displayText(index.data(), w->VSFlexGrid1->locale()),
                  c.exported ? QLocale().toString(*c.exported) : QString());
        const QJsonArray cell =
            c.exported ? QJsonArray{"number", *c.exported} : QJsonArray{"empty", QJsonValue::Null};
        EXPECT_EQ(sheet[r + 1][4].toArray(), cell);
        // A rejected text must empty its own cell and not shift or drop the one beside it.
        EXPECT_EQ(sheet[r + 1][5].toArray(), (QJsonArray{"number", 0.3})) << "the simulator's beside it";
    }
}

// Three attempts in one window: a cancel, a folder that does not exist, and an existing file. The
// window has to survive them all and stay usable.
TEST_F(DataExportTest, ACancelledOrFailedSaveLeavesNoFileAndTheWindowOpen) {
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 1);
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    // Cancelling is no error, so no message is expected.
    dialogs->files.push_back(std::nullopt);
    w->cmdAzione[1]->click();
    EXPECT_TRUE(box->shown().empty());
    EXPECT_TRUE(QDir(out.path()).isEmpty());

    // The folder "missing" was never made. The save must report that, and must not create the
    // folder itself.
    dialogs->files.push_back(QDir(out.path()).filePath("missing/export.xlsx"));
    w->cmdAzione[1]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1881)));
    EXPECT_TRUE(QDir(out.path()).isEmpty());

    // A file in the way is replaced only by a complete workbook.
    const QString existing = QDir(out.path()).filePath("export.xlsx");
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    dialogs->files.push_back(existing);
    w->cmdAzione[1]->click();
    // The count stays at the one message of the failed attempt, so replacing the old file raised
    // none.
    EXPECT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(readWorkbook(existing).size(), 2);
    EXPECT_TRUE(FormRegistry::isLoaded<frmDataExport>());
}

// A disk that refuses the workbook part-way: the file that was there stays byte for byte, the user is told
// which file and why, and nothing else is left in the folder.
TEST_F(DataExportTest, AWorkbookTheDiskRefusesLeavesTheOldFileAndIsTold) {
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 1);
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    const QString file = QDir(out.path()).filePath("export.xlsx");
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // 3000 bytes is more than the 1024 allowed below, so the old content could not be written
    // again under that limit. It has to survive by not being touched.
    const QByteArray before(3000, 'o');
    old.write(before);
    old.close();
    dialogs->files.push_back(file);
    {
        const ScopedFileSizeLimit limit(1024);
        w->cmdAzione[1]->click();
    }
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1881)));
    EXPECT_TRUE(box->shown()[0].prompt.contains(file));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // Byte for byte the old content: the target may not be truncated or opened for writing before
    // the new workbook is complete.
    EXPECT_EQ(old.readAll(), before);
    // The hidden part-file of the failed save must be gone too; QDir::Hidden makes the list show
    // it if it is not.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"export.xlsx"});
}

// A disk that takes the workbook's writes and refuses them when they are synced, as a failing share or disk
// does: the file that was there stays byte for byte, the user is told which file and why, and nothing else
// is left in the folder. Once the disk takes it, the workbook is saved.
TEST_F(DataExportTest, AWorkbookTheDiskRefusesAtTheSyncLeavesTheOldFileAndIsTold) {
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 1);
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    const QString file = QDir(out.path()).filePath("export.xlsx");
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    const QByteArray before(3000, 'o');
    old.write(before);
    old.close();
    dialogs->files.push_back(file);
    {
        // Writes below this folder succeed and the sync fails, so a save that checked its writes
        // alone would take the workbook for complete.
        const ScopedSyncRefusal refusal(out.path());
        w->cmdAzione[1]->click();
    }
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1881)));
    EXPECT_TRUE(box->shown()[0].prompt.contains(file));
    // The system's own text for EIO has to reach the user, not just the fact that the save failed.
    EXPECT_TRUE(box->shown()[0].prompt.contains(QString::fromLocal8Bit(std::strerror(EIO))))
        << box->shown()[0].prompt.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    old.close();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"export.xlsx"});

    box->clear();
    dialogs->files.push_back(file);
    // The refusal ended with its block. The same window and the same target must now work, so the
    // failure left no state behind.
    w->cmdAzione[1]->click();
    EXPECT_TRUE(box->shown().empty()) << ::testing::PrintToString(box->prompts());
    EXPECT_EQ(readWorkbook(file).size(), 2);
}

// A umask that takes even the owner's reading leaves the workbook its owner's to read and write, and no
// one else's.
TEST_F(DataExportTest, AWorkbookIsTheOwnersToReadUnderAUmaskThatTakesTheOwnersBits) {
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 1);
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    const QString file = QDir(out.path()).filePath("export.xlsx");
    {
        // 0477 takes the owner's read bit and everything from group and others. A file created
        // with 0600 would end up as 0200, which its owner cannot read, so 0600 has to be set
        // explicitly after creation.
        const ScopedUmask umask(0477);
        dialogs->files.push_back(file);
        w->cmdAzione[1]->click();
    }
    EXPECT_TRUE(box->shown().empty()) << ::testing::PrintToString(box->prompts());
    EXPECT_EQ(modeOf(file), "600");
    // Two rows are the caption and the single implant; reading them back shows that the mode did
    // not get in the way of the content.
    EXPECT_EQ(readWorkbook(file).size(), 2);
}

// New or replacing a file of the user's, under the usual umask, a workbook is its owner's alone.
TEST_F(DataExportTest, AWorkbookIsTheOwnersAloneWhateverTheUmask) {
    // Under 022 an ordinary new file would get 0644 and be readable by others; the workbook must
    // be narrower than the umask asks for.
    const ScopedUmask umask(022);
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 1);
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    const QString file = QDir(out.path()).filePath("export.xlsx");
    for (const char* round : {"new", "replacing"}) {
        SCOPED_TRACE(round);
        dialogs->files.push_back(file);
        w->cmdAzione[1]->click();
        EXPECT_TRUE(box->shown().empty());
        EXPECT_EQ(modeOf(file), "600");
        // Opens the file to group and others between the rounds. The second save must not inherit
        // that mode from the file it replaces.
        ASSERT_TRUE(QFile::setPermissions(
            file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    EXPECT_EQ(readWorkbook(file).size(), 2);
}

// Each column of the grid is wide enough for its whole caption, in either language.
TEST_F(DataExportTest, TheGridShowsEveryCaptionWhole) {
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 3);
    for (const char* code : {"IT", "EN"}) {
        SCOPED_TRACE(code);
        gLangCode = code;
        frmDataExport* w = open();
        // The window has to be shown and its events handled before the header is measured, or the
        // sections would not have their final sizes.
        w->show();
        w->cboExport->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QHeaderView* header = w->VSFlexGrid1->horizontalHeader();
        ASSERT_EQ(header->count(), 8);
        for (int c = 0; c < header->count(); ++c) {
            const QString caption = grid(w)->headerData(c, Qt::Horizontal).toString();
            SCOPED_TRACE(caption.toStdString());
            // The size hint includes the header's own margins; the next check compares with the
            // bare text width, so a caption that just touches the edge fails as well.
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
            EXPECT_GT(header->sectionSize(c), header->fontMetrics().horizontalAdvance(caption));
        }
        w->cmdAzione[0]->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A target name up to the file-name limit is saved as it was chosen, its hidden part-file within the limit
// too; a name beyond it is refused for its length.
TEST_F(DataExportTest, ATargetNameUpToTheLimitIsSavedWhole) {
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 1);
    // Builds a name of exactly the given number of bytes. Whole fill characters are added while
    // the five bytes of ".xlsx" still fit, then single-byte letters take up the rest. For 255
    // bytes and a four-byte character, 62 of them make 248 bytes, two b's bring it to 250, and the
    // extension to 255.
    const auto named = [](int bytes, const QString& fill = "a") {
        QString name;
        while (QFile::encodeName(name + fill).size() + 5 <= bytes) {
            name += fill;
        }
        name += QString(bytes - 5 - int(QFile::encodeName(name).size()), 'b');
        return name + ".xlsx";
    };
    QStringList names;
    // Up to the exact fit of the part-file's name (247 bytes) and past it.
    for (const int bytes : {246, 247, 248, 251, 255}) {
        names << named(bytes);
    }
    // Letters of two, three and four bytes up to the last byte, and a name without an extension.
    names << named(255, QString::fromUtf8("è")) << named(254, QString::fromUtf8("€"))
          << named(255, QString::fromUtf8("😀")) << "acuita" + QString(249, 'c');
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    for (const QString& name : names) {
        SCOPED_TRACE(QString("%1 bytes: %2").arg(QFile::encodeName(name).size()).arg(name).toStdString());
        // Guards the test's own data: a longer name would fail for a reason that is not under
        // test.
        ASSERT_LE(QFile::encodeName(name).size(), 255);
        box->clear();
        const QString file = QDir(out.path()).filePath(name);
        dialogs->files.push_back(file);
        w->cmdAzione[1]->click();
        EXPECT_TRUE(box->shown().empty())
            << (box->shown().empty() ? "" : box->shown()[0].prompt.toStdString());
        // Exactly this name and nothing else: neither a shortened target nor a part-file may be
        // left.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        // The reader goes by the extension.
        QTemporaryDir copy;
        // openpyxl refuses files whose extension it does not know, so a name without one is read
        // through a copy.
        const QString readable = name.endsWith(".xlsx") ? file : copy.filePath("copy.xlsx");
        if (readable != file) {
            ASSERT_TRUE(QFile::copy(file, readable));
        }
        EXPECT_EQ(readWorkbook(readable).size(), 2);
        // Leaves the folder empty for the next name, whose listing must hold one entry.
        QFile::remove(file);
    }
    box->clear();
    // One byte past the limit. The name must be refused, not quietly shortened to one the user did
    // not choose.
    dialogs->files.push_back(QDir(out.path()).filePath(named(256)));
    w->cmdAzione[1]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1881)));
    EXPECT_TRUE(box->shown()[0].prompt.contains(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))))
        << box->shown()[0].prompt.toStdString();
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

// The hidden part-files that killed exports left in a folder are gone once the next export into it starts;
// one that another export is still writing stays, and so does every file that is not such a part-file.
TEST_F(DataExportTest, AKilledExportLeavesNoPartFileAfterTheNextExport) {
    const QString folder = out.path();
    int kills = 0;
    // A kill can land just after a save has finished and renamed its part-file, leaving nothing
    // hidden. It is tried up to five times until one is really left behind.
    while (hiddenFiles(folder).isEmpty() && kills < 5) {
        ++kills;
        std::unique_ptr<QProcess> writer = child::start("workbook-writer", {folder});
        QDeadlineTimer deadline(30000);
        // Ends when a part-file shows up, when the writer stops by itself, or after 30 seconds;
        // the last makes the test fail with the writer's output.
        while (hiddenFiles(folder).isEmpty() && writer->state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            QThread::msleep(1);
        }
        writer->kill();
        writer->waitForFinished();
        ASSERT_FALSE(deadline.hasExpired()) << child::outputOf(*writer);
    }
    const QStringList killed = hiddenFiles(folder);
    // The premise of the test: without a genuine leftover the clean-up below would not be tested
    // on one.
    ASSERT_FALSE(killed.isEmpty()) << "no export was killed while writing";

    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // As an older export leaves them: empty, or begun as a workbook.
    put(".Acuita_2024_03_05_14_07_09.xlsx.Ab12Cd", "");
    // The extension is in capitals here, so clearing has to ignore its case.
    put(".Acuita_2024_03_05_14_07_10.XLSX.Zz9900", QByteArray("PK\3\4partial", 11));
    // Not part-files of a workbook.
    const QStringList kept = {".Acuita.xlsx.Ab12Cd.bak", ".note.txt.Ab12Cd",  ".xlsx.Ab12Cd",
                              ".Acuita_2024.xlsx.Ab12C", ".mine.xlsx.Qq11Ww", "Acuita.xlsx.Ab12Cd",
                              ".link.xlsx.Ll00Kk",       ".live.xlsx.Lv00Lv"};
    for (const QString& name : kept) {
        // These two are made separately below, one as a link and the other with a workbook's
        // beginning.
        if (name != ".link.xlsx.Ll00Kk" && name != ".live.xlsx.Lv00Lv") {
            put(name, name == ".mine.xlsx.Qq11Ww" ? "my own notes" : "");
        }
    }
    // The link's target begins as a workbook does, so what keeps the link is that it is a link and
    // not its content.
    put("elsewhere.xlsx", QByteArray("PK\3\4", 4));
    ASSERT_TRUE(
        QFile::link(QDir(folder).filePath("elsewhere.xlsx"), QDir(folder).filePath(".link.xlsx.Ll00Kk")));
    // Another export that is writing holds its lock.
    put(".live.xlsx.Lv00Lv", QByteArray("PK\3\4", 4));
    // A flock belongs to the open file description. The export opens the file anew, so this lock
    // blocks it although both run in the same process.
    const int live =
        ::open(QFile::encodeName(QDir(folder).filePath(".live.xlsx.Lv00Lv")).constData(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 1);
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    const QString file = QDir(folder).filePath("export.xlsx");
    dialogs->files.push_back(file);
    w->cmdAzione[1]->click();
    ::close(live);
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(readWorkbook(file).size(), 2);
    QStringList left = hiddenFiles(folder);
    QStringList expected = kept;
    // This name has no leading dot, so hiddenFiles does not list it; it is looked for by itself
    // below.
    expected.removeAll("Acuita.xlsx.Ab12Cd");
    left.sort();
    expected.sort();
    // Equality covers both directions: the killed exports' files and the two older ones are gone,
    // and none of the others is missing.
    EXPECT_EQ(left, expected) << "killed: " << killed.join(" ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("Acuita.xlsx.Ab12Cd")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("elsewhere.xlsx")));
}

// In a folder that several users export into, another user's part-file is that user's: an export leaves
// it as it is, even with no lock held on it (its writer on another workstation, whose lock this one does
// not see), and clears only its own user's.
TEST_F(DataExportTest, AnotherUsersPartFileStaysThroughAnExportIntoItsFolder) {
    const QString folder = out.path();
    const uid_t other = 65534;
    const QByteArray begun("PK\3\4another", 11);
    // One is begun as a workbook and one is empty, the two forms an export clears when they are
    // its own user's. The owner is thus the only thing that keeps them.
    for (const char* name : {".Acuita.xlsx.Ot1234", ".Vuoto.xlsx.Ot5678"}) {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(std::string(name) == ".Vuoto.xlsx.Ot5678" ? QByteArray() : begun);
        f.close();
        // Only the superuser may give files away, so elsewhere the test is skipped. For the
        // superuser the system would permit the removal, which means the export itself has to look
        // at the owner.
        if (::chown(QFile::encodeName(f.fileName()).constData(), other, other) != 0) {
            GTEST_SKIP() << "only the superuser can give a file to another user here";
        }
    }
    {
        // An unlocked, empty part-file of the user who runs the test, which must disappear and so
        // proves that clearing took place.
        QFile mine(QDir(folder).filePath(".Mio.xlsx.Mi1234"));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    }
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 1);
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    const QString file = QDir(folder).filePath("export.xlsx");
    dialogs->files.push_back(file);
    w->cmdAzione[1]->click();
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(readWorkbook(file).size(), 2);
    QStringList left = hiddenFiles(folder);
    left.sort();
    EXPECT_EQ(left, QStringList({".Acuita.xlsx.Ot1234", ".Vuoto.xlsx.Ot5678"}));
    QFile kept(QDir(folder).filePath(".Acuita.xlsx.Ot1234"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), begun);
    // The owner is checked along with the bytes, since a file that was written anew would belong
    // to the user running the test.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(kept.fileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, other);
}

TEST_F(DataExportTest, TheMenuItemIsDisabledWhileTheWindowIsOpen) {
    registerReportWindows();
    EXPECT_TRUE(FormRegistry::hasFactory("frmDataExport"));
    // Closed once through the Exit button and once through the window's frame: the menu item must
    // be enabled again either way.
    for (const bool byExit : {true, false}) {
        SCOPED_TRACE(byExit ? "Exit" : "the frame's close");
        frmMDI mdi;
        QAction* item = mdi.menuItem("mnuDataExport");
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled());
        // Both start with the value that fails, so the test cannot pass if the callback below
        // never runs.
        bool modal = false;
        bool enabledWhileOpen = true;
        // trigger() does not return until the modal window is closed. The timer is set before it
        // and fires in the modal window's event loop, where it looks at the item and closes the
        // window.
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            ASSERT_NE(w, nullptr);
            modal = w->objectName() == "frmDataExport";
            enabledWhileOpen = item->isEnabled();
            if (byExit) {
                w->findChild<QPushButton*>("cmdAzione(0)")->click();
            } else {
                w->close();
            }
        });
        item->trigger();
        EXPECT_TRUE(modal);
        EXPECT_FALSE(enabledWhileOpen);
        EXPECT_TRUE(item->isEnabled());
        // The window is deleted by a posted event. Once that is delivered the registry must have
        // forgotten it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(FormRegistry::isLoaded<frmDataExport>());
    }
}

// The clinic database and its log chosen as the workbook are refused with the message and asked again:
// the writer never reaches them, and the records stay as they were.
TEST_F(DataExportTest, TheClinicDatabaseChosenAsTheWorkbookIsRefusedAndAskedAgain) {
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 1);
    // Names the database and the three files SQLite may keep beside it as protected, with the
    // label whose %1 is replaced by the refused path.
    setProtectedFilesSource([] {
        ProtectedFiles own;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            own.files << gDbFile + QLatin1String(suffix);
        }
        own.message = GetLabel(2013);
        return own;
    });
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    QFile clinic(gDbFile);
    ASSERT_TRUE(clinic.open(QIODevice::ReadOnly));
    const QByteArray before = clinic.readAll();
    clinic.close();
    // The inode is kept as well as the bytes: a file replaced by an identical copy would have the
    // same content but another inode.
    struct stat was {};
    ASSERT_EQ(::stat(QFile::encodeName(gDbFile).constData(), &was), 0);

    // Two refused choices and then a cancel: three requests and two messages. Without the cancel
    // the dialog would be asked for again.
    dialogs->files = {gDbFile, gDbFile + QStringLiteral("-journal"), std::nullopt};
    w->cmdAzione[1]->click();
    // The source is global, so it is taken back as soon as the click is over.
    setProtectedFilesSource(nullptr);

    ASSERT_EQ(box->shown().size(), 2u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(2013).replace("%1", QDir::toNativeSeparators(gDbFile)));
    EXPECT_EQ(dialogs->asked.size(), 3u);
    EXPECT_EQ(dialogs->asked[0].filter,
              GetLabel(2014) + QStringLiteral(" (*.xlsx);;") + GetLabel(1951) + " (*)");
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(gDbFile).constData(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    ASSERT_TRUE(clinic.open(QIODevice::ReadOnly));
    EXPECT_EQ(clinic.readAll(), before);
    // The journal was not there before, so refusing it must not create it either.
    EXPECT_FALSE(QFileInfo::exists(gDbFile + QStringLiteral("-journal")));
    // Read through the program's own open connection, which would notice a database replaced
    // underneath it.
    QSqlQuery rows(gConn);
    ASSERT_TRUE(rows.exec("SELECT COUNT(*) FROM tblpatients") && rows.next());
    EXPECT_EQ(rows.value(0).toInt(), 1);
}

// Whatever path reaches the workbook writer, past the dialog, it makes nothing in the program folder and
// replaces no program file: a new workbook in the program folder, directly or through a linked folder,
// and a link named as the workbook that leads to the clinic file are refused with the label naming the
// target before anything is written or cleared there. An ordinary target is written.
TEST_F(DataExportTest, AWorkbookNeverLandsOnTheProgramsOwnFiles) {
    const TempProgramFolder program;
    // Makes the temporary folder the program folder for this test; gApp is global and is reset at
    // the end.
    gApp = std::make_unique<CApp>(program.path(), "veltrix");
    const ScopedProgramFiles protect;
    // A part left by a killed save, which the writer clears from its target's folder.
    program.writeFile(".acuita.xlsx.AbC123", QByteArray());
    // A second path to the program folder, so comparing the target's text with the folder's path
    // is not enough to recognise it.
    makeLink(program.path(), out.filePath("program"));
    makeLink(gDbFile, out.filePath("Rossi.xlsx"));
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem("1"));
    const std::vector<GridWorkbook::Cell> cells = {GridWorkbook::Cell::Number};
    const std::string clinic = entryState(gDbFile);
    // Taken after the part-file and the links have been made, so any later difference comes from a
    // save.
    const std::string before[] = {folderState(program.path()), folderState(out.path())};

    // The first two name new files in the program folder, the third an existing protected file
    // behind a link; the two kinds have different messages, and each must name the path as it was
    // given.
    const struct {
        QString target;
        QString refusal;
    } cases[] = {
        {program.file("acuita.xlsx"), ScopedProgramFiles::newInFolderRefusal(program.file("acuita.xlsx"))},
        {out.filePath("program/acuita.xlsx"),
         ScopedProgramFiles::newInFolderRefusal(out.filePath("program/acuita.xlsx"))},
        {out.filePath("Rossi.xlsx"), ScopedProgramFiles::refusal(out.filePath("Rossi.xlsx"))},
    };
    for (const auto& [target, expected] : cases) {
        SCOPED_TRACE(target.toStdString());
        // Stays empty when save throws nothing, so a target that was accepted fails the comparison
        // below.
        std::string refusal;
        try {
            GridWorkbook::save(model, cells, target);
        } catch (const VbError& e) {
            refusal = e.description().toStdString();
        }
        EXPECT_EQ(refusal, expected.toStdString());
        EXPECT_EQ(entryState(gDbFile), clinic);
        // The state includes the leftover .acuita part-file, so the refusal has to come before the
        // writer clears old ones from the folder.
        EXPECT_EQ(folderState(program.path()), before[0]);
        EXPECT_EQ(folderState(out.path()), before[1]);
    }
    // Shows that the protection does not stop saving in general: the same folder that holds the
    // links takes an ordinary workbook.
    GridWorkbook::save(model, cells, out.filePath("acuita.xlsx"));
    // The caption row and the one row.
    EXPECT_EQ(readWorkbook(out.filePath("acuita.xlsx")).size(), 2);
    gApp.reset();
}

// The export's dialog opens among the user's documents, or in the home folder where there are none, with
// its proposed name: never in the working folder, which is the program's when it was started from there.
TEST_F(DataExportTest, TheSaveDialogOpensAmongTheUsersDocumentsWithTheProposedName) {
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 1);
    ScopedClock clock{std::make_unique<FakeClock>()};
    static_cast<FakeClock&>(clockSource()).time = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    const TempProgramFolder program;
    // The working folder belongs to the whole process, so it is remembered here and put back at
    // the end.
    const QString working = QDir::currentPath();
    // Puts the process in the program folder, the place a dialog without a starting folder would
    // fall back to.
    ASSERT_TRUE(QDir::setCurrent(program.path()));
    for (const bool withDocuments : {true, false}) {
        SCOPED_TRACE(withDocuments ? "documents" : "no documents");
        const ScopedHome home(withDocuments);
        dialogs->asked.clear();
        frmDataExport* w = open();
        w->cboExport->setCurrentIndex(1);
        // No answer is queued: the test looks only at what the dialog was asked, and no message
        // may follow.
        w->cmdAzione[1]->click();
        ASSERT_EQ(dialogs->asked.size(), 1u);
        EXPECT_EQ(dialogs->asked[0].folder, withDocuments ? home.documents() : home.path());
        EXPECT_EQ(dialogs->asked[0].name,
                  GetLabel(322).replace(' ', '_').replace('/', '_') + "_2024_03_05_14_07_09.xlsx");
        w->cmdAzione[0]->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QDir::setCurrent(working);
    EXPECT_TRUE(box->shown().empty());
}

// A new workbook named in the program folder is refused with the message that documents are not kept
// there, and asked again; a file of the program's keeps the message that it cannot be replaced. Nothing is
// written in the folder.
TEST_F(DataExportTest, ANewWorkbookInTheProgramFolderIsToldDocumentsAreNotKeptThere) {
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 1);
    const TempProgramFolder program;
    gApp = std::make_unique<CApp>(program.path(), "veltrix");
    // An existing file in the folder, so that both messages can be provoked in a single click.
    program.writeFile("veltrix.ini", "[APP]\n");
    const ScopedProgramFiles protect;
    const std::string before = folderState(program.path());
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    const QString fresh = program.file("Acuita_2024_03_05_14_07_09.xlsx");
    // A new name, then the program's own ini file, then a cancel to end the asking.
    dialogs->files = {fresh, program.iniPath(), std::nullopt};
    w->cmdAzione[1]->click();

    EXPECT_EQ(box->prompts(),
              (std::vector<std::string>{ScopedProgramFiles::newInFolderRefusal(fresh).toStdString(),
                                        ScopedProgramFiles::refusal(program.iniPath()).toStdString()}));
    EXPECT_EQ(dialogs->asked.size(), 3u);
    EXPECT_EQ(folderState(program.path()), before);
    // Were the two labels alike, the messages compared above would not show which rule refused the
    // file.
    EXPECT_NE(GetLabel(2465), GetLabel(2013));
    gApp.reset();
}

// A name typed without ".xlsx" is saved as a workbook named with it; typed again over that workbook, the
// dialog asks before replacing it: No keeps it byte for byte and the dialog open, Yes replaces it.
TEST_F(DataExportTest, ANameTypedWithoutItsExtensionIsAWorkbookAndReplacesOneOnlyWhenAllowed) {
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2024-01-01", 1);
    const ScopedHome home(true);
    const QString workbook = QDir(home.documents()).filePath("visus.xlsx");
    const QByteArray yesterday = "PK yesterday's workbook";
    frmDataExport* w = open();
    w->cboExport->setCurrentIndex(1);
    // answer is the reply queued for the question, 0 meaning that none is expected. written tells
    // whether the workbook must be new afterwards.
    const struct {
        const char* name;
        bool there;
        int answer;
        bool asked;
        bool written;
    } cases[] = {
        {"a new name", false, 0, false, true},
        {"a file there, No", true, vbmsg::vbNo, true, false},
        {"a file there, Yes", true, vbmsg::vbYes, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round begins without the file, so the result of the round before cannot be mistaken
        // for a save.
        QFile::remove(workbook);
        if (c.there) {
            QFile old(workbook);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(yesterday);
        }
        box->clear();
        if (c.answer != 0) {
            box->answer(c.answer);
        }
        // The real dialog takes the place of the scripted one here, since adding the extension and
        // asking before replacing are what is tested.
        RealSaveDialog dialog;
        ScriptedModals modals;
        // The typing is scheduled before the click, because click() does not return while the
        // dialog is open.
        modals.then(dialog.typing("visus"));
        w->cmdAzione[1]->click();
        EXPECT_EQ(dialog.folder(), home.documents());
        // The question names visus.xlsx although "visus" was typed, so the extension is added
        // before the check for an existing file.
        EXPECT_EQ(box->prompts(), c.asked
                                      ? std::vector<std::string>{"visus.xlsx esiste già. Vuoi sostituirlo?"}
                                      : std::vector<std::string>{});
        // A No returns the user to the dialog; a save closes it.
        EXPECT_EQ(dialog.stayedOpen(), !c.written);
        // No file named plain "visus" may appear, nor any part-file.
        EXPECT_EQ(QDir(home.documents()).entryList(QDir::Files | QDir::Hidden), QStringList{"visus.xlsx"});
        if (c.written) {
            EXPECT_EQ(readWorkbook(workbook).size(), 2);
        } else {
            QFile now(workbook);
            ASSERT_TRUE(now.open(QIODevice::ReadOnly));
            EXPECT_EQ(now.readAll(), yesterday);
        }
    }
}

// The grid shows the implant date as every window of the program shows a date, in either language and
// locale of the user; the workbook holds it as a date cell, a number the spreadsheet shows by its date style.
TEST_F(DataExportTest, TheGridShowsTheImplantDateAsTheWindowsDo) {
    const qint64 a = addPatient("Rossi", "Anna");
    addImplant(a, "2026-12-18", 1);
    // Earlier than the first although it is added second, and with a time of day. The grid must
    // put it first and show the date alone.
    addImplant(a, "2026-01-02 09:30:00", 2);
    const struct {
        const char* what;
        const char* language;
        std::vector<const char*> names;
        QLocale qt;
    } users[] = {
        {"Italian", "IT", {"it_IT.UTF-8"}, commaLocale()},
        {"English", "EN", {"en_US.UTF-8", "C.UTF-8"}, dotLocale()},
    };
    for (const auto& u : users) {
        // Both users expect the same text: the day comes first in English too, so the format
        // depends on neither the language nor the locale.
        SCOPED_TRACE(u.what);
        const ScopedUserLocale user(u.names, u.qt);
        if (user.name().empty()) {
            GTEST_SKIP() << "the C library has no locale " << u.names[0]
                         << ": scripts/bootstrap generates it";
        }
        gLangCode = QLatin1String(u.language);
        frmDataExport* w = open();
        w->cboExport->setCurrentIndex(1);
        QSqlQueryModel* model = grid(w);
        ASSERT_EQ(model->rowCount(), 2);
        QStringList shown;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex date = model->index(r, 3);
            auto* delegate = qobject_cast<QStyledItemDelegate*>(w->VSFlexGrid1->itemDelegateForIndex(date));
            ASSERT_NE(delegate, nullptr);
            shown << delegate->displayText(date.data(), w->VSFlexGrid1->locale());
        }
        // By implant date.
        EXPECT_EQ(shown, QStringList({"02/01/2026", "18/12/2026"}));

        // One file for each language, so the second round cannot read the first one's workbook.
        const QString file = QDir(out.path()).filePath(QStringLiteral("dates_%1.xlsx").arg(u.language));
        dialogs->files.push_back(file);
        w->cmdAzione[1]->click();
        ASSERT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
        const QJsonArray sheet = readWorkbook(file);
        ASSERT_EQ(sheet.size(), 3);
        // A real date with the day-first format, in the same row order as the grid, even though
        // the second implant was stored as text with a time.
        EXPECT_EQ(sheet[1][3].toArray(), (QJsonArray{"date", "2026-01-02", "dd/mm/yyyy"}));
        EXPECT_EQ(sheet[2][3].toArray(), (QJsonArray{"date", "2026-12-18", "dd/mm/yyyy"}));
        // The next language needs a window built after gLangCode has changed, so this one is
        // closed and deleted first.
        w->cmdAzione[0]->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
