#include "screens/frmposter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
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
#include <functional>

#include "chart/ccolor.h"
#include "chart/cposter.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/ctolvan.h"
#include "core/database.h"
#include "core/frmabout.h"
#include "core/frmswupdate.h"
#include "core/generale.h"
#include "core/resulttarget.h"
#include "core/resulttargets.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/logicalscrollbar.h"
#include "platform/picturesurface.h"
#include "platform/twips.h"
#include "screens/callerreturn.h"
#include "screens/chartcontrols.h"
#include "screens/chartkeypreview.h"
#include "screens/frmpostercomposed.h"
#include "screens/frmtestconsole.h"
#include "screens/posterbuttonpictures.h"
#include "settings/frmcalibration.h"
#include "settings/frmoptions.h"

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

constexpr ButtonCaption kTestCaptions[] = {{0, "Ottotipo"},     {1, "ETDRS"},      {2, "Bandiera"},
                                           {3, "Bi cromatico"}, {4, "Robson"},     {5, "Mars"},
                                           {6, "Binoculare"},   {7, "Blind Test"}, {8, "Astigmatico"}};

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
        {"mnuSettings", "Configura", {{"mnuCalibration", "Calibrazione"}, {"mnuOptions", "Opzioni"}}},
        {"mnuUtility",
         "Utility",
         {{"mnuBrisvueWizard", "Brisvue Wizard"}, {"mnuBrisvueIni", "Crea Brisvue .INI"}}},
        {"mnuAbout", "?", {{"mnuSwUpdate", "Aggiorna"}, {"mnuInfo", "Info"}}},
    };
    return table;
}

// The field kind a caller code's result field takes; empty for a code that fills no field.
QString fieldKind(int32_t caller) {
    switch (caller) {
        case 1:
        case 2:
        case 8:
        case 9:
            return QStringLiteral("SC");
        case 3:
        case 4:
        case 5:
        case 6:
        case 10:
        case 11:
            return QStringLiteral("V");
        default:
            return {};
    }
}

}  // namespace

frmPoster::frmPoster() {
    setObjectName(QStringLiteral("frmPoster"));
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(QString());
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
}

frmPoster::~frmPoster() = default;

int frmPoster::twipsToPixels(double twips) const {
    return int(std::lround(Twips::toPixels(twips, Twips::perPixel(this))));
}

