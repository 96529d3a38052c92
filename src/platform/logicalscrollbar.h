#pragma once

#include <QScrollBar>
#include <cstdint>

// A scroll bar whose bounds are logical: the minimum stands at the left (or top) end and the maximum at the
// right (or bottom) end, whichever is larger, so a minimum above the maximum makes the value fall as the
// thumb moves right. logicalChanged fires only when the logical value really changes, whether the user or
// the code moved it; setting the bounds keeps the value inside them.
class LogicalScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit LogicalScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    int32_t Min() const { return min_; }
    int32_t Max() const { return max_; }
    int32_t Value() const { return value_; }
    void setMin(int32_t min);
    void setMax(int32_t max);
    void setBounds(int32_t min, int32_t max);
    // A value outside the bounds is taken to the nearer bound.
    void setLogicalValue(int32_t value);

signals:
    void logicalChanged(int32_t value);

private:
    int32_t clamped(int32_t value) const;
    int positionOf(int32_t value) const;
    int32_t valueAt(int position) const;
    void apply(int32_t value);

    int32_t min_ = 0;
    int32_t max_ = 0;
    int32_t value_ = 0;
};
