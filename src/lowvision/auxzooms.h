#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The magnifications an aid of the practice offers, one row each, from its zoom definition as stored.
namespace auxzooms {

// More rows than this make no aid a practice keeps: such a range is refused.
inline constexpr size_t kMaxRows = 1000;

// From start, adding step, while the running value has not passed end (upwards for a step of 0 or more,
// downwards for a negative one); each sum rounded to a double, so end is a row only when the sums hit it.
// std::nullopt when the range has more than kMaxRows rows (a step of 0 never passes end).
std::optional<std::vector<double>> range(double start, double end, double step);

// The values a stored range offers for choosing: as range(), but a step of 0 offers the start once (when
// it has not passed end) and a longer range offers its first kMaxRows values only.
std::vector<double> offered(double start, double end, double step);

// The lines of a stored list as they stand, empty ones left out; lines end with CR LF (a lone LF too), and
// the text after the last line end is no line.
QStringList lines(const QString& stored);

// One row for each line of the stored list that reads as a number by the program's rule (vb::parseDecimal:
// "." or "," as the decimal mark, no grouping); lines end with CR LF (a lone LF too), and the text after the
// last line end is no line.
std::vector<double> list(const QString& stored);

// The list as it is stored: every line of the typed text, however it ended, followed by CR LF; the typed
// text's last line needs no line end.
QString storedList(const QString& typed);
// The stored list as its text box shows it, lines ended by LF.
QString shownList(const QString& stored);

}  // namespace auxzooms
