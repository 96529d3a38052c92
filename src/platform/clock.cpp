/*
 * Holds the one process-wide clock, created as a system clock on first use and replaceable through
 * setClock.
 */
#include "platform/clock.h"

#include <QElapsedTimer>

namespace {

class SystemClock : public Clock {
public:
    SystemClock() { timer_.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 ticks() const override { return timer_.elapsed(); }

private:
    QElapsedTimer timer_;
};

std::unique_ptr<Clock>& slot() {
    static std::unique_ptr<Clock> c = std::make_unique<SystemClock>();
    return c;
}

}  // namespace

Clock& clockSource() {
    return *slot();
}

// The caller owns the returned clock; references from an earlier clockSource() die with it. A
// restored system clock counts its ticks from zero again.
std::unique_ptr<Clock> setClock(std::unique_ptr<Clock> c) {
    auto previous = std::move(slot());
    slot() = c ? std::move(c) : std::make_unique<SystemClock>();
    return previous;
}
