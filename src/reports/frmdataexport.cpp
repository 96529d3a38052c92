/*
 * Shows and exports, for each implant, the patient's visual acuity before and after it, one row
 * per treated eye. Choosing the export in the combo box makes BuildPrePostVisus() read the clinic
 * connection and refill the scratch table stpPrePostVisus through the configuration connection;
 * ShowExportGrid() then binds that table to TData1, whose model feeds the grid. ExportToFile()
 * writes the same model to a workbook, so the file is made from what was last bound and nothing is
 * computed again. kGridColumns keeps the query, the captions and the workbook's cell kinds in one
 * order.
 */
#include "reports/frmdataexport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>
#include <iterator>
#include <optional>
#include <vector>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/records.h"
#include "platform/clock.h"
#include "platform/columntextdelegate.h"
#include "platform/datacontrol.h"
#include "platform/dialogservice.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/vberror.h"
#include "reports/gridworkbook.h"

namespace {

constexpr int kLabelExit = 4;
constexpr int kLabelTitle = 12;
constexpr int kLabelRightEye = 94;
constexpr int kLabelLeftEye = 95;
constexpr int kLabelWindow = 320;
constexpr int kLabelFrame = 321;
constexpr int kLabelExportList = 201;
constexpr int kLabelAcuityExport = 322;
constexpr int kLabelExport = 323;
constexpr int kLabelNotPrepared = 1880;
constexpr int kLabelNotSaved = 1881;
constexpr int kLabelAllFiles = 1951;
constexpr int kLabelWorkbooks = 2014;

// These kinds are stored as item data in the combo box, so the code that acts on a choice does not
// depend on its row: kNoExport sits at row 0 and kAcuityExport at row 1.
constexpr int32_t kNoExport = -1;
constexpr int32_t kAcuityExport = 0;

// The grid's columns: the scratch column, the label of its caption (0: the fixed caption "ID") and how
// the workbook writes it.
struct GridColumn {
    const char* column;
    int label;
    GridWorkbook::Cell cell;
};

// The position of an entry is the column number everywhere: the SELECT list, the header captions,
// the date delegate and the workbook's cell kinds all walk this table. An entry can be moved or
// added here alone, as long as stpPrePostVisus has the column.
constexpr GridColumn kGridColumns[] = {
    {"patient_id", 0, GridWorkbook::Cell::Number},
    {"surname", 174, GridWorkbook::Cell::Text},
    {"firstname", 173, GridWorkbook::Cell::Text},
    {"plantdate", 327, GridWorkbook::Cell::Date},
    {"av_pre_ref_value", 324, GridWorkbook::Cell::Number},
    {"av_pre_sim_value", 325, GridWorkbook::Cell::Number},
    {"av_post_ref_value", 326, GridWorkbook::Cell::Number},
    {"eye_type_desc", 201, GridWorkbook::Cell::Text},
};

QString describe(const std::exception& e) {
    if (const auto* vb = dynamic_cast<const VbError*>(&e)) {
        return vb->description();
    }
    return QString::fromLocal8Bit(e.what());
}

// The label says what did not succeed, and the cause follows on a line of its own.
void tell(int label, const std::exception& e) {
    MsgBox(GetLabel(label) + QStringLiteral("\r\n") + describe(e), vbmsg::vbOKOnly | vbmsg::vbExclamation,
           GetLabel(kLabelTitle));
}

// An acuity that was never measured stays Null, an empty cell: a 0 would read as blindness. A text another
// program stored is read by the rule the record windows read it by, either decimal mark; one that is no
// number is no acuity measured.
QVariant acuity(const QVariant& value) {
    if (value.isNull()) {
        return QVariant();
    }
    if (value.typeId() == QMetaType::QString) {
        const std::optional<double> number = rec::numberOf(value.toString());
        return number ? QVariant(*number) : QVariant();
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? QVariant(number) : QVariant();
}

// The acuities of both eyes in one examination: reference and simulator, right then left.
struct ExamVisus {
    QVariant odRef;
    QVariant odSim;
    QVariant osRef;
    QVariant osSim;
};

// The examination of the patient most recently created among those dated on or before (or on or after)
// the implant date; all Null when none qualifies or the implant has no date. Both sides include the day
// itself, so an examination on the implant day serves before and after.
ExamVisus GetExamVisus(QSqlQuery& query, const QVariant& patientId, const QVariant& plantDate) {
    ExamVisus visus;
    if (plantDate.isNull() || plantDate.toString().trimmed().isEmpty()) {
        return visus;
    }
    // The positions follow the two placeholders of examinationChoice(): the patient first, then
    // the implant date.
    query.bindValue(0, patientId);
    query.bindValue(1, plantDate);
    if (!query.exec()) {
        throw VbError(db::kDatabaseError, db::describeFailure(query.driver(), query.lastError()));
    }
    if (query.next()) {
        visus = {acuity(query.value(0)), acuity(query.value(1)), acuity(query.value(2)),
                 acuity(query.value(3))};
    }
    // Ends the read but keeps the statement prepared, so the next implant only binds new values.
    query.finish();
    return visus;
}

QSqlQuery prepared(const QSqlDatabase& connection, const QString& sql) {
    QSqlQuery query(connection);
    // Must be set before the query runs. The rows are read once from first to last, so Qt need not
    // keep those already passed.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        throw VbError(db::kDatabaseError, db::describeFailure(query.driver(), query.lastError()));
    }
    return query;
}

// The operator is put into the text because SQL cannot bind one; the callers pass only the
// literals "<=" and ">=". date() drops the time of day, and a value it cannot read gives Null,
// which matches no row. The creation order decides, not the nearness to the implant: for an
// implant on the 10th, an examination dated the 2nd but entered last wins over one dated the 8th.
// examination_id settles equal creation dates.
QSqlQuery examinationChoice(const char* comparison) {
    return prepared(gConn, QStringLiteral("SELECT ref_od_av_value, zel_od_av_value, ref_os_av_value, "
                                          "zel_os_av_value FROM tblExaminations WHERE patient_id = ? AND "
                                          "date(exdate) %1 date(?) ORDER BY creationdate DESC, "
                                          "examination_id DESC LIMIT 1")
                               .arg(QLatin1String(comparison)));
}

}  // namespace

