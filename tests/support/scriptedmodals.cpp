/*
 * A zero-interval timer watches the active modal dialog, records each new visible one and answers
 * it once, from the script or with confirm(). The pointer to the current dialog separates one
 * still open from one newly shown.
 */
#include "support/scriptedmodals.h"

#include <QAbstractButton>
#include <QApplication>

ScriptedModals::ScriptedModals() {
    // Fires inside every event loop, the modal dialogs' own included.
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start();
}

void ScriptedModals::poll() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) {
        current_ = nullptr;
        return;
    }
    // A dialog that stays open after its answer must not use up the next one.
    if (dialog == current_) {
        return;
    }
    current_ = dialog;
    asked_.push_back(dialog->objectName());
    Answer answer = confirm();
    if (!script_.empty()) {
        answer = std::move(script_.front());
        script_.pop_front();
    }
    answer(dialog);
    // Forgotten once hidden, so the same object shown again is recorded and answered anew.
    if (current_ && !current_->isVisible()) {
        current_ = nullptr;
    }
}

ScriptedModals::Answer ScriptedModals::confirm() {
    return [](QDialog* d) {
        if (auto* ok = d->findChild<QAbstractButton*>(QStringLiteral("cmdAzione(0)"))) {
            ok->click();
        } else {
            d->accept();
        }
    };
}

ScriptedModals::Answer ScriptedModals::cancel() {
    return [](QDialog* d) { d->reject(); };
}

ScriptedModals::Answer ScriptedModals::chooseEye(int index) {
    return [index](QDialog* d) {
        if (auto* eye = d->findChild<QAbstractButton*>(QStringLiteral("optEye(%1)").arg(index))) {
            eye->click();
        }
        // Confirms even when the option button was not found.
        confirm()(d);
    };
}
