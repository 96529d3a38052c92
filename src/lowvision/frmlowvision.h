#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/records.h"
#include "core/recordwindow.h"
#include "core/resulttarget.h"
#include "platform/controlarray.h"

class CEsercizi;
class DataControl;
class DateBox;
class LookupCombo;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSqlQuery;
class QTableView;
class QTabWidget;
class QWidget;

// One low-vision assessment of one patient: visit date and note, refraction and glasses, the sentence
// simulator and the flash-reading exercises, OpenBook and the chosen aids. The patient list sets Mode (1 new
// for IDPaziente, 6 the stored record IDScheda) and shows it modeless; Edit makes the mode 2. One instance
// at a time, from the window registry; it unloads itself when it closes and shows the main window again.
class frmLowVision : public QDialog, public RecordWindow, public ResultTarget {
    Q_OBJECT

public:
    static constexpr const char* kDesignName = "frmLowVision";

    frmLowVision();
    ~frmLowVision() override;

    int32_t Mode() const { return mode_; }
    int32_t IDScheda() const { return idScheda_; }
    int32_t IDPaziente() const { return idPaziente_; }

    // The record window as the patient list opens it.
    void setMode(int32_t mode) override { mode_ = mode; }
    void setIDPaziente(int32_t patientId) override { idPaziente_ = patientId; }
    void setListedPatient(const rec::RecordPatient& patient) override { listed_ = patient; }
    void setIDScheda(int32_t recordId) override { idScheda_ = recordId; }
    void showRecord() override;

    // The results of the test screens.
    void setFieldText(const QString& field, int32_t index, const QString& text) override;
    void setSlotStatus(int32_t slot, const QString& status) override;
    void showAgain() override;
    void followUp(FollowUp step) override;

    // The status value of exercise slot txtBsv_ES_status(slot), kept apart from the box's (empty) text.
    QString slotStatus(int32_t slot) const;

    // Bring the sentence-test and exercise controls up to date after a result.
    void refreshTestQy4();
    void refreshTestBrisvue();

    // The best acuity among the glasses' and the refraction's value boxes; 0 when none holds a number.
    double GetBestVisus() const;

    // The exercises of the last exercise file built; kept after a failed write, none after a written one.
    const CEsercizi* exerciseList() const { return mobjEsercizi.get(); }

    // True while the record is new or being edited.
    bool isEditing() const;

    // Background of the value, target, result and status boxes (0x00BBGGRR).
    static constexpr int32_t kValueBoxColor = 0xC0E0FF;

    // Numerator over denominator, rounded to two decimals with halves away from zero; 0 for a zero
    // denominator.
    static double VisusValue(double numerator, double denominator);

    QGroupBox* Frame4;
    DateBox* txtLvDate;
    QPlainTextEdit* txtLvDesc;

    QWidget* Picture1;
    // 0 Close, 1 Edit, 2 Save, 3 Cancel, 4 Print.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    QTabWidget* SSTab1;

    QGroupBox* Frame6;
    QLineEdit* txtRef_od_av_num;
    QLineEdit* txtRef_od_av_den;
    QLineEdit* txtRef_od_av_value;
    QLineEdit* txtRef_od_sen_con;
    QLineEdit* txtRef_os_av_num;
    QLineEdit* txtRef_os_av_den;
    QLineEdit* txtRef_os_av_value;
    QLineEdit* txtRef_os_sen_con;

    QGroupBox* Frame3;
    LookupCombo* cboOdl_od_sf;
    LookupCombo* cboOdl_od_cil;
    LookupCombo* cboOdl_od_ax;
    QLineEdit* txtOdl_od_av_num;
    QLineEdit* txtOdl_od_av_den;
    QLineEdit* txtOdl_od_av_value;
    LookupCombo* cboOdl_os_sf;
    LookupCombo* cboOdl_os_cil;
    LookupCombo* cboOdl_os_ax;
    QLineEdit* txtOdl_os_av_num;
    QLineEdit* txtOdl_os_av_den;
    QLineEdit* txtOdl_os_av_value;
    QGroupBox* Frame7;
    LookupCombo* cboOdl_filter_id;

    QGroupBox* Frame5;
    LookupCombo* cboOdv_od_sf;
    LookupCombo* cboOdv_od_cil;
    LookupCombo* cboOdv_od_ax;
    LookupCombo* cboOdv_od_add_id;
    LookupCombo* cboOdv_os_sf;
    LookupCombo* cboOdv_os_cil;
    LookupCombo* cboOdv_os_ax;
    LookupCombo* cboOdv_os_add_id;
    QGroupBox* Frame8;
    LookupCombo* cboOdv_filter_id;
    LookupCombo* cboOdv_usage_id;

