// The lens-implant section of the examination window: which lens types an eye's simulator, crystalline
// state and eye feature admit, and the lens value proposed for the chosen type.
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <optional>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/records.h"
#include "examination/frmexamination.h"
#include "examination/lenscalculator.h"
#include "platform/guard.h"
#include "platform/lookupcombo.h"
#include "platform/vb.h"

namespace {

// The buttons with index 1 to 5 carry the lentype_id as their index. Index 0 stands for no lens
// and is never disabled here.
constexpr int kLensTypes = 5;
// Both limits are inclusive: a value equal to the limit still blocks the proposal.
constexpr double kShallowChamber = 2.0;
constexpr double kLowCellCount = 1600.0;
constexpr int kShallowChamberLabel = 229;
constexpr int kLowCellCountLabel = 277;

// The id in the first column of the selected row; -1 for no row, the empty row or a text that is no number.
int32_t chosenId(const LookupCombo* combo) {
    if (combo->currentRow() < 0) {
        return -1;
    }
    const std::optional<double> id = rec::numberOf(combo->currentColumnText(0));
    return id ? int32_t(*id) : -1;
}

// A text without a number counts as 0. For the chamber depth and the cell count 0 lies below the
// limit, so an unfilled field blocks the proposal just as a low measurement does.
double inputNumber(const QString& text) {
    return rec::numberOf(text).value_or(0.0);
}

void clear(LookupCombo* combo) {
    combo->setText(QString());
}

void showPair(QWidget* control, QLabel* label, bool visible) {
    control->setVisible(visible);
    label->setVisible(visible);
}

// The logic rows of a combination; an eye feature of -1 leaves the feature out. Key order, so that the
// row that decides an admission is always the same one.
QSqlQuery logicRows(int32_t simulatorId, int32_t crystallineId, int32_t featureId,
                    std::optional<int32_t> lensTypeId) {
    QString sql = QStringLiteral(
        "SELECT lentype_id, viewcriteriaresult FROM tblExZelLenLogic WHERE simulator_id = ? AND "
        "crystallinestatus_id = ?");
    // The values are appended in the order in which the question marks enter the SQL text, so each
    // optional condition has to add its mark and its value together.
    QVariantList values{simulatorId, crystallineId};
    if (featureId != -1) {
        sql += QStringLiteral(" AND eyefeature_id = ?");
        values << featureId;
    }
    if (lensTypeId) {
        sql += QStringLiteral(" AND lentype_id = ?");
        values << *lensTypeId;
    }
    sql += QStringLiteral(" ORDER BY lenlogic_id");
    return db::select(gConnCfg, sql, values);
}

}  // namespace

// The braces fill LensEye by position. Several neighbours share a widget type, so two swapped
// entries would compile and quietly read the wrong field; a new member needs its place in both
// eyes' lists.
frmExamination::LensEye frmExamination::lensEyeOD() {
    return {cboZel_od_simulator_id,   cboZel_od_stato_cristallino_id,
            cboZel_od_eye_feature_id, lblZel_od_eye_feature_id,
            cboZel_od_prisma_base,    lblZel_od_prisma_base,
            cboZel_od_brolt_ring_id,  lblZel_od_brolt_ring_id,
            &optZel_od_lens,          txtZel_od_val_diottrico,
            txtZel_od_lens_desc,      lblZel_od_msg,
            txtRef_od_cam_ant,        cboRef_od_cellule_endo,
            txtRef_od_kera_min,       txtRef_od_kera_max,
            txtRef_od_lun_ass,        cboRef_od_rx};
}

frmExamination::LensEye frmExamination::lensEyeOS() {
    return {cboZel_os_simulator_id,   cboZel_os_stato_cristallino_id,
            cboZel_os_eye_feature_id, lblZel_os_eye_feature_id,
            cboZel_os_prisma_base,    lblZel_os_prisma_base,
            cboZel_os_brolt_ring_id,  lblZel_os_brolt_ring_id,
            &optZel_os_lens,          txtZel_os_val_diottrico,
            txtZel_os_lens_desc,      lblZel_os_msg,
            txtRef_os_cam_ant,        cboRef_os_cellule_endo,
            txtRef_os_kera_min,       txtRef_os_kera_max,
            txtRef_os_lun_ass,        cboRef_os_rx};
}

