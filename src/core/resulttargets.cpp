/*
 * Keeps one process-wide map from design name to the window that can take a test's result. Windows
 * enter and withdraw themselves, while find drops an entry whose window has been destroyed. The
 * map owns neither window nor target.
 */
#include "core/resulttargets.h"

#include <QObject>
#include <QPointer>
#include <map>

#include "core/resulttarget.h"

namespace {

struct Entry {
    // Turns null when the QObject is destroyed; the plain target pointer cannot, so this one tells
    // whether target may still be used.
    QPointer<QObject> window;
    ResultTarget* target = nullptr;
};

std::map<QString, Entry>& entries() {
    static std::map<QString, Entry> map;
    return map;
}

}  // namespace

void ResultTargets::enter(const QString& designName, QObject* window, ResultTarget* target) {
    if (!window || !target) {
        return;
    }
    entries()[designName] = {window, target};
}

void ResultTargets::withdraw(const QString& designName, const ResultTarget* target) {
    const auto it = entries().find(designName);
    if (it != entries().end() && it->second.target == target) {
        entries().erase(it);
    }
}

ResultTarget* ResultTargets::find(const QString& designName) {
    const auto it = entries().find(designName);
    if (it == entries().end()) {
        return nullptr;
    }
    // The window's object ended without withdrawing: its target ended with it.
    if (!it->second.window) {
        entries().erase(it);
        return nullptr;
    }
    return it->second.target;
}

void ResultTargets::clear() {
    entries().clear();
}
