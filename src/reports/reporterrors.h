#pragma once

#include <QString>

#include "platform/vberror.h"

// Numbers of the report engine's errors (VbError), in a range of their own.
namespace report {

constexpr int kNoReportLoaded = 30001;
constexpr int kDefinitionUnreadable = 30002;
constexpr int kDefinitionInvalid = 30003;
constexpr int kReportNotFound = 30004;
constexpr int kNoConnection = 30005;
constexpr int kBadFilter = 30006;
constexpr int kUnknownColumn = 30007;
constexpr int kBandTooHigh = 30008;
constexpr int kUnknownOutputFormat = 30009;
constexpr int kOutputFailed = 30010;
constexpr int kBusy = 30011;

// A report file the disk did not take. Its description is the engine's own; a window tells the user in
// their words which file, and the system's reason after them. No reason: the pages could not be painted.
class OutputFailed : public VbError {
public:
    OutputFailed(const QString& file, const QString& reason);

    const QString& file() const { return file_; }
    const QString& reason() const { return reason_; }

private:
    QString file_;
    QString reason_;
};

}  // namespace report
