/*
 * Declares a window that loads one examination row into a large set of input controls, lets it be
 * edited and writes it back. The public pointers are borrowed views of child widgets and stay null
 * until bindControls has looked them up by object name, so code that touches a control has to run
 * after it. The lens section is worked through a LensEye bundle, which lets one routine serve
 * either eye. setListedPatient fills only listed_; patient_ is a separate copy. QWidget has to
 * remain the first base class, because moc expects the QObject base in that place.
 */
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "core/records.h"
#include "core/recordwindow.h"
#include "core/resulttarget.h"
#include "platform/controlarray.h"
#include "platform/property.h"

// Forward declarations are enough here because the header only names these types as pointers,
// references or template arguments. A source file that calls into a control has to include that
// control's own header.
class DateBox;
class LookupCombo;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSqlQuery;
class QTabWidget;

// One examination of one patient, new (Mode 1, prefilled from the patient's latest examination) or stored
// (Mode 6, viewed; 2 while edited). One instance at a time, from the window registry; the patient list is
// hidden while it is open and shown again, its record list refreshed, when it closes. The test screens
// write their results into it as a result target.
class frmExamination : public QWidget, public RecordWindow, public ResultTarget {
    Q_OBJECT
    VELTRIX_PROPERTY(int32_t, Mode, 0)
    VELTRIX_PROPERTY(int32_t, IDScheda, -1)
    VELTRIX_PROPERTY(int32_t, IDPaziente, 0)

public:
    // Static and constexpr, so code that knows only the type can read the name before an instance
    // exists.
    static constexpr const char* kDesignName = "frmExamination";

    // Takes no arguments, so mode and ids arrive through the property setters. The defaults, Mode
    // 0 with IDScheda -1 and IDPaziente 0, match none of the modes described above, so the caller
    // has to set them before a record is loaded.
    frmExamination();
    // The control pointers below must not be deleted here: they point at child widgets, which Qt
    // destroys together with their parent.
    ~frmExamination() override;

    // RecordWindow: the setters of the properties above, and
    void setListedPatient(const rec::RecordPatient& patient) override { listed_ = patient; }
    void showRecord() override;

    // ResultTarget
    void setFieldText(const QString& field, int32_t index, const QString& text) override;
    // A slot is addressed by number alone, while setFieldText takes a field name and an index.
    // Both go through the base class, so a sender can write results without knowing this window's
    // controls.
    void setSlotStatus(int32_t slot, const QString& status) override;
    void showAgain() override;
    void followUp(FollowUp step) override;

    // True while the window is in its edit state, so closing it would lose what was typed.
    bool isEditing() const;
    bool IsLoading() const { return isLoading_; }

    // Rounds as the two-decimal format does; 0 while loading and for a zero denominator.
    double VisusValue(double numerator, double denominator) const;

    // The caller code a test button sends.
    static int16_t testCallerCode(int index);

