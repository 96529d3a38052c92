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
#include <vector>

#include "core/cappoptions.h"
#include "core/database.h"
#include "core/frmabout.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/recordlist.h"
#include "core/version.h"
#include "platform/formregistry.h"
#include "platform/guard.h"

namespace {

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

std::map<QString, frmMDI::Action>& frmMDI::actions() {
    static std::map<QString, Action> map;
    return map;
}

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
    guard::run([this] { load(); });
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
            const bool builtIn =
                a->objectName() == QLatin1String("mnuEsci") || a->objectName() == QLatin1String("mnuInfo");
            a->setEnabled(builtIn || actions().count(a->objectName()) > 0);
        }
    }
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
    std::vector<QPointer<QWidget>> others;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible()) {
            others.emplace_back(w);
        }
    }
    bool stays = false;
    for (const QPointer<QWidget>& w : others) {
        if (w && w->isVisible() && !w->close()) {
            stays = true;
        }
    }
    if (stays) {
        return;
    }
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
    if (exiting_) {
        event->accept();
    } else {
        event->ignore();
    }
}
