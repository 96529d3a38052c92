/*
 * Builds and runs the frame shared by the chart windows: a picture that fills the client area, two
 * bars that slide over it, the menus and the handling of keys and clicks. The derived constructor
 * calls buildFrame, which creates the controls and connects them last. Showing the window loads it
 * if needed, then activates it. Keys, clicks and control signals end in virtual hooks or in
 * drawChart and refreshTest, which the derived window supplies. Unloading closes the window and
 * resets its controls but keeps the object, so the next show loads it again.
 */
#include "screens/chartwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "chart/ccolor.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/ctolvan.h"
#include "core/frmabout.h"
#include "core/frmswupdate.h"
#include "core/generale.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/logicalscrollbar.h"
#include "platform/picturesurface.h"
#include "platform/twips.h"
#include "platform/vb.h"
#include "screens/chartkeypreview.h"
#include "screens/chartkeys.h"
#include "screens/posterbuttonpictures.h"
#include "settings/frmcalibration.h"

using namespace chartkeys;

namespace {

// Lengths are in twips, 1440 to the inch. At 15 twips per pixel the bar is 1290 / 15 = 86 pixels
// high, and a button, with its top at 120 and 990 high, ends at 1110, inside the bar.
constexpr double kBarHeightTwips = 1290;
constexpr double kButtonWidthTwips = 1020;
constexpr double kButtonHeightTwips = 990;
constexpr double kButtonTopTwips = 120;
constexpr double kScaleNameWidthTwips = 1200;
constexpr double kScaleNameHeightTwips = 300;
constexpr double kCursorHeightTwips = 45;

// The index is the button's place in its control array, the same number that its click handler
// receives.
struct ButtonCaption {
    int index;
    const char* caption;
};

// Keep these in ascending index order: buildFrame stops at the first index that reaches the
// frame's testButtons.
constexpr ButtonCaption kTestCaptions[] = {{0, "Ottotipo"},     {1, "ETDRS"},      {2, "Bandiera"},
                                           {3, "Bi cromatico"}, {4, "Robson"},     {5, "Mars"},
                                           {6, "Binoculare"},   {7, "Blind Test"}, {8, "Astigmatico"}};

// Indices 0 to 6 are the ordinary sets. Indices 7 and 8 share the first two columns with them, so
// the two groups are not meant to be visible together.
constexpr ButtonCaption kOptoCaptions[] = {{0, "Generico"}, {1, "Sloan"},     {2, "Sheridan"},
                                           {3, "Number"},   {4, "Landolt C"}, {5, "E Albini"},
                                           {6, "Kids"},     {7, "Ellissi"},   {8, "Spot"}};

// The name becomes the action's object name. menuItem finds the action by it and onMenu chooses by
// it, so a renamed entry must be renamed there too.
struct MenuItem {
    const char* name;
    const char* caption;
    bool chartWindowOnly = false;
};

struct TopMenu {
    const char* name;
    const char* caption;
    std::vector<MenuItem> items;
    bool chartWindowOnly = false;
};

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<TopMenu>& menuTable() {
    static const std::vector<TopMenu> table = {
        {"mnuFile", "File", {{"mnuEsci", "Esci"}}},
        {"mnuSettings", "Configura", {{"mnuCalibration", "Calibrazione"}, {"mnuOptions", "Opzioni", true}}},
        {"mnuUtility",
         "Utility",
         {{"mnuBrisvueWizard", "Brisvue Wizard"}, {"mnuBrisvueIni", "Crea Brisvue .INI"}},
         true},
        {"mnuAbout", "?", {{"mnuSwUpdate", "Aggiorna"}, {"mnuInfo", "Info"}}},
    };
    return table;
}

}  // namespace

// Sets only the window's name, colours and font. The control pointers hold nothing usable until
// buildFrame has run, so no derived code may touch a control before calling it.
ChartWindow::ChartWindow(const QString& designName, const ChartFrame& frame) : frame_(frame) {
    setObjectName(designName);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setFont(QFont(QStringLiteral("Arial"), 8));
}

