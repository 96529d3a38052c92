// The picture and description buttons of the lens types 1 to 5 in each eye's lens-implant section.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/gui.h"
#include "core/labels.h"
#include "core/records.h"
#include "examination/frmexamination.h"
#include "examination/frmpicpreview.h"
#include "examination/frmtextpreview.h"
#include "platform/formregistry.h"
#include "platform/lookupcombo.h"
#include "platform/msgbox.h"

namespace {

constexpr int kNoPrismBaseLabel = 228;

// The prism base of a shown list as a whole number; std::nullopt when its value is none, since only a
// whole number names a picture of its own.
std::optional<int32_t> prismBase(const LookupCombo* list) {
    const std::optional<double> value = rec::numberOf(list->value());
    if (!value || *value != std::trunc(*value) || *value < std::numeric_limits<int32_t>::min() ||
        *value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return int32_t(*value);
}

void showLensPicture(const LookupCombo* prismList, int lensType) {
    const bool prismShown = prismList->isShown();
    const std::optional<int32_t> base = prismShown ? prismBase(prismList) : std::nullopt;
    if (lensType == 1 && prismShown && !base) {
        MsgBox(GetLabel(kNoPrismBaseLabel), vbmsg::vbOKOnly | vbmsg::vbCritical, GetLabel(12));
        return;
    }
    frmPicPreview* preview = FormRegistry::form<frmPicPreview>();
    preview->setIDScheda(base.value_or(-1));
    preview->setLenTypeCode(GetLenTypeCode(lensType));
    preview->exec();
}

void showLensDescription(int lensType) {
    frmTextPreview description;
    description.setIDScheda(lensType);
    description.exec();
}

}  // namespace

void frmExamination::cmdZel_od_lens_image_Click(int index) {
    showLensPicture(cboZel_od_prisma_base, index);
}

void frmExamination::cmdZel_os_lens_image_Click(int index) {
    showLensPicture(cboZel_os_prisma_base, index);
}

void frmExamination::cmdZel_od_lens_info_Click(int index) {
    showLensDescription(index);
}

void frmExamination::cmdZel_os_lens_info_Click(int index) {
    showLensDescription(index);
}
