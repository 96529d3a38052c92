#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <memory>

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "lowvision/brisvuewizardgeneral.h"
#include "platform/formregistry.h"
#include "support/databasefixture.h"
#include "support/recordingdialogs.h"
#include "support/recordingmsgbox.h"
#include "support/recordingshell.h"
#include "support/tempprogramfolder.h"

// The exercise windows in a temporary program folder with the built labels (Italian), the language id 1,
// recording message boxes, dialogs and shell.
class ExerciseWindowTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        gApp = std::make_unique<CApp>(folder.path(), "veltrix");
        gAppOptions = std::make_unique<CAppOptions>();
        gAppOptions->setLanguageId(1);
    }
    void TearDown() override {
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WizardEsercizi.reset();
        gAppOptions.reset();
        gApp.reset();
        DatabaseTest::TearDown();
    }

    static void settle() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A text file of the program folder with these bytes; its full path.
    QString textFile(const QString& name, const QByteArray& bytes = "parole\r\n") const {
        folder.writeFile(name, bytes);
        return folder.file(name);
    }

    TempProgramFolder folder;
    ScopedRecordingMsgBox box;
    ScopedRecordingDialogs dialogs;
    ScopedRecordingShell shell;
};
