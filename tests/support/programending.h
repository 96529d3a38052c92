#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/formregistry.h"

// The program's own ending for the scope of one test: Qt's closing of the last window ends nothing, the
// window registry ends the event loop once an unload leaves no window shown, as in the program.
class ProgramEnding {
public:
    static constexpr int kNotEnded = 99;

    ProgramEnding() {
        QApplication::setQuitOnLastWindowClosed(false);
        FormRegistry::setQuitWhenNoWindowIsLeft(true);
    }
    ~ProgramEnding() {
        FormRegistry::setQuitWhenNoWindowIsLeft(false);
        QApplication::setQuitOnLastWindowClosed(true);
    }
    ProgramEnding(const ProgramEnding&) = delete;
    ProgramEnding& operator=(const ProgramEnding&) = delete;

    // The class and design name of each window still shown.
    static std::vector<std::string> shownWindows() {
        std::vector<std::string> shown;
        for (const QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) {
                shown.push_back(std::string(w->metaObject()->className()) + " " +
                                w->objectName().toStdString());
            }
        }
        return shown;
    }

    // Runs the event loop, `start` its first event, until the program ends: the loop's exit code, or
    // kNotEnded when it is still running after `ms`.
    static int run(const std::function<void()>& start, int ms = 10000) {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(kNotEnded); });
        watchdog.start(ms);
        QTimer::singleShot(0, qApp, start);
        return QApplication::exec();
    }
};
