#include "core/recordwindow.h"

#include <QWidget>

#include "platform/formregistry.h"

bool RecordWindow::available(const QString& designName) {
    return FormRegistry::hasFactory(designName);
}

RecordWindow* RecordWindow::instance(const QString& designName) {
    return dynamic_cast<RecordWindow*>(FormRegistry::byName(designName));
}
