#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

#include "chart/cposter.h"
#include "core/labels.h"
#include "platform/logicalscrollbar.h"
#include "platform/msgbox.h"
#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "platform/vberror.h"
#include "posterwindowtest.h"
#include "support/pixelprobe.h"

// What the chart window draws: the page in the contrast step's colour, the refusals that keep the chart on
// the screen as it was, the blind-spot timer, and one repaint a drawing.

namespace {

constexpr int32_t kText = 128;
constexpr int32_t kPaper = 0xFFFFFF;

QRgb rgb(int32_t colour) {
    return vb::toQColor(colour).rgb();
}

// The part of the picture between the scale columns, where the optotypes are.
QRect optotypeArea(const frmPoster* f) {
    const int left = f->lblLeftScaleName->width();
    return QRect(left, 0, f->picPoster->width() - left - f->lblRightScaleName->width(),
                 f->picPoster->height());
}

void setContrast(frmPoster* f, int step) {
    f->scrollContrast->setValue(step);
}

struct ContrastCase {
    int16_t button;
    bool followsStep;
};

// Steps 0 and 10 of the gradient from the text colour to the chart colour: every pixel drawn in the full
// text colour at step 0 is drawn in the chart colour at step 10.
TEST_F(PosterWindow, TheOptotypesTakeTheColourOfTheContrastStepOnTheLetterAndBinocularCharts) {
    const ContrastCase cases[] = {{0, true},  {1, true},  {2, true},  {3, true}, {6, true},
                                  {4, false}, {5, false}, {7, false}, {8, false}};
    frmPoster* f = open(7);
    for (const ContrastCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "test button " << c.button);
        f->optTest_Click(c.button);
        ASSERT_EQ(f->poster().TestType(), f->currentTestType());
        const QImage full = f->picPoster->image().copy();
        // A mark that only a new drawing takes away.
        f->picPoster->PSet(0, 0, 0x00FF00);
        f->picPoster->PSet(f->picPoster->width() / 2, f->picPoster->height() - 1, 0x00FF00);
        setContrast(f, 10);
        const QImage faded = f->picPoster->image().copy();
        EXPECT_EQ(f->lblContrastValue->text(), "100");
        if (c.followsStep) {
            EXPECT_EQ(f->poster().LetterForeColor(), kPaper);
            const QRect area = optotypeArea(f);
            int letterPixels = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    if (full.pixel(x, y) == rgb(kText)) {
                        ++letterPixels;
                        ASSERT_EQ(faded.pixel(x, y), rgb(kPaper)) << x << "," << y;
                    }
                }
            }
            EXPECT_GT(letterPixels, 50);
            EXPECT_EQ(PixelProbe::colourCount(faded, rgb(kText), area), 0);
        } else {
            EXPECT_EQ(faded, full);
        }
        setContrast(f, 0);
        EXPECT_EQ(f->picPoster->image(), full);
    }
}

struct RefusalCase {
    const char* what;
    std::function<void(frmPoster*, ScriptedModals&)> act;
    int message;  // label id, 0 for none
    std::vector<QString> asked;
};

void inflateCalibration() {
    auto& c = gAppOptions->Calibration();
    c.setBoxWidthTwips(c.BoxWidthTwips() * 1000);
    c.setBoxHeightTwips(c.BoxHeightTwips() * 1000);
}

