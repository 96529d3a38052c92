#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/controlarray.h"
#include "screens/chartcontrols.h"
#include "screens/chartpostersurface.h"

class CColor;
class ChartKeyPreview;
class LogicalScrollBar;
class PictureSurface;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QMouseEvent;
class QScrollBar;
class QTimer;
class QToolButton;

// What the chart window and the composed chart window share: the chart picture with its scale names and
// cursor, the test bar (picTop) and the optotype bar (picBottom) that slide over it, the menu bar, the key
// preview and the keys and mouse clicks that work alike in both. A window builds its frame from its
// ChartFrame and adds its own controls in the two hooks of the optotype bar.
class ChartWindow : public QWidget, public ChartPosterSurface {
    Q_OBJECT

public:
    // What differs between the two windows' frames; as it stands, the chart window's.
    struct ChartFrame {
        // The first buttons of the test bar; the sibling program's button follows them.
        int testButtons = 9;
        bool siblingButtonShown = false;
        // Tops of the invert and cursor boxes on the optotype bar, in twips.
        double invertTop = 150;
        double cursorTop = 495;
        const char* lettersPerRowCaption = "N° Lettere";
        chartcontrols::TopStrip topStrip = chartcontrols::TopStrip::OpensTestBar;
        // A digit key offers a test only where its button is enabled, as the mouse does.
        bool testKeysFollowButtons = true;
        // The options item and the utility menu, which only the chart window has.
        bool chartWindowMenus = true;
    };

    ~ChartWindow() override;

    void ClearPoster();
    virtual void optOpto_Click(int16_t Index) = 0;
    virtual void optTest_Click(int16_t Index) = 0;
    virtual void refreshTest() = 0;
    // Show (true) or hide one of the two bars; showing one hides the other.
    void ShowTestBar(bool show);
    void ShowOptotypeBar(bool show);
    // Closes the window and resets its controls; never deletes the object. The chart object stays until
    // the next load, so a handler that unloads the window may still read it.
    void unloadWindow();

    // State that the tests and the console read.
    int32_t currentTestType() const { return testType_; }
    int32_t currentOptotype() const { return optotype_; }
    bool invertedColours() const { return inverted_; }
    int32_t barMode() const { return barMode_; }
    bool barsHidden() const { return barsHidden_; }
    int32_t lastTestButton() const { return lastTestButton_; }
    int32_t lastOptotypeButton() const { return lastOptoButton_; }
    bool listClickGuard() const { return listClickGuard_; }
    bool blindSpotMarked() const { return blindSpotMarked_; }
    double markedTargetX() const { return markedTargetX_; }
    QPoint lastMousePosition() const { return lastMouse_; }
    bool isLoaded() const { return loaded_; }

    // Controls under their design names.
    QWidget* picTop;
    ControlArray<QToolButton> optTest{QStringLiteral("optTest")};
    QToolButton* cmdTolvan;
    QWidget* picBottom;
    ControlArray<QToolButton> optOpto{QStringLiteral("optOpto")};
    QCheckBox* chkInvert;
    QCheckBox* chkCursor;
    QLabel* lblSize;
    LogicalScrollBar* scrollSize;
    QLabel* lblContrast;
    QScrollBar* scrollContrast;
    QLabel* lblContrastValue;
    QLabel* lblNumLettersForRow;
    QComboBox* cboNumLettersForRow;
    PictureSurface* picPoster;
    QLabel* lblLeftScaleName;
    QLabel* lblRightScaleName;
    QFrame* shapeCursor;
    QTimer* Timer1;
    QMenuBar* menuBar;

    QAction* menuItem(const QString& name) const;
    QMenu* menu(const QString& name) const;

signals:
    // The window was unloaded: closed, its controls reset.
    void unloaded();

protected:
    // Places a control on the optotype bar, right of its optotype buttons; all in twips.
    using BarPlacer = std::function<void(QWidget* w, double left, double top, double width, double height)>;

    ChartWindow(const QString& designName, const ChartFrame& frame);