frmDataExport::frmDataExport() {
    setObjectName(QStringLiteral("frmDataExport"));
    setModal(true);
    setWindowTitle(QStringLiteral("Esportazione dati"));
    closeButtonOnly(this);

    frameSelOptions = new QGroupBox(QStringLiteral("Seleziona esportazione"), this);
    frameSelOptions->setObjectName(QStringLiteral("frameSelOptions"));
    lblExport = new QLabel(QStringLiteral("Tipologia"), frameSelOptions);
    lblExport->setObjectName(QStringLiteral("lblExport"));
    cboExport = new QComboBox(frameSelOptions);
    cboExport->setObjectName(QStringLiteral("cboExport"));
    cboExport->setMinimumContentsLength(30);
    lblExport->setBuddy(cboExport);
    auto* choice = new QHBoxLayout(frameSelOptions);
    choice->addWidget(lblExport);
    choice->addWidget(cboExport, 1);

    TData1 = new DataControl(this);
    TData1->setObjectName(QStringLiteral("TData1"));
    VSFlexGrid1 = new QTableView(this);
    VSFlexGrid1->setObjectName(QStringLiteral("VSFlexGrid1"));
    VSFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VSFlexGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    VSFlexGrid1->verticalHeader()->hide();
    // A date reads as every window of the program shows one; the workbook takes the date itself.
    for (int c = 0; c < int(std::size(kGridColumns)); ++c) {
        if (kGridColumns[c].cell == GridWorkbook::Cell::Date) {
            // The view does not take ownership of a column's delegate, so the grid is also given
            // as its parent.
            VSFlexGrid1->setItemDelegateForColumn(
                c, new ColumnTextDelegate(
                       [](const QVariant& value) {
                           return value.isNull() ? QString() : FormatDateDmy(value.toString());
                       },
                       VSFlexGrid1));
        }
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdAzione.add(1, new QPushButton(QStringLiteral("Esporta"), this));
    cmdAzione.add(0, new QPushButton(QStringLiteral("Esci"), this));
    for (int i : {1, 0}) {
        // Otherwise Qt would make the buttons of a dialog react to Enter pressed in another
        // control.
        cmdAzione[i]->setAutoDefault(false);
        buttons->addWidget(cmdAzione[i]);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frameSelOptions);
    layout->addWidget(VSFlexGrid1, 1);
    layout->addLayout(buttons);
    resize(900, 500);

    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this](int index) {
                if (index == 0) {
                    reject();
                } else {
                    ExportToFile();
                }
            }));
    connect(cboExport, &QComboBox::currentIndexChanged, this,
            guarded([this](int index) { selectionChanged(index); }));

    // Runs after the connections are made, because FillExportList() selects the first row and
    // relies on that signal to bring the grid and the export button into their empty state.
    guard::run([this] {
        SetCaptions();
        FillExportList();
    });
}

