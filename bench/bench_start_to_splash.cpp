// From the start procedure's first step to the splash window shown: settings read, both databases opened,
// options loaded, clinic database upgraded and the aid catalogue copied, on a clinic database of 10,000
// patients. Process start (loading the libraries) is not part of it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/startup.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/records.h"
#include "core/updatelocaldatabase.h"
#include "platform/formregistry.h"

namespace {

struct ProgramFolder {
    QTemporaryDir dir;

    ProgramFolder() {
        qputenv("XDG_DATA_HOME", dir.filePath("userdata").toUtf8());
        QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), dir.filePath("VELTRIXCFG.db"));
        QFile::copy(QStringLiteral(VELTRIX_SOURCE_DIR "/data/veltrix.ini"), dir.filePath("veltrix.ini"));
        QDir().mkpath(dir.filePath("fonts"));
        const QDir fonts(QStringLiteral(VELTRIX_PROGRAM_DIR "/fonts"));
        for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
            QFile::copy(fonts.filePath(name), dir.filePath("fonts/" + name));
        }
        CreateClinicDatabase(dir.filePath("VELTRIX.db"));
        QSqlDatabase c = db::openClinic("bench-fill", dir.filePath("VELTRIX.db"));
        {
            rec::Transaction fill(c);
            for (int i = 0; i < 10000; ++i) {
                rec::insertRow(c, "tblPatients",
                               {{"surname", QStringLiteral("Cognome%1").arg(i)},
                                {"firstname", QStringLiteral("Nome%1").arg(i)}});
            }
            fill.commit();
        }
        db::release(c);
    }
};

void StartToSplash(benchmark::State& state) {
    static ProgramFolder folder;
    RegisterWindows();
    for (auto _ : state) {
        if (!Main(folder.dir.path(), "veltrix", QString())) {
            state.SkipWithError("the start failed");
            break;
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        EndRun();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(StartToSplash)->Unit(benchmark::kMillisecond);

}  // namespace