// Nothing of the chart on the screen changes: not the picture, not the chart object, not the window's test,
// optotype, lists and bar; only the message says why.
TEST_F(PosterWindow, ARefusedSetUpLeavesTheChartShownAsItWas) {
    const RefusalCase cases[] = {
        {"ETDRS distance cancelled",
         [](frmPoster* f, ScriptedModals& d) {
             d.then(ScriptedModals::cancel());
             f->optTest_Click(1);
         },
         0,
         {"frmSelTestDistance"}},
        {"blind-spot eye cancelled",
         [](frmPoster* f, ScriptedModals& d) {
             d.then(ScriptedModals::cancel());
             f->optTest_Click(7);
         },
         0,
         {"frmSelTestEye"}},
        {"ETDRS chart that fits at no distance",
         [](frmPoster* f, ScriptedModals&) {
             inflateCalibration();
             f->optTest_Click(1);
         },
         1380,
         {}},
        {"duochrome chart that fits at no distance",
         [](frmPoster* f, ScriptedModals&) {
             inflateCalibration();
             f->optTest_Click(3);
         },
         1380,
         {}},
        {"blind spot on a screen without box sizes",
         [](frmPoster* f, ScriptedModals&) {
             gAppOptions->Calibration().setBoxHeightMm(0);
             f->optTest_Click(7);
         },
         1382,
         {}},
        {"Sheridan letters all left out",
         [](frmPoster* f, ScriptedModals&) {
             gAppOptions->LogMar().setExludeLetterListSheridan("H;O;T;U;V;X");
             f->optOpto_Click(2);
         },
         1381,
         {}},
    };
    for (const RefusalCase& c : cases) {
        for (QString tick : {"chkCursor", "chkMask"}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(tick.toStdString());
            gAppOptions->LoadOptions();
            gAppOptions->Calibration().setSelectedTestResolutionMode(0);
            gAppOptions->Calibration().SwapOptions();
            frmPoster* f = open(7);
            f->optTest_Click(0);
            // The examiner's own choice of rows, which the refused set-up's refill must not undo.
            f->cboNumRows->setCurrentIndex(1);
            // Inverted, with the cursor or the mask on the first row.
            f->chkInvert->setChecked(true);
            f->findChild<QCheckBox*>(tick)->setChecked(true);
            const bool cursor = tick == "chkCursor";
            ASSERT_TRUE(f->invertedColours());
            ASSERT_EQ(f->shapeCursor->isVisible(), cursor);
            box->clear();
            dialogs.clear();
            const QImage before = f->picPoster->image().copy();
            const int32_t pages = f->poster().pages().count();
            const int32_t letters = f->poster().NumMaxLettersForRow();
            const int sizeValue = f->scrollSize->Value();
            c.act(f, dialogs);
            EXPECT_EQ(f->picPoster->image(), before);
            EXPECT_EQ(f->poster().TestType(), 1);
            EXPECT_EQ(f->poster().OptoType(), 1);
            EXPECT_EQ(f->poster().pages().count(), pages);
            EXPECT_EQ(f->poster().NumRows(), 1);
            EXPECT_EQ(f->poster().NumMaxLettersForRow(), letters);
            EXPECT_EQ(f->currentTestType(), 1);
            EXPECT_EQ(f->currentOptotype(), 1);
            EXPECT_EQ(f->cboNumLettersForRow->count(), 3);
            EXPECT_EQ(f->cboNumLettersForRow->currentData().toInt(), letters);
            EXPECT_EQ(f->cboNumRows->currentData().toInt(), 1);
            EXPECT_EQ(f->scrollSize->Value(), sizeValue);
            EXPECT_FALSE(f->optOpto[0]->isHidden());
            EXPECT_FALSE(f->cboNumRows->isHidden());
            EXPECT_FALSE(f->listClickGuard());
            std::vector<QString> prompts;
            for (const auto& shown : box->shown()) {
                prompts.push_back(shown.prompt);
            }
            if (c.message == 1381) {
                EXPECT_EQ(prompts, std::vector<QString>{GetLabel(1381) + " " + GetLabel(22)});
            } else if (c.message != 0) {
                EXPECT_EQ(prompts, std::vector<QString>{GetLabel(c.message)});
            } else {
                EXPECT_TRUE(prompts.empty());
            }
            EXPECT_EQ(dialogs.asked(), c.asked);
            EXPECT_TRUE(f->chkInvert->isChecked());
            EXPECT_TRUE(f->invertedColours());
            EXPECT_EQ(f->poster().PosterBackColor(), kText);
            EXPECT_EQ(f->chkCursor->isChecked(), cursor);
            EXPECT_EQ(f->chkMask->isChecked(), !cursor);
            EXPECT_EQ(f->chkCursor->isEnabled(), cursor);
            EXPECT_EQ(f->chkMask->isEnabled(), !cursor);
            EXPECT_EQ(f->shapeCursor->isVisible(), cursor);
            EXPECT_EQ(f->lastTestButton(), 0);
            EXPECT_EQ(f->lastOptotypeButton(), 0);
            f->unloadWindow();
            box->clear();
            dialogs.clear();
        }
    }
}

