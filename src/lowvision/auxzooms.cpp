/*
 * Turns an aid's zoom definition into rows of numbers, from either a start, end and step or a text
 * with one value per line. The two range functions differ at the row limit: one refuses, the other
 * cuts short. For texts, storedList writes the closing line end that lines relies on, and list
 * reads numbers from what lines returns.
 */
#include "lowvision/auxzooms.h"

#include <QStringList>

#include "platform/vb.h"

namespace auxzooms {

// For example, 0 to 0.3 by 0.1 gives three rows, since the fourth sum is 0.30000000000000004 and
// passes the end.
std::optional<std::vector<double>> range(double start, double end, double step) {
    std::vector<double> rows;
    double value = start;
    while (step >= 0 ? value <= end : value >= end) {
        // Tested before adding, so exactly kMaxRows rows still pass; it also ends the loop for a
        // step of 0.
        if (rows.size() == kMaxRows) {
            return std::nullopt;
        }
        rows.push_back(value);
        value += step;
    }
    return rows;
}

std::vector<double> offered(double start, double end, double step) {
    if (step == 0) {
        return start <= end ? std::vector<double>{start} : std::vector<double>{};
    }
    std::vector<double> rows;
    double value = start;
    while ((step > 0 ? value <= end : value >= end) && rows.size() < kMaxRows) {
        rows.push_back(value);
        value += step;
    }
    return rows;
}

// "2\r\n3" gives only "2". An empty text splits into one empty part, so removeLast has something
// to remove.
QStringList lines(const QString& stored) {
    QStringList parts = stored.split(QLatin1Char('\n'));
    // What follows the last line end is no line.
    parts.removeLast();
    QStringList out;
    for (QString& line : parts) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            out << line;
        }
    }
    return out;
}

std::vector<double> list(const QString& stored) {
    std::vector<double> rows;
    for (const QString& line : lines(stored)) {
        if (const std::optional<double> value = vb::parseDecimal(line)) {
            rows.push_back(*value);
        }
    }
    return rows;
}

QString storedList(const QString& typed) {
    QString text = typed;
    // CR LF goes first; otherwise its CR would become a second LF and add an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    QString stored;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        stored += line + QStringLiteral("\r\n");
    }
    return stored;
}

QString shownList(const QString& stored) {
    QString text = stored;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace auxzooms