    // From here down, each plain pointer member needs a widget with exactly the member's name as
    // its object name. A new control therefore takes three matching changes: the widget, the
    // member here and its line in bindControls.
    QWidget* Picture1 = nullptr;
    QGroupBox* Frame4 = nullptr;
    DateBox* txtExDate = nullptr;
    QLabel* lblExDate = nullptr;
    QPlainTextEdit* txtExDesc = nullptr;
    QLabel* lblExDesc = nullptr;
    QTabWidget* SSTab1 = nullptr;
    QGroupBox* Frame6 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QGroupBox* Frame5 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame7 = nullptr;
    QGroupBox* Frame8 = nullptr;
    QGroupBox* Frame9 = nullptr;
    QGroupBox* Frame10 = nullptr;
    QGroupBox* Frame11 = nullptr;
    QGroupBox* Frame12 = nullptr;
    QGroupBox* Frame13 = nullptr;
    QGroupBox* Frame14 = nullptr;
    QGroupBox* Frame15 = nullptr;
    QGroupBox* Frame16 = nullptr;
    QGroupBox* Frame17 = nullptr;
    QGroupBox* Frame18 = nullptr;
    QGroupBox* Frame19 = nullptr;
    QGroupBox* frameRef_dominat_eye = nullptr;
    // Start of the od controls. The os controls further down repeat this block member for member
    // with the same types, so an addition for one eye normally needs its twin for the other.
    QLineEdit* txtRef_od_av_num = nullptr;
    QLineEdit* txtRef_od_av_den = nullptr;
    // Third box of an acuity triple: numerator, denominator and the value derived from them. Each
    // eye has three such triples, with the prefixes Ref, Odl and Zel.
    QLineEdit* txtRef_od_av_value = nullptr;
    QLineEdit* txtRef_od_sen_con = nullptr;
    QLineEdit* txtRef_od_kera_min = nullptr;
    QLineEdit* txtRef_od_kera_max = nullptr;
    QLineEdit* txtRef_od_tonometria = nullptr;
    QLineEdit* txtRef_od_white_to_white = nullptr;
    QLineEdit* txtRef_od_spes_corn = nullptr;
    QLineEdit* txtRef_od_cam_ant = nullptr;
    QLineEdit* txtRef_od_lun_ass = nullptr;
    QLabel* lblRef_od_av_value = nullptr;
    QLabel* lblRef_od_sen_con = nullptr;
    // One label stands for two boxes, the kera_min and the kera_max one, so there is no label per
    // box to look for.
    QLabel* lblRef_od_kera = nullptr;
    QLabel* lblRef_od_tonometria = nullptr;
    QLabel* lblRef_od_white_to_white = nullptr;
    QLabel* lblRef_od_spes_corn = nullptr;
    QLabel* lblRef_od_cam_ant = nullptr;
    QLabel* lblRef_od_lun_ass = nullptr;
    QLabel* lblRef_od_patology_id = nullptr;
    QLabel* lblRef_od_cellule_endo = nullptr;
    QLabel* lblRef_od_rx = nullptr;
    LookupCombo* cboRef_od_patology_id = nullptr;
    LookupCombo* cboRef_od_cellule_endo = nullptr;
    LookupCombo* cboRef_od_rx = nullptr;
    LookupCombo* cboOdl_od_sf = nullptr;
    QLabel* lblOdl_od_sf = nullptr;
    LookupCombo* cboOdl_od_cil = nullptr;
    QLabel* lblOdl_od_cil = nullptr;
    LookupCombo* cboOdl_od_ax = nullptr;
    QLabel* lblOdl_od_ax = nullptr;
    LookupCombo* cboOdv_od_sf = nullptr;
    QLabel* lblOdv_od_sf = nullptr;
    LookupCombo* cboOdv_od_cil = nullptr;
    QLabel* lblOdv_od_cil = nullptr;
    LookupCombo* cboOdv_od_ax = nullptr;
    QLabel* lblOdv_od_ax = nullptr;
    // The Odv set has this extra combo, which the Odl set lacks; the Odl set in turn has an acuity
    // triple, which Odv lacks. The two sets can't be handled as exact copies of each other.
    LookupCombo* cboOdv_od_add_id = nullptr;
    QLabel* lblOdv_od_add_id = nullptr;
    QLineEdit* txtOdl_od_av_num = nullptr;
    QLineEdit* txtOdl_od_av_den = nullptr;
    QLineEdit* txtOdl_od_av_value = nullptr;
    QLabel* lblOdl_od_av_value = nullptr;
    QLineEdit* txtZel_od_av_num = nullptr;
    QLineEdit* txtZel_od_av_den = nullptr;
    QLineEdit* txtZel_od_av_value = nullptr;
    QLineEdit* txtZel_od_val_diottrico = nullptr;
    QLineEdit* txtZel_od_lens_desc = nullptr;
    LookupCombo* cboZel_od_simulator_id = nullptr;
    QLabel* lblZel_od_simulator_id = nullptr;
    LookupCombo* cboZel_od_prisma_base = nullptr;
    QLabel* lblZel_od_prisma_base = nullptr;
    LookupCombo* cboZel_od_stato_cristallino_id = nullptr;
    QLabel* lblZel_od_stato_cristallino_id = nullptr;
    LookupCombo* cboZel_od_eye_feature_id = nullptr;
    QLabel* lblZel_od_eye_feature_id = nullptr;
    LookupCombo* cboZel_od_brolt_ring_id = nullptr;
    QLabel* lblZel_od_brolt_ring_id = nullptr;
    QLabel* lblZel_od_av_value = nullptr;
    QLabel* lblZel_od_val_diottrico = nullptr;
    QLabel* lblZel_od_lens_desc = nullptr;
    // Unlike the captions around it, this label has no input control of the same name stem; it
    // carries a text of its own.
    QLabel* lblZel_od_msg = nullptr;
    QLineEdit* txtRef_os_av_num = nullptr;
    QLineEdit* txtRef_os_av_den = nullptr;
    QLineEdit* txtRef_os_av_value = nullptr;
    QLineEdit* txtRef_os_sen_con = nullptr;
    QLineEdit* txtRef_os_kera_min = nullptr;
    QLineEdit* txtRef_os_kera_max = nullptr;
    QLineEdit* txtRef_os_tonometria = nullptr;
    QLineEdit* txtRef_os_white_to_white = nullptr;
    QLineEdit* txtRef_os_spes_corn = nullptr;
    QLineEdit* txtRef_os_cam_ant = nullptr;
    QLineEdit* txtRef_os_lun_ass = nullptr;
    QLabel* lblRef_os_av_value = nullptr;
    QLabel* lblRef_os_sen_con = nullptr;
    QLabel* lblRef_os_kera = nullptr;
    QLabel* lblRef_os_tonometria = nullptr;
    QLabel* lblRef_os_white_to_white = nullptr;
    QLabel* lblRef_os_spes_corn = nullptr;
    QLabel* lblRef_os_cam_ant = nullptr;
    QLabel* lblRef_os_lun_ass = nullptr;
    QLabel* lblRef_os_patology_id = nullptr;
    QLabel* lblRef_os_cellule_endo = nullptr;
    QLabel* lblRef_os_rx = nullptr;
    LookupCombo* cboRef_os_patology_id = nullptr;
    LookupCombo* cboRef_os_cellule_endo = nullptr;
    LookupCombo* cboRef_os_rx = nullptr;
    LookupCombo* cboOdl_os_sf = nullptr;
    QLabel* lblOdl_os_sf = nullptr;
    LookupCombo* cboOdl_os_cil = nullptr;
    QLabel* lblOdl_os_cil = nullptr;
    LookupCombo* cboOdl_os_ax = nullptr;
    QLabel* lblOdl_os_ax = nullptr;
    LookupCombo* cboOdv_os_sf = nullptr;
    QLabel* lblOdv_os_sf = nullptr;
    LookupCombo* cboOdv_os_cil = nullptr;
    QLabel* lblOdv_os_cil = nullptr;
    LookupCombo* cboOdv_os_ax = nullptr;
    QLabel* lblOdv_os_ax = nullptr;
    LookupCombo* cboOdv_os_add_id = nullptr;
    QLabel* lblOdv_os_add_id = nullptr;
    QLineEdit* txtOdl_os_av_num = nullptr;
    QLineEdit* txtOdl_os_av_den = nullptr;
    QLineEdit* txtOdl_os_av_value = nullptr;
    QLabel* lblOdl_os_av_value = nullptr;
    QLineEdit* txtZel_os_av_num = nullptr;
    QLineEdit* txtZel_os_av_den = nullptr;
    QLineEdit* txtZel_os_av_value = nullptr;
    QLineEdit* txtZel_os_val_diottrico = nullptr;
    QLineEdit* txtZel_os_lens_desc = nullptr;
    LookupCombo* cboZel_os_simulator_id = nullptr;
    QLabel* lblZel_os_simulator_id = nullptr;
    LookupCombo* cboZel_os_prisma_base = nullptr;
    QLabel* lblZel_os_prisma_base = nullptr;
    LookupCombo* cboZel_os_stato_cristallino_id = nullptr;
    QLabel* lblZel_os_stato_cristallino_id = nullptr;
    LookupCombo* cboZel_os_eye_feature_id = nullptr;
    QLabel* lblZel_os_eye_feature_id = nullptr;
    LookupCombo* cboZel_os_brolt_ring_id = nullptr;
    QLabel* lblZel_os_brolt_ring_id = nullptr;
    QLabel* lblZel_os_av_value = nullptr;
    QLabel* lblZel_os_val_diottrico = nullptr;
    QLabel* lblZel_os_lens_desc = nullptr;
    QLabel* lblZel_os_msg = nullptr;
    // These combos exist once per examination, not once per eye, so they have no od or os twin and
    // no place in LensEye.
    LookupCombo* cboOdl_filter_id = nullptr;
    QLabel* lblOdl_filter_id = nullptr;
    LookupCombo* cboOdv_filter_id = nullptr;
    QLabel* lblOdv_filter_id = nullptr;
    LookupCombo* cboOdv_usage_id = nullptr;
    QLabel* lblOdv_usage_id = nullptr;
    LookupCombo* cboRef_micro_perimetria_id = nullptr;
    QLabel* lblRef_micro_perimetria_id = nullptr;