// The three choices follow the user's selection only: the program's writes into them (a copied
// examination) are followed by one refresh at the end of the copy.
void frmExamination::connectLensEye(const LensEye& eye, void (frmExamination::*refresh)(),
                                    void (frmExamination::*proposal)()) {
    // The lambdas capture the member pointer and not the eye, which is only a reference parameter
    // here. Each run builds its LensEye afresh through the OD or OS wrapper.
    const auto rerun = guarded([this, refresh](int) { (this->*refresh)(); });
    for (LookupCombo* choice : {eye.simulator, eye.crystalline, eye.feature}) {
        connect(choice, &QComboBox::activated, this, rerun);
    }
    const auto propose = guarded([this, proposal] { (this->*proposal)(); });
    // Unlike activated, these two signals also fire when the program writes the field, so a
    // proposal is recomputed after such writes too.
    connect(eye.camAnt, &QLineEdit::textChanged, this, propose);
    connect(eye.cellCount, &QComboBox::currentTextChanged, this, propose);
}

void frmExamination::RefreshZelSectionOD() {
    refreshZelSection(lensEyeOD());
}

void frmExamination::RefreshZelSectionOS() {
    refreshZelSection(lensEyeOS());
}

void frmExamination::EnableLensTypesOD(int32_t simulatorId, int32_t crystallineId, int32_t featureId) {
    enableLensTypes(lensEyeOD(), simulatorId, crystallineId, featureId);
}

void frmExamination::EnableLensTypesOS(int32_t simulatorId, int32_t crystallineId, int32_t featureId) {
    enableLensTypes(lensEyeOS(), simulatorId, crystallineId, featureId);
}

bool frmExamination::IsLensTypeAllowedOD(int32_t lensTypeId) {
    return isLensTypeAllowed(lensEyeOD(), lensTypeId);
}

bool frmExamination::IsLensTypeAllowedOS(int32_t lensTypeId) {
    return isLensTypeAllowed(lensEyeOS(), lensTypeId);
}

void frmExamination::UpdateLensProposalOD() {
    updateLensProposal(lensEyeOD());
}

void frmExamination::UpdateLensProposalOS() {
    updateLensProposal(lensEyeOS());
}

// Works from the closed state outwards: it disables all five types, then enables those which the
// simulator, the crystalline state and, for the state PS, the eye feature admit. Each early return
// therefore leaves the types disabled. While IsLoading() holds, the chosen type and the prism base
// keep their values.
void frmExamination::refreshZelSection(const LensEye& eye) {
    showPair(eye.feature, eye.featureLabel, true);
    showPair(eye.prism, eye.prismLabel, false);
    if (!IsLoading()) {
        clear(eye.prism);
    }
    ControlArray<QRadioButton>& options = *eye.options;
    for (int i = 1; i <= kLensTypes; ++i) {
        // WA_ForceDisabled is set by an explicit setEnabled(false) on the button itself, whereas
        // isEnabled() would also be false under a disabled parent. A type left enabled by the
        // previous pass thus sends the choice back to button 0. The test must come before the
        // setEnabled(false) below, which sets the attribute.
        if (!options[i]->testAttribute(Qt::WA_ForceDisabled) && !IsLoading()) {
            options[0]->setChecked(true);
        }
        options[i]->setEnabled(false);
    }
    // Hiding alone would not do: isLensTypeAllowed reads the feature list even when it is hidden,
    // and a leftover feature would narrow its query.
    const auto noFeature = [&eye] {
        showPair(eye.feature, eye.featureLabel, false);
        clear(eye.feature);
    };
    const int32_t simulatorId = chosenId(eye.simulator);
    if (simulatorId == -1) {
        // Both eyes alike: with no simulator no lens type stays chosen, except a copied one.
        showPair(eye.prism, eye.prismLabel, false);
        noFeature();
        if (!IsLoading()) {
            options[0]->setChecked(true);
        }
        return;
    }
    showPair(eye.prism, eye.prismLabel, GetSimulatorCode(simulatorId) != QLatin1String("C"));
    const int32_t crystallineId = chosenId(eye.crystalline);
    if (crystallineId == -1) {
        noFeature();
        return;
    }
    // Only the state PS asks for an eye feature. Until one is chosen no lens type is enabled, and
    // the visible list invites the choice.
    if (GetCrystallineStatusCode(crystallineId) == QLatin1String("PS")) {
        showPair(eye.feature, eye.featureLabel, true);
        const int32_t featureId = chosenId(eye.feature);
        if (featureId != -1) {
            enableLensTypes(eye, simulatorId, crystallineId, featureId);
        }
        return;
    }
    noFeature();
    // The -1 drops the feature condition, so the rows of every feature count for the other states.
    enableLensTypes(eye, simulatorId, crystallineId, -1);
}

