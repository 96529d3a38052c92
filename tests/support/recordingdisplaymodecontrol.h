#pragma once

#include <QString>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/displaymodecontrol.h"

// Records every call and answers the changes from a script (success when it is empty). The current mode
// of an output is what the test set in modes, changed by every successful change; an output missing
// there answers NoOutput.
class RecordingDisplayModeControl : public DisplayModeControl {
public:
    struct Call {
        QString kind;  // "rotate", "resolution" or "current"
        QString output;
        int orientation = -1;
        int width = 0;
        int height = 0;
        bool operator==(const Call&) const = default;
    };

    std::map<QString, DisplayMode> modes;
    std::deque<int> results;
    std::vector<Call> calls;

    // The calls that ask for a change.
    std::vector<Call> changes() const {
        std::vector<Call> result;
        for (const Call& c : calls) {
            if (c.kind != QLatin1String("current")) {
                result.push_back(c);
            }
        }
        return result;
    }

    int rotate(const QString& outputName, int orientation, int width, int height) override {
        calls.push_back({QStringLiteral("rotate"), outputName, orientation, width, height});
        return change(outputName, orientation, width, height);
    }
    int changeResolution(const QString& outputName, int width, int height) override {
        calls.push_back({QStringLiteral("resolution"), outputName, -1, width, height});
        const auto it = modes.find(outputName);
        return change(outputName, it == modes.end() ? Landscape : it->second.orientation, width, height);
    }
    int currentMode(const QString& outputName, DisplayMode& mode) override {
        calls.push_back({QStringLiteral("current"), outputName, -1, 0, 0});
        const auto it = modes.find(outputName);
        if (it == modes.end()) {
            return DisplayChange::NoOutput;
        }
        mode = it->second;
        return DisplayChange::Successful;
    }

private:
    int change(const QString& outputName, int orientation, int width, int height) {
        int r = DisplayChange::Successful;
        if (!results.empty()) {
            r = results.front();
            results.pop_front();
        }
        if (r == DisplayChange::Successful) {
            modes[outputName] = {width, height, orientation};
        }
        return r;
    }
};

// RAII: the recording control for one test, the previous one back afterwards.
class ScopedRecordingDisplayModeControl {
public:
    ScopedRecordingDisplayModeControl() {
        auto c = std::make_unique<RecordingDisplayModeControl>();
        control_ = c.get();
        previous_ = setDisplayModeControl(std::move(c));
    }
    ~ScopedRecordingDisplayModeControl() { setDisplayModeControl(std::move(previous_)); }
    RecordingDisplayModeControl* operator->() { return control_; }

private:
    RecordingDisplayModeControl* control_;
    std::unique_ptr<DisplayModeControl> previous_;
};
