#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <typeindex>
#include <vector>

// One program-wide instance of each window kind: created on first use, gone after unload, created afresh
// when used again. Windows of higher subsystems register a factory under their design name, so lower
// ones (the main window) can open them without including them.
class FormRegistry {
public:
    template <typename T>
    static T* form() {
        auto& slot = instances()[std::type_index(typeid(T))];
        if (!slot) {
            slot = new T();
        }
        return static_cast<T*>(slot.data());
    }

    template <typename T>
    static bool isLoaded() {
        const auto it = instances().find(std::type_index(typeid(T)));
        return it != instances().end() && it->second;
    }

    template <typename T>
    static void unload() {
        unload(instances()[std::type_index(typeid(T))].data());
    }

    // Closes and destroys the window; the next form<T>() creates a new one.
    static void unload(QWidget* window);

    using Factory = std::function<QWidget*()>;
    static void registerFactory(const QString& designName, Factory factory);
    // Forgets the factory and unloads its window; for tests that register a stand-in.
    static void unregisterFactory(const QString& designName);
    // Forgets every factory and unloads the windows they made; for tests, so that none sees another's.
    static void unregisterAll();
    static bool hasFactory(const QString& designName);
    // The instance of the window registered under that name, created when needed; nullptr when no
    // window of that name is registered.
    static QWidget* byName(const QString& designName);
    // The instance of that name when it is loaded; nullptr otherwise, and none is created.
    static QWidget* loadedByName(const QString& designName);

    // Every loaded window is unloaded; for tests and the exit path.
    static void unloadAll();

    // The program ends once an unload leaves no visible window (set by the program, not by tests).
    static void setQuitWhenNoWindowIsLeft(bool quit);

private:
    static std::map<std::type_index, QPointer<QWidget>>& instances();
    static std::map<QString, std::pair<Factory, QPointer<QWidget>>>& named();
};