// Only switches buttons on and relies on refreshZelSection having disabled them first. The
// viewcriteriaresult column is not looked at: a row holding 0 still makes its type selectable, and
// isLensTypeAllowed decides later whether a value is proposed.
void frmExamination::enableLensTypes(const LensEye& eye, int32_t simulatorId, int32_t crystallineId,
                                     int32_t featureId) {
    QSqlQuery rows = logicRows(simulatorId, crystallineId, featureId, std::nullopt);
    while (rows.next()) {
        if (rows.value(0).isNull()) {
            continue;
        }
        // The range is tested on the 64-bit value, before the cast to int, so a large id cannot
        // wrap round into a valid button index.
        const qint64 type = rows.value(0).toLongLong();
        if (type >= 1 && type <= kLensTypes) {
            (*eye.options)[int(type)]->setEnabled(true);
        }
    }
}

// The row with the highest lenlogic_id decides: results 1 and then 0 give false, 0 and then 1 give
// true. No matching row means not allowed. With no feature chosen, the rows of all features take
// part.
bool frmExamination::isLensTypeAllowed(const LensEye& eye, int32_t lensTypeId) {
    const int32_t simulatorId = chosenId(eye.simulator);
    const int32_t crystallineId = chosenId(eye.crystalline);
    if (simulatorId == -1 || crystallineId == -1) {
        return false;
    }
    QSqlQuery rows = logicRows(simulatorId, crystallineId, chosenId(eye.feature), lensTypeId);
    bool allowed = false;
    while (rows.next()) {
        allowed = rows.value(1).toLongLong() != 0;
    }
    return allowed;
}

// Clears the previous proposal, then computes a new one for the checked type. The type's code
// selects the checks and the formula set; a code that matches no branch leaves the value and the
// name empty.
void frmExamination::updateLensProposal(const LensEye& eye) {
    int type = 0;
    for (int i = 0; i <= kLensTypes; ++i) {
        if ((*eye.options)[i]->isChecked()) {
            type = i;
        }
    }
    // Emptied before any return, so that a value of the previously chosen type cannot remain
    // beside the new choice.
    eye.value->clear();
    eye.message->clear();
    eye.name->clear();
    QString lensName;
    const int32_t simulatorId = chosenId(eye.simulator);
    const double keraMin = inputNumber(eye.keraMin->text());
    const double keraMax = inputNumber(eye.keraMax->text());
    const double lunAss = inputNumber(eye.lunAss->text());
    const double rx = inputNumber(eye.rx->text());
    showPair(eye.ring, eye.ringLabel, false);
    if (!IsLoading()) {
        clear(eye.ring);
    }
    if (type == 0) {
        return;
    }
    const QString code = GetLenTypeCode(type);
    std::optional<double> value;
    if (code == QLatin1String("KORMELD") || code == QLatin1String("KORMELG")) {
        const bool ring = code == QLatin1String("KORMELG");
        showPair(eye.ring, eye.ringLabel, ring);
        const double camAnt = inputNumber(eye.camAnt->text());
        const double cells = inputNumber(eye.cellCount->text());
        // A shallow chamber is said first; the cell count is then not judged.
        int blockedBy = 0;
        if (camAnt <= kShallowChamber) {
            blockedBy = kShallowChamberLabel;
        } else if (cells <= kLowCellCount) {
            blockedBy = kLowCellCountLabel;
        }
        eye.message->setText(blockedBy != 0 ? GetLabel(blockedBy) : QString());
        // A combination that the logic rows refuse gives no value and no message; only the two
        // measurements have a text.
        if (blockedBy == 0 && isLensTypeAllowed(eye, type)) {
            // KORMELG takes the FA calculation whatever the crystalline state is. KORMELD takes it
            // only for the state FA, and otherwise the PS calculation, which also needs rx.
            const bool phakic =
                ring || GetCrystallineStatusCode(chosenId(eye.crystalline)) == QLatin1String("FA");
            value = phakic ? LensCalculator::ComputeLensValueFA(type, lunAss, keraMin, keraMax, simulatorId,
                                                                lensName, camAnt)
                           : LensCalculator::ComputeLensValuePS(type, lunAss, keraMin, keraMax, rx,
                                                                simulatorId, lensName, camAnt);
        }
    } else if (code == QLatin1String("KORMELQ") || code == QLatin1String("KORMELQA")) {
        // These two codes skip the limits for chamber depth and cell count; the depth is only
        // passed on to the formulas.
        showPair(eye.ring, eye.ringLabel, true);
        const double camAnt = inputNumber(eye.camAnt->text());
        if (isLensTypeAllowed(eye, type)) {
            value = LensCalculator::ComputeLensValueFA(type, lunAss, keraMin, keraMax, simulatorId, lensName,
                                                       camAnt);
        }
    }
    // The calculator returns 0 and leaves the name untouched when no criterion could be evaluated,
    // so a 0 beside an empty name means that no lens was found.
    if (value) {
        eye.value->setText(vb::CStr(*value));
        eye.name->setText(lensName);
    }
}