void frmPoster::buildControls() {
    picTop = new QWidget(client_);
    picTop->setObjectName(QStringLiteral("picTop"));
    picTop->setAutoFillBackground(true);
    picTop->hide();
    const int buttonW = twipsToPixels(kButtonWidthTwips);
    const int buttonH = twipsToPixels(kButtonHeightTwips);
    const int buttonTop = twipsToPixels(kButtonTopTwips);
    for (const ButtonCaption& c : kTestCaptions) {
        auto* b = optTest.add(c.index, new QToolButton(picTop));
        b->setText(QString::fromUtf8(c.caption));
        b->setIcon(posterbuttonpictures::testPicture(c.index));
        b->setIconSize(posterbuttonpictures::pictureSize());
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setGeometry(c.index * buttonW, buttonTop, buttonW, buttonH);
    }
    cmdTolvan = new QToolButton(picTop);
    cmdTolvan->setObjectName(QStringLiteral("cmdTolvan"));
    cmdTolvan->setText(QStringLiteral("Tolvan"));
    cmdTolvan->setIcon(posterbuttonpictures::siblingPicture());
    cmdTolvan->setIconSize(posterbuttonpictures::pictureSize());
    cmdTolvan->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    cmdTolvan->setGeometry(9 * buttonW, buttonTop, buttonW, buttonH);
    cmdTolvan->hide();

    picBottom = new QWidget(client_);
    picBottom->setObjectName(QStringLiteral("picBottom"));
    picBottom->setAutoFillBackground(true);
    picBottom->hide();
    for (const ButtonCaption& c : kOptoCaptions) {
        auto* b = optOpto.add(c.index, new QToolButton(picBottom));
        b->setText(QString::fromUtf8(c.caption));
        b->setIcon(posterbuttonpictures::optotypePicture(c.index));
        b->setIconSize(posterbuttonpictures::pictureSize());
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // The two binocular glyphs take the places of the first two sets.
        const int column = c.index >= 7 ? c.index - 7 : c.index;
        b->setGeometry(column * buttonW, buttonTop, buttonW, buttonH);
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
    placeAt(chkInvert, 0, 150, 1300, 300);
    chkCursor = new QCheckBox(QStringLiteral("Cursore"), picBottom);
    chkCursor->setObjectName(QStringLiteral("chkCursor"));
    placeAt(chkCursor, 0, 495, 1300, 300);
    chkMask = new QCheckBox(QStringLiteral("Maschera"), picBottom);
    chkMask->setObjectName(QStringLiteral("chkMask"));
    placeAt(chkMask, 0, 840, 1300, 300);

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

    lblNumLettersForRow = new QLabel(QString::fromUtf8("N° Lettere"), picBottom);
    lblNumLettersForRow->setObjectName(QStringLiteral("lblNumLettersForRow"));
    placeAt(lblNumLettersForRow, 5500, 150, 1200, 255);
    cboNumLettersForRow = new QComboBox(picBottom);
    cboNumLettersForRow->setObjectName(QStringLiteral("cboNumLettersForRow"));
    placeAt(cboNumLettersForRow, 5500, 405, 1200, 315);
    lblNumRows = new QLabel(QString::fromUtf8("N° Righe"), picBottom);
    lblNumRows->setObjectName(QStringLiteral("lblNumRows"));
    placeAt(lblNumRows, 6800, 150, 1200, 255);
    cboNumRows = new QComboBox(picBottom);
    cboNumRows->setObjectName(QStringLiteral("cboNumRows"));
    placeAt(cboNumRows, 6800, 405, 1200, 315);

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
        // Their design captions mean nothing to the examiner: a test's drawing names and shows them.
        l->hide();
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

    connect(optTest.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { optTest_Click(int16_t(index)); }));
    connect(optOpto.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { optOpto_Click(int16_t(index)); }));
    connect(cmdTolvan, &QToolButton::clicked, this, guarded([] {
                if (gSiblingLink && gSiblingLink->isEnabled()) {
                    gSiblingLink->LaunchTolvan();
                }
            }));
    connectOptotypeBar();
}

