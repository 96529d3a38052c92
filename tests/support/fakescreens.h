#pragma once

#include <QRect>
#include <QString>
#include <memory>
#include <vector>

#include "platform/screenprovider.h"

// Monitors as a test lists them; the list is read at every question, so a test may change it at any time.
class FakeScreens : public ScreenProvider {
public:
    std::vector<MonitorInfo> list;

    std::vector<MonitorInfo> monitors() const override { return list; }

    // Appends a monitor with the next handle; the work area is the whole monitor unless given.
    MonitorInfo& add(const QString& name, const QRect& geometry, const QRect& workArea = {},
                     bool primary = false, int colorDepth = 24) {
        list.push_back(
            {++lastHandle_, name, geometry, workArea.isNull() ? geometry : workArea, primary, colorDepth});
        return list.back();
    }

private:
    MonitorHandle lastHandle_ = 100;
};

// RAII: fake monitors for one test, the previous provider back afterwards.
class ScopedFakeScreens {
public:
    ScopedFakeScreens() {
        auto s = std::make_unique<FakeScreens>();
        screens_ = s.get();
        previous_ = setScreenProvider(std::move(s));
    }
    ~ScopedFakeScreens() { setScreenProvider(std::move(previous_)); }
    FakeScreens* operator->() { return screens_; }
    FakeScreens& operator*() { return *screens_; }

private:
    FakeScreens* screens_;
    std::unique_ptr<ScreenProvider> previous_;
};