TEST_F(PosterWindow, AnEtdrsChartWhoseDistanceIsCancelledKeepsItsImage) {
    frmPoster* f = open(7);
    f->optTest_Click(1);
    const QImage before = f->picPoster->image().copy();
    const double distance = f->poster().EtdrsTestDistance();
    dialogs.clear();
    dialogs.then(ScriptedModals::cancel());
    f->chkInvert->setChecked(true);
    EXPECT_EQ(dialogs.asked(), std::vector<QString>{"frmSelTestDistance"});
    EXPECT_EQ(f->picPoster->image(), before);
    EXPECT_EQ(f->poster().PosterBackColor(), kPaper);
    EXPECT_DOUBLE_EQ(f->poster().EtdrsTestDistance(), distance);
    EXPECT_EQ(f->currentTestType(), 2);
}

// Each tick draws the page of the size bar again and moves the target 100 twips away from the fixation
// ring, on the side of the eye: the left eye's target moves left. Behind the ring the page is as drawn.
TEST_F(PosterWindow, EachTimerTickRedrawsTheBlindSpotPageAndMovesTheTarget) {
    for (int eye : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "eye " << eye);
        frmPoster* f = open(7);
        dialogs.then(ScriptedModals::chooseEye(eye));
        f->optTest_Click(7);
        f->scrollSize->setLogicalValue(2);
        const CPoster& chart = f->poster();
        PictureSurface* pic = f->picPoster;
        const double fixation = chart.BlindTestFixationX();
        const int fixationX = pic->toPixel(fixation);
        const int y = pic->toPixel(chart.BlindTestFixationY());
        const double step = eye == 0 ? 100 : -100;
        const QImage page = pic->image().copy();
        EXPECT_EQ(pic->Point(fixationX, y), kText);
        const auto behindTheRing = [&](const QImage& image) {
            const int from = eye == 0 ? 0 : fixationX + 5;
            const int to = eye == 0 ? fixationX - 5 : image.width();
            return image.copy(from, 0, to - from, image.height());
        };
        for (int tick = 0; tick < 4; ++tick) {
            SCOPED_TRACE(testing::Message() << "tick " << tick);
            const QPoint mark(eye == 0 ? pic->width() - 3 : 2, 2);
            pic->PSet(mark.x(), mark.y(), 0x00FF00);
            QMetaObject::invokeMethod(f->Timer1, "timeout");
            const double x = fixation + tick * step;
            EXPECT_DOUBLE_EQ(chart.BlindTestCurrentXTwips(), x);
            EXPECT_EQ(pic->Point(mark.x(), mark.y()), kText);
            EXPECT_EQ(pic->Point(pic->toPixel(x), y), kPaper);
            if (tick > 0) {
                EXPECT_EQ(behindTheRing(pic->image()), behindTheRing(page));
            }
        }
        EXPECT_FALSE(f->Timer1->isActive());
        f->unloadWindow();
    }
}

// A drawing lets no other event run before it ends, and the picture is painted once for it.
TEST_F(PosterWindow, ADrawingPumpsNoEventsAndRepaintsThePictureOnce) {
    frmPoster* f = open(7);
    f->optTest_Click(0);
    QApplication::processEvents();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    f->picPoster->installEventFilter(&counter);
    bool ran = false;
    QTimer::singleShot(0, f, [&] { ran = true; });
    setContrast(f, 4);
    EXPECT_FALSE(ran);
    QApplication::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_EQ(counter.paints, 1);
    f->picPoster->removeEventFilter(&counter);
}

