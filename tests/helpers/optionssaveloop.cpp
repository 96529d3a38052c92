// Saves the options in a loop, alternating the two value sets, and prints "saved" after each save, until
// it is killed: the crash tests of the settings file kill it at random moments.
// Arguments: the program folder (its veltrix.ini), the configuration database to read languages from.
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QStringList>
#include <cstdio>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "support/optionssaverounds.h"

namespace {

// It stops by itself should nobody kill it.
constexpr int kRounds = 5000;

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: optionssaveloop <program folder> <configuration database>\n", stderr);
        return 2;
    }
    gConnCfg = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("config"));
    gConnCfg.setDatabaseName(args[2]);
    gConnCfg.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!gConnCfg.open()) {
        std::fputs("cannot open the configuration database\n", stderr);
        return 1;
    }
    CAppOptions options(args[1], QStringLiteral("veltrix"));
    options.LoadOptions();
    for (int round = 0; round < kRounds; ++round) {
        saveRound(options, round % 2, [] {
            std::fputs("saved\n", stdout);
            std::fflush(stdout);
        });
    }
    return 0;
}
