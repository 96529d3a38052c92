#pragma once

#include <QObject>

class QWidget;

// Gives a window the key presses before its controls: the browser-back key (code 166) moves the focus on
// as Tab does; every other key goes to the focused control.
class BackKeyTab : public QObject {
    Q_OBJECT
public:
    // Watches the window and every control it holds at this moment.
    explicit BackKeyTab(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
};