    // 0 Close, 1 Edit, 2 Save, 3 Cancel, 4 Print.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};
    // 0 right contrast, 1 right acuity, 2 left contrast, 3 left acuity, 4 and 5 the lens sections' acuity.
    ControlArray<QPushButton> cmdTest{QStringLiteral("cmdTest")};
    // 0 none, 1 right, 2 left.
    ControlArray<QRadioButton> optRef_dominat_eye{QStringLiteral("optRef_dominat_eye")};
    // 0 no lens type, 1 to 5 the lens type of that id.
    ControlArray<QRadioButton> optZel_od_lens{QStringLiteral("optZel_od_lens")};
    // Numbered like the right eye's array: the index is the lens type id itself, so option 3 means
    // lens type 3 and no offset is applied.
    ControlArray<QRadioButton> optZel_os_lens{QStringLiteral("optZel_os_lens")};
    // The image and info buttons are kept in one array per eye, and their click handlers receive
    // only the index. The eye is told by which handler runs.
    ControlArray<QPushButton> cmdZel_od_lens_image{QStringLiteral("cmdZel_od_lens_image")};
    ControlArray<QPushButton> cmdZel_od_lens_info{QStringLiteral("cmdZel_od_lens_info")};
    ControlArray<QPushButton> cmdZel_os_lens_image{QStringLiteral("cmdZel_os_lens_image")};
    ControlArray<QPushButton> cmdZel_os_lens_info{QStringLiteral("cmdZel_os_lens_info")};

protected:
    // Qt delivers this on each show, including one that follows a hide, so work meant to happen
    // once needs a guard flag.
    void showEvent(QShowEvent* event) override;
    // Ignoring the event keeps the window open, which makes this the place where a close can still
    // be refused.
    void closeEvent(QCloseEvent* event) override;
    // Returning true swallows the event before the watched control sees it. Events that are not
    // handled here have to go on with false or the base class result, or the control stops
    // reacting.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // Needs the child widgets to exist with their object names set, and throws when one is
    // missing.
    void bindControls();
    void load();
    void ShowPatientHeader(int32_t patientId);
    bool CheckData();
    void SetButtons(bool view);
    void EnableFields(bool enabled);
    void ClearForm();
    void FillValueCombos();
    void FillLookupCombos();
    void SetCaptions();
    int32_t GetLastExaminationId();
    // False when the examination has no row.
    bool LoadRecord(int32_t id);
    bool PrefillRecord(int32_t id);
    bool copyRecord(int32_t id, bool withDate);
    // Returns nothing, unlike LoadRecord, so a caller can't learn from a result whether the row
    // was written.
    void SaveRecord();

