#include "screens/frmpostercomposed.h"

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
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "chart/ccolor.h"
#include "chart/cpostercomposed.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/ctolvan.h"
#include "core/frmabout.h"
#include "core/frmswupdate.h"
#include "core/generale.h"
#include "core/version.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/logicalscrollbar.h"
#include "platform/picturesurface.h"
#include "platform/twips.h"
#include "screens/chartcontrols.h"
#include "screens/chartkeypreview.h"
#include "screens/frmposter.h"
#include "screens/posterbuttonpictures.h"
#include "settings/frmcalibration.h"

namespace {

constexpr double kBarHeightTwips = 1290;
constexpr double kButtonWidthTwips = 1020;
constexpr double kButtonHeightTwips = 990;
constexpr double kButtonTopTwips = 120;
constexpr double kScaleNameWidthTwips = 1200;
constexpr double kScaleNameHeightTwips = 300;
constexpr double kCursorHeightTwips = 45;

struct ButtonCaption {
    int index;
    const char* caption;
};

constexpr ButtonCaption kTestCaptions[] = {{0, "Ottotipo"},     {1, "ETDRS"},     {2, "Bandiera"},
                                           {3, "Bi cromatico"}, {4, "Robson"},    {5, "Mars"},
                                           {6, "Binoculare"},   {7, "Blind Test"}};

constexpr ButtonCaption kOptoCaptions[] = {{0, "Generico"}, {1, "Sloan"},     {2, "Sheridan"},
                                           {3, "Number"},   {4, "Landolt C"}, {5, "E Albini"},
                                           {6, "Kids"},     {7, "Ellissi"},   {8, "Spot"}};

struct MenuItem {
    const char* name;
    const char* caption;
};

struct TopMenu {
    const char* name;
    const char* caption;
    std::vector<MenuItem> items;
};

const std::vector<TopMenu>& menuTable() {
    static const std::vector<TopMenu> table = {
        {"mnuFile", "File", {{"mnuEsci", "Esci"}}},
        {"mnuSettings", "Configura", {{"mnuCalibration", "Calibrazione"}}},
        {"mnuAbout", "?", {{"mnuSwUpdate", "Aggiorna"}, {"mnuInfo", "Info"}}},
    };
    return table;
}

}  // namespace

frmPosterComposed::frmPosterComposed() {
    setObjectName(QStringLiteral("frmPosterComposed"));
    setWindowTitle(QString::fromLatin1(kProductTitle) + QStringLiteral(" Ver.") +
                   QString::fromLatin1(kProgramVersion));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setFont(QFont(QStringLiteral("Arial"), 8));
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    client_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(client_);
    buildControls();
    buildMenus();
    layout->setMenuBar(menuBar);
    bindSurface(this, picPoster, lblLeftScaleName, lblRightScaleName, shapeCursor);
    keyPreview_ = new ChartKeyPreview(
        this, {[this] { return loaded_; }, [this](int32_t keyCode) { keyDown(keyCode); },
               [this](int32_t charCode) { keyPress(charCode); }, [this] { return enterOnFocusedControl(); }});
    connectControls();
}

frmPosterComposed::~frmPosterComposed() = default;

int frmPosterComposed::twipsToPixels(double twips) const {
    return int(std::lround(Twips::toPixels(twips, Twips::perPixel(this))));
}

