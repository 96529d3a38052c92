#pragma once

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

}  // namespace report
