#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <map>

class QAction;
class QMdiArea;
class QMenu;

// The main window: a frame for the record windows and the menus that reach every administrative window.
// A menu item whose window another part of the program provides is enabled only once that part has
// registered its action.
class frmMDI : public QMainWindow {
    Q_OBJECT
public:
    frmMDI();

    using Action = std::function<void(frmMDI* mdi)>;
    // The action of a menu item (by its control name), e.g. "mnuCalibration".
    static void registerMenuAction(const QString& item, Action action);
    static void clearMenuActions();

    QMdiArea* mdiArea() const { return area_; }
    // The menu item of that control name; nullptr when there is none.
    QAction* menuItem(const QString& name) const;
    QMenu* menu(const QString& name) const;

    // Shows a window as a maximised child window of the frame.
    void showChild(QWidget* child);

    // The program's one way out: the patient list asked about its windows being edited and every other
    // window closed, then the user and the application object released, both connections closed, the
    // frame unloaded. Nothing happens when the user keeps a window or a window stays open.
    void exitProgram();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void load();
    // The record windows and editors stay above the frame: each dialog is shown as a window of the frame
    // (or of the window it was opened from), and they are raised again when the frame is shown again.
    void ownDialog(QWidget* dialog);
    void raiseOwnedWindows();
    static std::map<QString, Action>& actions();

    QMdiArea* area_;
    bool exiting_ = false;
};
