/*
 * Calibrates the screen in two steps: the user types the measured size of a drawn rectangle, then
 * adjusts a letter against a reference square. step_ tells which of the two frames shows. next
 * checks and stores the sizes and draws step 2, letterSize changes the letter and redraws it, and
 * confirm saves the result and closes the window. The methods work on the application's shared
 * calibration options, so a change counts there before anything is saved.
 */
#include "settings/frmcalibration.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/utility.h"
#include "platform/api.h"
#include "platform/dialogwindow.h"
#include "platform/fontcell.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "platform/picturesurface.h"
#include "platform/twips.h"
#include "platform/vb.h"
#include "settings/cmonitors.h"

namespace {

// Twips of a window size to whole pixels, ties to even.
int pixelsOf(double twips, const QWidget* on) {
    return vb::CLng(twips / Twips::perPixel(on));
}

// A measured height or width: a monitor's plausible size in millimetres, else nothing. Anything smaller
// (centimetres typed by mistake) would blow every later size up past what the conversions can hold.
constexpr double kMinMeasuredMm = 10;
constexpr double kMaxMeasuredMm = 2000;

// Both limits are valid: 10 and 2000 pass, while 9.9, 2001 and text that does not parse give
// nothing. Callers must check the result before they use it.
std::optional<double> measured(const QString& text) {
    const std::optional<double> mm = vb::parseDecimal(text);
    return mm && *mm >= kMinMeasuredMm && *mm <= kMaxMeasuredMm ? mm : std::nullopt;
}

// Returns a reference, so the setters change the application's own options. gAppOptions has to
// exist by then.
CCalibrationOptions& calibration() {
    return gAppOptions->Calibration();
}

// The design's client area and the two step frames, in twips.
constexpr double kClientWidthTwips = 11400;
// At 15 twips a pixel the client area is 760 by 628 pixels.
constexpr double kClientHeightTwips = 9420;
// At the same scale a frame is 646 by 512 pixels, which leaves room above it for the button row.
constexpr double kFrameWidthTwips = 9690;
constexpr double kFrameHeightTwips = 7680;

// What is measured or drawn may be larger than its frame: it scrolls there, the window keeps its size.
QScrollArea* inView(QWidget* content, QWidget* parent) {
    auto* view = new QScrollArea(parent);
    view->setFrameShape(QFrame::NoFrame);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The selectors limit the white to the scroll area and its viewport, so the content keeps its
    // own colours.
    view->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport { background: white; }"));
    // The scroll area takes ownership of the content, which is why Shape1 and picLetterTest are
    // created without a parent.
    view->setWidget(content);
    return view;
}

}  // namespace

