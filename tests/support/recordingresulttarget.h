#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "core/resulttarget.h"

// A record window that takes results back and records, in order, every call it gets.
class RecordingResultTarget : public QWidget, public ResultTarget {
public:
    struct Call {
        QString what;  // "field", "status", "show" or "follow-up"
        QString name;  // field name, slot, or follow-up step
        int32_t index = -1;
        QString text;
        bool operator==(const Call&) const = default;
    };

    explicit RecordingResultTarget(const QString& designName) { setObjectName(designName); }

    void setFieldText(const QString& field, int32_t index, const QString& text) override {
        calls.push_back({QStringLiteral("field"), field, index, text});
    }
    void setSlotStatus(int32_t slot, const QString& status) override {
        calls.push_back({QStringLiteral("status"), QString::number(slot), slot, status});
    }
    void showAgain() override {
        calls.push_back({QStringLiteral("show"), objectName(), -1, {}});
        show();
    }
    void followUp(FollowUp step) override {
        calls.push_back({QStringLiteral("follow-up"), QString::number(int(step)), -1, {}});
    }

    std::vector<Call> calls;
};
