/*
 * Exercises the register of result windows, which is reached through static functions and so
 * shared by all these tests. A window is entered under a name, found by that name, and drops out
 * by withdrawal or by its own destruction.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/resulttargets.h"
#include "support/recordingresulttarget.h"

// The record windows that take a result back, found by design name only while they are loaded.

namespace {

class Targets : public ::testing::Test {
protected:
    // Empties the shared register so that no entry carries over into the next test.
    void TearDown() override { ResultTargets::clear(); }
};

TEST_F(Targets, AnEnteredWindowIsFoundByItsNameOnly) {
    RecordingResultTarget examination("frmExamination");
    ResultTargets::enter("frmExamination", &examination, &examination);
    EXPECT_EQ(ResultTargets::find("frmExamination"), &examination);
    EXPECT_EQ(ResultTargets::find("frmLowVision"), nullptr);
    EXPECT_EQ(ResultTargets::find("frmexamination"), nullptr);
}

TEST_F(Targets, AWithdrawnWindowIsGoneButALateWithdrawalKeepsItsSuccessor) {
    RecordingResultTarget first("frmLowVision");
    RecordingResultTarget second("frmLowVision");
    ResultTargets::enter("frmLowVision", &first, &first);
    ResultTargets::withdraw("frmLowVision", &first);
    EXPECT_EQ(ResultTargets::find("frmLowVision"), nullptr);
    ResultTargets::enter("frmLowVision", &first, &first);
    // Entering a taken name replaces its holder. The withdrawal below names the first window,
    // which no longer matches the entry, so the second one stays.
    ResultTargets::enter("frmLowVision", &second, &second);
    ResultTargets::withdraw("frmLowVision", &first);
    EXPECT_EQ(ResultTargets::find("frmLowVision"), &second);
}

TEST_F(Targets, AWindowDestroyedWithoutWithdrawingIsNoLongerFound) {
    auto console = std::make_unique<RecordingResultTarget>("frmTestConsole");
    ResultTargets::enter("frmTestConsole", console.get(), console.get());
    // Destroys the window with its entry still in place; find must then give null, not a dangling
    // pointer.
    console.reset();
    EXPECT_EQ(ResultTargets::find("frmTestConsole"), nullptr);
}

}  // namespace
