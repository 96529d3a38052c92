/*
 * Shows a clinic's patients in one grid and the current patient's records in a second, and adds,
 * opens and deletes both. A keyword search fills the patient grid; a change of its current row
 * loads the records, and a change of the record row shows its note. Rows on screen can be out of
 * date, so an action compares the patient shown with the file before it opens or deletes anything.
 * Each re-read then puts the user back on the same patient and record, or on the row at the same
 * place. The column settings must exist before the first list is bound.
 */
#include "records/frmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/database.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/records.h"
#include "core/recordwindow.h"
#include "core/reportwindow.h"
#include "platform/caption.h"
#include "platform/columntextdelegate.h"
#include "platform/datacontrol.h"
#include "platform/datagrid.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/shellservice.h"
#include "platform/vberror.h"
#include "records/frminsplant.h"
#include "records/frmpatient.h"
#include "records/frmselexaminationtype.h"

namespace {

// The rows of qryExaminationsPlantsEx, the union of the three kinds, for one patient. Each kind is asked
// by itself so that the engine finds the patient's rows by index: it does not carry the condition into the
// saved union and would read every record of every patient. Records of one date come newest key first.
const QString kRecordList = QStringLiteral(
    "SELECT * FROM (SELECT * FROM qryExaminations WHERE patient_id = ? "
    "UNION ALL SELECT * FROM qryPlants WHERE patient_id = ? "
    "UNION ALL SELECT * FROM qryLowVision WHERE patient_id = ?) ORDER BY recdate DESC, rec_id DESC, rectype");

// The patient list's columns, in this order, with their captions.
const std::pair<const char*, int> kPatientColumns[] = {
    {"surname", 174}, {"firstname", 173}, {"address1", 178}, {"town", 180},
    {"cap", 182},     {"prov", 270},      {"codfis", 183},
};
// The record list's columns, in this order. The codes in rectype and the dates in recdate are
// turned into readable text by the delegates that SetCaptions() attaches.
const std::pair<const char*, int> kRecordColumns[] = {{"rectype", 201}, {"recdate", 202}, {"recnote", 192}};

// Messages of the patient buttons carry the program's title label.
void stopTitled(int label) {
    MsgBox(GetLabel(label), vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
}

// The label says what failed and the cause, a database error or one of the texts returned by the
// delete methods, follows it after a blank.
void stopWithCause(int label, const QString& cause) {
    MsgBox(GetLabel(label) + QLatin1Char(' ') + cause, vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
}

// Any answer other than Yes counts as no, so the deletes that ask through here go ahead on an
// explicit Yes alone.
bool askYesNo(int label) {
    return MsgBox(GetLabel(label), vbmsg::vbYesNo | vbmsg::vbCritical, GetLabel(12)) == vbmsg::vbYes;
}

// An item view draws its whole viewport again at every activation of its window; with a palette whose
// groups are equal that drawing shows nothing new.
class SameWhenActive : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true ends the event here, so the viewport does not see the activation and does not
    // repaint. Other events go on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        return type == QEvent::WindowActivate || type == QEvent::WindowDeactivate ||
               QObject::eventFilter(watched, event);
    }
};

using datagrid::ignoringErrors;
using datagrid::makeCurrent;

// The patient shown is not the one at their key in the file in use; the record is not theirs there.
constexpr int kNotThePatientShown = 2496;
// Both texts take the patient's shown name as their argument, so their labels need a place for it.
constexpr int kNotTheirRecord = 2497;

// How often a search waiting for the names looks whether they have come.
constexpr int kNamesLookMs = 10;

// Ctrl+Tab and Ctrl+Shift+Tab go to the next and the previous tab from anywhere in the window: the grids
// take the keys for themselves otherwise.
void switchTabsByKeyboard(QTabWidget* tabs, QWidget* window) {
    // Makes the handler for one direction: by is 1 for the next tab and -1 for the previous one.
    // The inner lambda keeps copies of tabs and by, since it runs long after this function has
    // returned.
    const auto step = [tabs](int by) {
        return [tabs, by] {
            const int n = tabs->count();
            // Without tabs the remainder below would divide by zero.
            if (n > 0) {
                // Adding n keeps the left side from going negative, so the step wraps at both
                // ends. With two tabs, going back from tab 0 gives (0 - 1 + 2) % 2 = 1, and going
                // forward from tab 1 gives (1 + 1 + 2) % 2 = 0.
                tabs->setCurrentIndex((tabs->currentIndex() + by + n) % n);
            }
        };
    };
    // Qt reports Tab pressed together with Shift as Key_Backtab on many systems, so the backward
    // step is registered in both forms.
    const std::pair<QKeySequence, int> keys[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                                                 {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
                                                 {QKeySequence(Qt::CTRL | Qt::Key_Backtab), -1}};
    for (const auto& [key, by] : keys) {
        auto* shortcut = new QShortcut(key, window);
        // The shortcut works while the focus is on the window or a widget inside it, so separate
        // windows of the program keep these keys for themselves.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, tabs, step(by));
    }
}

}  // namespace

// Builds both pages, then connects the signals, then loads. The order matters: load() binds the
// patient list, and the handlers for a model reset and a row change must be connected by then, or
// the columns would stay unarranged and the records would not follow the first patient.
frmMain::frmMain() {
    setObjectName(QLatin1String(kDesignName));

    // Returns the control it has named, so that each one is created, named and stored in its field
    // in one statement.
    const auto named = [](auto* control, const char* name) {
        control->setObjectName(QLatin1String(name));
        return control;
    };

    SSTab1 = named(new QTabWidget(this), "SSTab1");
    auto* patients = new QWidget;
    auto* records = new QWidget;
    SSTab1->addTab(patients, QString());
    SSTab1->addTab(records, QString());

    Frame1 = named(new QGroupBox(patients), "Frame1");
    lblKeyword = named(new QLabel(Frame1), "lblKeyword");
    txtKeyword = named(new QLineEdit(Frame1), "txtKeyword");
    // With the label as its buddy, the box takes the focus when the user presses the label's Alt
    // letter, if the caption has one.
    lblKeyword->setBuddy(txtKeyword);
    auto* keyword = new QHBoxLayout(Frame1);
    keyword->addWidget(lblKeyword);
    keyword->addWidget(txtKeyword, 1);
    TData1 = named(new DataControl(this), "TData1");
    lblTDBGrid1 = named(new QLabel(patients), "lblTDBGrid1");
    TDBGrid1 = datagrid::make(patients, "TDBGrid1", TData1, datagrid::RowSelectors::Shown);
    // The chosen row reads the same whether or not the window has the focus, so that the list is not drawn
    // a second time when the window manager activates the main window just after it first appears.
    QPalette steady = TDBGrid1->palette();
    // Each role's Active brush is copied over the Inactive one, which leaves the two groups equal.
    // The event filter installed below relies on this: it suppresses the repaint at activation,
    // which would leave wrong colours if the groups differed.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        steady.setBrush(QPalette::Inactive, r, steady.brush(QPalette::Active, r));
    }
    TDBGrid1->setPalette(steady);
    auto* sameWhenActive = new SameWhenActive(TDBGrid1);
    // The headers are item views with viewports of their own, so filtering the grid's viewport
    // alone would still let both of them repaint.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(TDBGrid1),
                                    static_cast<QAbstractItemView*>(TDBGrid1->horizontalHeader()),
                                    static_cast<QAbstractItemView*>(TDBGrid1->verticalHeader())}) {
        view->viewport()->installEventFilter(sameWhenActive);
    }
    auto* patientButtons = new QHBoxLayout;
    // The index is the action number that patientAction() switches on: 0 adds a patient, 1
    // deletes, 2 opens, 3 shows the chart, 4 the report of the patient list, 5 starts a mail.
    // Inserting a button in the middle means renumbering there, in SetCaptions() and in load().
    for (int i = 0; i <= 5; ++i) {
        patientButtons->addWidget(cmdPat.add(i, new QPushButton(patients)));
    }
    patientButtons->addStretch();
    auto* patientPage = new QVBoxLayout(patients);
    patientPage->addWidget(Frame1);
    patientPage->addWidget(lblTDBGrid1);
    patientPage->addWidget(TDBGrid1, 1);
    patientPage->addLayout(patientButtons);

    Frame2 = named(new QGroupBox(records), "Frame2");
    lblSurName = named(new QLabel(Frame2), "lblSurName");
    txtSurName = named(new QLineEdit(Frame2), "txtSurName");
    lblFirstName = named(new QLabel(Frame2), "lblFirstName");
    txtFirstName = named(new QLineEdit(Frame2), "txtFirstName");
    // Display boxes: what they show is the current row's.
    txtSurName->setReadOnly(true);
    txtFirstName->setReadOnly(true);
    auto* names = new QHBoxLayout(Frame2);
    names->addWidget(lblSurName);
    names->addWidget(txtSurName, 1);
    names->addWidget(lblFirstName);
    names->addWidget(txtFirstName, 1);
    TData2 = named(new DataControl(this), "TData2");
    lblTDBGrid2 = named(new QLabel(records), "lblTDBGrid2");
    TDBGrid2 = datagrid::make(records, "TDBGrid2", TData2, datagrid::RowSelectors::Shown);
    Frame3 = named(new QGroupBox(records), "Frame3");
    txtNote = named(new QPlainTextEdit(Frame3), "txtNote");
    txtNote->setReadOnly(true);
    // Tab moves on to the next control; a plain text editor would otherwise treat it as text
    // input.
    txtNote->setTabChangesFocus(true);
    // Room for four lines of the current font, plus the frame and the document margin counted
    // twice, for the top and the bottom.
    txtNote->setFixedHeight(txtNote->fontMetrics().lineSpacing() * 4 +
                            2 * (txtNote->frameWidth() + int(txtNote->document()->documentMargin())));
    auto* note = new QVBoxLayout(Frame3);
    note->addWidget(txtNote);
    auto* recordButtons = new QHBoxLayout;
    // These indexes are the ones recordAction() expects: 0 new, 1 delete, 2 open.
    for (int i = 0; i <= 2; ++i) {
        recordButtons->addWidget(cmdExa.add(i, new QPushButton(records)));
    }
    recordButtons->addStretch();
    auto* recordPage = new QVBoxLayout(records);
    recordPage->addWidget(Frame2);
    recordPage->addWidget(lblTDBGrid2);
    recordPage->addWidget(TDBGrid2, 1);
    recordPage->addWidget(Frame3);
    recordPage->addLayout(recordButtons);

    auto* exitRow = new QHBoxLayout;
    exitRow->addStretch();
    exitRow->addWidget(cmdAzione.add(0, new QPushButton(this)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1, 1);
    layout->addLayout(exitRow);

    connect(txtKeyword, &QLineEdit::textChanged, this, guarded([this] { keywordChanged(); }));
    namesAwaited_ = new QTimer(this);
    namesAwaited_->setInterval(kNamesLookMs);
    // Looks again every 10 ms until the names are there, then stops and searches once. The keyword
    // is taken at that moment, so letters typed during the wait are included.
    connect(namesAwaited_, &QTimer::timeout, this, guarded([this] {
                if (!search_.readingNames()) {
                    namesAwaited_->stop();
                    searchPatients();
                }
            }));
    connect(TData1->model(), &QAbstractItemModel::modelReset, this, [this] { patientRowsReplaced(); });
    // The connection belongs to the selection model the grid has now. Calling setModel() on the
    // grid later would give it a new one, and the records would no longer follow the patient.
    connect(TDBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { patientRowChanged(); });
    connect(TData2->model(), &QAbstractItemModel::modelReset, this, [this] { recordRowsReplaced(); });
    connect(TDBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { recordRowChanged(); });
    // A double click is the same as button 2, so both go through the same checks before a window
    // opens.
    connect(TDBGrid1, &QAbstractItemView::doubleClicked, this, guarded([this] { patientAction(2); }));
    connect(TDBGrid2, &QAbstractItemView::doubleClicked, this, guarded([this] { recordAction(2); }));
    connect(cmdPat.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { patientAction(index); }));
    connect(cmdExa.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { recordAction(index); }));
    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this](int index) {
                if (index == 0) {
                    exitProgram();
                }
            }));

    switchTabsByKeyboard(SSTab1, this);

    guard::run([this] { load(); });
}