// Replaces the fixed texts the constructor gave the controls with the labels of the program.
void frmDataExport::SetCaptions() {
    setWindowTitle(GetLabel(kLabelWindow));
    frameSelOptions->setTitle(GetLabel(kLabelFrame));
    lblExport->setText(GetLabel(kLabelExportList));
    cmdAzione[0]->setText(GetLabel(kLabelExit));
    cmdAzione[1]->setText(GetLabel(kLabelExport));
}

void frmDataExport::FillExportList() {
    {
        // Adding the first item to an empty combo box selects it and would signal halfway through
        // the filling. With signals blocked the index is put back to -1, so the call after this
        // block is a real change from -1 to 0 and signals exactly once.
        const QSignalBlocker quiet(cboExport);
        cboExport->clear();
        cboExport->addItem(QString(), kNoExport);
        cboExport->addItem(GetLabel(kLabelAcuityExport), kAcuityExport);
        cboExport->setCurrentIndex(-1);
    }
    cboExport->setCurrentIndex(0);
}

void frmDataExport::selectionChanged(int index) {
    // Qt reports -1 when nothing is selected, and such an index has no item data.
    if (index < 0) {
        return;
    }
    SelectExport(cboExport->itemData(index).toInt());
}

void frmDataExport::SelectExport(int32_t kind) {
    if (kind == kAcuityExport) {
        try {
            BuildPrePostVisus();
        } catch (const std::exception& e) {
            // The grid is emptied before the message appears, so rows of an earlier build are
            // neither shown nor exportable after a failure.
            ShowExportGrid(kNoExport);
            tell(kLabelNotPrepared, e);
            return;
        }
    }
    ShowExportGrid(kind);
}

