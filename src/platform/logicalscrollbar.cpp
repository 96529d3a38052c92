/*
 * Maps logical bounds, which may run downwards, onto a physical range starting at 0. Thumb moves
 * arrive through valueChanged and are converted by valueAt; writes from code go through apply,
 * which moves the thumb with signals blocked. Both paths update value_ before emitting
 * logicalChanged.
 */
#include "platform/logicalscrollbar.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cstdlib>

LogicalScrollBar::LogicalScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    setRange(0, 0);
    connect(this, &QScrollBar::valueChanged, this, [this](int position) {
        const int32_t value = valueAt(position);
        if (value != value_) {
            value_ = value;
            emit logicalChanged(value_);
        }
    });
}

void LogicalScrollBar::setMin(int32_t min) {
    setBounds(min, max_);
}

void LogicalScrollBar::setMax(int32_t max) {
    setBounds(min_, max);
}

void LogicalScrollBar::setBounds(int32_t min, int32_t max) {
    min_ = min;
    max_ = max;
    {
        // The physical range moves under the thumb; only the logical value counts as a change.
        const QSignalBlocker blocker(this);
        setRange(0, int(std::abs(int64_t(max_) - int64_t(min_))));
    }
    // Must follow setRange, or the new position would be clipped to the old range.
    apply(clamped(value_));
}

void LogicalScrollBar::setLogicalValue(int32_t value) {
    apply(clamped(value));
}

int32_t LogicalScrollBar::clamped(int32_t value) const {
    // std::clamp needs the lower bound first, and min_ may be the larger.
    return std::clamp(value, std::min(min_, max_), std::max(min_, max_));
}

int LogicalScrollBar::positionOf(int32_t value) const {
    // With bounds 10 and -5, value 7 sits at position 3.
    return min_ <= max_ ? int(value - min_) : int(min_ - value);
}

int32_t LogicalScrollBar::valueAt(int position) const {
    return min_ <= max_ ? min_ + position : min_ - position;
}

void LogicalScrollBar::apply(int32_t value) {
    {
        const QSignalBlocker blocker(this);
        setValue(positionOf(value));
    }
    if (value != value_) {
        value_ = value;
        emit logicalChanged(value_);
    }
}
