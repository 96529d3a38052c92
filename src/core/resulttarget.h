#pragma once

#include <QString>
#include <cstdint>

// A record window that asked for a test and takes its result back: the examination, low-vision and
// console windows implement it, so the test screens reach them without including them. The calls come
// from inside the test screens' own handlers: a target may hide and close windows there, never delete one.
class ResultTarget {
public:
    // What the caller runs once its result has arrived or its test has ended.
    enum class FollowUp {
        // The console's cmdStop_Click.
        StopTest,
        // refreshTestQy4: the sentence-test controls brought up to date.
        RefreshSentenceTests,
        // refreshTestBrisvue: the word-flash statuses recoloured, the next exercise enabled.
        RefreshWordFlash,
    };

    virtual ~ResultTarget() = default;

    // Replaces the text of the result field of that design name; index is the element of a control array
    // ("txtQy4_av", 2), -1 for a single text box.
    virtual void setFieldText(const QString& field, int32_t index, const QString& text) = 0;
    // The status kept beside the shown text of word-flash slot txtBsv_ES_status(slot): "1" done, "0"
    // stopped, empty when not run.
    virtual void setSlotStatus(int32_t slot, const QString& status) = 0;
    // Shows the window again, modeless.
    virtual void showAgain() = 0;
    virtual void followUp(FollowUp step) = 0;
};
