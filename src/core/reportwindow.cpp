/*
 * Looks up the report window in the window registry and hands it out as a ReportWindow.
 */
#include "core/reportwindow.h"

#include <QWidget>

#include "platform/formregistry.h"

bool ReportWindow::available() {
    return FormRegistry::hasFactory(QLatin1String(kDesignName));
}

ReportWindow* ReportWindow::instance() {
    return dynamic_cast<ReportWindow*>(FormRegistry::byName(QLatin1String(kDesignName)));
}