frmCalibration::frmCalibration() {
    setObjectName(QStringLiteral("frmCalibration"));
    setWindowTitle(QStringLiteral("Calibrazione"));
    closeButtonOnly(this);
    // Each opening starts afresh in step 1, also after the frame closed it.
    setAttribute(Qt::WA_DeleteOnClose);
    // The design size, whatever is measured: the buttons must stay on the screen.
    setFixedSize(pixelsOf(kClientWidthTwips, this), pixelsOf(kClientHeightTwips, this));
    const QSize frameSize(pixelsOf(kFrameWidthTwips, this), pixelsOf(kFrameHeightTwips, this));

    // Step 1: the rectangle to measure.
    auto* step1 = Frame1.add(
        0, new QGroupBox(QStringLiteral("Calibrazione (step 1/2) - Misurazione rettangolo"), this));
    step1->setStyleSheet(QStringLiteral("QGroupBox { background: white; }"));
    step1->setFixedSize(frameSize);
    Shape1 = new QFrame();
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setStyleSheet(QStringLiteral("background: rgb(128, 128, 255);"));
    txtShapeHeight = new QLineEdit(step1);
    txtShapeHeight->setObjectName(QStringLiteral("txtShapeHeight"));
    txtShapeWidth = new QLineEdit(step1);
    txtShapeWidth->setObjectName(QStringLiteral("txtShapeWidth"));
    lblHeightMM = new QLabel(QStringLiteral("Altezza (mm)"), step1);
    lblHeightMM->setObjectName(QStringLiteral("lblHeightMM"));
    lblWidthMm = new QLabel(QStringLiteral("Larghezza (mm)"), step1);
    lblWidthMm->setObjectName(QStringLiteral("lblWidthMm"));
    auto* g1 = new QGridLayout(step1);
    g1->addWidget(inView(Shape1, step1), 0, 0, 1, 4);
    g1->addWidget(lblHeightMM, 1, 0);
    g1->addWidget(txtShapeHeight, 1, 1);
    g1->addWidget(lblWidthMm, 1, 2);
    g1->addWidget(txtShapeWidth, 1, 3);
    // The rectangle's row takes the spare height, and the millimetre fields stay at the bottom.
    g1->setRowStretch(0, 1);

    // Step 2: the letter in the 90 mm drawing area with its 70 mm reference square.
    auto* step2 =
        Frame1.add(1, new QGroupBox(QStringLiteral("Calibrazione (step 2/2) - Calibrazione Lettera"), this));
    step2->setStyleSheet(QStringLiteral("QGroupBox { background: white; }"));
    step2->setFixedSize(frameSize);
    picLetterTest = new PictureSurface();
    picLetterTest->setObjectName(QStringLiteral("picLetterTest"));
    picLetterTest->setBackColor(vb::fromQColor(palette().color(QPalette::Window)));
    Label5 = new QLabel(picLetterTest);
    Label5->setObjectName(QStringLiteral("Label5"));
    // The square is a child of the drawing surface, so it lies over the letter and scrolls with
    // it. A frame without a fill lets the letter show through.
    Label5->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label5->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblHeight = new QLabel(QStringLiteral("Altezza"), step2);
    lblHeight->setObjectName(QStringLiteral("lblHeight"));
    lblWidth = new QLabel(QStringLiteral("Larghezza"), step2);
    lblWidth->setObjectName(QStringLiteral("lblWidth"));
    auto* sizes = new QGridLayout();
    for (int i : {0, 1}) {
        const QString sign = i == 0 ? QStringLiteral("+") : QStringLiteral("-");
        // Index 0 is plus and 1 is minus, for height and width alike; letterSize relies on this.
        sizes->addWidget(cmdHeight.add(i, new QPushButton(sign, step2)), 0, 1 + i);
        sizes->addWidget(cmdWidth.add(i, new QPushButton(sign, step2)), 1, 1 + i);
    }
    // A set-up far from square takes a hundred steps or more: the buttons repeat while held.
    for (QPushButton* b : {cmdHeight[0], cmdHeight[1], cmdWidth[0], cmdWidth[1]}) {
        b->setAutoRepeat(true);
    }
    sizes->addWidget(lblHeight, 0, 0);
    sizes->addWidget(lblWidth, 1, 0);
    auto* g2 = new QHBoxLayout(step2);
    g2->addWidget(inView(picLetterTest, step2), 1);
    g2->addLayout(sizes);

    Picture2 = new QFrame(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    auto* scroll = new QHBoxLayout(Picture2);
    scroll->addWidget(cmdSroll.add(0, new QPushButton(QStringLiteral("<"), Picture2)));
    scroll->addWidget(cmdSroll.add(1, new QPushButton(QStringLiteral(">"), Picture2)));
    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    auto* actions = new QHBoxLayout(Picture1);
    actions->addWidget(cmdAzione.add(0, new QPushButton(QStringLiteral("Annulla"), Picture1)));
    actions->addWidget(cmdAzione.add(1, new QPushButton(QStringLiteral("Conferma"), Picture1)));

    auto* top = new QHBoxLayout();
    top->addStretch();
    top->addWidget(Picture1);
    top->addWidget(Picture2);
    auto* frames = new QVBoxLayout();
    frames->addLayout(top);
    frames->addWidget(step1);
    frames->addWidget(step2);
    // Both frames sit in one column with one of them hidden, and the stretch keeps the visible one
    // at the top.
    frames->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addLayout(frames);
    layout->addStretch();

    connect(cmdSroll.notifier(), &ControlArraySignals::clicked, this, guarded([this](int i) {
                if (i == 1) {
                    next();
                } else if (i == 0) {
                    back();
                }
            }));
    connect(cmdHeight.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int i) { letterSize(true, i); }));
    connect(cmdWidth.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int i) { letterSize(false, i); }));
    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this](int i) {
                if (i == 1) {
                    confirm();
                } else if (i == 0) {
                    FormRegistry::unload(this);
                }
            }));

    // Load: step 1, Confirm not usable until step 2.
    cmdAzione[1]->setEnabled(false);
    // Has to agree with the frame shown: next, back and the Enter key decide by it.
    step_ = 0;
    Frame1[1]->hide();
    Frame1[0]->show();
}

