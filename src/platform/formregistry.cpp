/*
 * Tracks windows in two maps, one keyed by C++ type, the other by design name together with the
 * factory that builds the window. Both hold QPointers, which turn null when a window is destroyed,
 * so an empty slot makes the next request build a new one. Unregistering and bulk unloading go
 * through unload(QWidget*), which leaves the deletion to the event loop.
 */
#include "platform/formregistry.h"

#include <QApplication>
#include <QTimer>

namespace {
bool quitWhenNoWindow = false;

void quitIfNoWindowIsLeft() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A visible top-level window counts whether or not it is registered here; one that is
        // loaded but hidden does not keep the program running.
        if (w->isVisible()) {
            return;
        }
    }
    QApplication::quit();
}
}  // namespace

void FormRegistry::setQuitWhenNoWindowIsLeft(bool quit) {
    quitWhenNoWindow = quit;
}

std::map<std::type_index, QPointer<QWidget>>& FormRegistry::instances() {
    static std::map<std::type_index, QPointer<QWidget>> map;
    return map;
}

std::map<QString, std::pair<FormRegistry::Factory, QPointer<QWidget>>>& FormRegistry::named() {
    static std::map<QString, std::pair<Factory, QPointer<QWidget>>> map;
    return map;
}

void FormRegistry::unload(QWidget* window) {
    if (!window) {
        return;
    }
    // Slots are emptied at once because a QPointer turns null only when the window is destroyed;
    // until then a lookup would return the window that is going away.
    for (auto& [type, slot] : instances()) {
        if (slot == window) {
            slot.clear();
        }
    }
    for (auto& [name, entry] : named()) {
        if (entry.second == window) {
            entry.second.clear();
        }
    }
    window->hide();
    // Deleted later: unload is often called from the window's own event handler.
    window->deleteLater();
    if (quitWhenNoWindow) {
        // Looked at once the caller has shown the window that follows, if any.
        QTimer::singleShot(0, qApp, quitIfNoWindowIsLeft);
    }
}

void FormRegistry::registerFactory(const QString& designName, Factory factory) {
    named()[designName] = {std::move(factory), nullptr};
}

void FormRegistry::unregisterFactory(const QString& designName) {
    const auto it = named().find(designName);
    if (it == named().end()) {
        return;
    }
    // Taken before the erase destroys the entry; null when no window is loaded, and unload then
    // does nothing.
    QWidget* window = it->second.second.data();
    named().erase(it);
    unload(window);
}

void FormRegistry::unregisterAll() {
    std::vector<QWidget*> windows;
    for (auto& [name, entry] : named()) {
        if (entry.second) {
            windows.push_back(entry.second.data());
        }
    }
    named().clear();
    for (QWidget* w : windows) {
        unload(w);
    }
}

bool FormRegistry::hasFactory(const QString& designName) {
    return named().count(designName) > 0;
}

QWidget* FormRegistry::byName(const QString& designName) {
    const auto it = named().find(designName);
    if (it == named().end()) {
        return nullptr;
    }
    auto& [factory, instance] = it->second;
    // A factory that returns null leaves the slot empty, so it runs again at the next call.
    if (!instance) {
        instance = factory();
    }
    return instance.data();
}

QWidget* FormRegistry::loadedByName(const QString& designName) {
    const auto it = named().find(designName);
    return it == named().end() ? nullptr : it->second.second.data();
}

void FormRegistry::unloadAll() {
    std::vector<QWidget*> windows;
    for (auto& [type, slot] : instances()) {
        if (slot) {
            windows.push_back(slot.data());
        }
    }
    for (auto& [name, entry] : named()) {
        if (entry.second) {
            windows.push_back(entry.second.data());
        }
    }
    for (QWidget* w : windows) {
        unload(w);
    }
}
