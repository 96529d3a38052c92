/*
 * Polls for the active modal dialog every 20 ms and, once it is exposed on screen, records it and
 * runs one answer on it. The answers are closures queued by the test and used from the front.
 * Those built here reject a dialog that is not of the kind they expect, so the code that opened it
 * is not left waiting.
 */
#include "support/screenanswers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

ScreenAnswers::ScreenAnswers() {
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start();
}

std::vector<QString> ScreenAnswers::texts() const {
    std::vector<QString> out;
    for (const Seen& s : seen_) {
        out.push_back(s.text);
    }
    return out;
}

void ScreenAnswers::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A chart window held modal over the main window asks nothing itself.
    if (!qobject_cast<QDialog*>(modal) || modal == answered_) {
        return;
    }
    // A dialog can be the active modal widget before the window system has exposed it; a later
    // tick tries again.
    const QWindow* handle = modal->windowHandle();
    if (!handle || !handle->isExposed()) {
        return;
    }
    // Later ticks skip this dialog while it stays open. The QPointer clears when the dialog is
    // deleted, so a new one at the same address still counts as new.
    answered_ = modal;
    auto* box = qobject_cast<QMessageBox*>(modal);
    const bool scripted = !script_.empty();
    // Recorded before the answer runs, since the answer may close the dialog.
    seen_.push_back({box ? box->text() : modal->objectName(), scripted,
                     modal->screen() ? modal->screen()->name() : QString(), modal->frameGeometry()});
    if (scripted) {
        const Answer answer = std::move(script_.front());
        script_.pop_front();
        answer(modal);
    } else if (box && box->defaultButton()) {
        QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        // A message box with no default button set ends here too.
        dialog->reject();
    }
}

ScreenAnswers::Answer ScreenAnswers::click(QMessageBox::StandardButton button) {
    return [button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // Null both for a dialog that is no message box and for a box without that button.
        QAbstractButton* b = box ? box->button(button) : nullptr;
        if (b) {
            QTest::mouseClick(b, Qt::LeftButton);
        } else {
            ADD_FAILURE() << "a message box was to be answered, but " << w->objectName().toStdString()
                          << " came";
            if (auto* dialog = qobject_cast<QDialog*>(w)) {
                dialog->reject();
            }
        }
    };
}

ScreenAnswers::Answer ScreenAnswers::press(const QString& buttonName) {
    return [buttonName](QWidget* w) {
        if (auto* b = w->findChild<QPushButton*>(buttonName)) {
            QTest::mouseClick(b, Qt::LeftButton);
        } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->reject();
        }
    };
}

ScreenAnswers::Answer ScreenAnswers::chooseFile(const QString& path) {
    return [path](QWidget* w) {
        if (auto* files = qobject_cast<QFileDialog*>(w)) {
            files->selectFile(path);
            // QFileDialog makes accept protected, so it is called by name.
            QMetaObject::invokeMethod(files, "accept");
        } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->reject();
        }
    };
}