    // Builds the controls and the menus; called by the window's constructor, so that its hooks run.
    void buildFrame();
    // After the cursor box: the window's further boxes.
    virtual void addBoxes(const BarPlacer& placeAt) = 0;
    // After the letters-per-row list: the window's further controls of the optotype bar.
    virtual void addBarControls(const BarPlacer& placeAt) = 0;
    // A list of the optotype bar that sets the chart up again when the examiner picks an entry.
    void connectList(QComboBox* list);
    // A control of the window's own whose left click the window takes (boxClicked).
    void takeClicks(QWidget* box);
    virtual void boxClicked(QWidget* /*box*/) {}

    virtual void load() = 0;
    virtual void activate() = 0;
    // The first part of the activation: bars and picture at the window's size, fonts and captions.
    void layOutFrame();
    // Both bars closed, no button remembered.
    void resetBars();
    void placeBars();
    // The items both windows have: calibration, software update, information.
    virtual void onMenu(const QString& name);
    // Once the menu's handler is over (a window must not close from inside it): the chart window that the
    // successor gives then takes this window's place on its screen, and this one unloads. Leaving that
    // window from its menu brings this one back.
    void giveWayTo(std::function<ChartWindow*()> successor);
    // Once the menu's handler is over, unloads the window and shows again, in its place, the chart window
    // whose place it took, if it took one: opened by itself, the window leaves to what lies beneath it.
    void leaveFromMenu();
    // The controls as a new window has them; the window resets its own between the bars and the picture.
    void resetControls();
    virtual void resetBarControls() = 0;
    // ClearPoster, leaving the scale names to a drawer that sets them.
    void clearChart(bool hideNames);
    int twipsToPixels(double twips) const;

    virtual void drawChart() = 0;
    virtual void timer1Tick() = 0;
    virtual void chkInvert_Click(bool ticked) = 0;
    virtual void chkCursor_Click(bool ticked) = 0;

    // Key preview: every key of the window passes here before the focused control gets it.
    void keyDown(int32_t keyCode);
    virtual void keyPress(int32_t charCode);
    virtual void escapeKey() {}
    virtual void sizeKey(int32_t keyCode) = 0;
    // Right (2) or left (1).
    virtual void arrowKey(int32_t direction) = 0;
    virtual void enterKey() = 0;
    // One step of the size bar; normal runs from the chart's first page to its last.
    void stepSize(int32_t keyCode, bool normal);
    // Enter on the focused control, after the window's own handling: a button is pressed, the cursor and
    // invert boxes toggle. False when the focused control does nothing with it.
    bool enterOnFocusedControl();

    void picPoster_MouseDown(QMouseEvent* event);
    virtual void picPoster_Click() = 0;

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Everything below the menu bar: the picture and the two bars.
    QWidget* client_;
    std::unique_ptr<CColor> gradient_;
    int32_t testType_ = 0;
    int32_t optotype_ = 0;
    int32_t barMode_ = 0;
    bool inverted_ = false;
    bool barsHidden_ = true;
    int32_t lastTestButton_ = -1;
    int32_t lastOptoButton_ = -1;
    bool listClickGuard_ = false;
    bool blindSpotMarked_ = false;
    double markedTargetX_ = 0;
    QPoint lastMouse_;
    bool loaded_ = false;
    // While the set-up sets the bars, their change handlers draw nothing: the drawing follows it.
    bool settingUp_ = false;

private:
    void buildMenus();
    void connectControls();
    void SetFonts();

    void replaceBy(ChartWindow* other);

    const ChartFrame frame_;
    // The chart window whose place this one took, until this one unloads.
    QPointer<ChartWindow> placeTaken_;
    std::vector<QWidget*> clickable_;
    // A press on the picture or a clickable box that a release may make a click.
    QWidget* pressed_ = nullptr;
    // The application-wide filter of the key preview, installed while the window is shown.
    ChartKeyPreview* keyPreview_;
    bool unloading_ = false;
};