void frmPoster::connectOptotypeBar() {
    connect(scrollSize, &LogicalScrollBar::logicalChanged, this, guarded([this] {
                if (!settingUp_) {
                    DrawRunningTest();
                }
            }));
    connect(scrollContrast, &QScrollBar::valueChanged, this, guarded([this](int value) {
                lblContrastValue->setText(QString::number(10 * value));
                if (!settingUp_) {
                    DrawRunningTest();
                }
            }));
    for (QComboBox* list : {cboNumLettersForRow, cboNumRows}) {
        connect(list, &QComboBox::currentIndexChanged, this, guarded([this] {
                    if (listClickGuard_) {
                        listClickGuard_ = false;
                        return;
                    }
                    refreshTest();
                }));
    }
    connect(chkInvert, &QCheckBox::toggled, this, guarded([this](bool checked) {
                if (checkBoxGuard_) {
                    inverted_ = checked;
                    refreshTest();
                }
            }));
    connect(chkCursor, &QCheckBox::toggled, this,
            guarded([this](bool checked) { chkCursor_Click(checked); }));
    connect(chkMask, &QCheckBox::toggled, this, guarded([this](bool checked) { chkMask_Click(checked); }));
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

void frmPoster::buildMenus() {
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

QAction* frmPoster::menuItem(const QString& name) const {
    return findChild<QAction*>(name);
}

QMenu* frmPoster::menu(const QString& name) const {
    return findChild<QMenu*>(name);
}

void frmPoster::onMenu(const QString& name) {
    if (name == QLatin1String("mnuEsci")) {
        // Deferred: the window must not close from inside its own menu's handler.
        QTimer::singleShot(0, this, guarded([this] { leaveToCaller(); }));
    } else if (name == QLatin1String("mnuCalibration")) {
        FormRegistry::form<frmCalibration>()->exec();
        refreshTest();
    } else if (name == QLatin1String("mnuOptions")) {
        FormRegistry::form<frmOptions>()->exec();
        listClickGuard_ = true;
        refreshTest();
    } else if (name == QLatin1String("mnuBrisvueWizard")) {
        if (auto* wizard = qobject_cast<QDialog*>(FormRegistry::byName(QStringLiteral("frmBrisvueWizard")))) {
            wizard->exec();
            FormRegistry::unload(wizard);
        }
    } else if (name == QLatin1String("mnuBrisvueIni")) {
        // Deferred as the exit is: the composed window takes this window's place on its screen.
        QTimer::singleShot(0, this, guarded([this] {
                               frmPosterComposed* composed = FormRegistry::form<frmPosterComposed>();
                               composed->setGeometry(geometry());
                               composed->show();
                               unloadWindow();
                           }));
    } else if (name == QLatin1String("mnuSwUpdate")) {
        FormRegistry::form<frmSwUpdate>()->exec();
    } else if (name == QLatin1String("mnuInfo")) {
        FormRegistry::form<frmAbout>()->exec();
    }
}

void frmPoster::load() {
    mobjPoster = std::make_unique<CPoster>();
    connect(mobjPoster.get(), &CPoster::LetterClick, this,
            guarded([this](int32_t row, int32_t col) { mobjPoster_LetterClick(row, col); }));
    gradient_ = std::make_unique<CColor>();
    chartTestType_ = 0;
    chartOptotype_ = 0;
    inverted_ = false;
    cmdTolvan->hide();
    menuItem(QStringLiteral("mnuBrisvueWizard"))
        ->setEnabled(FormRegistry::hasFactory(QStringLiteral("frmBrisvueWizard")));
    loaded_ = true;
}

void frmPoster::showEvent(QShowEvent* event) {
    if (!loaded_) {
        guard::run([this] { load(); });
    }
    QWidget::showEvent(event);
    // Offscreen and under some window managers a shown window never becomes the active one.
    guard::run([this] { activate(); });
    // From showing on, not only while active: offscreen, and under window managers that do not hand the
    // activation back when a dialog closes, the window would lose its keys. Only keys that are on their
    // way to this window's own controls are taken, so other windows keep theirs.
    setKeyPreview(true);
}

void frmPoster::hideEvent(QHideEvent* event) {
    setKeyPreview(false);
    QWidget::hideEvent(event);
}

void frmPoster::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            guard::run([this] { activate(); });
            // Installed again, so that it is the first of the application's filters.
            setKeyPreview(true);
        }
    }
    QWidget::changeEvent(event);
}

void frmPoster::closeEvent(QCloseEvent* event) {
    // Closed from outside (the window manager): the same unloading as the window's own ways out.
    if (loaded_ && !unloading_) {
        guard::run([this] { unloadWindow(); });
    }
    event->accept();
}

bool frmPoster::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        placeBars();
    } else if (watched == picPoster) {
        if (event->type() == QEvent::MouseButtonPress) {
            picturePressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            guard::run([&] { picPoster_MouseDown(static_cast<QMouseEvent*>(event)); });
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* release = static_cast<QMouseEvent*>(event);
            const bool click = picturePressed_ && release->button() == Qt::LeftButton &&
                               picPoster->rect().contains(release->position().toPoint());
            picturePressed_ = false;
            if (click) {
                guard::run([this] { picPoster_Click(); });
            }
        }
    } else if (watched == picTop && event->type() == QEvent::MouseButtonPress) {
        guard::run([this] { picTop_MouseDown(); });
    }
    return QWidget::eventFilter(watched, event);
}

void frmPoster::placeBars() {
    const int barHeight = twipsToPixels(kBarHeightTwips);
    picTop->setGeometry(0, 0, client_->width(), barHeight);
    picBottom->setGeometry(0, client_->height() - barHeight, client_->width(), barHeight);
}