void frmPosterComposed::buildControls() {
    picTop = new QWidget(client_);
    picTop->setObjectName(QStringLiteral("picTop"));
    picTop->setAutoFillBackground(true);
    picTop->hide();
    const int buttonW = twipsToPixels(kButtonWidthTwips);
    const int buttonH = twipsToPixels(kButtonHeightTwips);
    const int buttonTop = twipsToPixels(kButtonTopTwips);
    const auto pictureButton = [&](QToolButton* b, const char* caption, const QIcon& icon, int column) {
        b->setText(QString::fromUtf8(caption));
        b->setIcon(icon);
        b->setIconSize(posterbuttonpictures::pictureSize());
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setGeometry(column * buttonW, buttonTop, buttonW, buttonH);
    };
    for (const ButtonCaption& c : kTestCaptions) {
        pictureButton(optTest.add(c.index, new QToolButton(picTop)), c.caption,
                      posterbuttonpictures::testPicture(c.index), c.index);
    }
    cmdTolvan = new QToolButton(picTop);
    cmdTolvan->setObjectName(QStringLiteral("cmdTolvan"));
    pictureButton(cmdTolvan, "Tolvan", posterbuttonpictures::siblingPicture(), 8);

    picBottom = new QWidget(client_);
    picBottom->setObjectName(QStringLiteral("picBottom"));
    picBottom->setAutoFillBackground(true);
    picBottom->hide();
    for (const ButtonCaption& c : kOptoCaptions) {
        // The two binocular glyphs take the places of the first two sets.
        auto* b = optOpto.add(c.index, new QToolButton(picBottom));
        pictureButton(b, c.caption, posterbuttonpictures::optotypePicture(c.index),
                      c.index >= 7 ? c.index - 7 : c.index);
        if (c.index >= 7) {
            b->hide();
        }
    }
    const int column = 7 * buttonW + twipsToPixels(120);
    auto placeAt = [&](QWidget* w, double leftTwips, double topTwips, double widthTwips, double heightTwips) {
        w->setGeometry(column + twipsToPixels(leftTwips), twipsToPixels(topTwips), twipsToPixels(widthTwips),
                       twipsToPixels(heightTwips));
    };
    chkInvert = new QCheckBox(QStringLiteral("Negativo"), picBottom);
    chkInvert->setObjectName(QStringLiteral("chkInvert"));
    placeAt(chkInvert, 0, 300, 1300, 300);
    chkCursor = new QCheckBox(QStringLiteral("Cursore"), picBottom);
    chkCursor->setObjectName(QStringLiteral("chkCursor"));
    placeAt(chkCursor, 0, 690, 1300, 300);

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

    lblNumLettersForRow = new QLabel(QStringLiteral("Lettere per riga"), picBottom);
    lblNumLettersForRow->setObjectName(QStringLiteral("lblNumLettersForRow"));
    placeAt(lblNumLettersForRow, 5500, 150, 1200, 255);
    cboNumLettersForRow = new QComboBox(picBottom);
    cboNumLettersForRow->setObjectName(QStringLiteral("cboNumLettersForRow"));
    placeAt(cboNumLettersForRow, 5500, 405, 1200, 315);

    // The two colour boxes one above the other, so that the bar fits a screen 1024 pixels wide.
    lblPosterColor = new QLabel(QStringLiteral("Sfondo"), picBottom);
    lblPosterColor->setObjectName(QStringLiteral("lblPosterColor"));
    placeAt(lblPosterColor, 6700, 150, 800, 255);
    picSelPosterColor = new PictureSurface(picBottom);
    picSelPosterColor->setObjectName(QStringLiteral("picSelPosterColor"));
    placeAt(picSelPosterColor, 7550, 150, 400, 255);
    lblTextColor = new QLabel(QStringLiteral("Testo"), picBottom);
    lblTextColor->setObjectName(QStringLiteral("lblTextColor"));
    placeAt(lblTextColor, 6700, 735, 800, 255);
    picSelTextColor = new PictureSurface(picBottom);
    picSelTextColor->setObjectName(QStringLiteral("picSelTextColor"));
    placeAt(picSelTextColor, 7550, 735, 400, 255);
    for (PictureSurface* box : {picSelPosterColor, picSelTextColor}) {
        box->setCursor(Qt::PointingHandCursor);
        box->installEventFilter(this);
    }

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
    }
    shapeCursor = new QFrame(picPoster);
    shapeCursor->setObjectName(QStringLiteral("shapeCursor"));
    shapeCursor->setAutoFillBackground(true);
    QPalette red = shapeCursor->palette();
    red.setColor(QPalette::Window, Qt::red);
    shapeCursor->setPalette(red);
    shapeCursor->resize(twipsToPixels(465), std::max(1, twipsToPixels(kCursorHeightTwips)));
    shapeCursor->hide();

    picPoster->installEventFilter(this);
    picTop->installEventFilter(this);

    Timer1 = new QTimer(picPoster);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);

    picTop->raise();
    picBottom->raise();
}

void frmPosterComposed::buildMenus() {
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    for (const TopMenu& top : menuTable()) {
        QMenu* m = menuBar->addMenu(QString::fromUtf8(top.caption));
        m->setObjectName(QString::fromLatin1(top.name));
        for (const MenuItem& item : top.items) {
            QAction* a = m->addAction(QString::fromUtf8(item.caption));
            a->setObjectName(QString::fromLatin1(item.name));
            const QString name = a->objectName();
            connect(a, &QAction::triggered, this, guarded([this, name] { onMenu(name); }));
        }
    }
}

