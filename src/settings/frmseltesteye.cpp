/*
 * Gives the shared eye selection dialog its title and its question about the tested eye.
 */
#include "settings/frmseltesteye.h"

#include <QLabel>

frmSelTestEye::frmSelTestEye()
    : EyeSelectionDialog(QStringLiteral("frmSelTestEye"), QStringLiteral("Selezione occhio di esecuzione")) {
    lblMsg->setText(QStringLiteral("Selezionare l'occhio su cui eseguire il test"));
    finishConstruction();
}
