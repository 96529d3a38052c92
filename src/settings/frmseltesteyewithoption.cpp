/*
 * Adds a check box to the eye selection dialog, cleared on load and read on confirm, next to what
 * the base class does in both steps.
 */
#include "settings/frmseltesteyewithoption.h"

#include <QLabel>
#include <QVBoxLayout>

frmSelTestEyeWithOption::frmSelTestEyeWithOption()
    : EyeSelectionDialog(QStringLiteral("frmSelTestEyeWithOption"),
                         QStringLiteral("Selezione occhio di esecuzione")) {
    lblMsg->setText(QStringLiteral("Selezionare l'occhio su cui eseguire il test"));
    chkOnlySelectedEye = new QCheckBox(QStringLiteral("Esegui il test solo per l'occhio selezionato"), this);
    chkOnlySelectedEye->setObjectName(QStringLiteral("chkOnlySelectedEye"));
    extraRows()->addWidget(chkOnlySelectedEye);
    setTabOrder(optEye[1], chkOnlySelectedEye);
    finishConstruction();
}

void frmSelTestEyeWithOption::load() {
    // Cleared at every load, so a tick from an earlier showing is not carried over.
    chkOnlySelectedEye->setChecked(false);
    EyeSelectionDialog::load();
}

void frmSelTestEyeWithOption::confirm() {
    EyeSelectionDialog::confirm();
    onlySelectedEye_ = chkOnlySelectedEye->isChecked();
}
