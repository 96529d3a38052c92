#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>

#include "platform/controlarray.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/random.h"
#include "platform/twips.h"
#include "support/recordingmsgbox.h"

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
    QObject::connect(&button, &QPushButton::clicked, guarded([&] {
        ++clicks;
        throw VbError(VbError::Overflow);
    }));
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
    FormRegistry::registerFactory("frmSample", [&] {
        ++made;
        return new QWidget();
    });
    QWidget* w = FormRegistry::byName("frmSample");
    EXPECT_EQ(FormRegistry::byName("frmSample"), w);
    EXPECT_EQ(FormRegistry::byName("frmNone"), nullptr);
    FormRegistry::unloadAll();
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
    LcgRandom again;
    EXPECT_NEAR(again.next(), expected[0], 5e-7);
}
