#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/recordlist.h"
#include "core/records.h"
#include "platform/controlarray.h"
#include "platform/datagrid.h"
#include "records/patientsearch.h"

class DataControl;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSqlQueryModel;
class QTabWidget;
class QTableView;
class QTimer;
class RecordWindow;

// The practice's working window, the main window's first child, open until the program ends. Its first tab
// lists the patients and narrows the list at each keystroke of the keyword; its second shows the current
// patient's records of the three kinds, newest first, and the note of the current record. From here
// patients are created, edited, charted, printed, written to and deleted, and records are created, opened
// and deleted in their own windows.
class frmMain : public QWidget, public RecordList {
    Q_OBJECT

public:
    frmMain();
    ~frmMain() override;

    // Rereads the record list and makes the record last opened from it current again, found by its kind
    // and key together (keys of different kinds can be equal).
    void refreshExaminations() override;
    void refreshExaminations(const QString& recordType, int32_t recordId) override;
    bool closeOpenedWindows() override;
    // Reads the list, its current patient and their records again from the file now in use.
    void clinicFileSwitched() override;

    QTabWidget* SSTab1;

    QGroupBox* Frame1;
    QLabel* lblKeyword;
    QLineEdit* txtKeyword;
    QLabel* lblTDBGrid1;
    DataControl* TData1;
    QTableView* TDBGrid1;
    // 0 New, 1 Delete, 2 Edit, 3 Chart, 4 Print list, 5 E-mail.
    ControlArray<QPushButton> cmdPat{QStringLiteral("cmdPat")};

    QGroupBox* Frame2;
    QLabel* lblSurName;
    QLineEdit* txtSurName;
    QLabel* lblFirstName;
    QLineEdit* txtFirstName;
    QLabel* lblTDBGrid2;
    DataControl* TData2;
    QTableView* TDBGrid2;
    QGroupBox* Frame3;
    QPlainTextEdit* txtNote;
    // 0 New, 1 Delete, 2 Open.
    ControlArray<QPushButton> cmdExa{QStringLiteral("cmdExa")};

    // 0 Exit.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    // Whether a key's search lists its patients at once: the names it searches are at hand (read on their
    // thread once the list has first been drawn).
    bool namesAtHand() const { return search_.namesAtHand(); }

    // The record last opened from the record list: its rec_id (-1 for none) and its rectype.
    int32_t lastRecId() const { return lastRecId_; }
    QString lastRecType() const { return lastRecType_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void SetCaptions();
    // The keyword's search, or its wait for the names.
    void keywordChanged();
    void searchPatients();
    void bindPatients(const PatientSearch::Rows& rows);
    void listPatients(const PatientSearch::Rows& rows);
    void loadRecords(int32_t patientId);
    // Rereads the patient list and makes the patient current, found by key; when the list no longer has
    // it, the row at `place` (its last row when it is shorter). The record current before stays current
    // while the patient and the record are the same.
    // With the patient as shown, the row of that key stays current only while it holds the same patient.
    void refreshPatients(int32_t patientId, int place = 0, const rec::RecordPatient* shown = nullptr);
    // The row of the patient in the list read now: -1 when it does not list the patient.
    int patientRow(int32_t patientId);
    // Rereads the record list and makes the record current, found by kind and key; when the list no longer
    // has it, the row at `place` (its last row when it is shorter).
    void refreshRecords(int32_t recordId, const QString& recordType, int place = 0);
    // Makes the record current in the list as read: found by kind and key, else the row at `place`.
    void showRecord(int32_t recordId, const QString& recordType, int place);
    // A patient just saved by the new-patient window becomes current, wherever it stands in the list.
    void showNewPatient(int32_t patientId);
    // Each delete is one transaction that first checks, under the write lock, that the patient shown is
    // still at their key (and the record still theirs). Empty when deleted; otherwise why nothing was.
    QString deletePatient(const rec::RecordPatient& shown);
    QString deleteExamination(const rec::RecordPatient& shown, int32_t examinationId);
    QString deletePlant(const rec::RecordPatient& shown, int32_t plantId);
    QString deleteLowVision(const rec::RecordPatient& shown, int32_t lowVisionId);
    // Inside a delete's transaction: why the record of that key may not be deleted as the shown patient's
    // (they are not at their key, or the record is gone or another's); empty when it may.
    static QString notTheirRecord(const rec::RecordPatient& shown, const QString& table,
                                  const QString& keyColumn, int32_t id, int gone);
    void sendMail(const QString& address);

    void patientAction(int index);
    void recordAction(int index);
    void newRecord();
    void deleteRecord();
    void openRecord();
    void exitProgram();

    void patientRowsReplaced();
    void patientRowChanged();
    void recordRowsReplaced();
    void recordRowChanged();
    void arrangePatientColumns();
    void arrangeRecordColumns();
    void updateOpenButton();

    bool hasPatient() const;
    bool hasRecord() const;
    QVariant currentPatient(const char* column) const;
    QVariant currentRecord(const char* column) const;
    // The current patient as the list shows them; nobody for a blank row.
    rec::RecordPatient shownPatient() const;
    // Why the patient shown is not the one the file in use holds at their key; empty when they are.
    static QString notShownCause(const rec::RecordPatient& shown);
    // The patient shown, as the file in use holds them now, for an action on them. When the file changed
    // under the list, the list is read again first; when another patient or none is at the key, says so,
    // reads the list again and gives nobody.
    std::optional<rec::RecordPatient> patientAtHand();
    // Reads the list again when the file in use is not the one it was read from (another file chosen, a
    // restore through the engine); true when it did.
    bool readAgainIfFileChanged();
    bool fileChangedSinceRead();
    // Shows an examination or a low-vision window, whose properties are set, and hides the main window.
    void showRecordWindow(RecordWindow* record);

    PatientSearch search_;
    // The file the list was read from: the clinic connection then, and how many schema changes by other
    // programs the program had seen (a restore through the engine is one).
    struct FileRead {
        QString connection;
        quint64 schemaChanges = 0;
    };
    FileRead fileRead_;
    // Runs the search once the names have come, while a keyword waits for them.
    QTimer* namesAwaited_ = nullptr;
    // Each grid's shown columns with their captions, in order, and the delegates of the record list.
    datagrid::Columns patientColumns_;
    datagrid::Columns recordColumns_;
    int32_t lastRecId_ = -1;
    QString lastRecType_;
    // The record row current when a new record's window opened, current again when it saves nothing.
    struct RecordRow {
        int32_t id = -1;
        QString type;
        int row = 0;
    };
    RecordRow recordBefore_;
    RecordRow currentRecordRow() const;
};