    // The lens-implant section of each eye: the controls one eye's operations work on.
    struct LensEye {
        // None of these members has a default, so whoever fills the bundle must set each of them.
        // Several neighbours share a type, and two swapped in a positional initialiser would still
        // compile.
        LookupCombo* simulator;
        LookupCombo* crystalline;
        LookupCombo* feature;
        QLabel* featureLabel;
        LookupCombo* prism;
        QLabel* prismLabel;
        LookupCombo* ring;
        QLabel* ringLabel;
        // Points at the window's whole option array, so code can reach a lens type's button by its
        // id.
        ControlArray<QRadioButton>* options;
        QLineEdit* value;
        QLineEdit* name;
        QLabel* message;
        QLineEdit* camAnt;
        LookupCombo* cellCount;
        QLineEdit* keraMin;
        QLineEdit* keraMax;
        QLineEdit* lunAss;
        LookupCombo* rx;
    };
    // Returned by value, but the pointers inside are those held at the time of the call. A bundle
    // made before bindControls would carry null controls.
    LensEye lensEyeOD();
    LensEye lensEyeOS();
    // The callbacks take no arguments and so can't tell which eye changed. The bundle and both
    // methods must belong to the same eye, or a change on one side would refresh the other.
    void connectLensEye(const LensEye& eye, void (frmExamination::*refresh)(),
                        void (frmExamination::*proposal)());