// Walks the implants joined to their patients, so a patient without an implant gives no row and
// one with several gives rows for each. The order of reading matters: the grid sorts by patient_id
// and then rowid, so within a patient the rows keep the implant date order in which they are
// inserted here.
void frmDataExport::BuildPrePostVisus() {
    const QString rightEye = GetLabel(kLabelRightEye);
    const QString leftEye = GetLabel(kLabelLeftEye);
    QSqlQuery implants = prepared(
        gConn, QStringLiteral("SELECT P.patient_id, P.surname, P.firstname, PL.plantdate, PL.planteyetype "
                              "FROM tblPatients AS P, tblZelPlants AS PL WHERE P.patient_id = PL.patient_id "
                              "ORDER BY PL.plantdate, PL.plant_id"));
    // Both statements are prepared once and run again for every implant that names an eye.
    QSqlQuery before = examinationChoice("<=");
    QSqlQuery after = examinationChoice(">=");

    // The build writes the scratch database only; a failure leaves it as it was.
    rec::Transaction fill(gConnCfg);
    // The old rows are deleted inside the transaction, so they come back if a later step throws
    // before the commit.
    db::exec(gConnCfg, QStringLiteral("DELETE FROM stpPrePostVisus"));
    QSqlQuery insert = prepared(
        gConnCfg, QStringLiteral("INSERT INTO stpPrePostVisus (patient_id, plantdate, surname, firstname, "
                                 "av_pre_ref_value, av_pre_sim_value, av_post_ref_value, eye_type_desc) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    if (!implants.exec()) {
        throw VbError(db::kDatabaseError, db::describeFailure(implants.driver(), implants.lastError()));
    }
    while (implants.next()) {
        const QVariant eyeType = implants.value(4);
        // 1 is the right eye, 2 the left and 3 both. Null counts as 0, and that or any other
        // number skips the implant. An implant with 3 gives two rows, the right eye's first.
        const int64_t eyes = eyeType.isNull() ? 0 : eyeType.toLongLong();
        const bool right = eyes == 1 || eyes == 3;
        const bool left = eyes == 2 || eyes == 3;
        if (!right && !left) {
            continue;
        }
        const QVariant patientId = implants.value(0);
        const QVariant plantDate = implants.value(3);
        const ExamVisus pre = GetExamVisus(before, patientId, plantDate);
        const ExamVisus post = GetExamVisus(after, patientId, plantDate);
        // Writes one eye's row. The names are read from the current row of implants, so this must
        // run before the next implants.next(). The array follows the column list of the INSERT,
        // which differs from the grid's order.
        const auto add = [&](const QVariant& preRef, const QVariant& preSim, const QVariant& postRef,
                             const QString& eye) {
            const QVariant values[] = {patientId, plantDate, implants.value(1), implants.value(2),
                                       preRef,    preSim,    postRef,           eye};
            for (int i = 0; i < 8; ++i) {
                insert.bindValue(i, values[i]);
            }
            if (!insert.exec()) {
                throw VbError(db::kDatabaseError, db::describeFailure(insert.driver(), insert.lastError()));
            }
        };
        if (right) {
            add(pre.odRef, pre.odSim, post.odRef, rightEye);
        }
        if (left) {
            add(pre.osRef, pre.osSim, post.osRef, leftEye);
        }
    }
    implants.finish();
    fill.commit();
}

// Serves the proposed file name and the grid's captions alike: "A/B list" becomes "A_B_list".
// Characters other than the space and the two slashes stay as they are.
QString frmDataExport::CleanFileName(const QString& text) {
    QString clean = text;
    clean.replace(QLatin1Char(' '), QLatin1Char('_'));
    clean.replace(QLatin1Char('/'), QLatin1Char('_'));
    clean.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return clean;
}

void frmDataExport::ShowExportGrid(int32_t kind) {
    // Disabled first, so that each early return leaves nothing to export; only a bound model with
    // rows enables it again at the end.
    cmdAzione[1]->setEnabled(false);
    if (kind != kAcuityExport) {
        // The view lets go of the model before the model is cleared.
        VSFlexGrid1->setModel(nullptr);
        // Ends the grid's statement, which would hold the scratch table against the next build.
        TData1->model()->clear();
        VSFlexGrid1->viewport()->update();
        return;
    }
    // The captions go into the header, never into the statement: a label may hold any character.
    QStringList columns;
    for (const GridColumn& c : kGridColumns) {
        columns << QLatin1String(c.column);
    }
    try {
        // Sorting by rowid after the patient keeps the order of the build, with the right eye's
        // row directly before the left one of the same implant.
        BindDataControlCfg(TData1, QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                                       QStringLiteral(" FROM stpPrePostVisus ORDER BY patient_id, rowid"));
    } catch (const std::exception& e) {
        tell(kLabelNotPrepared, e);
        return;
    }
    QSqlQueryModel* model = TData1->model();
    int column = 0;
    for (const GridColumn& c : kGridColumns) {
        const QString caption = c.label == 0 ? QStringLiteral("ID") : CleanFileName(GetLabel(c.label));
        // Set only once the query is bound, because QSqlQueryModel refuses a caption for a column
        // it does not have yet.
        model->setHeaderData(column++, Qt::Horizontal, caption);
    }
    VSFlexGrid1->setModel(model);
    // Every caption whole: the labels are longer than a column's default width.
    VSFlexGrid1->resizeColumnsToContents();
    // The model may have fetched only the first part of a long result, but that is enough to tell
    // an empty table from a filled one.
    cmdAzione[1]->setEnabled(model->rowCount() > 0);
}

void frmDataExport::SaveWorkbook(const QString& file) {
    QSqlQueryModel* model = TData1->model();
    // The kinds are matched to the model's columns by position, which holds because the bound
    // query was built from the same table.
    std::vector<GridWorkbook::Cell> cells;
    for (const GridColumn& c : kGridColumns) {
        cells.push_back(c.cell);
    }
    GridWorkbook::save(*model, cells, file);
}

void frmDataExport::ExportToFile() {
    // In the format MM is the month and mm the minutes. An export named "A/B list" made on 5 March
    // 2020 at 14:07:09 is proposed as A_B_list_2020_03_05_14_07_09.xlsx.
    const QString proposed = CleanFileName(cboExport->currentText()) + QLatin1Char('_') +
                             clockSource().now().toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss")) +
                             QStringLiteral(".xlsx");
    const QString filter = GetLabel(kLabelWorkbooks) + QStringLiteral(" (*.xlsx);;") +
                           GetLabel(kLabelAllFiles) + QStringLiteral(" (*)");
    // Among the user's documents, as every document of the program: a bare name would open the dialog in
    // the working folder, the program's own when started from there.
    const std::optional<QString> chosen =
        dialogService().saveFileName(this, QString(), QDir(documentsFolder()).filePath(proposed), filter);
    // No value or an empty name means that no file was chosen, and nothing is written.
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    try {
        SaveWorkbook(*chosen);
    } catch (const std::exception& e) {
        // The failure is told and the dialog stays open with its rows, so the user can try another
        // file.
        tell(kLabelNotSaved, e);
    }
}

// QDialog brings reject() and the window's close button here too, so the menu item is enabled
// again however the dialog ends. The unload comes last, so that no member is touched after it.
void frmDataExport::done(int result) {
    if (menuItem_) {
        menuItem_->setEnabled(true);
    }
    QDialog::done(result);
    FormRegistry::unload(this);
}
