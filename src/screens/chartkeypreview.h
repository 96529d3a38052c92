#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

class QKeyEvent;
class QWidget;

// The key preview of a chart window: an application-wide filter that gives the window every key on its
// way to one of the window's own controls before that control gets it (other windows keep theirs). The
// window's key-down handling runs first, then its typed-key handling, then Enter on the focused control;
// a key still wanted goes on to its control past the preview.
class ChartKeyPreview : public QObject {
public:
    struct Handlers {
        // The window is loaded; an unloaded window takes no keys, and a handler that unloads it ends
        // the key's way there.
        std::function<bool()> loaded;
        std::function<void(int32_t keyCode)> keyDown;
        std::function<void(int32_t charCode)> keyPress;
        // Enter after the window's own handling; true when the focused control took it.
        std::function<bool()> enterOnFocusedControl;
    };

    ChartKeyPreview(QWidget* window, Handlers handlers);

    // Installed again on each call with true, so that it is the first of the application's filters.
    void setInstalled(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool preview(QObject* receiver, QKeyEvent* event);

    QWidget* window_;
    Handlers handlers_;
    // While a previewed key goes on to its control, the preview lets it pass.
    bool forwarding_ = false;
};
