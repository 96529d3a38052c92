#pragma once

#include <QDateTime>
#include <QLocale>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/random.h"

// A clock that stands still until the test moves it.
class FakeClock : public Clock {
public:
    QDateTime time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    qint64 tick = 0;
    QDateTime now() const override { return time; }
    qint64 ticks() const override { return tick; }
};

// Draws the given values in turn, from the start again after the last.
class SequenceRandom : public Random {
public:
    explicit SequenceRandom(std::vector<double> values) : values_(std::move(values)) {}
    double next() override {
        const double v = values_[pos_ % values_.size()];
        ++pos_;
        return v;
    }

private:
    std::vector<double> values_;
    size_t pos_ = 0;
};

template <typename Base, Base& (*Get)(), std::unique_ptr<Base> (*Set)(std::unique_ptr<Base>)>
class ScopedSource {
public:
    template <typename T>
    explicit ScopedSource(std::unique_ptr<T> source) : previous_(Set(std::move(source))) {}
    ~ScopedSource() { Set(std::move(previous_)); }

private:
    std::unique_ptr<Base> previous_;
};

using ScopedClock = ScopedSource<Clock, clockSource, setClock>;
using ScopedRandom = ScopedSource<Random, randomSource, setRandom>;

// The default locale for one test, the previous one back afterwards: number texts follow it.
class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& locale) : previous_(QLocale()) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

inline QLocale dotLocale() {
    return QLocale(QLocale::English, QLocale::UnitedStates);
}
inline QLocale commaLocale() {
    return QLocale(QLocale::Italian, QLocale::Italy);
}
