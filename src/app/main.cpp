/*
 * Runs the event loop only when Main reports success, and passes through EndRun on both ways out,
 * so a start that stopped halfway is cleaned up too.
 */
#include <QApplication>
#include <QFileInfo>
#include <QStringList>

#include "app/startup.h"
#include "core/version.h"
#include "platform/formregistry.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(kProductTitle);
    QApplication::setApplicationVersion(kProgramVersion);
    // Windows are unloaded, not closed; the program ends when an unload leaves none.
    QApplication::setQuitOnLastWindowClosed(false);
    FormRegistry::setQuitWhenNoWindowIsLeft(true);

    RegisterWindows();
    // The program's own name is dropped and the rest joined by single spaces, so an argument that
    // itself contains a space can no longer be told apart.
    const QStringList args = QApplication::arguments().mid(1);
    if (!Main(QApplication::applicationDirPath(),
              QFileInfo(QApplication::applicationFilePath()).completeBaseName(),
              args.join(QLatin1Char(' ')))) {
        EndRun();
        return 1;
    }
    const int code = QApplication::exec();
    EndRun();
    return code;
}