frmMain::~frmMain() = default;

void frmMain::closeEvent(QCloseEvent* event) {
    // The window stays open until the program ends; Exit ends it.
    event->ignore();
}

// The captions come first because they also fill patientColumns_ and recordColumns_, which are
// applied as soon as the first list is bound.
void frmMain::load() {
    setWindowTitle(GetLabel(196));
    SetCaptions();
    // The ways to windows that are not part of the program yet stay closed.
    cmdPat[3]->setEnabled(RecordWindow::available(QLatin1String(RecordWindow::kChart)));
    cmdPat[4]->setEnabled(ReportWindow::available());
    // -1 means that no record has been opened from here yet; refreshExaminations() then goes by
    // recordBefore_.
    lastRecId_ = -1;
    lastRecType_.clear();
    // The keyword box is empty: every patient, shown without waiting for every name. The search reads
    // them once the list has been drawn, so that the reading takes nothing from the drawing.
    listPatients(search_.firstScreen());
    TDBGrid1->viewport()->installEventFilter(this);
    // A surname typed as soon as the list shows goes to the keyword.
    txtKeyword->setFocus();
}

// Waits for the first paint of the patient list and starts reading the names after it. The paint
// event itself is passed on, so the list is drawn normally.
bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TDBGrid1->viewport() && event->type() == QEvent::Paint) {
        // The filter removes itself, so later paints do not start the reading again.
        TDBGrid1->viewport()->removeEventFilter(this);
        // Only a head start: a failure here is the next search's to tell, when the user asks for it.
        QTimer::singleShot(0, this, [this] { ignoringErrors([this] { search_.readNamesApart(); }); });
    }
    return QWidget::eventFilter(watched, event);
}