// Defined here because the header only declares CColor, and the unique_ptr that holds one needs
// the complete type to destroy it.
ChartWindow::~ChartWindow() = default;

// Rounds to the nearest pixel, so a very small length can become 0. At 15 twips per pixel, 45
// twips give 3 pixels.
int ChartWindow::twipsToPixels(double twips) const {
    return int(std::lround(Twips::toPixels(twips, Twips::perPixel(this))));
}

// Call this once, from the constructor of the derived class: the pure virtual hooks addBoxes and
// addBarControls cannot be reached while this base is still being constructed. The order of
// creation matters, as it sets both the stacking of sibling widgets and the default tab order.
void ChartWindow::buildFrame() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    client_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(client_);

    picTop = new QWidget(client_);
    picTop->setObjectName(QStringLiteral("picTop"));
    picTop->setAutoFillBackground(true);
    // Hidden explicitly, so that showing the window does not show the bar with it. keyPress later
    // reads this same state through isHidden.
    picTop->hide();
    const int buttonW = twipsToPixels(kButtonWidthTwips);
    const int buttonH = twipsToPixels(kButtonHeightTwips);
    const int buttonTop = twipsToPixels(kButtonTopTwips);
    // Buttons stand edge to edge: with a width of 68 pixels, column 3 starts at pixel 204.
    const auto pictureButton = [&](QToolButton* b, const char* caption, const QIcon& icon, int column) {
        b->setText(QString::fromUtf8(caption));
        b->setIcon(icon);
        b->setIconSize(posterbuttonpictures::pictureSize());
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setGeometry(column * buttonW, buttonTop, buttonW, buttonH);
    };
    for (const ButtonCaption& c : kTestCaptions) {
        if (c.index >= frame_.testButtons) {
            break;
        }
        pictureButton(optTest.add(c.index, new QToolButton(picTop)), c.caption,
                      posterbuttonpictures::testPicture(c.index), c.index);
    }
    // Created even when the frame does not show it, so the pointer and its connection are valid in
    // both windows. It takes the column after the last test button, column 9 for nine tests.
    cmdTolvan = new QToolButton(picTop);
    cmdTolvan->setObjectName(QStringLiteral("cmdTolvan"));
    pictureButton(cmdTolvan, "Tolvan", posterbuttonpictures::siblingPicture(), frame_.testButtons);
    if (!frame_.siblingButtonShown) {
        cmdTolvan->hide();
    }

    picBottom = new QWidget(client_);
    picBottom->setObjectName(QStringLiteral("picBottom"));
    picBottom->setAutoFillBackground(true);
    picBottom->hide();
    for (const ButtonCaption& c : kOptoCaptions) {
        // The two binocular glyphs take the places of the first two sets.
        auto* b = optOpto.add(c.index, new QToolButton(picBottom));
        // Index 7 goes to column 0 and index 8 to column 1.
        pictureButton(b, c.caption, posterbuttonpictures::optotypePicture(c.index),
                      c.index >= 7 ? c.index - 7 : c.index);
        if (c.index >= 7) {
            b->hide();
        }
    }
    // Multiplies the rounded pixel width rather than the twips, so the controls start exactly
    // where the seventh button ends, plus the gap. With 68-pixel buttons and 15 twips per pixel
    // that is 476 + 8 = 484.
    const int column = 7 * buttonW + twipsToPixels(120);
    const BarPlacer placeAt = [this, column](QWidget* w, double leftTwips, double topTwips, double widthTwips,
                                             double heightTwips) {
        w->setGeometry(column + twipsToPixels(leftTwips), twipsToPixels(topTwips), twipsToPixels(widthTwips),
                       twipsToPixels(heightTwips));
    };
    chkInvert = new QCheckBox(QStringLiteral("Negativo"), picBottom);
    chkInvert->setObjectName(QStringLiteral("chkInvert"));
    placeAt(chkInvert, 0, frame_.invertTop, 1300, 300);
    chkCursor = new QCheckBox(QStringLiteral("Cursore"), picBottom);
    chkCursor->setObjectName(QStringLiteral("chkCursor"));
    placeAt(chkCursor, 0, frame_.cursorTop, 1300, 300);
    // The hook runs when both shared boxes exist but the size and contrast bars do not, so an
    // override must not use those yet.
    addBoxes(placeAt);

    lblSize = new QLabel(QStringLiteral("Size"), picBottom);
    lblSize->setObjectName(QStringLiteral("lblSize"));
    placeAt(lblSize, 1400, 405, 900, 255);
    scrollSize = new LogicalScrollBar(Qt::Horizontal, picBottom);
    scrollSize->setObjectName(QStringLiteral("scrollSize"));
    placeAt(scrollSize, 2350, 405, 2400, 255);
    lblContrast = new QLabel(QStringLiteral("Contrast"), picBottom);
    lblContrast->setObjectName(QStringLiteral("lblContrast"));
    placeAt(lblContrast, 1400, 735, 900, 255);
    scrollContrast = new QScrollBar(Qt::Horizontal, picBottom);
    scrollContrast->setObjectName(QStringLiteral("scrollContrast"));
    placeAt(scrollContrast, 2350, 720, 2400, 255);
    lblContrastValue = new QLabel(picBottom);
    lblContrastValue->setObjectName(QStringLiteral("lblContrastValue"));
    lblContrastValue->setAutoFillBackground(true);
    QPalette white = lblContrastValue->palette();
    white.setColor(QPalette::Window, Qt::white);
    lblContrastValue->setPalette(white);
    placeAt(lblContrastValue, 4800, 735, 600, 255);

    lblNumLettersForRow = new QLabel(QString::fromUtf8(frame_.lettersPerRowCaption), picBottom);
    lblNumLettersForRow->setObjectName(QStringLiteral("lblNumLettersForRow"));
    placeAt(lblNumLettersForRow, 5500, 150, 1200, 255);
    cboNumLettersForRow = new QComboBox(picBottom);
    cboNumLettersForRow->setObjectName(QStringLiteral("cboNumLettersForRow"));
    placeAt(cboNumLettersForRow, 5500, 405, 1200, 315);
    addBarControls(placeAt);

    // The picture is a sibling of the bars and is created after them, so it would cover them
    // without the two raise calls below.
    picPoster = new PictureSurface(client_);
    picPoster->setObjectName(QStringLiteral("picPoster"));
    picPoster->setBackColor(0xFFFFFF);
    lblLeftScaleName = new QLabel(QStringLiteral("Ls Name"), picPoster);
    lblLeftScaleName->setObjectName(QStringLiteral("lblLeftScaleName"));
    lblRightScaleName = new QLabel(QStringLiteral("Rs Name"), picPoster);
    lblRightScaleName->setObjectName(QStringLiteral("lblRightScaleName"));
    for (QLabel* l : {lblLeftScaleName, lblRightScaleName}) {
        l->setFont(QFont(QStringLiteral("Arial"), 8));
        l->resize(twipsToPixels(kScaleNameWidthTwips), twipsToPixels(kScaleNameHeightTwips));
        // Their design captions are never shown: hidden until a drawing names them.
        l->hide();
    }
    shapeCursor = new QFrame(picPoster);
    shapeCursor->setObjectName(QStringLiteral("shapeCursor"));
    shapeCursor->setAutoFillBackground(true);
    QPalette red = shapeCursor->palette();
    red.setColor(QPalette::Window, Qt::red);
    shapeCursor->setPalette(red);
    // At least one pixel high, so the cursor line cannot vanish on a coarse scale.
    shapeCursor->resize(twipsToPixels(465), std::max(1, twipsToPixels(kCursorHeightTwips)));
    shapeCursor->hide();

    picPoster->installEventFilter(this);
    picTop->installEventFilter(this);

    // Only prepared here, with a tick every 200 milliseconds; it does not run until something
    // starts it.
    Timer1 = new QTimer(picPoster);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);

    picTop->raise();
    picBottom->raise();

    buildMenus();
    layout->setMenuBar(menuBar);
    // The surface base class holds plain pointers to these controls, so they must exist before
    // this call.
    bindSurface(this, picPoster, lblLeftScaleName, lblRightScaleName, shapeCursor);
    // The preview gets its access to the window through these four callbacks. It takes no keys
    // yet: showEvent installs it.
    keyPreview_ = new ChartKeyPreview(
        this, {[this] { return loaded_; }, [this](int32_t keyCode) { keyDown(keyCode); },
               [this](int32_t charCode) { keyPress(charCode); }, [this] { return enterOnFocusedControl(); }});
    // Last, because it needs every control above, and so that the values set while building do not
    // reach its handlers.
    connectControls();
}

