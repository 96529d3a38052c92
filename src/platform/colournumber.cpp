#include "platform/colournumber.h"

#include <QPalette>
#include <iterator>

#include "platform/vb.h"
#include "platform/vberror.h"

namespace colournumber {

int32_t fromText(const QString& text) {
    try {
        return vb::CLng(vb::Val(text));
    } catch (const VbError&) {
        // Beyond 32 bits there is no colour to round to.
        return 0;
    }
}

QColor toDisplay(int32_t number, const QPalette& palette) {
    if (number >= 0) {
        return vb::toQColor(number);
    }
    struct Role {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
    };
    // The desktop scheme's entries, by their index, as the palette's roles that play their part.
    static const Role kRoles[] = {
        {QPalette::Active, QPalette::Button},             // 0 scroll bar
        {QPalette::Active, QPalette::Dark},               // 1 desktop
        {QPalette::Active, QPalette::Highlight},          // 2 active caption
        {QPalette::Inactive, QPalette::Highlight},        // 3 inactive caption
        {QPalette::Active, QPalette::Window},             // 4 menu
        {QPalette::Active, QPalette::Base},               // 5 window
        {QPalette::Active, QPalette::Shadow},             // 6 window frame
        {QPalette::Active, QPalette::WindowText},         // 7 menu text
        {QPalette::Active, QPalette::Text},               // 8 window text
        {QPalette::Active, QPalette::HighlightedText},    // 9 caption text
        {QPalette::Active, QPalette::Window},             // 10 active border
        {QPalette::Inactive, QPalette::Window},           // 11 inactive border
        {QPalette::Active, QPalette::Dark},               // 12 application workspace
        {QPalette::Active, QPalette::Highlight},          // 13 highlight
        {QPalette::Active, QPalette::HighlightedText},    // 14 highlighted text
        {QPalette::Active, QPalette::Button},             // 15 button face
        {QPalette::Active, QPalette::Dark},               // 16 button shadow
        {QPalette::Disabled, QPalette::Text},             // 17 grey text
        {QPalette::Active, QPalette::ButtonText},         // 18 button text
        {QPalette::Inactive, QPalette::HighlightedText},  // 19 inactive caption text
        {QPalette::Active, QPalette::Light},              // 20 button highlight
        {QPalette::Active, QPalette::Shadow},             // 21 dark 3D shadow
        {QPalette::Active, QPalette::Midlight},           // 22 3D light
        {QPalette::Active, QPalette::ToolTipText},        // 23 tooltip text
        {QPalette::Active, QPalette::ToolTipBase},        // 24 tooltip background
    };
    const uint32_t index = uint32_t(number) & 0x00FFFFFFu;
    if (index >= std::size(kRoles)) {
        return QColor(Qt::black);
    }
    return palette.color(kRoles[index].group, kRoles[index].role);
}

}  // namespace colournumber
