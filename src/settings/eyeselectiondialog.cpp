/*
 * Builds a modal window that asks for the right or left eye and keeps the answer as a number. The
 * constructor creates the shared controls; a derived window can add its own to the extra rows and
 * calls finishConstruction afterwards. The first showing after a close runs load and then
 * activate, and Ok runs confirm before accept. done clears the loaded mark, so a reopened window
 * loads again.
 */
#include "settings/eyeselectiondialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/generale.h"
#include "platform/dialogowner.h"
#include "platform/dialogwindow.h"
#include "platform/guard.h"
#include "settings/backkeytab.h"
#include "settings/eyepicture.h"

namespace {
constexpr int kPictureSide = 136;

int32_t languageId() {
    return gAppOptions ? gAppOptions->LanguageId() : 0;
}
}  // namespace

EyeSelectionDialog::EyeSelectionDialog(const QString& designName, const QString& caption) {
    setObjectName(designName);
    closeButtonOnly(this);
    setWindowTitle(caption);
    setModal(true);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setWordWrap(true);
    picEyeRight = new QLabel(this);
    picEyeRight->setObjectName(QStringLiteral("picEyeRight"));
    picEyeRight->setPixmap(eyePicture(true, kPictureSide));
    picEyeRight->setFixedSize(kPictureSide, kPictureSide);
    picEyeLeft = new QLabel(this);
    picEyeLeft->setObjectName(QStringLiteral("picEyeLeft"));
    picEyeLeft->setPixmap(eyePicture(false, kPictureSide));
    picEyeLeft->setFixedSize(kPictureSide, kPictureSide);
    optEye.add(0, new QRadioButton(QStringLiteral("Occhio Destro"), this));
    optEye.add(1, new QRadioButton(QStringLiteral("Occhio Sinistro"), this));
    auto* ok = cmdAzione.add(0, new QPushButton(QStringLiteral("Ok"), this));
    ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));

    auto* eyes = new QGridLayout;
    eyes->addWidget(picEyeRight, 0, 0, Qt::AlignHCenter);
    eyes->addWidget(picEyeLeft, 0, 1, Qt::AlignHCenter);
    eyes->addWidget(optEye[0], 1, 0, Qt::AlignHCenter);
    eyes->addWidget(optEye[1], 1, 1, Qt::AlignHCenter);
    extraRows_ = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMsg);
    layout->addLayout(eyes);
    layout->addLayout(extraRows_);
    layout->addLayout(buttons);

    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this] {
                // confirm is virtual, so a derived window's results are also set before accept
                // ends the dialog.
                confirm();
                accept();
            }));
}

void EyeSelectionDialog::finishConstruction() {
    // The filter is installed on the children present now, so a control added later would miss it.
    // The window is its parent and deletes it.
    new BackKeyTab(this);
}

void EyeSelectionDialog::load() {
    gLanguage->SetLabels(this, languageId());
}

void EyeSelectionDialog::activate() {
    gLanguage->SetLabels(this, languageId());
    setFonts();
    cmdAzione[0]->setFocus();
    optEye[0]->setChecked(true);
}

void EyeSelectionDialog::setFonts() {
    const QFont font(QStringLiteral("Arial"), 8);
    for (QWidget* w : findChildren<QWidget*>()) {
        // findChildren also reaches the labels and options a derived window added; push buttons
        // are not matched and get no font here.
        if (qobject_cast<QLabel*>(w) || qobject_cast<QRadioButton*>(w) || w->inherits("QCheckBox")) {
            w->setFont(font);
        }
    }
}

void EyeSelectionDialog::confirm() {
    // Closing the window without Ok leaves the previous value in place.
    selTestEyeType_ = optEye[0]->isChecked() ? 0 : 1;
}

void EyeSelectionDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window system sends such events too, for instance when a minimised window is restored.
    // Activating then would throw away the eye already chosen.
    if (event->spontaneous()) {
        return;
    }
    if (!loaded_) {
        loaded_ = true;
        // load is virtual: called from the constructor, it would not reach a derived window's
        // override.
        guard::run([this] { load(); });
    }
    guard::run([this] { activate(); });
    standOverDialogOwner(this);
}

void EyeSelectionDialog::done(int result) {
    QDialog::done(result);
    loaded_ = false;
}
