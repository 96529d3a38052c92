/*
 * Builds the frame window with its menu bar and an MDI area, keeps dialogs above the frame and
 * runs the orderly end of the program. The constructor makes the menus from one static table, and
 * load() then translates them and enables the items that have an action. Other parts supply those
 * actions through a static map, which is looked up again at each click. An application-wide event
 * filter gives each dialog an owner as it is shown, and raiseOwnedWindows() relies on those owner
 * links. Closing the frame and the exit item both go through exitProgram(), with exiting_ telling
 * whether it went through.
 */
#include "core/frmmdi.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

#include "core/cappoptions.h"
#include "core/database.h"
#include "core/frmabout.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/recordlist.h"
#include "core/version.h"
#include "platform/dialogowner.h"
#include "platform/formregistry.h"
#include "platform/guard.h"

namespace {

// The name becomes the action's object name and is also its key in the map of registered actions.
struct Item {
    const char* name;
    const char* caption;
    int label;  // 0: the design caption in every language
};

struct TopMenu {
    const char* name;
    const char* caption;
    int label;
    std::vector<Item> items;
};

// Built once, and read by both the constructor and load(). The order here is the order on screen,
// and names must stay unique because menu() and menuItem() search by them.
const std::vector<TopMenu>& menuTable() {
    static const std::vector<TopMenu> table = {
        {"mnuFile", "File", 0, {{"mnuEsci", "Esci", 4}}},
        {"mnuManagement",
         "Gestione",
         286,
         {{"mnuStudio", "Dati Studio", 268},
          {"mnuUsers", "Operatori", 267},
          {"mnuMailing", "Mailing Pazienti", 290}}},
        {"mnuSettings",
         "Configura",
         37,
         {{"mnuCalibration", "Calibrazione", 38},
          {"mnuOptions", "Opzioni", 39},
          {"mnuSmtp", "Configurazione SMTP", 288},
          {"mnuAuxGroups", "Gruppi Ausili", 0},
          {"mnuAuxItems", "Ausili", 0}}},
        {"mnuUtility",
         "Utility",
         0,
         {{"mnuBrisvueWizard", "Brisvue Wizard", 285},
          {"mnuBrisvueIni", "Crea Brisvue .INI", 152},
          {"mnuArdentis", "Ardentis", 331},
          {"mnuDataExport", "Esportazione dati", 320}}},
        {"mnuAbout", "?", 0, {{"mnuSwUpdate", "Aggiorna", 92}, {"mnuInfo", "Info", 0}}},
    };
    return table;
}

}  // namespace

// A static inside the function exists from its first use, so actions can be registered before any
// frame is created.
std::map<QString, frmMDI::Action>& frmMDI::actions() {
    static std::map<QString, Action> map;
    return map;
}

// A second registration under the same name replaces the first. Register before the frame is
// built: load() decides then which items are enabled.
void frmMDI::registerMenuAction(const QString& item, Action action) {
    actions()[item] = std::move(action);
}

void frmMDI::clearMenuActions() {
    actions().clear();
}

frmMDI::frmMDI() {
    setObjectName(QStringLiteral("frmMDI"));
    area_ = new QMdiArea(this);
    area_->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(area_);

    for (const TopMenu& top : menuTable()) {
        QMenu* m = menuBar()->addMenu(QString::fromUtf8(top.caption));
        m->setObjectName(QString::fromLatin1(top.name));
        for (const Item& item : top.items) {
            QAction* a = m->addAction(QString::fromUtf8(item.caption));
            a->setObjectName(QString::fromLatin1(item.name));
            const QString name = a->objectName();
            // The action is looked up at the click, not bound here, so a later replacement takes
            // effect and a cleared one makes the click do nothing.
            connect(a, &QAction::triggered, this, guarded([this, name] {
                        if (name == QLatin1String("mnuEsci")) {
                            exitProgram();
                        } else if (name == QLatin1String("mnuInfo")) {
                            FormRegistry::form<frmAbout>()->exec();
                        } else if (const auto it = actions().find(name); it != actions().end()) {
                            it->second(this);
                        }
                    }));
        }
    }
    // Maximised; the geometry too, for desktops whose window manager does not maximise on request.
    if (const QScreen* s = screen()) {
        setGeometry(s->availableGeometry());
    }
    setWindowState(Qt::WindowMaximized);
    // Installed on the application, not on single windows, and before load(), so that windows
    // shown from there are seen too.
    qApp->installEventFilter(this);
    guard::run([this] { load(); });
}