// Sets the texts of the tabs, boxes and buttons, and prepares how both grids show their columns.
// The grid settings are only stored here; datagrid::arrange() applies them whenever a model is
// reset.
void frmMain::SetCaptions() {
    SSTab1->setTabText(0, GetLabel(195));
    SSTab1->setTabText(1, GetLabel(196));
    const std::pair<QObject*, int> captions[] = {
        {Frame1, 194},     {lblKeyword, 174},   {lblTDBGrid1, 197}, {cmdPat[0], 145}, {cmdPat[1], 119},
        {cmdPat[2], 199},  {cmdPat[3], 200},    {cmdPat[4], 197},   {cmdPat[5], 283}, {Frame2, 329},
        {lblSurName, 174}, {lblFirstName, 173}, {lblTDBGrid2, 198}, {Frame3, 192},    {cmdExa[0], 145},
        {cmdExa[1], 119},  {cmdExa[2], 199},    {cmdAzione[0], 4},
    };
    for (const auto& [control, label] : captions) {
        setCaption(control, GetLabel(label));
    }
    // The grids' captions and the type texts, read once: the grids apply them at every re-read.
    std::vector<std::pair<QString, QString>> patientColumns;
    for (const auto& [column, label] : kPatientColumns) {
        patientColumns.emplace_back(QLatin1String(column), GetLabel(label));
    }
    std::vector<std::pair<QString, QString>> recordColumns;
    for (const auto& [column, label] : kRecordColumns) {
        recordColumns.emplace_back(QLatin1String(column), GetLabel(label));
    }
    // The same three codes decide which window opens a record and which table it is deleted from,
    // so a new kind has to be added in those places as well as here.
    const std::map<QString, QString> types = {{QStringLiteral("E"), GetLabel(236)},
                                              {QStringLiteral("P"), GetLabel(237)},
                                              {QStringLiteral("L"), GetLabel(336)}};
    // The delegate keeps its own copy of the map, because it is asked for text long after this
    // function has ended.
    auto* typeDelegate = new ColumnTextDelegate(
        [types](const QVariant& value) {
            // A code without a text is shown as it stands, so the row does not look empty.
            const auto it = types.find(value.toString());
            return it == types.end() ? value.toString() : it->second;
        },
        TDBGrid2);
    // A Null date gives an empty cell and is not passed to the date formatting.
    auto* dateDelegate = new ColumnTextDelegate(
        [](const QVariant& value) { return value.isNull() ? QString() : FormatDateDmy(value.toString()); },
        TDBGrid2);
    // The codes have one form: their columns fit any code, whichever patients are in sight.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const QString digits = QStringLiteral("0123456789");
    // The three parts are the captions, the delegates and the columns of fixed form. This grid has
    // no delegates, so the second part is empty. The third gives a length and the characters that
    // can occur: codfis is measured for 16 letters or digits, cap for 5 digits and prov for 2
    // letters.
    patientColumns_ = {std::move(patientColumns),
                       {},
                       {{QStringLiteral("codfis"), 16, letters + digits},
                        {QStringLiteral("cap"), 5, digits},
                        {QStringLiteral("prov"), 2, letters}}};
    recordColumns_ = {std::move(recordColumns),
                      {{QStringLiteral("rectype"), typeDelegate}, {QStringLiteral("recdate"), dateDelegate}}};
}

// Runs at each change of the keyword. It asks for the names to be read if need be, then either
// searches at once or leaves the search to the timer.
void frmMain::keywordChanged() {
    // The letters show as they are typed: while the names are read on their thread the search waits for
    // them, and then runs once, for the keyword as it stands by then.
    search_.readNamesApart();
    if (search_.readingNames()) {
        // Starting a running QTimer begins its interval anew, so each letter would put the look at
        // the names off again.
        if (!namesAwaited_->isActive()) {
            namesAwaited_->start();
        }
        return;
    }
    searchPatients();
}

void frmMain::searchPatients() {
    // The keyword exactly as typed, blanks included.
    listPatients(search_.rows(txtKeyword->text()));
}

// Gives the patient grid a new result. The model reset this causes runs patientRowsReplaced(), but
// no row is made current here: that is left to the caller, which knows which patient to show.
void frmMain::bindPatients(const PatientSearch::Rows& rows) {
    // Read now, the list needs no later search of its own.
    namesAwaited_->stop();
    // Notes which connection and which schema state the list comes from. fileChangedSinceRead()
    // builds the same values later and compares them, so both places must join the name and the
    // connection string in the same way.
    fileRead_ = {gConn.connectionName() + QLatin1Char('\n') + gConnString, db::schemaChangedElsewhere(gConn)};
    // The data control asks for rows in pieces, by first row and count. The lambda owns a copy of
    // the window function, because rows belongs to the caller and need not outlive this call.
    BindDataControl(TData1, rows.count, [window = rows.window](qint64 first, qint64 count) {
        PatientSearch::Statement statement = window(first, count);
        return DataControl::Statement{std::move(statement.sql), std::move(statement.values)};
    });
}