// Entries marked chartWindowOnly are left out unless the frame asks for them. Without them
// Configura keeps only Calibrazione, and the Utility menu is missing altogether.
void ChartWindow::buildMenus() {
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    for (const TopMenu& top : menuTable()) {
        if (top.chartWindowOnly && !frame_.chartWindowMenus) {
            continue;
        }
        QMenu* m = menuBar->addMenu(QString::fromUtf8(top.caption));
        m->setObjectName(QString::fromLatin1(top.name));
        for (const MenuItem& item : top.items) {
            if (item.chartWindowOnly && !frame_.chartWindowMenus) {
                continue;
            }
            QAction* a = m->addAction(QString::fromUtf8(item.caption));
            a->setObjectName(QString::fromLatin1(item.name));
            const QString name = a->objectName();
            // Each item goes through the virtual onMenu, so a derived window adds its own items by
            // overriding that one method.
            connect(a, &QAction::triggered, this, guarded([this, name] { onMenu(name); }));
        }
    }
}

// Null when the frame left the item out, as with mnuOptions where chartWindowMenus is false.
QAction* ChartWindow::menuItem(const QString& name) const {
    return findChild<QAction*>(name);
}

QMenu* ChartWindow::menu(const QString& name) const {
    return findChild<QMenu*>(name);
}