void frmPoster::activate() {
    placeBars();
    picPoster->setGeometry(0, 0, picBottom->width(), client_->height());
    SetFonts();
    listClickGuard_ = false;
    if (gLanguage && gAppOptions) {
        gLanguage->SetLabels(this, gAppOptions->LanguageId());
    }
    EnableTestButtons();
    barsHidden_ = true;
    lastTestButton_ = -1;
    lastOptoButton_ = -1;
}

void frmPoster::SetFonts() {
    const QFont arial(QStringLiteral("Arial"), 8);
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
            w->setFont(arial);
        }
    }
}

void frmPoster::EnableTestButtons() {
    int32_t caller = formCaller_;
    // Run from the console, the result goes to the field of the console's own caller.
    if (caller == 0 && FormRegistry::isLoaded<frmTestConsole>()) {
        caller = FormRegistry::form<frmTestConsole>()->FormCaller();
    }
    if (caller == 0 || caller == 7) {
        return;
    }
    for (const auto& [index, button] : optTest.elements()) {
        button->setEnabled(false);
    }
    const QString kind = fieldKind(caller);
    const QString name =
        db::checkedColumn(gConnCfg, QStringLiteral("tblTestName"), QStringLiteral("testname_") + gLangCode);
    QSqlQuery rows =
        db::select(gConnCfg,
                   QStringLiteral("SELECT TN.test_id AS ID, TN.\"%1\" AS DESCR FROM tblTestName AS TN "
                                  "INNER JOIN tblExTest AS ET ON TN.test_id = ET.test_id "
                                  "WHERE ET.exfldtype = ?")
                       .arg(name),
                   {kind});
    while (rows.next()) {
        const int id = rows.value(0).toInt();
        if (id >= 1 && id <= 9) {
            optTest[id - 1]->setEnabled(true);
        }
    }
}

void frmPoster::ShowTestBar(bool show) {
    barsHidden_ = !show;
    if (!show) {
        chartcontrols::hideBar(picPoster, picTop);
        return;
    }
    chartcontrols::showBar(picPoster, picTop, picBottom);
    chartcontrols::focusFirstEnabled(optTest, lastTestButton_ == -1 ? 0 : lastTestButton_);
}

void frmPoster::ShowOptotypeBar(bool show) {
    barsHidden_ = !show;
    if (!show) {
        chartcontrols::hideBar(picPoster, picBottom);
        return;
    }
    chartcontrols::showBar(picPoster, picBottom, picTop);
    chartcontrols::focusFirstEnabled(optOpto,
                                     chartcontrols::optotypeFocusIndex(lastOptoButton_, optOpto, picBottom));
}

void frmPoster::ViewRunningTestToolbar() {
    // Columns: test types 1 to 8 and 10.
    static const int kColumn[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, -1, 8};
    if (testType_ < 1 || testType_ > 10 || kColumn[testType_] < 0) {
        return;
    }
    const int c = kColumn[testType_];
    chartcontrols::RunningTestControls controls{{scrollSize, lblSize},
                                                {scrollContrast, lblContrast, lblContrastValue},
                                                {chkInvert},
                                                {chkCursor, chkMask},
                                                {},
                                                {optOpto[7], optOpto[8]},
                                                {lblNumLettersForRow, cboNumLettersForRow},
                                                {lblNumRows, cboNumRows}};
    for (int i = 0; i <= 6; ++i) {
        controls.letterSets.push_back(optOpto[i]);
    }
    chartcontrols::showControlsOfTest(controls, c);
}

void frmPoster::ClearPoster() {
    clearChart(true);
}

void frmPoster::clearChart(bool hideNames) {
    if (hideNames) {
        guard::run([this] {
            lblLeftScaleName->hide();
            lblRightScaleName->hide();
        });
    }
    guard::run([this] { picPoster->setPicture(QImage()); });
    guard::run([this] { chkCursor->setChecked(false); });
}