// Used for a new search, which starts at the top of the list. refreshPatients() is the counterpart
// that keeps the user's place.
void frmMain::listPatients(const PatientSearch::Rows& rows) {
    bindPatients(rows);
    if (hasPatient()) {
        // The first row's change shows its records.
        makeCurrent(TDBGrid1, 0);
    } else {
        // With no patient there is no row change to load anything, so the records are asked for
        // with -1, the key used here for no patient. Otherwise those of the previous search would
        // stay on the screen.
        ignoringErrors([this] { loadRecords(-1); });
    }
}

// The patient's key is given three times, once for each part of the union in kRecordList. The
// newest record becomes current, as the list is sorted by date from the latest down.
void frmMain::loadRecords(int32_t patientId) {
    BindDataControl(TData2, kRecordList, {patientId, patientId, patientId});
    makeCurrent(TDBGrid2, 0);
}

// Reads the list again and selects patientId if the search still finds it, otherwise the row at
// place. When shown is given, the patient found at the key must also match it, as another file can
// hold someone else there. For example, after row 3 is deleted the old row 4 has moved up to 3, so
// place 3 selects the patient who followed.
void frmMain::refreshPatients(int32_t patientId, int place, const rec::RecordPatient* shown) {
    // The current patient and record are noted before the rows are replaced, because the reset
    // leaves nothing to read them from.
    const int32_t before = hasPatient() && TDBGrid1->currentIndex().isValid()
                               ? int32_t(currentPatient("patient_id").toLongLong())
                               : -1;
    const RecordRow record = currentRecordRow();
    // A re-read asks the search again: the patients found may have changed with the database.
    ignoringErrors([this] { bindPatients(search_.rows(txtKeyword->text())); });
    // Kept apart from the binding above, so that an error there does not prevent a row from being
    // chosen among whatever rows the model holds.
    ignoringErrors([&] {
        if (!hasPatient()) {
            loadRecords(-1);
            return;
        }
        int row = patientRow(patientId);
        if (row >= 0 && shown) {
            QSqlQueryModel* model = TData1->model();
            const rec::RecordPatient there = rec::RecordPatient::fromRow(
                patientId, [&](const QString& column) { return datagrid::cell(model, row, column); });
            // The key matches but the person does not, so the row counts as not found and place
            // decides.
            if (!shown->sameAs(there)) {
                row = -1;
            }
        }
        // The patient's change shows its records.
        makeCurrent(TDBGrid1, row >= 0 ? row : datagrid::rowOrLast(TData1->model(), place));
    });
    // Loading a patient's records selects the first one. If the same patient is current as before,
    // the selection goes back to the record the user was on; for a different patient that record
    // would mean nothing.
    if (before != -1 && record.id != -1 && hasPatient() &&
        int32_t(currentPatient("patient_id").toLongLong()) == before) {
        ignoringErrors([&] { showRecord(record.id, record.type, record.row); });
    }
}

// Finds the patient's row in three steps: the search says where it should be, the row there is
// checked, and only if that fails is the model scanned. Returns -1 when the patient is not in the
// list.
int frmMain::patientRow(int32_t patientId) {
    if (patientId == -1) {
        return -1;
    }
    QSqlQueryModel* model = TData1->model();
    // The names kept tell where the patient stands: only the rows about it are read, as scrolling there
    // would.
    const std::optional<qsizetype> at = search_.row(txtKeyword->text(), patientId);
    // A negative position is a definite answer that the keyword does not find this patient, so no
    // scan is needed. No value at all means that the search cannot tell, and the scan below
    // decides.
    if (at && *at < 0) {
        return -1;
    }
    // The position must fit the model's int rows and the row must have been fetched. The key in it
    // is then compared as well, since the list may have been read at another moment than the
    // names.
    if (at && *at <= std::numeric_limits<int>::max() && datagrid::fetchTo(model, int(*at)) &&
        datagrid::cell(model, int(*at), QStringLiteral("patient_id")).toLongLong() == patientId) {
        return int(*at);
    }
    // The slow way, for when the position is unknown or did not hold the expected key.
    return datagrid::findRow(model, QStringLiteral("patient_id"), patientId);
}

// Shows a patient just saved even if the keyword excludes them. If the box holds "ro" and the new
// surname is Bianchi, the first refresh does not land on the new row, so the keyword is cleared
// and the whole list is read.
void frmMain::showNewPatient(int32_t patientId) {
    refreshPatients(patientId);
    if (txtKeyword->text().isEmpty() ||
        (hasPatient() && int32_t(currentPatient("patient_id").toLongLong()) == patientId)) {
        return;
    }
    // The keyword does not find the new patient: the whole list shows it.
    {
        // Clearing the box would otherwise run keywordChanged() and a search of its own, right
        // before the refresh below does the same work.
        const QSignalBlocker quiet(txtKeyword);
        txtKeyword->clear();
    }
    refreshPatients(patientId);
}

// Reads the current patient's records again and then selects one. An error in the reading does not
// stop the selection from being tried.
void frmMain::refreshRecords(int32_t recordId, const QString& recordType, int place) {
    ignoringErrors([this] { TData2->refresh(); });
    ignoringErrors([&] { showRecord(recordId, recordType, place); });
}

void frmMain::showRecord(int32_t recordId, const QString& recordType, int place) {
    QSqlQueryModel* model = TData2->model();
    // Key and type are compared together, because the three kinds come from separate tables and
    // their keys can coincide: an examination 12 and an implant 12 are different rows. With -1
    // there is nothing to look for, and place decides.
    const int row = recordId == -1 ? -1 : datagrid::findRow(model, [&](int r) {
        return datagrid::cell(model, r, QStringLiteral("rec_id")).toLongLong() == recordId &&
               datagrid::cell(model, r, QStringLiteral("rectype")).toString() == recordType;
    });
    makeCurrent(TDBGrid2, row >= 0 ? row : datagrid::rowOrLast(model, place));
}