    void RefreshZelSectionOD();
    void RefreshZelSectionOS();
    void EnableLensTypesOD(int32_t simulatorId, int32_t crystallineId, int32_t featureId);
    void EnableLensTypesOS(int32_t simulatorId, int32_t crystallineId, int32_t featureId);
    bool IsLensTypeAllowedOD(int32_t lensTypeId);
    bool IsLensTypeAllowedOS(int32_t lensTypeId);
    void UpdateLensProposalOD();
    void UpdateLensProposalOS();
    // The variants with a LensEye parameter know the eye only through it. A lens rule kept at this
    // level applies to both eyes alike.
    void refreshZelSection(const LensEye& eye);
    void enableLensTypes(const LensEye& eye, int32_t simulatorId, int32_t crystallineId, int32_t featureId);
    bool isLensTypeAllowed(const LensEye& eye, int32_t lensTypeId);
    void updateLensProposal(const LensEye& eye);
    void cmdZel_od_lens_image_Click(int index);
    void cmdZel_od_lens_info_Click(int index);
    void cmdZel_os_lens_image_Click(int index);
    void cmdZel_os_lens_info_Click(int index);

    // This and the next four methods follow the index order of cmdAzione, from 0 for closing to 4
    // for printing. The name avoids hiding QWidget::close().
    void closeWindow();
    void edit();
    void save();
    void cancel();
    void print();
    void runTest(int index);
    using Acuity = recordwindow::Acuity;
    std::vector<Acuity> acuities() const;
    // The three boxes must come from the same triple. By the contract of VisusValue, 2 over 3
    // gives 0.67 and a zero denominator gives 0.
    void acuityChanged(QLineEdit* numerator, QLineEdit* denominator, QLineEdit* value);
    void pressureLeft(QLineEdit* tonometry, int noteLabel);
    // The examination is gone: said, and the window returns to the list.
    void recordGone();

    bool loaded_ = false;
    // The row as loaded or last saved: a save refuses a row that another user wrote meanwhile.
    rec::LoadedRow storedRow_;
    // The patient the window names, as read when it opened.
    rec::RecordPatient patient_;
    // The patient as the list showed them, for the next load.
    rec::RecordPatient listed_;
    bool closing_ = false;
    // Has to be cleared on each way out of a load, failures included. While it is true VisusValue
    // gives 0, whatever the boxes hold.
    bool isLoading_ = false;
};
