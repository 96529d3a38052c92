#include "screens/screenwindows.h"

#include "platform/formregistry.h"
#include "screens/frmposter.h"

void registerScreenWindows() {
    FormRegistry::registerFactory(QStringLiteral("frmPoster"),
                                  [] { return FormRegistry::form<frmPoster>(); });
}
