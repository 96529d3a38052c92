/*
 * Asks for a number of letters from 1 to 5 in a modal dialog. The constructor builds the controls;
 * the first show event after each closing runs load(), which sets the texts in the current
 * language and refills the list. Ok stores the chosen number and accepts, and done() clears the
 * flag so that the next showing loads again.
 */
#include "settings/frmseltestnumletters.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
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

frmSelTestNumLetters::frmSelTestNumLetters() {
    setObjectName(QStringLiteral("frmSelTestNumLetters"));
    closeButtonOnly(this);
    setWindowTitle(QStringLiteral("Numero lettere lette"));
    setModal(true);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setWordWrap(true);
    lblNumReadLetters = new QLabel(QStringLiteral("Numero lettere lette:"), this);
    lblNumReadLetters->setObjectName(QStringLiteral("lblNumReadLetters"));
    cboNumLetters = new QComboBox(this);
    cboNumLetters->setObjectName(QStringLiteral("cboNumLetters"));
    cboNumLetters->setEditable(false);
    lblNumReadLetters->setBuddy(cboNumLetters);
    auto* ok = cmdAzione.add(0, new QPushButton(QStringLiteral("Ok"), this));
    ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMsg);
    layout->addWidget(lblNumReadLetters);
    layout->addWidget(cboNumLetters);
    layout->addLayout(buttons);

    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this] { confirm(); }));
}

void frmSelTestNumLetters::load() {
    lblMsg->setText(GetLabel(52));
    // Without application options the language id falls back to 0.
    gLanguage->SetLabels(this, gAppOptions ? gAppOptions->LanguageId() : 0);
    FillNumLettersCombo();
}

void frmSelTestNumLetters::FillNumLettersCombo() {
    // load() runs again at each opening; without clearing, the second opening would list ten
    // entries.
    cboNumLetters->clear();
    for (int n = 1; n <= 5; ++n) {
        cboNumLetters->addItem(QString::number(n));
    }
    cboNumLetters->setCurrentIndex(0);
}

void frmSelTestNumLetters::confirm() {
    // The entry's text is the number itself, so the first entry, index 0, gives 1.
    selTestNumLetters_ = vb::CLng(cboNumLetters->currentText());
    accept();
}

void frmSelTestNumLetters::showEvent(QShowEvent* event) {
    // The message is known only now: the window takes the height of its lines before it is centred.
    if (!event->spontaneous() && !loaded_) {
        loaded_ = true;
        guard::run([this] { load(); });
        adjustSize();
    }
    QDialog::showEvent(event);
    // Placed after the base class has handled the event, and not on events from the window system,
    // which would otherwise move a window the user has dragged elsewhere.
    if (!event->spontaneous()) {
        standOverDialogOwner(this);
    }
}

void frmSelTestNumLetters::done(int result) {
    QDialog::done(result);
    loaded_ = false;
}
