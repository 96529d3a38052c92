#include "platform/repaintregion.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct Span {
    int left;
    int right;
};

// The rectangles of one run of touching bands, taken as one band over all their rows.
struct Run {
    int top = 0;
    int bottom = 0;
    std::vector<QRect> rects;
};

void addRun(QRegion& out, const Run& run, int64_t pixelsPerRect) {
    const int64_t height = run.bottom - run.top + 1;
    std::vector<Span> spans;
    int64_t areaBefore = 0;
    for (const QRect& r : run.rects) {
        spans.push_back({r.left(), r.right()});
        areaBefore += int64_t(r.width()) * r.height();
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.left < b.left; });
    std::vector<Span> joined;
    for (const Span& s : spans) {
        if (!joined.empty() && int64_t(s.left - joined.back().right - 1) * height <= pixelsPerRect) {
            joined.back().right = std::max(joined.back().right, s.right);
        } else {
            joined.push_back(s);
        }
    }
    int64_t areaAfter = 0;
    for (const Span& s : joined) {
        areaAfter += int64_t(s.right - s.left + 1) * height;
    }
    const int64_t before = int64_t(run.rects.size()) * pixelsPerRect + areaBefore;
    const int64_t after = int64_t(joined.size()) * pixelsPerRect + areaAfter;
    if (after <= before) {
        for (const Span& s : joined) {
            out += QRect(QPoint(s.left, run.top), QPoint(s.right, run.bottom));
        }
    } else {
        for (const QRect& r : run.rects) {
            out += r;
        }
    }
}

}  // namespace

QRegion fewerRectangles(const QRegion& region, int pixelsPerRect) {
    if (region.rectCount() <= 1) {
        return region;
    }
    // The region's rectangles come band by band, top to bottom: a band touches the run before it when it
    // starts on the row after the run's last or above it.
    QRegion out;
    Run run;
    for (const QRect& r : region) {
        if (!run.rects.empty() && r.top() > run.bottom + 1) {
            addRun(out, run, pixelsPerRect);
            run = Run();
        }
        if (run.rects.empty()) {
            run.top = r.top();
            run.bottom = r.bottom();
        }
        run.bottom = std::max(run.bottom, r.bottom());
        run.rects.push_back(r);
    }
    addRun(out, run, pixelsPerRect);
    return out;
}