// A failing handler shows its error; the window goes on, and a failing tick stops the timer.
TEST_F(PosterWindow, AFailingHandlerShowsItsErrorAndTheWindowGoesOn) {
    frmPoster* f = open(7);
    f->optTest[2]->click();
    ASSERT_EQ(f->poster().TestType(), 3);
    // A page past the chart's last has nothing to draw.
    box->clear();
    f->scrollSize->setMax(f->poster().pages().count() + 1);
    f->scrollSize->setLogicalValue(f->poster().pages().count() + 1);
    ASSERT_FALSE(box->shown().empty());
    EXPECT_EQ(box->shown().back().prompt, VbError::standardDescription(VbError::SubscriptOutOfRange));
    EXPECT_EQ(f->poster().TestType(), 3);
    EXPECT_TRUE(f->picPoster->isVisible());
    box->clear();
    f->Timer1->start();
    QMetaObject::invokeMethod(f->Timer1, "timeout");
    EXPECT_FALSE(f->Timer1->isActive());
    ASSERT_EQ(box->shown().size(), 1u);
    box->clear();
    f->optTest[0]->click();
    EXPECT_EQ(f->poster().TestType(), 1);
    EXPECT_GT(f->poster().pages().count(), 0);
    EXPECT_EQ(box->shown().size(), 1u);
}

// Keeps what the chart window's picture shows at the moment each message box opens.
class PictureAtMessage : public MsgBoxService {
public:
    explicit PictureAtMessage(PictureSurface* picture) : picture_(picture) {}
    int show(const QString&, int, const QString&) override {
        images.push_back(picture_->image().copy());
        return vbmsg::vbOK;
    }
    std::vector<QImage> images;

private:
    PictureSurface* picture_;
};

// While the set-up runs, its own setting of the bars draws nothing: the message of the contrast chart opens
// over an empty picture, and the page is drawn once the set-up is done.
TEST_F(PosterWindow, TheSetUpsOwnBarSettingsDrawNothing) {
    frmPoster* f = open(7);
    f->optTest_Click(0);
    f->scrollSize->setLogicalValue(3);
    auto service = std::make_unique<PictureAtMessage>(f->picPoster);
    PictureAtMessage* seen = service.get();
    auto previous = setMsgBoxService(std::move(service));
    f->optTest_Click(4);
    ASSERT_EQ(seen->images.size(), 1u);
    EXPECT_EQ(PixelProbe::inkCount(seen->images[0]), 0);
    EXPECT_GT(PixelProbe::inkCount(f->picPoster->image()), 0);
    setMsgBoxService(std::move(previous));
}

}  // namespace

// What the screen shows of the picture is the picture, after every page of a walk through the tests and
// their pages: each repaint covers all that the page before and the new page changed, and no more is needed.
TEST_F(PosterWindow, TheScreenShowsEachPageWholeAfterOnlyPartRepaints) {
    frmPoster* f = open(7);
    dialogs.then(ScriptedModals::chooseEye(1));
    const struct {
        int16_t button;
        int page;
    } steps[] = {{0, 1}, {0, 4}, {0, 2}, {3, 1}, {3, 3}, {8, 1}, {8, 2}, {2, 1}, {2, 3}, {6, 1}, {0, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "button " << step.button << " page " << step.page);
        if (f->lastTestButton() != step.button) {
            f->optTest_Click(step.button);
        }
        f->scrollSize->setLogicalValue(step.page);
        QApplication::processEvents();
        const QImage picture = std::as_const(*f->picPoster).image();
        const QPoint at = f->picPoster->mapTo(f, QPoint(0, 0));
        const QImage shown = f->screen()
                                 ->grabWindow(f->winId(), at.x(), at.y(), picture.width(), picture.height())
                                 .toImage()
                                 .convertToFormat(picture.format());
        ASSERT_EQ(shown.size(), picture.size());
        // The bars and labels stand over the picture; only what they leave of it is compared.
        QRegion free(f->picPoster->rect());
        for (QWidget* over :
             {static_cast<QWidget*>(f->picTop), static_cast<QWidget*>(f->picBottom),
              static_cast<QWidget*>(f->lblLeftScaleName), static_cast<QWidget*>(f->lblRightScaleName),
              static_cast<QWidget*>(f->shapeCursor)}) {
            if (over->isVisible()) {
                free -= QRect(f->picPoster->mapFrom(over->parentWidget(), over->pos()), over->size());
            }
        }
        int differing = 0;
        for (const QRect& r : free) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    differing += (shown.pixel(x, y) & 0xFFFFFF) != (picture.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(differing, 0);
    }
}