QAction* frmPosterComposed::menuItem(const QString& name) const {
    return findChild<QAction*>(name);
}

QMenu* frmPosterComposed::menu(const QString& name) const {
    return findChild<QMenu*>(name);
}

void frmPosterComposed::onMenu(const QString& name) {
    if (name == QLatin1String("mnuEsci")) {
        // Deferred: the window must not close from inside its own menu's handler.
        QTimer::singleShot(0, this, guarded([this] {
                               if (gDualMonitorEnabled) {
                                   frmPoster* chart = FormRegistry::form<frmPoster>();
                                   chart->setGeometry(geometry());
                                   chart->show();
                               }
                               unloadWindow();
                           }));
    } else if (name == QLatin1String("mnuCalibration")) {
        FormRegistry::form<frmCalibration>()->exec();
        refreshTest();
    } else if (name == QLatin1String("mnuSwUpdate")) {
        FormRegistry::form<frmSwUpdate>()->exec();
    } else if (name == QLatin1String("mnuInfo")) {
        FormRegistry::form<frmAbout>()->exec();
    }
}

void frmPosterComposed::load() {
    mobjPoster = std::make_unique<CPosterComposed>();
    connect(mobjPoster.get(), &CPosterComposed::LetterClick, this,
            guarded([this](int32_t row, int32_t col) { mobjPoster_LetterClick(row, col); }));
    connect(mobjPoster.get(), &CPosterComposed::RunTest, this,
            guarded([this](int32_t test, int32_t eye) { mobjPoster_RunTest(test, eye); }));
    gradient_ = std::make_unique<CColor>();
    inverted_ = false;
    testType_ = 0;
    chartTestType_ = 0;
    loaded_ = true;
}

void frmPosterComposed::showEvent(QShowEvent* event) {
    if (!loaded_) {
        guard::run([this] { load(); });
    }
    QWidget::showEvent(event);
    keyPreview_->setInstalled(true);
    // Offscreen and under some window managers a shown window never becomes the active one.
    guard::run([this] { activate(); });
}

void frmPosterComposed::hideEvent(QHideEvent* event) {
    keyPreview_->setInstalled(false);
    QWidget::hideEvent(event);
}

void frmPosterComposed::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        guard::run([this] { activate(); });
        keyPreview_->setInstalled(isVisible());
    }
    QWidget::changeEvent(event);
}

void frmPosterComposed::closeEvent(QCloseEvent* event) {
    // Closed from outside (the close box): the same unloading as the window's own ways out.
    if (loaded_ && !unloading_) {
        guard::run([this] { unloadWindow(); });
    }
    event->accept();
}

bool frmPosterComposed::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        placeBars();
    } else if (watched == picPoster || watched == picSelPosterColor || watched == picSelTextColor) {
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            pressed_ = press->button() == Qt::LeftButton ? widget : nullptr;
            if (watched == picPoster) {
                guard::run([&] { picPoster_MouseDown(static_cast<QMouseEvent*>(event)); });
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* release = static_cast<QMouseEvent*>(event);
            const bool click = pressed_ == widget && release->button() == Qt::LeftButton &&
                               widget->rect().contains(release->position().toPoint());
            pressed_ = nullptr;
            if (click && watched == picPoster) {
                guard::run([this] { picPoster_Click(); });
            } else if (click) {
                colourBox_Click(static_cast<PictureSurface*>(widget));
            }
        }
    } else if (watched == picTop && event->type() == QEvent::MouseButtonPress) {
        picTop->raise();
        picTop->show();
    }
    return QWidget::eventFilter(watched, event);
}

void frmPosterComposed::placeBars() {
    const int barHeight = twipsToPixels(kBarHeightTwips);
    picTop->setGeometry(0, 0, client_->width(), barHeight);
    picBottom->setGeometry(0, client_->height() - barHeight, client_->width(), barHeight);
}

void frmPosterComposed::activate() {
    placeBars();
    picPoster->setGeometry(0, 0, picBottom->width(), client_->height());
    SetFonts();
    listClickGuard_ = false;
    if (gLanguage && gAppOptions) {
        gLanguage->SetLabels(this, gAppOptions->LanguageId());
    }
    barsHidden_ = true;
    lastTestButton_ = -1;
    lastOptoButton_ = -1;
    if (testType_ == 0) {
        LaunchComposedTest();
    }
}