void frmPoster::optTest_Click(int16_t Index) {
    Timer1->stop();
    listClickGuard_ = true;
    const BoxesState kept = boxesState();
    setupRefused_ = false;
    checkBoxGuard_ = false;
    chkInvert->setChecked(false);
    chkCursor->setChecked(false);
    chkMask->setChecked(false);
    checkBoxGuard_ = true;
    // The mask was unticked without its handler: with neither box ticked, neither excludes the other.
    chkCursor->setEnabled(true);
    chkMask->setEnabled(true);
    // The box was unticked without its handler; the colours follow what it shows.
    inverted_ = false;
    static const int32_t kTestType[] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    if (Index >= 0 && Index <= 8) {
        testType_ = kTestType[Index];
        switch (Index) {
            case 1:
            case 7:
            case 8:
                ViewRunningTestToolbar();
                if (SetupRunningTest()) {
                    DrawRunningTest();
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
    if (setupRefused_) {
        // The chart shown stays, so do its colours, boxes and cursor.
        restoreBoxes(kept);
    } else {
        lastTestButton_ = Index;
    }
    ShowTestBar(false);
}

void frmPoster::optOpto_Click(int16_t Index) {
    static const int32_t kOptotype[] = {1, 2, 3, 4, 5, 6, 7, 9, 8};
    if (Index >= 0 && Index <= 8) {
        optotype_ = kOptotype[Index];
    }
    const int32_t lastOpto = lastOptoButton_;
    lastOptoButton_ = Index;
    ShowOptotypeBar(false);
    if (SetupRunningTest()) {
        DrawRunningTest();
    } else if (setupRefused_) {
        lastOptoButton_ = lastOpto;
    }
}

frmPoster::BoxesState frmPoster::boxesState() const {
    return {inverted_,
            chkInvert->isChecked(),
            chkCursor->isChecked(),
            chkMask->isChecked(),
            chkCursor->isEnabled(),
            chkMask->isEnabled(),
            shapeCursor->isVisible()};
}

void frmPoster::restoreBoxes(const BoxesState& boxes) {
    {
        const QSignalBlocker invert(chkInvert);
        const QSignalBlocker cursor(chkCursor);
        const QSignalBlocker mask(chkMask);
        chkInvert->setChecked(boxes.invertTicked);
        chkCursor->setChecked(boxes.cursorTicked);
        chkMask->setChecked(boxes.maskTicked);
    }
    chkCursor->setEnabled(boxes.cursorEnabled);
    chkMask->setEnabled(boxes.maskEnabled);
    shapeCursor->setVisible(boxes.cursorShown);
    inverted_ = boxes.inverted;
}

void frmPoster::resetControls() {
    Timer1->stop();
    picTop->hide();
    picBottom->hide();
    for (const auto& [index, button] : optTest.elements()) {
        button->setEnabled(true);
    }
    for (const auto& [index, button] : optOpto.elements()) {
        button->setVisible(index < 7);
    }
    {
        const QScopedValueRollback<bool> quiet(checkBoxGuard_, false);
        chkInvert->setChecked(false);
        chkCursor->setChecked(false);
        chkMask->setChecked(false);
    }
    chkCursor->setEnabled(true);
    chkMask->setEnabled(true);
    {
        const QSignalBlocker letters(cboNumLettersForRow);
        const QSignalBlocker rows(cboNumRows);
        cboNumLettersForRow->clear();
        cboNumRows->clear();
    }
    lblLeftScaleName->hide();
    lblRightScaleName->hide();
    shapeCursor->hide();
    picPoster->setPicture(QImage());
}

void frmPoster::unloadWindow() {
    const QScopedValueRollback<bool> unloading(unloading_, true);
    close();
    resetControls();
    const bool wasLoaded = loaded_;
    loaded_ = false;
    if (wasLoaded) {
        emit unloaded();
    }
}

void frmPoster::loadHidden() {
    if (!loaded_) {
        load();
    }
    // A hidden window gets no resize events: the layout places the client area now.
    layout()->activate();
    activate();
}
