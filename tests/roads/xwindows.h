#pragma once

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <vector>

// The windows as the X server holds them, with a window manager's frames: where a window's outermost
// frame stands, where it stands in the stack, and a real click and real keys that the window manager sees.
namespace xwindows {

inline xcb_connection_t* connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t root(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The child of the root window that holds the widget's window: the manager's frame, or the window itself.
inline std::optional<xcb_window_t> outermost(const QWidget* w) {
    xcb_connection_t* c = connection();
    if (!c || !w->windowHandle()) {
        return std::nullopt;
    }
    xcb_window_t window = xcb_window_t(w->winId());
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree) {
            return std::nullopt;
        }
        const xcb_window_t parent = tree->parent;
        const xcb_window_t top = tree->root;
        std::free(tree);
        if (parent == top || parent == XCB_WINDOW_NONE) {
            return window;
        }
        window = parent;
    }
}

// Where the outermost frame stands on the screen.
inline std::optional<QRect> frameOnScreen(const QWidget* w) {
    xcb_connection_t* c = connection();
    const std::optional<xcb_window_t> frame = outermost(w);
    if (!c || !frame) {
        return std::nullopt;
    }
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, *frame), nullptr);
    if (!g) {
        return std::nullopt;
    }
    const QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    std::free(g);
    return r;
}

// The place of the widget's window in the stack of the root's children, counted from the bottom.
inline int stackIndex(const QWidget* w) {
    xcb_connection_t* c = connection();
    const std::optional<xcb_window_t> frame = outermost(w);
    if (!c || !frame) {
        return -1;
    }
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root(c)), nullptr);
    if (!tree) {
        return -1;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    int index = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        if (children[i] == *frame) {
            index = i;
        }
    }
    std::free(tree);
    return index;
}

// Whether the X server shows the widget's own window (mapped, with all its parents); false for a widget
// that has no window of its own.
inline bool mapped(const QWidget* w) {
    xcb_connection_t* c = connection();
    const WId id = w->internalWinId();
    if (!c || !id) {
        return false;
    }
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(id)), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
}

// The window the widget's window is transient for, as the window manager reads it (WM_TRANSIENT_FOR);
// XCB_WINDOW_NONE when it names none.
inline xcb_window_t transientFor(const QWidget* w) {
    xcb_connection_t* c = connection();
    const WId id = w->internalWinId();
    if (!c || !id) {
        return XCB_WINDOW_NONE;
    }
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(id), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t owner = XCB_WINDOW_NONE;
    if (p && xcb_get_property_value_length(p) >= int(sizeof(xcb_window_t))) {
        owner = *static_cast<const xcb_window_t*>(xcb_get_property_value(p));
    }
    std::free(p);
    return owner;
}

// A press and release of the left button at that point of the screen, as the mouse gives them.
inline bool click(QPoint at) {
    xcb_connection_t* c = connection();
    if (!c) {
        return false;
    }
    const xcb_window_t r = root(c);
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, r, int16_t(at.x()), int16_t(at.y()), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, r, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, r, 0, 0, 0);
    xcb_flush(c);
    return true;
}

// The key that gives the symbol without a modifier on the server's keyboard.
inline std::optional<xcb_keycode_t> keyOf(xcb_connection_t* c, xcb_keysym_t symbol) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    const int keys = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), uint8_t(keys)), nullptr);
    if (!map) {
        return std::nullopt;
    }
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
    std::optional<xcb_keycode_t> key;
    for (int k = 0; k < keys && !key && map->keysyms_per_keycode > 0; ++k) {
        if (symbols[k * map->keysyms_per_keycode] == symbol) {
            key = xcb_keycode_t(first + k);
        }
    }
    std::free(map);
    return key;
}

// A press and release of each key in turn, as the keyboard gives them to the window with the input focus.
inline bool typeKeys(const std::vector<xcb_keysym_t>& symbols) {
    xcb_connection_t* c = connection();
    if (!c) {
        return false;
    }
    for (const xcb_keysym_t symbol : symbols) {
        const std::optional<xcb_keycode_t> key = keyOf(c, symbol);
        if (!key) {
            return false;
        }
        xcb_test_fake_input(c, XCB_KEY_PRESS, *key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    }
    xcb_flush(c);
    return true;
}

// A key pressed and released while a modifier (Control, Shift) is held, as the keyboard gives them.
inline bool typeChord(xcb_keysym_t modifier, xcb_keysym_t symbol) {
    xcb_connection_t* c = connection();
    if (!c) {
        return false;
    }
    const std::optional<xcb_keycode_t> held = keyOf(c, modifier);
    const std::optional<xcb_keycode_t> key = keyOf(c, symbol);
    if (!held || !key) {
        return false;
    }
    xcb_test_fake_input(c, XCB_KEY_PRESS, *held, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_PRESS, *key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, *held, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_flush(c);
    return true;
}

// The left button pressed at one point of the screen, the mouse moved with it held to another, and the
// button released there.
inline bool drag(QPoint from, QPoint to) {
    xcb_connection_t* c = connection();
    if (!c) {
        return false;
    }
    const xcb_window_t r = root(c);
    const QPoint between = (from + to) / 2;
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, r, int16_t(from.x()), int16_t(from.y()),
                        0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, r, 0, 0, 0);
    for (const QPoint at : {between, to}) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, r, int16_t(at.x()), int16_t(at.y()),
                            0);
    }
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, r, 0, 0, 0);
    xcb_flush(c);
    return true;
}

// Every request sent so far has been handled by the server.
inline void sync() {
    if (xcb_connection_t* c = connection()) {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}

}  // namespace xwindows