// Names not listed here, such as mnuEsci, do nothing at this level; an override handles them and
// passes the shared ones on.
void ChartWindow::onMenu(const QString& name) {
    if (name == QLatin1String("mnuCalibration")) {
        FormRegistry::form<frmCalibration>()->exec();
        // Runs once the dialog has closed, whatever its result, so the test is set up again after
        // a calibration.
        refreshTest();
    } else if (name == QLatin1String("mnuSwUpdate")) {
        FormRegistry::form<frmSwUpdate>()->exec();
    } else if (name == QLatin1String("mnuInfo")) {
        FormRegistry::form<frmAbout>()->exec();
    }
}

// The zero timer runs the work from the event loop, after the menu handler has returned. With this
// window as its context, the call is dropped if the window is destroyed first. If the successor
// gives null, this window just unloads.
void ChartWindow::giveWayTo(std::function<ChartWindow*()> successor) {
    QTimer::singleShot(0, this, guarded([this, successor = std::move(successor)] {
                           ChartWindow* other = successor();
                           if (other) {
                               other->placeTaken_ = this;
                           }
                           replaceBy(other);
                       }));
}

// placeTaken_ is read when the timer fires and handed over as an argument, before unloadWindow
// clears it. It is null if that window has been destroyed, and then nothing is shown in its place.
void ChartWindow::leaveFromMenu() {
    QTimer::singleShot(0, this, guarded([this] { replaceBy(placeTaken_); }));
}

// The other window is shown before this one closes, so that a window stays on screen throughout;
// by default Qt ends the program when its last visible window closes.
void ChartWindow::replaceBy(ChartWindow* other) {
    if (other) {
        other->setGeometry(geometry());
        other->show();
    }
    unloadWindow();
}

