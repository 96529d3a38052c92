/*
 * Translates Qt key events into the chart windows' own codes and works out what size and contrast
 * keys do. Key codes and character codes are separate number ranges that overlap: 40 is kDown in
 * one and the left parenthesis in the other, so the two results must not be mixed. One event can
 * yield both kinds, either or neither.
 */
#include "screens/chartkeys.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace chartkeys {

int32_t keyCodeOf(const QKeyEvent* event) {
    // The keypad flag matters only for plus and minus; the same signs on the main keyboard give
    // kNoKey and so do not step the contrast.
    const bool keypad = event->modifiers().testFlag(Qt::KeypadModifier);
    switch (event->key()) {
        case Qt::Key_Escape:
            return kEscape;
        case Qt::Key_PageUp:
            return kPageUp;
        case Qt::Key_PageDown:
            return kPageDown;
        case Qt::Key_Left:
            return kLeft;
        case Qt::Key_Up:
            return kUp;
        case Qt::Key_Right:
            return kRight;
        case Qt::Key_Down:
            return kDown;
        case Qt::Key_Plus:
            return keypad ? kKeypadPlus : kNoKey;
        case Qt::Key_Minus:
            return keypad ? kKeypadMinus : kNoKey;
        case Qt::Key_Back:
            return kBrowserBack;
        case Qt::Key_VolumeDown:
            return kVolumeDown;
        case Qt::Key_VolumeUp:
            return kVolumeUp;
        case Qt::Key_MediaNext:
            return kNextTrack;
        case Qt::Key_MediaPrevious:
            return kPreviousTrack;
        case Qt::Key_MediaStop:
            return kMediaStop;
        default:
            return kNoKey;
    }
}

// The pound sign is code 163 in both the windows' code page and Unicode.
int32_t charCodeOf(const QKeyEvent* event) {
    // Tested before the text, because the carriage return these keys carry would fail the
    // character check below.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        return kEnter;
    }
    const QString text = event->text();
    // Arrows and other keys without text end here, as does text of several characters.
    if (text.size() != 1) {
        return kNoChar;
    }
    const char16_t c = text.front().unicode();
    if (c == u'(' || c == u'\u00A3' || (c >= u'1' && c <= u'9')) {
        return int32_t(c);
    }
    return kNoChar;
}

// On a normal bar from 0 to 10 at 4, up gives 5 and page down 0. On a reversed bar with min 10 and
// max 2 at 4, up gives 3, down 5 and page up 2. A value already past the end it would move toward
// is returned unchanged.
int32_t nextSizeValue(int32_t keyCode, int32_t value, int32_t min, int32_t max, bool normal) {
    const bool belowMax = normal ? value < max : value > max;
    const bool aboveMin = normal ? value > min : value < min;
    const int32_t towardMax = normal ? 1 : -1;
    switch (keyCode) {
        case kUp:
            return belowMax ? value + towardMax : value;
        case kDown:
            return aboveMin ? value - towardMax : value;
        case kPageUp:
        case kPreviousTrack:
            return belowMax ? max : value;
        case kPageDown:
        case kNextTrack:
            return aboveMin ? min : value;
        default:
            return value;
    }
}

// True means the key belongs to contrast, not that the value moved: volume up at the maximum still
// returns true.
bool stepContrast(int32_t keyCode, QScrollBar& contrast) {
    switch (keyCode) {
        case kKeypadPlus:
        case kVolumeUp:
            if (contrast.value() < contrast.maximum()) {
                contrast.setValue(contrast.value() + 1);
            }
            return true;
        case kKeypadMinus:
        case kVolumeDown:
            if (contrast.value() > contrast.minimum()) {
                contrast.setValue(contrast.value() - 1);
            }
            return true;
        default:
            return false;
    }
}

}  // namespace chartkeys
