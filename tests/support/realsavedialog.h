#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <memory>

#include "core/programfiles.h"
#include "platform/dialogservice.h"
#include "support/scriptedmodals.h"

// RAII: the program's own save dialog for one test in place of the installed service, with the question
// the program asks before a file is replaced; the service installed before comes back afterwards.
class RealSaveDialog {
public:
    RealSaveDialog() : previous_(setDialogService(nullptr)) { setReplaceQuestionSource(replaceQuestion); }
    ~RealSaveDialog() {
        setReplaceQuestionSource(nullptr);
        setDialogService(std::move(previous_));
    }
    RealSaveDialog(const RealSaveDialog&) = delete;
    RealSaveDialog& operator=(const RealSaveDialog&) = delete;

    // Answers the dialog as a person does: the name typed over the one proposed, then Enter. A dialog
    // still open after that (a question answered No) is cancelled, and stayedOpen() tells so.
    ScriptedModals::Answer typing(const QString& name) {
        return [this, name](QDialog* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            QLineEdit* edit = files ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!edit) {
                ADD_FAILURE() << "no file dialog with its name box";
                d->reject();
                return;
            }
            folder_ = files->directory().absolutePath();
            // Where a person types: the dialog active, the name box with the focus.
            QApplication::setActiveWindow(d);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, name);
            QTest::keyClick(edit, Qt::Key_Return);
            stayedOpen_ = d->isVisible();
            if (stayedOpen_) {
                d->reject();
            }
        };
    }
    // Where the dialog opened.
    const QString& folder() const { return folder_; }
    bool stayedOpen() const { return stayedOpen_; }

private:
    std::unique_ptr<DialogService> previous_;
    QString folder_;
    bool stayedOpen_ = false;
};
