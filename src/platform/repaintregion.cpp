#include "platform/repaintregion.h"

#include <algorithm>
#include <vector>

namespace {

// Gaps, in pixels, painted along rather than put apart. They are fixed, not a share of the region, so that
// a region that grows only ever joins bands and spans.
constexpr int kRowGap = 32;
constexpr int kColumnGap = 128;

// Joins intervals [first, second] that overlap or lie within the gap of each other.
std::vector<std::pair<int, int>> joined(std::vector<std::pair<int, int>> spans, int gap) {
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> out;
    for (const auto& s : spans) {
        if (!out.empty() && s.first - out.back().second - 1 <= gap) {
            out.back().second = std::max(out.back().second, s.second);
        } else {
            out.push_back(s);
        }
    }
    return out;
}

}  // namespace

QRegion fewRectangles(const QRegion& area) {
    std::vector<std::pair<int, int>> rows;
    for (const QRect& r : area) {
        rows.emplace_back(r.top(), r.bottom());
    }
    QRegion few;
    for (const auto& [top, bottom] : joined(std::move(rows), kRowGap)) {
        std::vector<std::pair<int, int>> columns;
        for (const QRect& r : area) {
            if (r.top() >= top && r.bottom() <= bottom) {
                columns.emplace_back(r.left(), r.right());
            }
        }
        for (const auto& [left, right] : joined(std::move(columns), kColumnGap)) {
            few += QRect(QPoint(left, top), QPoint(right, bottom));
        }
    }
    return few;
}