    // 0-3 the chart tests of tab 0, 4-7 the simulators, 8-19 the exercise slots.
    ControlArray<QPushButton> cmdTest{QStringLiteral("cmdTest")};
    // 0 the simulator group, 1 the exercise group.
    ControlArray<QPushButton> cmdStart{QStringLiteral("cmdStart")};
    ControlArray<QPushButton> cmdReset{QStringLiteral("cmdReset")};

    QGroupBox* Frame18;
    QLineEdit* txtQyTargetVisus;
    ControlArray<QLineEdit> txtQy4_av{QStringLiteral("txtQy4_av")};
    ControlArray<QRadioButton> optQy4{QStringLiteral("optQy4")};
    QLabel* lblQy4Choice;
    QLineEdit* txtQy_result;

    QGroupBox* Frame12;
    QPushButton* cmdOpenBook;

    QGroupBox* Frame11;
    QLineEdit* txtBsvTargetVisus;
    QLabel* lblBsvStatus;
    ControlArray<QLabel> lblBsv_es{QStringLiteral("lblBsv_es")};
    ControlArray<QLineEdit> txtBsv_ES_status{QStringLiteral("txtBsv_ES_status")};
    QPushButton* cmdBrisvueIni;

    QWidget* Picture3;
    // 0 New, 1 Delete, 2 View.
    ControlArray<QPushButton> cmdAux{QStringLiteral("cmdAux")};
    QLabel* lblAuxCaption;
    DataControl* TData1;
    QTableView* TDBGrid1;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Caption {
        QObject* control;
        int label;
    };
    // How a column of the record reaches its control and comes back.
    enum class Rule {
        // A text box: the value as text; saved as a number, else Null.
        Text,
        // A value list: the value in the list's form with "+" before positives; saved as its number.
        Signed,
        // A value list: the plain number.
        Plain,
        // A lookup list of a kind: the stored id selected (listed even when disabled); saved as its id.
        Lookup,
    };
    struct Column {
        const char* name;
        Rule rule;
        LookupCombo* list;
        QLineEdit* box;
        int32_t kind;
    };
    // The columns from the distance glasses to the refraction, in the table's order.
    std::vector<Column> columns() const;

    void buildVisitFrame();
    void buildButtons();
    QWidget* buildGlassesTab();
    QWidget* buildSimulatorTab();
    QWidget* buildExercisesTab();
    QWidget* buildAidsTab();
    QLabel* caption(QWidget* parent, const char* name, int label);
    QLineEdit* valueBox(QWidget* parent, const char* name);

    void load();
    void EnableFields(bool on);
    void ClearForm();
    void SetCaptions();
    void FillLookupCombos();
    void FillValueCombos();
    void ShowPatientHeader();
    void SetButtons(bool browse);
    bool CheckDate();
    // False when the record has no row.
    bool LoadRecord(int32_t id);
    void SaveRecord();
    void LoadAuxGrid(int32_t id);
    // The aids tab: its list's columns and colour patches, and its three buttons.
    void setUpAidList();
    void aidAction(int index);
    void aidRowsReplaced();
    // False, with nothing changed, when the row is gone already.
    bool DeleteAux(int32_t id);
    void RefreshAuxGrid(int32_t id);
    // The two reading-test groups as a new window has them.
    void resetTestGroups();
    void showStoredRow(const QSqlQuery& row);

    void edit();
    void save();
    void cancel();
    void print();
    // Close and Cancel of a new record: the window ends and the main window comes back.
    void finish();
    void openBook();
    using Acuity = recordwindow::Acuity;
    std::vector<Acuity> acuities() const;
    void acuityChanged(QLineEdit* numerator, QLineEdit* denominator, QLineEdit* value);

    // The reading tests and the exercise file (frmlowvisiontests.cpp).
    void connectTestControls();
    void cmdTest_Click(int index);
    void cmdStart_Click(int index);
    void cmdReset_Click(int index);
    void optQy4_Click(int index);
    void cmdBrisvueIni_Click();
    // The exercise target as a number above 0; otherwise its message, the focus on it, and none.
    std::optional<double> exerciseTarget();
    // True when the letters for this acuity at 50 cm are at least 3 mm high.
    static bool CheckCharSize(double acuity);
    void BuildExerciseList(int32_t first, int32_t last, double size);
    void paintSlot(int32_t slot);

    int32_t mode_ = 0;
    int32_t idScheda_ = -1;
    int32_t idPaziente_ = 0;
    // The patient as the list showed them, for the next load.
    rec::RecordPatient listed_;
    bool IsLoading = false;
    bool loaded_ = false;
    // The row as loaded or last saved: a save refuses a row that another user wrote meanwhile.
    rec::LoadedRow storedRow_;
    // The patient the window names, as read when it opened.
    rec::RecordPatient patient_;
    // Where the frame stood when a test hid the window; it comes back there.
    std::optional<QPoint> stoodAt_;
    bool finished_ = false;
    std::vector<Caption> captions_;
    std::shared_ptr<CEsercizi> mobjEsercizi;
};
