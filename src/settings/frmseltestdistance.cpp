/*
 * Lets the user pick a test distance with a scroll bar and hands it back when Ok is pressed. The
 * bar holds a position, not a distance: the distancescale functions turn it into one, counted from
 * the minimum distance. Each opening runs in a fixed order: setVisible loads texts and range while
 * the dialog is still hidden, showEvent then sets the focus and places the window, and done clears
 * the loaded flag for the next opening.
 */
#include "settings/frmseltestdistance.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/dialogowner.h"
#include "platform/dialogwindow.h"
#include "platform/guard.h"
#include "platform/vb.h"
#include "settings/backkeytab.h"
#include "settings/distancescale.h"

namespace {
QLabel* label(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}
}  // namespace

frmSelTestDistance::frmSelTestDistance() {
    setObjectName(QStringLiteral("frmSelTestDistance"));
    closeButtonOnly(this);
    setWindowTitle(QStringLiteral("Selezione distanza di esecuzione test"));
    setModal(true);

    lblMsg = label(this, "lblMsg");
    lblMsg->setWordWrap(true);
    lblSelWorkingDistance =
        label(this, "lblSelWorkingDistance", QStringLiteral("Imposta la distanza di lavoro:"));
    scrollDistance = new QScrollBar(Qt::Horizontal, this);
    scrollDistance->setObjectName(QStringLiteral("scrollDistance"));
    scrollDistance->setSingleStep(1);
    scrollDistance->setPageStep(1);
    lblActualDistance = label(this, "lblActualDistance", QStringLiteral("Distanza corrente:"));
    lblDistance = label(this, "lblDistance");
    auto* ok = cmdAzione.add(0, new QPushButton(QStringLiteral("Ok"), this));
    ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));

    auto* current = new QHBoxLayout;
    current->addWidget(lblActualDistance);
    current->addWidget(lblDistance, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMsg);
    layout->addWidget(lblSelWorkingDistance);
    layout->addWidget(scrollDistance);
    layout->addLayout(current);
    layout->addLayout(buttons);
    new BackKeyTab(this);

    connect(scrollDistance, &QScrollBar::valueChanged, this, guarded([this] { showDistance(); }));
    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this] { confirm(); }));
}

void frmSelTestDistance::load() {
    lblMsg->setText(GetLabel(49) + QLatin1Char(' ') + vb::CStr(minTestDistance_) + QStringLiteral(" m"));
    // Language 0 stands in when no options object exists yet.
    gLanguage->SetLabels(this, gAppOptions ? gAppOptions->LanguageId() : 0);
    scrollDistance->setMinimum(1);
    scrollDistance->setMaximum(distancescale::lastPosition(minTestDistance_, maxTestDistance_));
    // Puts a reopened dialog back at the first position. Qt emits valueChanged only on a real
    // change, so a bar already at 1 would not refresh the label by itself.
    scrollDistance->setValue(1);
    // The starting distance is shown before the first move too.
    showDistance();
}

void frmSelTestDistance::activate() {
    SetFonts();
    cmdAzione[0]->setFocus();
}

void frmSelTestDistance::SetFonts() {
    const QFont font(QStringLiteral("Arial"), 8);
    for (QLabel* l : findChildren<QLabel*>()) {
        l->setFont(font);
    }
}

// Uses the same conversion as confirm, so the distance shown is the one stored.
void frmSelTestDistance::showDistance() {
    lblDistance->setText(vb::CStr(distancescale::distanceAt(scrollDistance->value(), minTestDistance_)));
}

void frmSelTestDistance::confirm() {
    // Stored before accept, which ends the dialog and lets the caller go on.
    selTestDistance_ = distancescale::distanceAt(scrollDistance->value(), minTestDistance_);
    accept();
}

void frmSelTestDistance::setVisible(bool visible) {
    // The message and the fonts come before the dialog is sized and centred: set once it stood on the
    // screen, a message longer than the design text was clipped in a dialog sized for that text.
    if (visible && !loaded_) {
        // Set ahead of the load, so a load that fails is not repeated until done clears the flag.
        loaded_ = true;
        guard::run([this] {
            load();
            SetFonts();
        });
    }
    QDialog::setVisible(visible);
}

void frmSelTestDistance::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window;
    // handling them would pull the focus back to Ok.
    if (event->spontaneous()) {
        return;
    }
    guard::run([this] { activate(); });
    standOverDialogOwner(this);
}

// Accept, reject and the close box all pass through here, whereas a plain hide does not and so
// keeps the loaded state.
void frmSelTestDistance::done(int result) {
    QDialog::done(result);
    loaded_ = false;
}