// Takes the record's key, type and row in one go, so that it can be found again after the rows
// have been replaced.
frmMain::RecordRow frmMain::currentRecordRow() const {
    if (!hasRecord() || !TDBGrid2->currentIndex().isValid()) {
        return {};
    }
    return {int32_t(currentRecord("rec_id").toLongLong()), currentRecord("rectype").toString(),
            TDBGrid2->currentIndex().row()};
}

// Selects the record last opened. If lastRecId_ is -1, as newRecord() leaves it, the record that
// was current before is selected. The patients are checked first, because reading them again also
// replaces the records.
void frmMain::refreshExaminations() {
    ignoringErrors([this] { readAgainIfFileChanged(); });
    if (lastRecId_ == -1) {
        refreshRecords(recordBefore_.id, recordBefore_.type, recordBefore_.row);
    } else {
        refreshRecords(lastRecId_, lastRecType_, recordBefore_.row);
    }
}

// For a caller that knows which record to show; -1 means that it has none and leads to the version
// above.
void frmMain::refreshExaminations(const QString& recordType, int32_t recordId) {
    if (recordId == -1) {
        refreshExaminations();
    } else {
        ignoringErrors([this] { readAgainIfFileChanged(); });
        refreshRecords(recordId, recordType, recordBefore_.row);
    }
}

// Runs at each reset of the patient model, which is why the column settings are applied here and
// not once at the start. The name boxes are emptied because no row is current until a caller
// selects one.
void frmMain::patientRowsReplaced() {
    datagrid::arrange(TDBGrid1, TData1->model(), patientColumns_);
    // The record list is emptied, or shows the first patient's records, once the rows are read.
    txtSurName->clear();
    txtFirstName->clear();
}

// The link between the two pages: the names and the record list follow the current row. Without a
// valid row the names are cleared, so that they do not go on showing the patient before.
void frmMain::patientRowChanged() {
    if (!hasPatient() || !TDBGrid1->currentIndex().isValid()) {
        txtSurName->clear();
        txtFirstName->clear();
        return;
    }
    txtSurName->setText(db::text(currentPatient("surname")));
    txtFirstName->setText(db::text(currentPatient("firstname")));
    ignoringErrors([this] { loadRecords(int32_t(currentPatient("patient_id").toLongLong())); });
}

// The note is cleared at the reset, since the new list may have no row whose change would replace
// it.
void frmMain::recordRowsReplaced() {
    datagrid::arrange(TDBGrid2, TData2->model(), recordColumns_);
    txtNote->clear();
    updateOpenButton();
}

void frmMain::recordRowChanged() {
    if (!hasRecord() || !TDBGrid2->currentIndex().isValid()) {
        txtNote->clear();
    } else {
        // A Null note is an empty one, never the note of the record current before.
        txtNote->setPlainText(db::text(currentRecord("recnote")));
    }
    updateOpenButton();
}

// The button is disabled only for an examination or low vision record whose window is not
// available. Implants open in frmInsPlant, which needs no such test. With no current record the
// button stays enabled, and openRecord() answers the click with a message.
void frmMain::updateOpenButton() {
    bool available = true;
    if (hasRecord() && TDBGrid2->currentIndex().isValid()) {
        const QString type = currentRecord("rectype").toString();
        if (type == QLatin1String("E")) {
            available = RecordWindow::available(QLatin1String(RecordWindow::kExamination));
        } else if (type == QLatin1String("L")) {
            available = RecordWindow::available(QLatin1String(RecordWindow::kLowVision));
        }
    }
    cmdExa[2]->setEnabled(available);
}

bool frmMain::hasPatient() const {
    return TData1->model()->rowCount() > 0;
}

bool frmMain::hasRecord() const {
    return TData2->model()->rowCount() > 0;
}

// Reads from the row on the screen, not from the file. Callers test hasPatient() first.
QVariant frmMain::currentPatient(const char* column) const {
    return datagrid::cell(TData1->model(), datagrid::currentRow(TDBGrid1), QLatin1String(column));
}

QVariant frmMain::currentRecord(const char* column) const {
    return datagrid::cell(TData2->model(), datagrid::currentRow(TDBGrid2), QLatin1String(column));
}

// A copy of the patient as the list shows them, to compare with the file later. It is empty when
// no row is current.
rec::RecordPatient frmMain::shownPatient() const {
    if (!hasPatient() || !TDBGrid1->currentIndex().isValid()) {
        return {};
    }
    return rec::RecordPatient::fromRow(
        currentPatient("patient_id").toLongLong(), [this](const QString& column) {
            return datagrid::cell(TData1->model(), datagrid::currentRow(TDBGrid1), column);
        });
}

// Reads the patient from the file again and compares. An empty text means that they are still the
// same; otherwise it is the reason to show the user: the key is gone, or it now belongs to someone
// with other data.
QString frmMain::notShownCause(const rec::RecordPatient& shown) {
    const rec::RecordPatient now =
        shown.isEmpty() ? rec::RecordPatient() : rec::RecordPatient::read(gConn, shown.id());
    if (shown.sameAs(now)) {
        return {};
    }
    return now.isEmpty() ? GetLabel(1501) : GetLabel(kNotThePatientShown).arg(shown.shownName());
}

// True when the program works on another connection than the list was read from, or when the
// schema value noted in bindPatients() has changed.
bool frmMain::fileChangedSinceRead() {
    return fileRead_.connection != gConn.connectionName() + QLatin1Char('\n') + gConnString ||
           fileRead_.schemaChanges != db::schemaChangedElsewhere(gConn);
}

// Returns whether the list was read again, so that deleteRecord() can avoid doing it twice.
bool frmMain::readAgainIfFileChanged() {
    if (!fileChangedSinceRead()) {
        return false;
    }
    const rec::RecordPatient shown = shownPatient();
    // With shown passed along, a patient who has the same key in another file is not taken for the
    // one on the screen. The place is at least 0, as there may be no current row.
    refreshPatients(shown.isEmpty() ? -1 : int32_t(shown.id()), std::max(0, datagrid::currentRow(TDBGrid1)),
                    &shown);
    return true;
}

void frmMain::clinicFileSwitched() {
    ignoringErrors([this] { readAgainIfFileChanged(); });
}