void ChartWindow::connectControls() {
    connect(optTest.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { optTest_Click(int16_t(index)); }));
    connect(optOpto.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { optOpto_Click(int16_t(index)); }));
    // Does nothing when there is no link or the link is disabled.
    connect(cmdTolvan, &QToolButton::clicked, this, guarded([] {
                if (gSiblingLink && gSiblingLink->isEnabled()) {
                    gSiblingLink->LaunchTolvan();
                }
            }));
    connect(scrollSize, &LogicalScrollBar::logicalChanged, this, guarded([this] {
                if (!settingUp_) {
                    drawChart();
                }
            }));
    connect(scrollContrast, &QScrollBar::valueChanged, this, guarded([this](int value) {
                // The label follows the bar even during set-up; only the drawing waits. A bar
                // value of 7 reads as 70.
                lblContrastValue->setText(QString::number(10 * value));
                if (!settingUp_) {
                    drawChart();
                }
            }));
    connectList(cboNumLettersForRow);
    // toggled also fires when code changes the box, so the handler runs for a key or a reset as
    // well as for a click.
    connect(chkInvert, &QCheckBox::toggled, this,
            guarded([this](bool checked) { chkInvert_Click(checked); }));
    connect(chkCursor, &QCheckBox::toggled, this,
            guarded([this](bool checked) { chkCursor_Click(checked); }));
    // A failing tick stops the timer before its error is shown, so that no second tick follows it.
    connect(Timer1, &QTimer::timeout, this, guarded([this] {
                try {
                    timer1Tick();
                } catch (...) {
                    Timer1->stop();
                    throw;
                }
            }));
}

// currentIndexChanged also fires when code changes the list. Setting listClickGuard_ beforehand
// swallows exactly one such change, and all connected lists share the flag. A list set to the
// entry it already has sends no signal and leaves the flag up; layOutFrame clears it.
void ChartWindow::connectList(QComboBox* list) {
    connect(list, &QComboBox::currentIndexChanged, this, guarded([this] {
                if (listClickGuard_) {
                    listClickGuard_ = false;
                    return;
                }
                refreshTest();
            }));
}

void ChartWindow::takeClicks(QWidget* box) {
    box->installEventFilter(this);
    clickable_.push_back(box);
}

void ChartWindow::showEvent(QShowEvent* event) {
    // unloadWindow clears loaded_, so a window shown again after unloading is loaded afresh, while
    // one that was merely hidden is not.
    if (!loaded_) {
        guard::run([this] { load(); });
    }
    QWidget::showEvent(event);
    // From showing on, not only while active: offscreen, and under window managers that do not hand the
    // activation back when a dialog closes, the window would lose its keys. Only keys that are on their
    // way to this window's own controls are taken, so other windows keep theirs. Installed before the
    // activation, which may unload the window again.
    keyPreview_->setInstalled(true);
    // Offscreen and under some window managers a shown window never becomes the active one.
    guard::run([this] { activate(); });
}

void ChartWindow::hideEvent(QHideEvent* event) {
    // Pairs with showEvent. Closing hides the window, so unloading also takes the preview out.
    keyPreview_->setInstalled(false);
    QWidget::hideEvent(event);
}

void ChartWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Runs on gaining activation, not on losing it. As showEvent calls activate too, one
        // showing can run it twice, so it must bear repeating. If it unloads the window, isVisible
        // is false below and the preview stays out.
        guard::run([this] { activate(); });
        // Installed again, so that it is the first of the application's filters.
        keyPreview_->setInstalled(isVisible());
    }
    QWidget::changeEvent(event);
}

void ChartWindow::closeEvent(QCloseEvent* event) {
    // Closed from outside (the window manager): the same unloading as the window's own ways out.
    if (loaded_ && !unloading_) {
        guard::run([this] { unloadWindow(); });
    }
    event->accept();
}

