/*
 * Connects the window's control pointers to the widgets that carry the same object names.
 * bindControls runs once through the members in their declaration order, and each line asks the
 * member helper for one child of a given type and name. A widget that is missing or has another
 * type ends the run with a VbError that names it, so a mismatch shows up when the window is set up
 * and not later as a null pointer. The button and radio button arrays are not handled here; they
 * are declared with their own names in the header.
 */
#include "examination/frmexamination.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "platform/datebox.h"
#include "platform/lookupcombo.h"
#include "platform/vberror.h"

namespace {

// T can't be deduced from the arguments, so each call spells it out, and it has to agree with the
// member it is assigned to. It must be a complete QObject type, as findChild compares meta
// objects; that is why the control headers are included above when the class header only declares
// the names.
template <typename T>
T* member(QWidget* window, const char* name) {
    // The search goes down through the whole child tree, so a control is found however deeply it
    // sits in frames and tab pages. Both the type and the exact, case-sensitive name have to
    // match. Two widgets sharing a name and type are not noticed: one of them is simply returned.
    T* control = window->findChild<T*>(QLatin1String(name));
    if (!control) {
        // A wrong type ends here just like a wrong name, because findChild gives null for both.
        // For a missing date box the text reads "The examination window has no control
        // txtExDate.", so when that widget does exist, its class is the next thing to check.
        throw VbError(5,
                      QStringLiteral("The examination window has no control %1.").arg(QLatin1String(name)));
    }
    // Never null at this point. The widget still belongs to its Qt parent, so the caller must not
    // delete it.
    return control;
}

}  // namespace

