/*
 * Passes each value to the function given at construction, which must not be empty.
 */
#include "platform/columntextdelegate.h"

ColumnTextDelegate::ColumnTextDelegate(Text text, QObject* parent)
    : QStyledItemDelegate(parent), text_(std::move(text)) {}

QString ColumnTextDelegate::displayText(const QVariant& value, const QLocale&) const {
    return text_(value);
}