// Turns presses and releases on the picture and the registered boxes into clicks, and keeps the
// bars in place when the client area changes size.
bool ChartWindow::eventFilter(QObject* watched, QEvent* event) {
    const bool clickable = std::find(clickable_.begin(), clickable_.end(), watched) != clickable_.end();
    if (watched == client_ && event->type() == QEvent::Resize) {
        placeBars();
    } else if (watched == picPoster || clickable) {
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            // A press with another button clears the mark, so a later left release does not count
            // as a click.
            pressed_ = press->button() == Qt::LeftButton ? widget : nullptr;
            if (watched == picPoster) {
                // Runs for every mouse button, and before the click, which comes only with the
                // release.
                guard::run([&] { picPoster_MouseDown(static_cast<QMouseEvent*>(event)); });
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* release = static_cast<QMouseEvent*>(event);
            // A click needs a left press and a left release on the same widget, with the pointer
            // still inside it; dragging off cancels it.
            const bool click = pressed_ == widget && release->button() == Qt::LeftButton &&
                               widget->rect().contains(release->position().toPoint());
            // Cleared before the handlers run, so a handler that changes or unloads the window
            // leaves no stale press behind.
            pressed_ = nullptr;
            if (click && watched == picPoster) {
                guard::run([this] { picPoster_Click(); });
            } else if (click) {
                boxClicked(widget);
            }
        }
    } else if (watched == picTop && event->type() == QEvent::MouseButtonPress) {
        picTop->raise();
        picTop->show();
    }
    // The filter only watches: the base returns false, so the widget still gets its event.
    return QWidget::eventFilter(watched, event);
}

// In a client area 800 pixels high, an 86-pixel bottom bar starts at 714. The picture is not
// resized here; it keeps its size until layOutFrame runs.
void ChartWindow::placeBars() {
    const int barHeight = twipsToPixels(kBarHeightTwips);
    picTop->setGeometry(0, 0, client_->width(), barHeight);
    picBottom->setGeometry(0, client_->height() - barHeight, client_->width(), barHeight);
}

void ChartWindow::layOutFrame() {
    // First, because the picture takes its width from the bottom bar.
    placeBars();
    picPoster->setGeometry(0, 0, picBottom->width(), client_->height());
    SetFonts();
    // Drops a guard left over from a list change that sent no signal, which would otherwise
    // swallow the examiner's next pick.
    listClickGuard_ = false;
    if (gLanguage && gAppOptions) {
        gLanguage->SetLabels(this, gAppOptions->LanguageId());
    }
}

// Resets only the remembered state; resetControls is what hides the bars themselves.
void ChartWindow::resetBars() {
    barsHidden_ = true;
    lastTestButton_ = -1;
    lastOptoButton_ = -1;
}

void ChartWindow::SetFonts() {
    const QFont arial(QStringLiteral("Arial"), 8);
    for (QWidget* w : findChildren<QWidget*>()) {
        // Check boxes count as buttons here; combo boxes and scroll bars are passed over.
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
            w->setFont(arial);
        }
    }
}

void ChartWindow::ShowTestBar(bool show) {
    barsHidden_ = !show;
    if (!show) {
        chartcontrols::hideBar(picPoster, picTop);
        return;
    }
    chartcontrols::showBar(picPoster, picTop, picBottom);
    // With no button remembered (-1), focus starts from index 0.
    chartcontrols::focusFirstEnabled(optTest, lastTestButton_ == -1 ? 0 : lastTestButton_);
}

void ChartWindow::ShowOptotypeBar(bool show) {
    barsHidden_ = !show;
    if (!show) {
        chartcontrols::hideBar(picPoster, picBottom);
        return;
    }
    chartcontrols::showBar(picPoster, picBottom, picTop);
    chartcontrols::focusFirstEnabled(optOpto,
                                     chartcontrols::optotypeFocusIndex(lastOptoButton_, optOpto, picBottom));
}

void ChartWindow::ClearPoster() {
    clearChart(true);
}

// Each step has its own guard, so an error in one does not keep the others from running.
void ChartWindow::clearChart(bool hideNames) {
    if (hideNames) {
        guard::run([this] {
            lblLeftScaleName->hide();
            lblRightScaleName->hide();
        });
    }
    guard::run([this] { picPoster->setPicture(QImage()); });
    // If the box was ticked, this sends toggled and so runs chkCursor_Click(false); if it was not,
    // nothing follows.
    guard::run([this] { chkCursor->setChecked(false); });
}

void ChartWindow::resetControls() {
    // Stopped first, so that no tick works on controls that are being reset.
    Timer1->stop();
    picTop->hide();
    picBottom->hide();
    for (const auto& [index, button] : optOpto.elements()) {
        // Brings back the ordinary sets and hides 7 and 8, as buildFrame left them.
        button->setVisible(index < 7);
    }
    resetBarControls();
    lblLeftScaleName->hide();
    lblRightScaleName->hide();
    shapeCursor->hide();
    picPoster->setPicture(QImage());
}

