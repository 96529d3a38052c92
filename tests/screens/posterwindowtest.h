/*
 * Puts in place the globals a chart window reads, opens the window for a caller code, and takes
 * everything down in reverse dependency. SetUp writes the settings file first, since CApp and
 * CAppOptions are then built on its folder. Derived fixtures call this SetUp before their own and
 * this TearDown after it.
 */
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QToolButton>
#include <memory>
#include <set>

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/generale.h"
#include "platform/formregistry.h"
#include "platform/random.h"
#include "screens/frmposter.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/pixelprobe.h"
#include "support/recordingmsgbox.h"
#include "support/scriptedmodals.h"
#include "support/tempprogramfolder.h"

// The chart window in a temporary program folder with the built configuration database, the options of a
// practice (poster/practice.ini), the optotype faces, a recording message box, scripted dialogs and
// a fixed random source.
class PosterWindow : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(PixelProbe::loadBuiltFonts());
        folder.writeFile("veltrix.ini", TempProgramFolder::testData("poster/practice.ini"));
        gApp = std::make_unique<CApp>(folder.path(), "veltrix");
        gApp->setSezione("APP");
        gAppOptions = std::make_unique<CAppOptions>(folder.path(), "veltrix");
        gAppOptions->LoadOptions();
        // SwapOptions follows the choice of mode, so each test starts with set 0 in use.
        gAppOptions->Calibration().setSelectedTestResolutionMode(0);
        gAppOptions->Calibration().SwapOptions();
        gLanguage = std::make_unique<CLanguage>();
    }
    void TearDown() override {
        FormRegistry::unloadAll();
        // Deletions left by deleteLater run here, while gApp, gAppOptions and gLanguage still
        // exist for the windows' destructors.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gApp.reset();
        gAppOptions.reset();
        gLanguage.reset();
        DatabaseTest::TearDown();
    }
    frmPoster* open(int32_t caller) {
        frmPoster* f = FormRegistry::form<frmPoster>();
        f->setFormCaller(caller);
        f->resize(1366, 768);
        // The caller code is set before the window shows, and the pending events run before a test
        // looks at it.
        f->show();
        QApplication::processEvents();
        return f;
    }
    static std::set<int> enabledTests(const frmPoster* f) {
        std::set<int> out;
        for (const auto& [index, button] : f->optTest.elements()) {
            if (button->isEnabled()) {
                out.insert(index);
            }
        }
        return out;
    }

    // GoogleTest builds a new fixture for each test, so these members carry nothing over.
    TempProgramFolder folder;
    ScopedRecordingMsgBox box;
    ScriptedModals dialogs;
    ScopedRandom random{std::make_unique<LcgRandom>()};
};
