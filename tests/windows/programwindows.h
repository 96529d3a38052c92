#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/generale.h"
#include "platform/formregistry.h"
#include "platform/optotypefonts.h"
#include "settings/cmonitors.h"
#include "support/databasefixture.h"
#include "support/recordingmsgbox.h"
#include "support/tempprogramfolder.h"

// The program's globals as its windows find them at run time, over a program folder with the sample
// options and the test's databases; every window is unloaded afterwards.
class ProgramWindows : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(loadOptotypeFonts(VELTRIX_PROGRAM_DIR));
        folder.writeFile("veltrix.ini", TempProgramFolder::testData("options/sample.ini"));
        gApp = std::make_unique<CApp>(folder.path(), "veltrix");
        gApp->setSezione("APP");
        gAppOptions = std::make_unique<CAppOptions>(folder.path(), "veltrix");
        gAppOptions->LoadOptions();
        adjustOptions();
        gLanguage = std::make_unique<CLanguage>();
        gMonitors = std::make_unique<cMonitors>();
        gDualMonitorEnabled = false;
        gDbName = "VELTRIX.db";
    }
    // Changes to the loaded options before the windows' services are made.
    virtual void adjustOptions() {}
    void TearDown() override {
        FormRegistry::unregisterAll();
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gMonitors.reset();
        gLanguage.reset();
        gAppOptions.reset();
        gApp.reset();
        gDbName.clear();
        DatabaseTest::TearDown();
    }

    TempProgramFolder folder;
    ScopedRecordingMsgBox box;
};

// A new record of that window's kind for the patient, shown.
template <typename W>
QWidget* newRecordFor(int32_t patient) {
    auto* w = FormRegistry::form<W>();
    w->setIDPaziente(patient);
    w->setMode(1);
    w->showRecord();
    QApplication::processEvents();
    return w;
}
