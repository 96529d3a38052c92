#pragma once

#include <QDateTime>
#include <memory>

// The program's source of the current time; tests install a fixed one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds of a steadily increasing counter, for timers and waits.
    virtual qint64 ticks() const = 0;
};

Clock& clockSource();
// Installs a clock and returns the previous one; nullptr restores the system clock.
std::unique_ptr<Clock> setClock(std::unique_ptr<Clock> c);
