/*
 * Rewrites a dialog's window flags, which hides it if already shown.
 */
#include "platform/dialogwindow.h"

#include <QWidget>

void closeButtonOnly(QWidget* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
}
