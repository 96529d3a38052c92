#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

// Answers the modal dialogs that a window runs while a test drives it: each dialog that becomes the active
// modal window is recorded by its design name and given the next answer of the script, or confirmed
// with its first action button (cmdAzione(0)) when the script is empty.
class ScriptedModals : public QObject {
public:
    using Answer = std::function<void(QDialog*)>;

    ScriptedModals();

    void then(Answer answer) { script_.push_back(std::move(answer)); }
    const std::vector<QString>& asked() const { return asked_; }
    void clear() { asked_.clear(); }

    // Presses cmdAzione(0); closes the dialog without it; picks optEye(i) and then presses cmdAzione(0).
    static Answer confirm();
    static Answer cancel();
    static Answer chooseEye(int index);

private:
    void poll();

    QTimer timer_;
    QPointer<QDialog> current_;
    std::deque<Answer> script_;
    std::vector<QString> asked_;
};
