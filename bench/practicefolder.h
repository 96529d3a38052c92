// A program folder with the built configuration database and the settings of a practice, loaded into the
// program's globals, for the benchmarks that open the chart window.
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/database.h"
#include "core/generale.h"
#include "platform/msgbox.h"
#include "platform/optotypefonts.h"

// The set-up's distance message would wait for an answer.
class SilentMsgBox : public MsgBoxService {
public:
    int show(const QString&, int, const QString&) override { return vbmsg::vbOK; }
};

// The practice's settings: a sample practice's by default, or the ones the program ships with.
inline constexpr const char* kPracticeSettings = VELTRIX_SOURCE_DIR "/tests/data/poster/practice.ini";
inline constexpr const char* kShippedSettings = VELTRIX_SOURCE_DIR "/data/veltrix.ini";

struct PracticeFolder {
    QTemporaryDir dir;
    bool ready = false;

    explicit PracticeFolder(const char* settings = kPracticeSettings) {
        ready = loadOptotypeFonts(QStringLiteral(VELTRIX_PROGRAM_DIR)) &&
                QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"),
                            dir.filePath("VELTRIXCFG.db")) &&
                QFile::copy(QString::fromUtf8(settings), dir.filePath("veltrix.ini"));
        if (!ready) {
            return;
        }
        QFile(dir.filePath("VELTRIXCFG.db")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        gConnCfg = db::openConfig(QStringLiteral("bench-config"), dir.filePath("VELTRIXCFG.db"),
                                  dir.filePath("scratch.db"));
        gLangCode = QStringLiteral("IT");
        gLanguage = std::make_unique<CLanguage>();
        gAppOptions = std::make_unique<CAppOptions>(dir.path(), "veltrix");
        gAppOptions->LoadOptions();
        gAppOptions->Calibration().setSelectedTestResolutionMode(0);
        gAppOptions->Calibration().SwapOptions();
    }
};
