#pragma once

#include <QStyledItemDelegate>
#include <functional>

// A grid column that shows its stored values through a function: value items (a code shown as its text),
// a date in the grid's format. The stored value stays what the record set holds.
class ColumnTextDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using Text = std::function<QString(const QVariant& value)>;

    ColumnTextDelegate(Text text, QObject* parent);

    QString displayText(const QVariant& value, const QLocale& locale) const override;

private:
    Text text_;
};
