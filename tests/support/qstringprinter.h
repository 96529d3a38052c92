#pragma once

#include <QString>
#include <ostream>

// A text in a test's failure message as the text it is.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
