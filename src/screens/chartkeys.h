#pragma once

#include <cstdint>

class QKeyEvent;
class QScrollBar;

// The keys of the chart windows as their handling knows them: the key codes of the key-down handling
// (keyboard and the media keys of a remote control) and the characters of the typed-key handling.
namespace chartkeys {

enum KeyCode : int32_t {
    kNoKey = 0,
    kEscape = 27,
    kPageUp = 33,
    kPageDown = 34,
    kLeft = 37,
    kUp = 38,
    kRight = 39,
    kDown = 40,
    kKeypadPlus = 107,
    kKeypadMinus = 109,
    kBrowserBack = 166,
    kVolumeDown = 174,
    kVolumeUp = 175,
    kNextTrack = 176,
    kPreviousTrack = 177,
    kMediaStop = 178,
};

enum CharCode : int32_t {
    kNoChar = 0,
    kEnter = 13,
    kLeftParenthesis = 40,
    kPound = 163,
};

// kNoKey for a key the windows do not act on.
int32_t keyCodeOf(const QKeyEvent* event);
// kNoChar for a character the windows do not act on; digits 1 to 9 are their own codes.
int32_t charCodeOf(const QKeyEvent* event);

// The size bar's next value for a size key (up, down, page up or down, previous or next track): one step
// or the whole way toward the maximum or the minimum, the value itself at an end. A normal bar has its
// maximum above its minimum; on a reversed one the maximum end has the smaller number.
int32_t nextSizeValue(int32_t keyCode, int32_t value, int32_t min, int32_t max, bool normal);

// Keypad plus or volume up, keypad minus or volume down: one contrast step, none past an end. False for
// any other key.
bool stepContrast(int32_t keyCode, QScrollBar& contrast);

}  // namespace chartkeys