// Only observes: the event goes on to its receiver as the base class decides.
bool frmMDI::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        ownDialog(static_cast<QWidget*>(watched));
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMDI::ownDialog(QWidget* dialog) {
    // Shown before it is mapped: the window system learns the owner with the window.
    if (dialog == this || !dialog->isWindow() || dialog->windowType() != Qt::Dialog) {
        return;
    }
    QWindow* window = dialog->windowHandle();
    // An owner set by whoever opened the dialog is kept.
    if (!window || window->transientParent()) {
        return;
    }
    QWidget* opener = workingWindow();
    // A popup, such as the menu just used, or a hidden window would be a poor owner because it
    // does not stay on screen; the frame takes its place.
    if (!opener || opener == dialog || !opener->isVisible() || opener->windowType() == Qt::Popup) {
        opener = this;
    }
    if (QWindow* owner = opener->window()->windowHandle()) {
        window->setTransientParent(owner);
    }
}

void frmMDI::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window manager puts the frame, mapped again, on top of the windows it owns: raised after it.
    QMetaObject::invokeMethod(
        this, [this] { raiseOwnedWindows(); }, Qt::QueuedConnection);
}

// Depth counts the steps up to the frame. If the frame owns A and A owns B, A gets 1 and B gets 2,
// so A is raised first and B ends on top. A window whose chain of owners never reaches the frame
// is left alone.
void frmMDI::raiseOwnedWindows() {
    // Owners before the windows they own, so that each stays above its owner.
    std::vector<std::pair<int, QWidget*>> owned;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QWindow* window = w->windowHandle();
        if (w == this || !w->isVisible() || !window) {
            continue;
        }
        int depth = 1;
        for (const QWindow* owner = window->transientParent(); owner;
             owner = owner->transientParent(), ++depth) {
            if (owner == windowHandle()) {
                owned.emplace_back(depth, w);
                break;
            }
        }
    }
    // Stable, so windows of equal depth keep the order in which Qt listed them.
    std::stable_sort(owned.begin(), owned.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [depth, w] : owned) {
        w->raise();
    }
}

void frmMDI::load() {
    setWindowTitle(programCaption());
    for (const TopMenu& top : menuTable()) {
        if (top.label) {
            menu(QString::fromLatin1(top.name))->setTitle(GetLabel(top.label));
        }
        for (const Item& item : top.items) {
            QAction* a = menuItem(QString::fromLatin1(item.name));
            if (item.label) {
                a->setText(GetLabel(item.label));
            }
            // These two are handled in the constructor's click handler and need no registered
            // action.
            const bool builtIn =
                a->objectName() == QLatin1String("mnuEsci") || a->objectName() == QLatin1String("mnuInfo");
            a->setEnabled(builtIn || actions().count(a->objectName()) > 0);
        }
    }
    // Without a form of that name the frame opens empty.
    if (QWidget* patients = FormRegistry::byName(QStringLiteral("frmMain"))) {
        showChild(patients);
    }
}

QAction* frmMDI::menuItem(const QString& name) const {
    return findChild<QAction*>(name);
}

QMenu* frmMDI::menu(const QString& name) const {
    return findChild<QMenu*>(name);
}

void frmMDI::showChild(QWidget* child) {
    QMdiSubWindow* sub = area_->addSubWindow(child);
    sub->showMaximized();
}

// Everything that can be refused comes before exiting_ is set; after that there is no way back. A
// refusal leaves the user, the application object and the connections in place, though windows
// that already agreed to close stay closed.
void frmMDI::exitProgram() {
    if (exiting_) {
        return;
    }
    // Every other window works on the connections released below, so each is closed first by its own way
    // out, the patient list's windows once the user has let their unsaved input go. One that stays open
    // keeps the program running.
    for (QMdiSubWindow* sub : area_->subWindowList()) {
        if (auto* list = dynamic_cast<RecordList*>(sub->widget()); list && !list->closeOpenedWindows()) {
            return;
        }
    }
    // Closing one window may delete another in the list; QPointer turns null then, where a plain
    // pointer would dangle.
    std::vector<QPointer<QWidget>> others;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible()) {
            others.emplace_back(w);
        }
    }
    bool stays = false;
    for (const QPointer<QWidget>& w : others) {
        // A refusal does not end the loop: the remaining windows are still asked.
        if (w && w->isVisible() && !w->close()) {
            stays = true;
        }
    }
    if (stays) {
        return;
    }
    // Set before the frame is unloaded, so that closeEvent() accepts a close instead of starting
    // the exit again.
    exiting_ = true;
    gUser.reset();
    gApp.reset();
    db::release(gConn);
    db::release(gConnCfg);
    FormRegistry::unload(this);
}

void frmMDI::closeEvent(QCloseEvent* event) {
    // Closing the frame is the exit item, and is refused as the item is.
    if (!exiting_) {
        guard::run([this] { exitProgram(); });
    }
    // Read again, because exitProgram() may just have set it; if it returned early, the close is
    // ignored.
    if (exiting_) {
        event->accept();
    } else {
        event->ignore();
    }
}
