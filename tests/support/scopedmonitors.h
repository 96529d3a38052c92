#pragma once

#include <memory>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "settings/cmonitors.h"

// gMonitors enumerated from the provider in use and an options store for one test; both gone afterwards.
class ScopedMonitors {
public:
    ScopedMonitors() {
        gAppOptions = std::make_unique<CAppOptions>();
        gMonitors = std::make_unique<cMonitors>();
    }
    ~ScopedMonitors() {
        gMonitors.reset();
        gAppOptions.reset();
    }
    ScopedMonitors(const ScopedMonitors&) = delete;
    ScopedMonitors& operator=(const ScopedMonitors&) = delete;

    void calibratedAt(int width, int height) {
        gAppOptions->Calibration().setResWidth(width);
        gAppOptions->Calibration().setResHeight(height);
    }
};