void frmCalibration::showEvent(QShowEvent* event) {
    // Events from the window system, such as a restore after minimising, need no new fonts or
    // texts.
    if (!event->spontaneous()) {
        guard::run([this] { activate(); });
    }
    QDialog::showEvent(event);
}

void frmCalibration::keyPressEvent(QKeyEvent* event) {
    // Enter in the millimetre fields goes on to step 2, as ">" does.
    if (step_ == 0 && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Handled before QDialog sees the key, because QDialog answers Enter by clicking its
        // default button.
        event->accept();
        guard::run([this] { next(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmCalibration::activate() {
    // Covers the controls of both steps, the hidden one included, so next and back need not set
    // fonts. The millimetre fields match none of the three kinds.
    for (auto* w : findChildren<QWidget*>()) {
        if (qobject_cast<QGroupBox*>(w)) {
            w->setFont(QFont(QStringLiteral("Arial"), 8, QFont::Bold));
        } else if (qobject_cast<QPushButton*>(w)) {
            w->setFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
        } else if (qobject_cast<QLabel*>(w)) {
            w->setFont(QFont(QStringLiteral("Arial"), 8));
        }
    }
    // The titles join two label texts around a fixed step number, so they are put together here.
    Frame1[0]->setTitle(GetLabel(38) + QStringLiteral(" (step 1/2) - ") + GetLabel(40));
    Frame1[1]->setTitle(GetLabel(38) + QStringLiteral(" (step 2/2) - ") + GetLabel(41));
    gLanguage->SetLabels(this, gAppOptions->LanguageId());
    // The size comes from the stored options at each opening and can be larger than the view
    // around it.
    Shape1->setFixedSize(pixelsOf(calibration().BoxWidthTwips(), this),
                         pixelsOf(calibration().BoxHeightTwips(), this));
}

// Takes the two sizes as a pair. If either is missing or out of range it shows a message and
// leaves the step, the options and the Confirm button as they were. Pressed again in step 2, it
// checks the fields once more and redraws without changing the step.
void frmCalibration::next() {
    const auto height = measured(txtShapeHeight->text());
    const auto width = measured(txtShapeWidth->text());
    if (!height || !width) {
        MsgBox(GetLabel(48), vbmsg::vbCritical, GetLabel(12));
        return;
    }
    if (step_ == 0) {
        Frame1[0]->hide();
        step_ = 1;
        Frame1[1]->show();
    }
    cmdAzione[1]->setEnabled(true);
    // Stored right away, not at Confirm, so the options already hold the new sizes while step 2 is
    // laid out.
    calibration().setBoxHeightMm(*height);
    calibration().setBoxWidthMm(*width);

    // The drawing area and the reference square are sized in twips, then drawn on in pixels.
    picLetterTest->setFixedSize(pixelsOf(MmToTwipsX(90), this), pixelsOf(MmToTwipsY(90), this));
    Label5->setGeometry(0, 0, pixelsOf(MmToTwipsX(70), this), pixelsOf(MmToTwipsY(70), this));
    // The letter's cell is given in pixels, so the surface has to count in pixels before the
    // letter is drawn.
    picLetterTest->setScaleMode(PictureSurface::ScaleMode::Pixels);
    drawCurrentLetter();
}

// Does nothing in step 1. From step 2 it keeps the typed sizes and the letter size, so ">"
// continues where the user left off.
void frmCalibration::back() {
    if (step_ != 1) {
        return;
    }
    cmdAzione[1]->setEnabled(false);
    Frame1[1]->hide();
    step_ = 0;
    Frame1[0]->show();
}

// One click changes one dimension by one pixel and redraws at once. With height true and index 0,
// a cell height of 120 becomes 121; with index 1 it becomes 119.
void frmCalibration::letterSize(bool height, int index) {
    if (index != 0 && index != 1) {
        return;
    }
    const double by = index == 0 ? 1 : -1;
    // A cell below one pixel would draw nothing and break the conversions.
    if (height) {
        calibration().setLetterHeightPixel(std::max(1.0, calibration().LetterHeightPixel() + by));
    } else {
        // The lower bound also catches fractions: a width of 1.4 less one would be 0.4, and
        // becomes 1.
        calibration().setLetterWidthPixel(std::max(1.0, calibration().LetterWidthPixel() + by));
    }
    drawCurrentLetter();
}

void frmCalibration::drawCurrentLetter() {
    // The options may hold fractions, and ties round to even. So one step from 120.5 to 121.5
    // moves the drawn cell from 120 to 122 pixels.
    DrawLetter(picLetterTest, QStringLiteral("P"), vb::CLng(calibration().LetterHeightPixel()),
               vb::CLng(calibration().LetterWidthPixel()));
}

void frmCalibration::DrawLetter(PictureSurface* picture, const QString& text, int cellHeight, int cellWidth) {
    // Drawing errors leave the previous drawing; nothing is reported.
    guard::run([&] {
        // Starts from an empty image, so that a smaller letter does not leave the edges of a
        // larger one around it.
        picture->setPicture(QImage());
        // The letter font is meant for this one print; the surface gets its former font back
        // below.
        const FontCell previous = picture->currentFont();
        picture->setFont(
            CreateFontWrapper(cellHeight, cellWidth, 0, 0, 0, 0, 0, 0, QStringLiteral("KELDAFONT")));
        // Print starts at the current position, so it is set back to the corner where the
        // reference square also begins.
        picture->setCurrentX(0);
        picture->setCurrentY(0);
        picture->setForeColor(16711680);
        picture->Print(text);
        picture->storePicture();
        picture->setFont(previous);
        picture->update();
    });
}

void frmCalibration::confirm() {
    CCalibrationOptions& c = calibration();
    // value() finds a number here: Confirm is enabled after next has accepted both fields, step 2
    // hides them, and back disables the button again.
    c.setBoxWidthMm(measured(txtShapeWidth->text()).value());
    c.setBoxHeightMm(measured(txtShapeHeight->text()).value());
    // The set and the resolution it was measured at reach the file together.
    gAppOptions->saveTogether([&](IniDocument&) {
        gAppOptions->SaveCalibrationOptions();
        c.storeCurrent();

        // The test monitor is the one calibrated when there are two monitors and the switch is on.
        // Otherwise the first monitor is taken, also when a second is connected but the switch is
        // off.
        if (gMonitors->DisplayMonitorCount() >= 2 && gDualMonitorEnabled) {
            // In the other modes the resolution is not read from the monitor, and the one already
            // in the options is saved.
            if (c.SelectedTestResolutionMode() == 0) {
                // A null monitor likewise leaves the resolution in the options unchanged.
                if (const auto m = gMonitors->Monitor(gTestMonitorIndex)) {
                    // The longer side counts as the width, so a test monitor turned to 1080 by
                    // 1920 is still stored as 1920 by 1080.
                    c.setResWidth(std::max(m->Width(), m->Height()));
                    c.setResHeight(std::min(m->Width(), m->Height()));
                }
            }
        } else if (const auto m = gMonitors->Monitor(1)) {
            // Here the sides are stored as shown, without sorting them.
            c.setResWidth(m->Width());
            c.setResHeight(m->Height());
        }
        // Has to follow the branches above, which set the resolution it saves.
        gAppOptions->SaveCalibrationResolution();
    });
    // Stays the last step, because the window is set to be deleted when it closes.
    FormRegistry::unload(this);
}
