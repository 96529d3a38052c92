/*
 * Looks up, for a caller code, the window and field that take a chart result and what happens
 * afterwards. The fixed table holds plain Latin-1 literals, and QStrings are made only for the row
 * found.
 */
#include "screens/callerreturn.h"

namespace {

constexpr const char* kConsole = "frmTestConsole";
constexpr const char* kExamination = "frmExamination";
constexpr const char* kLowVision = "frmLowVision";

struct Row {
    int32_t code;
    const char* window;
    const char* field;
    CallerReturn::AfterResult after;
    bool shownOnExit;
};

using After = CallerReturn::AfterResult;

constexpr Row kRows[] = {
    {0, kConsole, "txtResult", After::StopConsole, false},
    {1, kExamination, "txtRef_od_sen_con", After::ShowCaller, true},
    {2, kExamination, "txtRef_os_sen_con", After::ShowCaller, true},
    {3, kExamination, "txtRef_od_av_value", After::ShowCaller, true},
    {4, kExamination, "txtRef_os_av_value", After::ShowCaller, true},
    {5, kExamination, "txtZel_od_av_value", After::ShowCaller, true},
    {6, kExamination, "txtZel_os_av_value", After::ShowCaller, true},
    {7, "", "", After::StayOpen, false},
    {8, kLowVision, "txtRef_od_sen_con", After::ShowCaller, true},
    {9, kLowVision, "txtRef_os_sen_con", After::ShowCaller, true},
    {10, kLowVision, "txtRef_od_av_value", After::ShowCaller, true},
    {11, kLowVision, "txtRef_os_av_value", After::ShowCaller, true},
};

// The fallback row: its -1 is never compared, it just matches no table code. Code 12, for example,
// yields the low-vision window with an empty field.
constexpr Row kOther = {-1, kLowVision, "", After::ShowCaller, true};

}  // namespace

CallerReturn callerReturn(int32_t code) {
    Row row = kOther;
    // Codes in the table are unique, so at most one row replaces the fallback. Code 4 gives
    // frmExamination with txtRef_os_av_value; code 7 has its own row and so avoids the fallback.
    for (const Row& r : kRows) {
        if (r.code == code) {
            row = r;
        }
    }
    return {QString::fromLatin1(row.window), QString::fromLatin1(row.field), row.after, row.shownOnExit};
}
