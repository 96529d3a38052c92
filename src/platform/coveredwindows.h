#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

// While a window covers its screen, the program's windows beneath it that it hides whole, and its hidden
// windows, keep no backing store and paint nothing: at 4K each store is a full-screen image that nobody
// sees. Such a window paints itself again, whole, as soon as it can be seen: when the cover goes or moves
// off it, or the window itself is shown, uncovered or activated.
// Made with the covering window as its parent; it follows that window's showing and hiding itself.
class CoveredWindows : public QObject {
    Q_OBJECT

public:
    explicit CoveredWindows(QWidget* cover);
    ~CoveredWindows() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void settleSoon();
    void settle();
    void restore(QWidget* window);
    void restoreAll();

    QWidget* cover_;
    // The windows there were when the cover was shown: those on the screen are beneath it.
    std::vector<QPointer<QWidget>> beneath_;
    std::vector<QPointer<QWidget>> released_;
    bool settlePosted_ = false;
};