// Call this only after the widgets have been created under this window and named. If one lookup
// throws, the members above it are already set and those below keep their old value, null on a
// first run, so the window can't be used after a failure. The members and names are written out by
// hand: when a line is copied and only one half is changed, it still compiles, and two members may
// end up on the same widget without an error.
void frmExamination::bindControls() {
    // Asked for as a plain QWidget, so a widget of any class with this name is accepted. The other
    // lookups name a specific control class and are stricter.
    Picture1 = member<QWidget>(this, "Picture1");
    Frame4 = member<QGroupBox>(this, "Frame4");
    // The name alone is not enough here: an ordinary line edit called txtExDate would be rejected,
    // because the member needs the DateBox class.
    txtExDate = member<DateBox>(this, "txtExDate");
    lblExDate = member<QLabel>(this, "lblExDate");
    txtExDesc = member<QPlainTextEdit>(this, "txtExDesc");
    lblExDesc = member<QLabel>(this, "lblExDesc");
    // The tab widget needs no special treatment. Controls on pages that are not in front are
    // children too and are found without switching tabs.
    SSTab1 = member<QTabWidget>(this, "SSTab1");
    Frame6 = member<QGroupBox>(this, "Frame6");
    // The frame numbers do not run in sequence because the lines follow the declarations in the
    // header. No lookup depends on an earlier one, so the order has no effect beyond which missing
    // control is reported first.
    Frame3 = member<QGroupBox>(this, "Frame3");
    Frame5 = member<QGroupBox>(this, "Frame5");
    Frame1 = member<QGroupBox>(this, "Frame1");
    Frame2 = member<QGroupBox>(this, "Frame2");
    Frame7 = member<QGroupBox>(this, "Frame7");
    Frame8 = member<QGroupBox>(this, "Frame8");
    Frame9 = member<QGroupBox>(this, "Frame9");
    Frame10 = member<QGroupBox>(this, "Frame10");
    Frame11 = member<QGroupBox>(this, "Frame11");
    Frame12 = member<QGroupBox>(this, "Frame12");
    Frame13 = member<QGroupBox>(this, "Frame13");
    Frame14 = member<QGroupBox>(this, "Frame14");
    Frame15 = member<QGroupBox>(this, "Frame15");
    Frame16 = member<QGroupBox>(this, "Frame16");
    Frame17 = member<QGroupBox>(this, "Frame17");
    Frame18 = member<QGroupBox>(this, "Frame18");
    Frame19 = member<QGroupBox>(this, "Frame19");
    frameRef_dominat_eye = member<QGroupBox>(this, "frameRef_dominat_eye");
    // The od controls start here and run down to lblZel_od_msg. The strings must keep their od
    // part: an os name would be found just as well and would tie this eye's member to the other
    // eye's box.
    txtRef_od_av_num = member<QLineEdit>(this, "txtRef_od_av_num");
    txtRef_od_av_den = member<QLineEdit>(this, "txtRef_od_av_den");
    txtRef_od_av_value = member<QLineEdit>(this, "txtRef_od_av_value");
    txtRef_od_sen_con = member<QLineEdit>(this, "txtRef_od_sen_con");
    txtRef_od_kera_min = member<QLineEdit>(this, "txtRef_od_kera_min");
    txtRef_od_kera_max = member<QLineEdit>(this, "txtRef_od_kera_max");
    txtRef_od_tonometria = member<QLineEdit>(this, "txtRef_od_tonometria");
    txtRef_od_white_to_white = member<QLineEdit>(this, "txtRef_od_white_to_white");
    txtRef_od_spes_corn = member<QLineEdit>(this, "txtRef_od_spes_corn");
    txtRef_od_cam_ant = member<QLineEdit>(this, "txtRef_od_cam_ant");
    txtRef_od_lun_ass = member<QLineEdit>(this, "txtRef_od_lun_ass");
    lblRef_od_av_value = member<QLabel>(this, "lblRef_od_av_value");
    lblRef_od_sen_con = member<QLabel>(this, "lblRef_od_sen_con");
    // A single label for the kera_min and kera_max boxes, so neither box has a label lookup of its
    // own.
    lblRef_od_kera = member<QLabel>(this, "lblRef_od_kera");
    lblRef_od_tonometria = member<QLabel>(this, "lblRef_od_tonometria");
    lblRef_od_white_to_white = member<QLabel>(this, "lblRef_od_white_to_white");
    lblRef_od_spes_corn = member<QLabel>(this, "lblRef_od_spes_corn");
    lblRef_od_cam_ant = member<QLabel>(this, "lblRef_od_cam_ant");
    lblRef_od_lun_ass = member<QLabel>(this, "lblRef_od_lun_ass");
    lblRef_od_patology_id = member<QLabel>(this, "lblRef_od_patology_id");
    lblRef_od_cellule_endo = member<QLabel>(this, "lblRef_od_cellule_endo");
    lblRef_od_rx = member<QLabel>(this, "lblRef_od_rx");
    // A lookup only finds the combo. It does not fill its list, so a bound combo may still be
    // empty.
    cboRef_od_patology_id = member<LookupCombo>(this, "cboRef_od_patology_id");
    cboRef_od_cellule_endo = member<LookupCombo>(this, "cboRef_od_cellule_endo");
    cboRef_od_rx = member<LookupCombo>(this, "cboRef_od_rx");
    cboOdl_od_sf = member<LookupCombo>(this, "cboOdl_od_sf");
    lblOdl_od_sf = member<QLabel>(this, "lblOdl_od_sf");
    cboOdl_od_cil = member<LookupCombo>(this, "cboOdl_od_cil");
    lblOdl_od_cil = member<QLabel>(this, "lblOdl_od_cil");
    cboOdl_od_ax = member<LookupCombo>(this, "cboOdl_od_ax");
    lblOdl_od_ax = member<QLabel>(this, "lblOdl_od_ax");
    cboOdv_od_sf = member<LookupCombo>(this, "cboOdv_od_sf");
    lblOdv_od_sf = member<QLabel>(this, "lblOdv_od_sf");
    cboOdv_od_cil = member<LookupCombo>(this, "cboOdv_od_cil");
    lblOdv_od_cil = member<QLabel>(this, "lblOdv_od_cil");
    cboOdv_od_ax = member<LookupCombo>(this, "cboOdv_od_ax");
    lblOdv_od_ax = member<QLabel>(this, "lblOdv_od_ax");
    // Present for Odv only. Asking for an Odl counterpart would throw unless such a widget were
    // added.
    cboOdv_od_add_id = member<LookupCombo>(this, "cboOdv_od_add_id");
    lblOdv_od_add_id = member<QLabel>(this, "lblOdv_od_add_id");
    txtOdl_od_av_num = member<QLineEdit>(this, "txtOdl_od_av_num");
    txtOdl_od_av_den = member<QLineEdit>(this, "txtOdl_od_av_den");
    txtOdl_od_av_value = member<QLineEdit>(this, "txtOdl_od_av_value");
    lblOdl_od_av_value = member<QLabel>(this, "lblOdl_od_av_value");
    txtZel_od_av_num = member<QLineEdit>(this, "txtZel_od_av_num");
    txtZel_od_av_den = member<QLineEdit>(this, "txtZel_od_av_den");
    txtZel_od_av_value = member<QLineEdit>(this, "txtZel_od_av_value");
    txtZel_od_val_diottrico = member<QLineEdit>(this, "txtZel_od_val_diottrico");
    txtZel_od_lens_desc = member<QLineEdit>(this, "txtZel_od_lens_desc");
    // From here the Zel combos alternate with their labels, each pair differing only in the prefix
    // and the type.
    cboZel_od_simulator_id = member<LookupCombo>(this, "cboZel_od_simulator_id");
    lblZel_od_simulator_id = member<QLabel>(this, "lblZel_od_simulator_id");
    cboZel_od_prisma_base = member<LookupCombo>(this, "cboZel_od_prisma_base");
    lblZel_od_prisma_base = member<QLabel>(this, "lblZel_od_prisma_base");
    cboZel_od_stato_cristallino_id = member<LookupCombo>(this, "cboZel_od_stato_cristallino_id");
    lblZel_od_stato_cristallino_id = member<QLabel>(this, "lblZel_od_stato_cristallino_id");
    cboZel_od_eye_feature_id = member<LookupCombo>(this, "cboZel_od_eye_feature_id");
    lblZel_od_eye_feature_id = member<QLabel>(this, "lblZel_od_eye_feature_id");
    cboZel_od_brolt_ring_id = member<LookupCombo>(this, "cboZel_od_brolt_ring_id");
    lblZel_od_brolt_ring_id = member<QLabel>(this, "lblZel_od_brolt_ring_id");
    lblZel_od_av_value = member<QLabel>(this, "lblZel_od_av_value");
    lblZel_od_val_diottrico = member<QLabel>(this, "lblZel_od_val_diottrico");
    lblZel_od_lens_desc = member<QLabel>(this, "lblZel_od_lens_desc");
    lblZel_od_msg = member<QLabel>(this, "lblZel_od_msg");
    // The os controls start here and repeat the od block line by line, which makes comparing the
    // two blocks a quick check after an edit.
    txtRef_os_av_num = member<QLineEdit>(this, "txtRef_os_av_num");
    txtRef_os_av_den = member<QLineEdit>(this, "txtRef_os_av_den");
    txtRef_os_av_value = member<QLineEdit>(this, "txtRef_os_av_value");
    txtRef_os_sen_con = member<QLineEdit>(this, "txtRef_os_sen_con");
    txtRef_os_kera_min = member<QLineEdit>(this, "txtRef_os_kera_min");
    txtRef_os_kera_max = member<QLineEdit>(this, "txtRef_os_kera_max");
    txtRef_os_tonometria = member<QLineEdit>(this, "txtRef_os_tonometria");
    txtRef_os_white_to_white = member<QLineEdit>(this, "txtRef_os_white_to_white");
    txtRef_os_spes_corn = member<QLineEdit>(this, "txtRef_os_spes_corn");
    txtRef_os_cam_ant = member<QLineEdit>(this, "txtRef_os_cam_ant");
    txtRef_os_lun_ass = member<QLineEdit>(this, "txtRef_os_lun_ass");
    lblRef_os_av_value = member<QLabel>(this, "lblRef_os_av_value");
    lblRef_os_sen_con = member<QLabel>(this, "lblRef_os_sen_con");
    lblRef_os_kera = member<QLabel>(this, "lblRef_os_kera");
    lblRef_os_tonometria = member<QLabel>(this, "lblRef_os_tonometria");
    lblRef_os_white_to_white = member<QLabel>(this, "lblRef_os_white_to_white");
    lblRef_os_spes_corn = member<QLabel>(this, "lblRef_os_spes_corn");
    lblRef_os_cam_ant = member<QLabel>(this, "lblRef_os_cam_ant");
    lblRef_os_lun_ass = member<QLabel>(this, "lblRef_os_lun_ass");
    lblRef_os_patology_id = member<QLabel>(this, "lblRef_os_patology_id");
    lblRef_os_cellule_endo = member<QLabel>(this, "lblRef_os_cellule_endo");
    lblRef_os_rx = member<QLabel>(this, "lblRef_os_rx");
    cboRef_os_patology_id = member<LookupCombo>(this, "cboRef_os_patology_id");
    cboRef_os_cellule_endo = member<LookupCombo>(this, "cboRef_os_cellule_endo");
    cboRef_os_rx = member<LookupCombo>(this, "cboRef_os_rx");
    cboOdl_os_sf = member<LookupCombo>(this, "cboOdl_os_sf");
    lblOdl_os_sf = member<QLabel>(this, "lblOdl_os_sf");
    cboOdl_os_cil = member<LookupCombo>(this, "cboOdl_os_cil");
    lblOdl_os_cil = member<QLabel>(this, "lblOdl_os_cil");
    cboOdl_os_ax = member<LookupCombo>(this, "cboOdl_os_ax");
    lblOdl_os_ax = member<QLabel>(this, "lblOdl_os_ax");
    cboOdv_os_sf = member<LookupCombo>(this, "cboOdv_os_sf");
    lblOdv_os_sf = member<QLabel>(this, "lblOdv_os_sf");
    cboOdv_os_cil = member<LookupCombo>(this, "cboOdv_os_cil");
    lblOdv_os_cil = member<QLabel>(this, "lblOdv_os_cil");
    cboOdv_os_ax = member<LookupCombo>(this, "cboOdv_os_ax");
    lblOdv_os_ax = member<QLabel>(this, "lblOdv_os_ax");
    cboOdv_os_add_id = member<LookupCombo>(this, "cboOdv_os_add_id");
    lblOdv_os_add_id = member<QLabel>(this, "lblOdv_os_add_id");
    txtOdl_os_av_num = member<QLineEdit>(this, "txtOdl_os_av_num");
    txtOdl_os_av_den = member<QLineEdit>(this, "txtOdl_os_av_den");
    txtOdl_os_av_value = member<QLineEdit>(this, "txtOdl_os_av_value");
    lblOdl_os_av_value = member<QLabel>(this, "lblOdl_os_av_value");
    // Last of the three os acuity triples, after Ref and Odl. Numerator, denominator and value
    // must stay in their own members, since all three are line edits and a mix-up would not be
    // caught by the type check.
    txtZel_os_av_num = member<QLineEdit>(this, "txtZel_os_av_num");
    txtZel_os_av_den = member<QLineEdit>(this, "txtZel_os_av_den");
    txtZel_os_av_value = member<QLineEdit>(this, "txtZel_os_av_value");
    txtZel_os_val_diottrico = member<QLineEdit>(this, "txtZel_os_val_diottrico");
    txtZel_os_lens_desc = member<QLineEdit>(this, "txtZel_os_lens_desc");
    cboZel_os_simulator_id = member<LookupCombo>(this, "cboZel_os_simulator_id");
    lblZel_os_simulator_id = member<QLabel>(this, "lblZel_os_simulator_id");
    cboZel_os_prisma_base = member<LookupCombo>(this, "cboZel_os_prisma_base");
    lblZel_os_prisma_base = member<QLabel>(this, "lblZel_os_prisma_base");
    cboZel_os_stato_cristallino_id = member<LookupCombo>(this, "cboZel_os_stato_cristallino_id");
    lblZel_os_stato_cristallino_id = member<QLabel>(this, "lblZel_os_stato_cristallino_id");
    cboZel_os_eye_feature_id = member<LookupCombo>(this, "cboZel_os_eye_feature_id");
    lblZel_os_eye_feature_id = member<QLabel>(this, "lblZel_os_eye_feature_id");
    cboZel_os_brolt_ring_id = member<LookupCombo>(this, "cboZel_os_brolt_ring_id");
    lblZel_os_brolt_ring_id = member<QLabel>(this, "lblZel_os_brolt_ring_id");
    lblZel_os_av_value = member<QLabel>(this, "lblZel_os_av_value");
    lblZel_os_val_diottrico = member<QLabel>(this, "lblZel_os_val_diottrico");
    lblZel_os_lens_desc = member<QLabel>(this, "lblZel_os_lens_desc");
    lblZel_os_msg = member<QLabel>(this, "lblZel_os_msg");
    // The remaining controls are shared by both eyes, so their names have no od or os part and
    // each is looked up once.
    cboOdl_filter_id = member<LookupCombo>(this, "cboOdl_filter_id");
    lblOdl_filter_id = member<QLabel>(this, "lblOdl_filter_id");
    cboOdv_filter_id = member<LookupCombo>(this, "cboOdv_filter_id");
    lblOdv_filter_id = member<QLabel>(this, "lblOdv_filter_id");
    cboOdv_usage_id = member<LookupCombo>(this, "cboOdv_usage_id");
    lblOdv_usage_id = member<QLabel>(this, "lblOdv_usage_id");
    cboRef_micro_perimetria_id = member<LookupCombo>(this, "cboRef_micro_perimetria_id");
    // When this last lookup succeeds, the pointers assigned in this method are all set. That says
    // nothing about the control arrays, which are not checked here.
    lblRef_micro_perimetria_id = member<QLabel>(this, "lblRef_micro_perimetria_id");
}
