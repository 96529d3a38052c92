/*
 * Builds a modal chooser of three radio buttons and two action buttons, and turns the click that
 * ends it into a letter. The constructor creates the controls without text; the first show fills
 * in the captions, disables the kinds that have no window and preselects one. A click on either
 * action button stores the letter and closes.
 */
#include "records/frmselexaminationtype.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/labels.h"
#include "core/recordwindow.h"
#include "platform/caption.h"
#include "platform/dialogwindow.h"
#include "platform/guard.h"

frmSelExaminationType::frmSelExaminationType() {
    setObjectName(QStringLiteral("frmSelExaminationType"));
    closeButtonOnly(this);
    setModal(true);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* options = new QVBoxLayout(Frame1);
    for (int i = 0; i < 3; ++i) {
        options->addWidget(optType.add(i, new QRadioButton(Frame1)));
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Confirm goes into the row ahead of Cancel, while the indexes stay 0 for Cancel and 1 for
    // Confirm.
    for (int i : {1, 0}) {
        auto* button = cmdAzione.add(i, new QPushButton(this));
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    cmdAzione[1]->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addLayout(buttons);

    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { action(index); }));
}

void frmSelExaminationType::showEvent(QShowEvent* event) {
    // Loading again on a later show would put the user's choice back to the preselected kind.
    if (!event->spontaneous() && !loaded_) {
        loaded_ = true;
        guard::run([this] { load(); });
        adjustSize();
    }
    QDialog::showEvent(event);
}

void frmSelExaminationType::load() {
    setWindowTitle(GetLabel(235));
    setCaption(Frame1, GetLabel(235));
    setCaption(optType[0], GetLabel(236));
    setCaption(optType[1], GetLabel(237));
    setCaption(optType[2], GetLabel(337));
    setCaption(cmdAzione[0], GetLabel(46));
    setCaption(cmdAzione[1], GetLabel(47));
    optType[0]->setEnabled(RecordWindow::available(QLatin1String(RecordWindow::kExamination)));
    optType[2]->setEnabled(RecordWindow::available(QLatin1String(RecordWindow::kLowVision)));
    // The implant dialog is always there.
    optType[optType[0]->isEnabled() ? 0 : 1]->setChecked(true);
}

// Both buttons end in accept(), so the dialog's result code does not tell Cancel from Confirm: a
// caller has to compare RecType with "N".
void frmSelExaminationType::action(int index) {
    if (index == 0) {
        setRecType(QStringLiteral("N"));
    } else if (optType[0]->isChecked()) {
        setRecType(QStringLiteral("E"));
    } else if (optType[1]->isChecked()) {
        setRecType(QStringLiteral("P"));
    } else {
        setRecType(QStringLiteral("L"));
    }
    accept();
}