// Gives the current patient for an action, but only if the user's choice still holds. The list is
// renewed if the file has changed, then the patient on the screen is compared with the file. If
// they differ, the user is told, the list is read again and nothing is returned, so the caller has
// to stop.
std::optional<rec::RecordPatient> frmMain::patientAtHand() {
    const rec::RecordPatient shown = shownPatient();
    const int place = std::max(0, datagrid::currentRow(TDBGrid1));
    readAgainIfFileChanged();
    const QString cause = notShownCause(shown);
    // Two separate conditions: the file still holds this patient, and the list still stands on
    // them. After a re-read the second can fail alone, for instance when the keyword no longer
    // finds the patient.
    if (cause.isEmpty() && shownPatient().sameAs(shown)) {
        // The result is read from the file, so the caller works with its present data and not with
        // the grid's copy.
        return rec::RecordPatient::read(gConn, shown.id());
    }
    MsgBox(cause.isEmpty() ? GetLabel(kNotThePatientShown).arg(shown.shownName()) : cause,
           vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
    refreshPatients(int32_t(shown.id()), place, &shown);
    return std::nullopt;
}

void frmMain::patientAction(int index) {
    // Adding is the one action that needs no patient in the list; even the report stops here when
    // the list is empty.
    if (index != 0 && !hasPatient()) {
        stopTitled(230);
        return;
    }
    switch (index) {
        case 0: {
            const rec::RecordPatient shown = shownPatient();
            const int32_t before = shown.isEmpty() ? -1 : int32_t(shown.id());
            const int place = datagrid::currentRow(TDBGrid1);
            int32_t saved = -1;
            auto* patient = new frmPatient();
            // The lambda writes into a local variable, so closing has to be emitted before exec()
            // returns. If it brings no key, saved stays -1 and the patient selected before is
            // shown again.
            connect(patient, &frmPatient::closing, this, [&saved](int32_t id) { saved = id; });
            patient->setMode(1);
            patient->exec();
            if (saved != -1) {
                showNewPatient(saved);
            } else {
                refreshPatients(before, place, &shown);
            }
            break;
        }
        case 1: {
            // Asked of the row the user sees; the delete itself checks it is still that patient.
            if (!askYesNo(164)) {
                return;
            }
            const rec::RecordPatient shown = shownPatient();
            // The patient after it takes its place.
            const int place = datagrid::currentRow(TDBGrid1);
            // A refusal comes back as text and a database failure as an exception. The first means
            // that the list is wrong and must be read again; after the second the list is left as
            // it is.
            QString cause;
            try {
                cause = deletePatient(shown);
            } catch (const VbError& e) {
                stopWithCause(1661, e.description());
                return;
            }
            if (!cause.isEmpty()) {
                // The list is out of date: someone else deleted the patient, or the file is another.
                stopWithCause(1661, cause);
                refreshPatients(int32_t(shown.id()), place, &shown);
                return;
            }
            // The key is gone, so none is passed and the place alone decides.
            refreshPatients(-1, place);
            break;
        }
        case 2: {
            const std::optional<rec::RecordPatient> shown = patientAtHand();
            if (!shown) {
                return;
            }
            const auto id = int32_t(shown->id());
            auto* patient = new frmPatient();
            patient->setMode(6);
            patient->setIDScheda(id);
            patient->show();
            refreshPatients(id, datagrid::currentRow(TDBGrid1));
            break;
        }
        case 3:
            if (const std::optional<rec::RecordPatient> shown = patientAtHand()) {
                // There may be no chart window to get, in which case nothing happens. The
                // patient's key is set before the window is shown.
                if (RecordWindow* chart = RecordWindow::instance(QLatin1String(RecordWindow::kChart))) {
                    chart->setIDScheda(int32_t(shown->id()));
                    chart->showRecord();
                }
            }
            break;
        case 4:
            // Every patient of the file in use, which the list shows before the report does.
            readAgainIfFileChanged();
            if (ReportWindow* report = ReportWindow::instance()) {
                report->setPrintType(ReportWindow::PatientList);
                report->showModal();
            }
            break;
        case 5: {
            const std::optional<rec::RecordPatient> shown = patientAtHand();
            if (!shown) {
                return;
            }
            // The address as the file holds it now. Blanks around an address are never part of it.
            QSqlQuery email = db::select(
                gConn, QStringLiteral("SELECT email FROM tblPatients WHERE patient_id = ?"), {shown->id()});
            const QString address = email.next() ? db::text(email.value(0)).trimmed() : QString();
            // No row, a Null and a field of blanks all end up as an empty address and give the
            // same message.
            if (address.isEmpty()) {
                stopTitled(284);
                return;
            }
            sendMail(address);
            break;
        }
        default:
            break;
    }
}

void frmMain::recordAction(int index) {
    switch (index) {
        case 0:
            newRecord();
            break;
        case 1:
            deleteRecord();
            break;
        case 2:
            openRecord();
            break;
        default:
            break;
    }
}

// Checks the patient, remembers where the user was, asks for the kind of record and opens the
// matching window in new mode. A choice that is none of the three kinds opens nothing.
void frmMain::newRecord() {
    // Only for a patient who is in the file: neither a blank row nor one another workstation deleted.
    const QVariant chosen = hasPatient() ? currentPatient("patient_id") : QVariant();
    if (chosen.isNull()) {
        MsgBox(GetLabel(230), vbmsg::vbOKOnly | vbmsg::vbCritical);
        return;
    }
    // The list out of date (the patient deleted elsewhere, another at the key): the row goes and the patient
    // after it takes its place.
    const std::optional<rec::RecordPatient> patient = patientAtHand();
    if (!patient) {
        return;
    }
    // Clears the record opened earlier. Otherwise refreshExaminations() would jump back to it when
    // the new record is given up.
    lastRecId_ = -1;
    lastRecType_.clear();
    // Noted after patientAtHand(), which may have replaced the rows; a position taken earlier
    // could point to another record.
    recordBefore_ = currentRecordRow();
    QString type;
    {
        // The block ends the chooser's life as soon as its answer is copied, so it is gone before
        // a record window opens.
        frmSelExaminationType chooser;
        chooser.exec();
        type = chooser.RecType();
    }
    const auto patientId = int32_t(patient->id());
    const char* window = type == QLatin1String("E")   ? RecordWindow::kExamination
                         : type == QLatin1String("L") ? RecordWindow::kLowVision
                                                      : nullptr;
    if (window) {
        if (RecordWindow* record = RecordWindow::instance(QLatin1String(window))) {
            record->setIDPaziente(patientId);
            record->setListedPatient(*patient);
            record->setMode(1);
            showRecordWindow(record);
        }
    } else if (type == QLatin1String("P")) {
        frmInsPlant implant;
        implant.setIDPaziente(patientId);
        implant.setListedPatient(*patient);
        implant.setMode(1);
        implant.exec();
        // The implant it saved, or else the record current before.
        if (implant.IDScheda() != -1) {
            // If the new implant is not in the list after all, place 0 selects the first row.
            refreshRecords(implant.IDScheda(), QStringLiteral("P"), 0);
        } else {
            refreshRecords(recordBefore_.id, recordBefore_.type, recordBefore_.row);
        }
    }
}

// The type of the current row decides which delete runs and which question is asked. The patient
// and the record's owner are checked inside that delete, so the answer to the question cannot lead
// to a record of someone else being removed.
void frmMain::deleteRecord() {
    if (!hasRecord()) {
        MsgBox(GetLabel(227), vbmsg::vbOKOnly | vbmsg::vbCritical);
        return;
    }
    const QString type = currentRecord("rectype").toString();
    const auto id = int32_t(currentRecord("rec_id").toLongLong());
    // The three deletes share one signature, so the asking, error handling and refreshing below
    // are written once.
    QString (frmMain::*remove)(const rec::RecordPatient&, int32_t) = nullptr;
    int question = 0;
    if (type == QLatin1String("E")) {
        remove = &frmMain::deleteExamination;
        question = 165;
    } else if (type == QLatin1String("P")) {
        remove = &frmMain::deletePlant;
        question = 166;
    } else if (type == QLatin1String("L")) {
        remove = &frmMain::deleteLowVision;
        question = 165;
    } else {
        // A type without a delete of its own ends here, before any question.
        return;
    }
    if (!askYesNo(question)) {
        return;
    }
    const rec::RecordPatient shown = shownPatient();
    // The record after it takes its place.
    const int place = datagrid::currentRow(TDBGrid2);
    QString cause;
    try {
        cause = (this->*remove)(shown, id);
    } catch (const VbError& e) {
        stopWithCause(1662, e.description());
        return;
    }
    if (!cause.isEmpty()) {
        stopWithCause(1662, cause);
        // The order of the two tests matters. If the file has changed, the first one has already
        // read the patients again and only the records remain. If not, the second looks whether
        // the patient is the cause; then the patient list is read, which loads the records too.
        // When just the record is gone, the record list alone is read.
        if (!readAgainIfFileChanged() && !notShownCause(shown).isEmpty()) {
            refreshPatients(int32_t(shown.id()), std::max(0, datagrid::currentRow(TDBGrid1)), &shown);
            return;
        }
    }
    // No key is given, so the place decides: with row 2 deleted, the former row 3 now stands at 2
    // and becomes current.
    refreshRecords(-1, QString(), place);
}

void frmMain::openRecord() {
    if (!hasRecord()) {
        MsgBox(GetLabel(227), vbmsg::vbOKOnly | vbmsg::vbCritical);
        return;
    }
    // Taken before patientAtHand(), because a re-read there could make another record current than
    // the one the user chose.
    const RecordRow chosen = currentRecordRow();
    const std::optional<rec::RecordPatient> patient = patientAtHand();
    if (!patient) {
        return;
    }
    // Only a record of the patient shown, as the file in use holds it; one gone is the window's to tell.
    const QString type = chosen.type;
    const QString table = type == QLatin1String("E")   ? QStringLiteral("tblExaminations")
                          : type == QLatin1String("P") ? QStringLiteral("tblZelPlants")
                                                       : QStringLiteral("tblLowVision");
    const QString key = type == QLatin1String("E")   ? QStringLiteral("examination_id")
                        : type == QLatin1String("P") ? QStringLiteral("plant_id")
                                                     : QStringLiteral("lowvision_id");
    // Stops only when the record exists and belongs to another patient. Without an owner the
    // record is gone, and the code goes on to open the window.
    if (const std::optional<qint64> owner = rec::patientOfRecord(gConn, table, key, chosen.id);
        owner && *owner != patient->id()) {
        MsgBox(GetLabel(kNotTheirRecord).arg(patient->shownName()), vbmsg::vbOKOnly | vbmsg::vbCritical,
               GetLabel(12));
        refreshRecords(-1, QString(), chosen.row);
        return;
    }
    // Set before a window opens, so that a later refreshExaminations() finds this record again, or
    // its place if it has been deleted meanwhile.
    recordBefore_ = chosen;
    lastRecId_ = chosen.id;
    lastRecType_ = chosen.type;
    const auto patientId = int32_t(patient->id());
    const char* window = lastRecType_ == QLatin1String("E")   ? RecordWindow::kExamination
                         : lastRecType_ == QLatin1String("L") ? RecordWindow::kLowVision
                                                              : nullptr;
    if (window) {
        if (RecordWindow* record = RecordWindow::instance(QLatin1String(window))) {
            // The window gets its mode, patient and record first and is shown last, in
            // showRecordWindow().
            record->setMode(6);
            record->setIDPaziente(patientId);
            record->setListedPatient(*patient);
            record->setIDScheda(lastRecId_);
            showRecordWindow(record);
        }
    } else if (lastRecType_ == QLatin1String("P")) {
        frmInsPlant implant;
        implant.setMode(2);
        implant.setIDPaziente(patientId);
        implant.setListedPatient(*patient);
        implant.setIDScheda(lastRecId_);
        // The implant window is run to its end here, so the list can be refreshed right after it.
        // The other windows are only shown, and this method returns while they are still open.
        implant.exec();
        refreshRecords(lastRecId_, lastRecType_, recordBefore_.row);
    }
}

void frmMain::showRecordWindow(RecordWindow* record) {
    // The record window is shown before the main one is hidden, so the program is not without a
    // window in between.
    record->showRecord();
    // The record window shows the main window again when it closes.
    window()->hide();
    // Lets the pending window events be handled before the caller goes on.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Deletes a patient with all their records in one transaction. The patient is compared with the
// file inside it, so the check and the deletes belong together. An early return gives the reason
// and skips the commit; an empty text means that it is done.
QString frmMain::deletePatient(const rec::RecordPatient& shown) {
    rec::Transaction remove(gConn);
    if (QString cause = notShownCause(shown); !cause.isEmpty()) {
        return cause;
    }
    const qint64 patientId = shown.id();
    db::exec(gConn, QStringLiteral("DELETE FROM tblZelPlants WHERE patient_id = ?"), {patientId});
    db::exec(gConn, QStringLiteral("DELETE FROM tblExaminations WHERE patient_id = ?"), {patientId});
    // These rows carry no patient key and are found through tblLowVision, so they have to go
    // before the rows of that table. In the reverse order the inner query would find nothing and
    // they would be left behind.
    db::exec(gConn,
             QStringLiteral("DELETE FROM tblLowVisionAux WHERE lowvision_id IN "
                            "(SELECT lowvision_id FROM tblLowVision WHERE patient_id = ?)"),
             {patientId});
    db::exec(gConn, QStringLiteral("DELETE FROM tblLowVision WHERE patient_id = ?"), {patientId});
    // Exactly one patient row must go. With none, the patient was already gone, and the method
    // returns without committing the deletes above.
    if (db::exec(gConn, QStringLiteral("DELETE FROM tblPatients WHERE patient_id = ?"), {patientId})
            .numRowsAffected() != 1) {
        return GetLabel(1501);
    }
    remove.commit();
    return {};
}

// The check shared by the three record deletes, called inside their transaction. It looks at the
// patient first, then at the record, and returns an empty text only if the record exists and is
// that patient's. The label in gone differs by kind, as an implant has its own message.
QString frmMain::notTheirRecord(const rec::RecordPatient& shown, const QString& table,
                                const QString& keyColumn, int32_t id, int gone) {
    if (QString cause = notShownCause(shown); !cause.isEmpty()) {
        return cause;
    }
    const std::optional<qint64> owner = rec::patientOfRecord(gConn, table, keyColumn, id);
    if (!owner) {
        return GetLabel(gone);
    }
    return *owner == shown.id() ? QString() : GetLabel(kNotTheirRecord).arg(shown.shownName());
}

// The check, the delete and the commit share one transaction; a reason returned by the check
// leaves before anything is deleted. The two methods below work the same way.
QString frmMain::deleteExamination(const rec::RecordPatient& shown, int32_t examinationId) {
    rec::Transaction remove(gConn);
    if (QString cause = notTheirRecord(shown, QStringLiteral("tblExaminations"),
                                       QStringLiteral("examination_id"), examinationId, 1660);
        !cause.isEmpty()) {
        return cause;
    }
    db::exec(gConn, QStringLiteral("DELETE FROM tblExaminations WHERE examination_id = ?"), {examinationId});
    remove.commit();
    return {};
}

QString frmMain::deletePlant(const rec::RecordPatient& shown, int32_t plantId) {
    rec::Transaction remove(gConn);
    if (QString cause =
            notTheirRecord(shown, QStringLiteral("tblZelPlants"), QStringLiteral("plant_id"), plantId, 1666);
        !cause.isEmpty()) {
        return cause;
    }
    db::exec(gConn, QStringLiteral("DELETE FROM tblZelPlants WHERE plant_id = ?"), {plantId});
    remove.commit();
    return {};
}

// A low vision record has rows in two tables under the same key. Both deletes stand before one
// commit, so neither part is removed without the other.
QString frmMain::deleteLowVision(const rec::RecordPatient& shown, int32_t lowVisionId) {
    rec::Transaction remove(gConn);
    if (QString cause = notTheirRecord(shown, QStringLiteral("tblLowVision"), QStringLiteral("lowvision_id"),
                                       lowVisionId, 1660);
        !cause.isEmpty()) {
        return cause;
    }
    db::exec(gConn, QStringLiteral("DELETE FROM tblLowVisionAux WHERE lowvision_id = ?"), {lowVisionId});
    db::exec(gConn, QStringLiteral("DELETE FROM tblLowVision WHERE lowvision_id = ?"), {lowVisionId});
    remove.commit();
    return {};
}

void frmMain::sendMail(const QString& address) {
    // The address is the whole path: a "?" or "&" in it is part of the address and adds no header.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // In decoded mode a percent sign stands for itself, so an address containing one is not read
    // as an escape sequence.
    url.setPath(address, QUrl::DecodedMode);
    if (!shellService().openUrl(url)) {
        stopTitled(1663);
    }
}

// Closes the patient windows that are open and returns whether the program may go on to exit. If
// some are being edited, their names are listed in one question, and anything but Yes returns
// false with all of them still open.
bool frmMain::closeOpenedWindows() {
    // Guarded pointers, because a window can be destroyed while the question is on the screen or
    // while another one closes; such an entry turns null and is skipped below.
    std::vector<QPointer<frmPatient>> open;
    QStringList editing;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* patient = qobject_cast<frmPatient*>(w);
        if (!patient || !patient->isVisible()) {
            continue;
        }
        open.emplace_back(patient);
        if (patient->isEditing()) {
            const QString name = patient->shownName();
            // A patient without a name yet is listed by the window's title, so that the line is
            // not blank.
            editing << (name.isEmpty() ? patient->windowTitle() : name);
        }
    }
    if (!editing.isEmpty()) {
        const QString prompt = GetLabel(1664) + QLatin1Char('\n') + editing.join(QLatin1Char('\n')) +
                               QStringLiteral("\n\n") + GetLabel(1665);
        // The second button, No, is the default, so pressing Enter without reading keeps the
        // edits.
        if (MsgBox(prompt, vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2, GetLabel(12)) !=
            vbmsg::vbYes) {
            return false;
        }
    }
    for (const QPointer<frmPatient>& patient : open) {
        if (patient) {
            patient->close();
        }
    }
    return true;
}

void frmMain::exitProgram() {
    // The main window's exit is the program's one way out; it asks this list first.
    if (auto* mdi = qobject_cast<frmMDI*>(window())) {
        // Inside the program's main window the whole exit is handed over to it. Standing alone,
        // this window asks about open edits itself and is unloaded only if the user agrees.
        mdi->exitProgram();
    } else if (closeOpenedWindows()) {
        FormRegistry::unload(this);
    }
}
