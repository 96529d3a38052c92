/*
 * Compares the words found on a printed page with the rows and columns expected there and
 * describes each mismatch in a sentence. faults first deals the words of the given band out to the
 * columns, then reads each column downwards, spelling out the rows' values one after another. That
 * reading also gathers how far each row reaches up and down, which the check between rows needs;
 * the check between columns uses the dealt words again. Lengths are in millimetres throughout.
 */
#include "support/printedtable.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace PrintedTable {

namespace {

// The glyphs' boxes of one line differ a little in height: words this close in height share a line.
constexpr double kLineTolerance = 0.8;
// Slack in millimetres for column edges and gaps: a word starting at 19.97 still stands in a
// column that starts at 20.
constexpr double kTolerance = 0.05;

// A value with blanks reaches the page as several words, so values and words are compared with the
// blanks taken out: "Della Rovere" is matched as "DellaRovere".
QString compact(QString text) {
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    return text.remove(blanks);
}

QString describe(const PdfPages::Word& w) {
    return QStringLiteral("\"%1\" (%2..%3 mm across, %4..%5 mm down)")
        .arg(w.text)
        .arg(w.box.left(), 0, 'f', 1)
        .arg(w.box.right(), 0, 'f', 1)
        .arg(w.box.top(), 0, 'f', 1)
        .arg(w.box.bottom(), 0, 'f', 1);
}

bool readsBefore(const PdfPages::Word& a, const PdfPages::Word& b) {
    if (std::abs(a.box.top() - b.box.top()) > kLineTolerance) {
        return a.box.top() < b.box.top();
    }
    return a.box.left() < b.box.left();
}

}  // namespace

QStringList faults(const std::vector<PdfPages::Word>& page, double top, double bottom,
                   const std::vector<Column>& columns, const std::vector<QStringList>& rows, double gap) {
    QStringList out;
    // The words of each column, in reading order.
    std::vector<std::vector<PdfPages::Word>> inColumn(columns.size());
    for (const PdfPages::Word& w : page) {
        // The middle of the word decides, so one that crosses the edge of the band counts when its
        // middle is inside.
        const double middle = w.box.center().y();
        if (middle < top || middle > bottom) {
            continue;
        }
        bool placed = false;
        for (size_t c = 0; c < columns.size() && !placed; ++c) {
            // The word must fit as a whole, and the first column that holds it takes it.
            if (w.box.left() >= columns[c].left - kTolerance &&
                w.box.right() <= columns[c].right + kTolerance) {
                inColumn[c].push_back(w);
                placed = true;
            }
        }
        if (!placed) {
            out << QStringLiteral("%1 stands in no column").arg(describe(w));
        }
    }

    // Each column's words, read in order, are the rows' values; each word belongs to the row it spells.
    std::vector<double> rowTop(rows.size(), std::numeric_limits<double>::max());
    // These starting extremes keep a row without any matched word from being reported as too near
    // its neighbours.
    std::vector<double> rowBottom(rows.size(), std::numeric_limits<double>::lowest());
    for (size_t c = 0; c < columns.size(); ++c) {
        std::vector<PdfPages::Word>& words = inColumn[c];
        std::sort(words.begin(), words.end(), readsBefore);
        size_t row = 0;
        QString spelt;
        // An empty value prints no word, so the reading has to step over it, at the start and
        // after each row. A row with fewer values than columns counts as empty there.
        const auto skipEmpty = [&] {
            while (row < rows.size() && compact(rows[row].value(int(c))).isEmpty()) {
                ++row;
            }
        };
        skipEmpty();
        for (const PdfPages::Word& w : words) {
            if (row >= rows.size()) {
                out << QStringLiteral("%1 in the column %2 after its last row")
                           .arg(describe(w), columns[c].name);
                continue;
            }
            const QString expected = compact(rows[row].value(int(c)));
            // The value grows word by word: for "12 May" the words give "12" and then "12May".
            // Both begin the expected text, and the second completes it.
            spelt += compact(w.text);
            if (!expected.startsWith(spelt)) {
                out << QStringLiteral("%1 in the column %2 where row %3 holds \"%4\"")
                           .arg(describe(w), columns[c].name)
                           .arg(row + 1)
                           .arg(rows[row].value(int(c)));
                // The wrong word is used up for this row and reading goes on with the next, so one
                // replaced word does not put the rows after it out of step. It also leaves the
                // row's height untouched.
                spelt.clear();
                ++row;
                skipEmpty();
                continue;
            }
            // Taken over all columns, so a value of several lines in one of them stretches the
            // whole row.
            rowTop[row] = std::min(rowTop[row], w.box.top());
            rowBottom[row] = std::max(rowBottom[row], w.box.bottom());
            if (spelt == expected) {
                spelt.clear();
                ++row;
                skipEmpty();
            }
        }
        // Reading stopped before the last value: this one is missing or incomplete. Only the first
        // such row of a column is named.
        if (row < rows.size()) {
            out << QStringLiteral("the column %1 does not print \"%2\" of row %3 whole")
                       .arg(columns[c].name, rows[row].value(int(c)))
                       .arg(row + 1);
        }
    }
    for (size_t r = 0; r + 1 < rows.size(); ++r) {
        // With a gap of 1, a row ending at 50.0 is too near one starting at 50.8, as 50.0 is more
        // than 49.85; one starting at 51.0 passes.
        if (rowBottom[r] > rowTop[r + 1] - gap + kTolerance) {
            out << QStringLiteral("row %1 reaches %2 mm down, too near row %3 from %4 mm")
                       .arg(r + 1)
                       .arg(rowBottom[r], 0, 'f', 1)
                       .arg(r + 2)
                       .arg(rowTop[r + 1], 0, 'f', 1);
        }
    }

    // Neighbouring columns' words on one line stay the gap apart.
    for (size_t c = 0; c + 1 < columns.size(); ++c) {
        for (const PdfPages::Word& a : inColumn[c]) {
            for (const PdfPages::Word& b : inColumn[c + 1]) {
                // Any overlap in height makes a line: 50 to 54 and 53 to 57 share one, while boxes
                // that only touch do not.
                const bool sameLine = a.box.top() < b.box.bottom() && b.box.top() < a.box.bottom();
                // Words that overlap across give a negative distance and are reported too.
                if (sameLine && b.box.left() - a.box.right() < gap - kTolerance) {
                    out << QStringLiteral("%1 and %2 stand %3 mm apart")
                               .arg(describe(a), describe(b))
                               .arg(b.box.left() - a.box.right(), 0, 'f', 2);
                }
            }
        }
    }
    return out;
}

}  // namespace PrintedTable
