/*
 * Checks the small services that forms lean on: guards that turn exceptions into message boxes, a
 * registry holding one instance per form, indexed control groups, twip conversion and a random
 * generator. Errors raised under a guard land in a recording message box, where the tests read
 * them back as prompts. The registry is reached through static calls, so its state outlives a
 * statement or a test, and the registry test unregisters the factories it adds. Unloaded forms go
 * through Qt's deferred deletion, which no event loop runs here, so that test flushes it by hand.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>
#include <vector>

#include "platform/controlarray.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/random.h"
#include "platform/twips.h"
#include "support/recordingmsgbox.h"

// A thrown error makes run return false and leaves one prompt, a VbError by its own message and a
// standard exception by its what() text. The call that throws nothing returns true and adds no
// prompt, hence two in all.
TEST(Guard, ShowsTheErrorAndKeepsGoing) {
    ScopedRecordingMsgBox box;
    EXPECT_FALSE(guard::run([] { throw VbError(VbError::TypeMismatch); }));
    EXPECT_FALSE(guard::run([] { throw std::runtime_error("disk full"); }));
    EXPECT_TRUE(guard::run([] {}));
    ASSERT_EQ(box->shown().size(), 2u);
    EXPECT_EQ(box->shown()[0].prompt, "Type mismatch");
    EXPECT_EQ(box->shown()[1].prompt, "disk full");
}

TEST(Guard, GuardedSlotTakesTheArgumentsItWants) {
    ScopedRecordingMsgBox box;
    QPushButton button;
    int clicks = 0;
    // This slot takes no argument although clicked carries a bool. It throws on both clicks, and
    // the exception must stop inside the wrapper, since Qt does not support exceptions leaving a
    // slot.
    QObject::connect(&button, &QPushButton::clicked, guarded([&] {
        ++clicks;
        throw VbError(VbError::Overflow);
    }));
    // Starts true because a button that is not checkable sends false: ending up false proves that
    // the argument arrived, and that this slot still ran after the other one threw.
    bool seen = true;
    QObject::connect(&button, &QPushButton::clicked, guarded([&](bool checked) { seen = checked; }));
    button.click();
    button.click();
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(seen);
    EXPECT_EQ(box->shown().size(), 2u);
}

namespace {
class SampleForm : public QWidget {};
}  // namespace

// The typed calls come first, then forms made by name through factories. Each factory is
// unregistered before the test ends.
TEST(FormRegistry, OneInstanceUntilUnloaded) {
    SampleForm* a = FormRegistry::form<SampleForm>();
    EXPECT_EQ(FormRegistry::form<SampleForm>(), a);
    EXPECT_TRUE(FormRegistry::isLoaded<SampleForm>());
    FormRegistry::unload<SampleForm>();
    EXPECT_FALSE(FormRegistry::isLoaded<SampleForm>());
    SampleForm* b = FormRegistry::form<SampleForm>();
    EXPECT_TRUE(FormRegistry::isLoaded<SampleForm>());
    FormRegistry::unload(b);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    int made = 0;
    // The lambda holds a reference to the local made, so this factory must be forgotten before the
    // test returns.
    FormRegistry::registerFactory("frmSample", [&] {
        ++made;
        return new QWidget();
    });
    QWidget* w = FormRegistry::byName("frmSample");
    EXPECT_EQ(FormRegistry::byName("frmSample"), w);
    EXPECT_EQ(FormRegistry::byName("frmNone"), nullptr);
    FormRegistry::unloadAll();
    // Unloading dropped the first form, so this call runs the factory again and made goes from 1
    // to 2. The QPointer turns null when the widget dies, so it can be asked after the deletion.
    QPointer<QWidget> loaded = FormRegistry::byName("frmSample");
    EXPECT_EQ(made, 2);
    FormRegistry::unregisterFactory("frmSample");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(loaded.isNull());
    EXPECT_FALSE(FormRegistry::hasFactory("frmSample"));
    EXPECT_EQ(FormRegistry::byName("frmSample"), nullptr);
    EXPECT_EQ(made, 2);
    FormRegistry::unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Forgetting every factory unloads what they made.
    FormRegistry::registerFactory("frmFirst", [] { return new QWidget(); });
    FormRegistry::registerFactory("frmSecond", [] { return new QWidget(); });
    QPointer<QWidget> first = FormRegistry::byName("frmFirst");
    FormRegistry::unregisterAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(FormRegistry::hasFactory("frmFirst"));
    EXPECT_FALSE(FormRegistry::hasFactory("frmSecond"));
    EXPECT_EQ(FormRegistry::byName("frmSecond"), nullptr);
}

TEST(ControlArray, NamesElementsAndReportsTheClickedIndex) {
    QWidget parent;
    ControlArray<QPushButton> cmdAzione("cmdAzione");
    // The gap at 2 and 3 is deliberate: count is 3 while ubound is 4, and asking for element 2
    // gives null.
    for (int i : {0, 1, 4}) {
        cmdAzione.add(i, new QPushButton(&parent));
    }
    EXPECT_EQ(cmdAzione.count(), 3);
    EXPECT_EQ(cmdAzione.lbound(), 0);
    EXPECT_EQ(cmdAzione.ubound(), 4);
    EXPECT_EQ(cmdAzione[2], nullptr);
    EXPECT_EQ(parent.findChild<QPushButton*>("cmdAzione(4)"), cmdAzione[4]);
    EXPECT_EQ(cmdAzione.indexOf(cmdAzione[1]), 1);
    QSignalSpy spy(cmdAzione.notifier(), &ControlArraySignals::clicked);
    cmdAzione[4]->click();
    cmdAzione[0]->click();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toInt(), 4);
    EXPECT_EQ(spy[1][0].toInt(), 0);
}

TEST(Twips, FifteenPerPixelAt96Dpi) {
    // Uses the screen's own density, so the check holds on displays other than 96 dpi, where 1440
    // / 96 gives 15.
    EXPECT_DOUBLE_EQ(Twips::perPixel(), 1440.0 / QGuiApplication::primaryScreen()->logicalDotsPerInch());
    EXPECT_DOUBLE_EQ(Twips::toPixels(1500, 15), 100);
    EXPECT_DOUBLE_EQ(Twips::fromPixels(100, 15), 1500);
}

TEST(LcgRandom, IsTheUnseededClassicSequence) {
    LcgRandom r;
    const double expected[] = {0.7055475, 0.533424, 0.5795186, 0.2895625, 0.301948};
    for (double e : expected) {
        EXPECT_NEAR(r.next(), e, 5e-7);
    }
    // A second generator starts from the same first value, so drawing from one does not advance
    // another.
    LcgRandom again;
    EXPECT_NEAR(again.next(), expected[0], 5e-7);
}

// Starts a millisecond apart draw other values; the same start value draws the same again.
TEST(LcgRandom, ASeedStartsASequenceOfItsOwn) {
    const auto firstDraws = [](uint64_t seed) {
        LcgRandom r;
        r.seed(seed);
        std::vector<double> draws;
        for (int i = 0; i < 5; ++i) {
            draws.push_back(r.next());
        }
        return draws;
    };
    const uint64_t at = 1797240615250;
    const std::vector<double> first = firstDraws(at);
    EXPECT_EQ(firstDraws(at), first);
    for (uint64_t other : {at + 1, at - 1, at + 1000, uint64_t(0)}) {
        const std::vector<double> draws = firstDraws(other);
        EXPECT_NE(draws, first) << other;
        // Not the same sequence shifted by a draw or two either.
        EXPECT_NE(std::vector<double>(draws.begin() + 1, draws.end()),
                  std::vector<double>(first.begin(), first.end() - 1))
            << other;
    }
    LcgRandom unseeded;
    EXPECT_NE(unseeded.next(), first[0]);
}