// Can be called again without harm to listeners: unloaded is emitted only if the window was
// loaded. It is emitted last, when the controls are reset and isLoaded already answers false, so a
// receiver may show the window again.
void ChartWindow::unloadWindow() {
    // Restores the flag on every way out, including an exception.
    const QScopedValueRollback<bool> unloading(unloading_, true);
    close();
    resetControls();
    placeTaken_ = nullptr;
    const bool wasLoaded = loaded_;
    loaded_ = false;
    if (wasLoaded) {
        emit unloaded();
    }
}

// Media keys share the paths of their keyboard counterparts, for instance volume up with keypad
// plus. Keys not listed are ignored.
void ChartWindow::keyDown(int32_t keyCode) {
    switch (keyCode) {
        case kEscape:
            escapeKey();
            break;
        case kUp:
        case kDown:
        case kPageUp:
        case kPreviousTrack:
        case kPageDown:
        case kNextTrack:
            sizeKey(keyCode);
            break;
        case kRight:
        case kLeft:
            arrowKey(keyCode == kRight ? 2 : 1);
            break;
        case kKeypadPlus:
        case kVolumeUp:
        case kKeypadMinus:
        case kVolumeDown:
            stepContrast(keyCode, *scrollContrast);
            break;
        case kBrowserBack:
            chartcontrols::browserBack(this, picTop, picBottom, chkCursor);
            break;
        case kMediaStop:
            chartcontrols::toggle(chkInvert);
            break;
        default:
            break;
    }
}

// Does not draw; that is left to the handler of the bar's logicalChanged. At an end of the range,
// where the value stays the same, the bar is not touched.
void ChartWindow::stepSize(int32_t keyCode, bool normal) {
    const int32_t v = scrollSize->Value();
    const int32_t next = nextSizeValue(keyCode, v, scrollSize->Min(), scrollSize->Max(), normal);
    if (next != v) {
        scrollSize->setLogicalValue(next);
    }
}

// barMode_ remembers which bar key was used last and so decides what the digits mean, even after
// the bar has closed. Pressing the same bar key again closes its bar.
void ChartWindow::keyPress(int32_t charCode) {
    if (charCode == kLeftParenthesis) {
        barMode_ = 0;
        ShowTestBar(picTop->isHidden());
    } else if (charCode == kPound) {
        barMode_ = 1;
        ShowOptotypeBar(picBottom->isHidden());
    } else if (charCode >= '1' && charCode <= '9') {
        const int32_t digit = charCode - '0';
        if (barMode_ == 0) {
            const QToolButton* button = optTest[digit - 1];
            // Digit 3 means index 2. A frame that does not tie keys to buttons passes the index on
            // even where no such button exists, so its optTest_Click must cope with 0 to 8.
            if (!frame_.testKeysFollowButtons || (button && button->isEnabled())) {
                ShowTestBar(false);
                optTest_Click(int16_t(digit - 1));
            }
        } else if (testType_ == 7 ? digit >= 8 : digit <= 7) {
            optOpto_Click(int16_t(digit - 1));
        }
    } else if (charCode == kEnter) {
        enterKey();
    }
}

bool ChartWindow::enterOnFocusedControl() {
    // focusWidget gives the child that holds focus within this window even while the window is not
    // the active one.
    return chartcontrols::enterOnFocusedControl(focusWidget(), {chkCursor, chkInvert});
}

// Stores the press in picture units: at 15 units per pixel, x = 10 becomes 150. The strips that
// open the bars are tested in pixels instead, and only while the bars are closed.
void ChartWindow::picPoster_MouseDown(QMouseEvent* event) {
    const double units = picPoster->unitsPerPixel();
    lastMouse_ = QPoint(vb::CLng(event->position().x() * units), vb::CLng(event->position().y() * units));
    if (barsHidden_) {
        chartcontrols::pictureMouseDown(event->position().y(), picPoster, picTop, picBottom, frame_.topStrip);
    }
}
