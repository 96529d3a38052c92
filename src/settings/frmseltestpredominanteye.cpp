/*
 * Gives the shared eye selection dialog the title and message that ask for the predominant eye.
 */
#include "settings/frmseltestpredominanteye.h"

#include <QLabel>

frmSelTestPredominantEye::frmSelTestPredominantEye()
    : EyeSelectionDialog(QStringLiteral("frmSelTestPredominantEye"),
                         QStringLiteral("Selezione occhio predominante")) {
    lblMsg->setText(QStringLiteral("Selezionare l'occhio predominante"));
    finishConstruction();
}