void frmPosterComposed::SetFonts() {
    const QFont arial(QStringLiteral("Arial"), 8);
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
            guard::run([&] { w->setFont(arial); });
        }
    }
}

void frmPosterComposed::LaunchComposedTest() {
    testType_ = 8;
    optotype_ = 1;
    ViewRunningTestToolbar();
    if (SetupComposedTest(-1)) {
        DrawComposedTest();
    }
}

void frmPosterComposed::ShowTestBar(bool show) {
    barsHidden_ = !show;
    if (!show) {
        chartcontrols::hideBar(picPoster, picTop);
        return;
    }
    chartcontrols::showBar(picPoster, picTop, picBottom);
    chartcontrols::focusFirstEnabled(optTest, lastTestButton_ == -1 ? 0 : lastTestButton_);
}

void frmPosterComposed::ShowOptotypeBar(bool show) {
    barsHidden_ = !show;
    if (!show) {
        chartcontrols::hideBar(picPoster, picBottom);
        return;
    }
    chartcontrols::showBar(picPoster, picBottom, picTop);
    chartcontrols::focusFirstEnabled(optOpto,
                                     chartcontrols::optotypeFocusIndex(lastOptoButton_, optOpto, picBottom));
}

void frmPosterComposed::ViewRunningTestToolbar() {
    if (testType_ != 8 && testType_ != 9) {
        return;
    }
    const bool nearChart = testType_ == 9;
    scrollSize->show();
    lblSize->show();
    std::vector<QWidget*> nearOnly = {scrollContrast,      lblContrast,       lblContrastValue,
                                      chkInvert,           chkCursor,         lblNumLettersForRow,
                                      cboNumLettersForRow, picSelPosterColor, picSelTextColor};
    for (int i = 0; i <= 6; ++i) {
        nearOnly.push_back(optOpto[i]);
    }
    for (QWidget* w : nearOnly) {
        w->setVisible(nearChart);
    }
    optOpto[7]->hide();
    optOpto[8]->hide();
}

void frmPosterComposed::ClearPoster() {
    guard::run([this] {
        lblLeftScaleName->hide();
        lblRightScaleName->hide();
    });
    guard::run([this] { picPoster->setPicture(QImage()); });
    guard::run([this] { chkCursor->setChecked(false); });
}

void frmPosterComposed::optOpto_Click(int16_t Index) {
    static const int32_t kOptotype[] = {1, 2, 3, 4, 5, 6, 7, 9, 8};
    if (Index >= 0 && Index <= 8) {
        optotype_ = kOptotype[Index];
    }
    lastOptoButton_ = Index;
    ShowOptotypeBar(false);
    if (SetupComposedTest(-1)) {
        DrawComposedTest();
    }
}

void frmPosterComposed::optTest_Click(int16_t Index) {
    Timer1->stop();
    listClickGuard_ = true;
    static const int32_t kTestType[] = {1, 2, 3, 4, 5, 6, 7, 8};
    if (Index >= 0 && Index <= 7) {
        testType_ = kTestType[Index];
        switch (Index) {
            case 1:
            case 7:
                ViewRunningTestToolbar();
                if (SetupComposedTest(-1)) {
                    DrawComposedTest();
                }
                break;
            case 6:
                optOpto_Click(7);
                break;
            default:
                optOpto_Click(0);
                break;
        }
    }
    lastTestButton_ = Index;
    ShowTestBar(false);
}

void frmPosterComposed::resetControls() {
    Timer1->stop();
    picTop->hide();
    picBottom->hide();
    for (const auto& [index, button] : optOpto.elements()) {
        button->setVisible(index < 7);
    }
    {
        const QSignalBlocker invert(chkInvert);
        const QSignalBlocker cursor(chkCursor);
        const QSignalBlocker letters(cboNumLettersForRow);
        chkInvert->setChecked(false);
        chkCursor->setChecked(false);
        cboNumLettersForRow->clear();
    }
    lblLeftScaleName->hide();
    lblRightScaleName->hide();
    shapeCursor->hide();
    picPoster->setPicture(QImage());
}

void frmPosterComposed::unloadWindow() {
    const QScopedValueRollback<bool> unloading(unloading_, true);
    close();
    resetControls();
    const bool wasLoaded = loaded_;
    loaded_ = false;
    if (wasLoaded) {
        emit unloaded();
    }
}
