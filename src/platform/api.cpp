#include "platform/api.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>

#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

// The text procedures carry on with their next step whatever a step fails with.
template <class Step>
void resumeNext(Step&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

// The nearest whole number, ties to even, in the range given; Overflow outside it. The anti-aliased
// lines take two or three of these a pixel, so they round in the processor's own mode (nearest, ties to
// even), which is what the program's rounding rule is.
double wholeIn(double value, double low, double high) {
    const double whole = std::nearbyint(value);
    if (!(whole >= low && whole <= high)) {
        throw VbError(VbError::Overflow);
    }
    return whole;
}

int16_t toShort(double value) {
    return int16_t(wholeIn(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

uint8_t toByte(double value) {
    return uint8_t(wholeIn(value, 0, 255));
}

int64_t ceilDiv(int64_t num, int64_t den) {
    return num >= 0 ? (num + den - 1) / den : -((-num) / den);
}

int64_t floorDiv(int64_t num, int64_t den) {
    return num >= 0 ? num / den : -((-num + den - 1) / den);
}

bool is32Bit(const QImage& dc) {
    return dc.format() == QImage::Format_RGB32 || dc.format() == QImage::Format_ARGB32;
}

// An image's pixels for one primitive: its format looked at and its bits made its own once, not at every
// pixel; a pixel outside the image is not there to read or write.
class Pixels {
public:
    explicit Pixels(QImage& dc)
        : dc_(dc),
          bits_(is32Bit(dc) ? reinterpret_cast<QRgb*>(dc.bits()) : nullptr),
          stride_(dc.bytesPerLine() / qsizetype(sizeof(QRgb))),
          width_(dc.width()),
          height_(dc.height()) {}

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    QRgb at(int x, int y) const { return bits_ ? bits_[y * stride_ + x] : dc_.pixel(x, y); }
    void set(int x, int y, QRgb rgb) {
        if (!inside(x, y)) {
            return;
        }
        if (bits_) {
            bits_[y * stride_ + x] = rgb;
        } else {
            dc_.setPixel(x, y, rgb);
        }
    }

private:
    QImage& dc_;
    QRgb* bits_;
    qsizetype stride_;
    int width_;
    int height_;
};

void blend(Pixels& dc, int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue, double opacity) {
    const double t = 1 - opacity;
    // Outside the image the read gives all bits set, which is white.
    uint32_t value = 0xFFFFFFFFu;
    if (dc.inside(x, y)) {
        const QRgb pixel = dc.at(x, y);
        value = uint32_t(vb::RGB(qRed(pixel), qGreen(pixel), qBlue(pixel)));
    }
    const double oldRed = value & 0xFF;
    const double oldGreen = (value & 0xFF00) / 256;
    const double oldBlue = (value & 0xFF0000) / 65536;
    const uint8_t newBlue = toByte(oldBlue * t + blue * opacity);
    const uint8_t newGreen = toByte(oldGreen * t + green * opacity);
    const uint8_t newRed = toByte(oldRed * t + red * opacity);
    dc.set(x, y, qRgb(newRed, newGreen, newBlue));
}

// The pixels whose centres (x, y) lie inside the polygon by the alternate rule; edges are half-open so
// that a centre on a top or left edge is inside and one on a bottom or right edge is not.
void fillAlternate(QImage& dc, const QVector<QPoint>& points, QRgb rgb) {
    int top = points.front().y();
    int bottom = top;
    for (const QPoint& p : points) {
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, dc.height());
    struct Crossing {
        double x;
        int64_t firstPixel;
    };
    QVector<Crossing> crossings;
    for (int y = top; y < bottom; ++y) {
        crossings.clear();
        for (qsizetype i = 0; i < points.size(); ++i) {
            QPoint a = points[i];
            QPoint b = points[(i + 1) % points.size()];
            if (a.y() == b.y()) {
                continue;
            }
            if (a.y() > b.y()) {
                std::swap(a, b);
            }
            if (y < a.y() || y >= b.y()) {
                continue;
            }
            // x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), kept as a fraction.
            const int64_t den = b.y() - a.y();
            const int64_t num = int64_t(a.x()) * den + int64_t(y - a.y()) * (b.x() - a.x());
            crossings.append({double(num) / double(den), ceilDiv(num, den)});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        // Whole spans at a time, a bar of the dial covering many thousands of pixels; the surface's image
        // is 32 bits a pixel.
        auto* line = reinterpret_cast<QRgb*>(dc.scanLine(y));
        for (qsizetype i = 0; i + 1 < crossings.size(); i += 2) {
            const int64_t from = std::max<int64_t>(crossings[i].firstPixel, 0);
            const int64_t to = std::min<int64_t>(crossings[i + 1].firstPixel, dc.width());
            if (from < to) {
                std::fill(line + from, line + to, rgb);
            }
        }
    }
}

}  // namespace

void PenLine(QImage& image, QPoint a, QPoint b, int32_t colour) {
    Pixels dc(image);
    const QRgb rgb = vb::toQColor(colour).rgb();
    const int64_t dx = b.x() - a.x();
    const int64_t dy = b.y() - a.y();
    const int64_t steps = std::max(std::abs(dx), std::abs(dy));
    for (int64_t i = 0; i < steps; ++i) {
        if (std::abs(dx) >= std::abs(dy)) {
            const int64_t x = a.x() + (dx > 0 ? i : -i);
            dc.set(int(x), int(a.y() + floorDiv(2 * i * dy + steps, 2 * steps)), rgb);
        } else {
            const int64_t y = a.y() + (dy > 0 ? i : -i);
            dc.set(int(a.x() + floorDiv(2 * i * dx + steps, 2 * steps)), int(y), rgb);
        }
    }
}

FontCell CreateFontWrapper(int height, int width, int, int, int, int, int, int, const QString& faceName) {
    return FontCell(faceName, height, width);
}

void DrawTextInPicture(PictureSurface& surface, int height, const QString& text, int32_t colour,
                       const QString& faceName, int x, int y) {
    resumeNext([&] { surface.setPicture(QImage()); });
    FontCell font;
    resumeNext([&] { font = CreateFontWrapper(height, 0, 0, 0, 0, 0, 0, 0, faceName); });
    const FontCell previous = surface.currentFont();
    resumeNext([&] { surface.setFont(font); });
    if (x == -1 && y == -1) {
        double w = 0;
        resumeNext([&] { w = vb::CLng(surface.TextWidth(text)); });
        surface.setCurrentX(surface.ScaleWidth() / 2 - w / 2);
        // The pixel height is taken off in scale units: exact centring on a pixel-scaled surface only.
        surface.setCurrentY(surface.ScaleHeight() / 2 - height / 2.0);
    } else {
        surface.setCurrentX(x);
        surface.setCurrentY(y);
    }
    surface.setForeColor(colour);
    resumeNext([&] { surface.Print(text); });
    resumeNext([&] { surface.storePicture(); });
    surface.setFont(previous);
}

bool TextFitsInPicture(PictureSurface& surface, int height, const QString& text, int32_t,
                       const QString& faceName, int, int) {
    surface.setPicture(QImage());
    const FontCell previous = surface.currentFont();
    surface.setFont(CreateFontWrapper(height, 0, 0, 0, 0, 0, 0, 0, faceName));
    const double w = vb::CLng(surface.TextWidth(text));
    surface.setCurrentX(surface.ScaleWidth() / 2 - w / 2);
    const bool fits = surface.CurrentX() > 0;
    surface.storePicture();
    surface.setFont(previous);
    return fits;
}

namespace {

// DrawTextAt without storing the background picture.
void printBlackText(PictureSurface& surface, const QString& text, const QString& faceName, int cellWidth,
                    int cellHeight, int x, int y) {
    FontCell font;
    resumeNext([&] { font = CreateFontWrapper(cellHeight, cellWidth, 0, 0, 0, 0, 0, 0, faceName); });
    const FontCell previous = surface.currentFont();
    resumeNext([&] { surface.setFont(font); });
    surface.setCurrentX(x);
    surface.setCurrentY(y);
    surface.setForeColor(0);
    resumeNext([&] { surface.Print(text); });
    surface.setFont(previous);
}

}  // namespace

void DrawTextAt(PictureSurface& surface, const QString& text, const QString& faceName, int cellWidth,
                int cellHeight, int x, int y) {
    printBlackText(surface, text, faceName, cellWidth, cellHeight, x, y);
    resumeNext([&] { surface.storePicture(); });
}

void BlendPixel(QImage& dc, int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue, double opacity) {
    Pixels pixels(dc);
    blend(pixels, x, y, red, green, blue, opacity);
}

void BlendPixel(PictureSurface& dc, int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue,
                double opacity) {
    BlendPixel(dc.imageFor(QRect(x, y, 1, 1)), x, y, red, green, blue, opacity);
}

double FracPart(double v) {
    return v - std::nearbyint(v - 0.5);
}

void DrawLineAA(QImage& image, int x1, int y1, int x2, int y2, int32_t colour) {
    const int16_t dx = toShort(std::abs(double(x2) - x1));
    const int16_t dy = toShort(std::abs(double(y2) - y1));
    if (dx == 0 || dy == 0) {
        PenLine(image, QPoint(x1, y1), QPoint(x2, y2), colour);
        return;
    }
    Pixels dc(image);
    const auto red = uint8_t(colour & 0xFF);
    const auto green = uint8_t((colour & 0xFF00) / 256);
    const auto blue = uint8_t((colour & 0xFF0000) / 65536);
    // The walk runs along the major axis from the end with the smaller coordinate; the minor coordinate
    // accumulates in single precision.
    const auto walk = [&](int from, int to, float minor, float gradient, bool shallow) {
        for (int16_t major = toShort(from); major <= to; ++major) {
            const double f = FracPart(minor);
            const int16_t index = toShort(double(minor) - 0.5);
            const int16_t next = toShort(index + 1.0);
            if (shallow) {
                blend(dc, major, index, red, green, blue, 1 - f);
                blend(dc, major, next, red, green, blue, f);
            } else {
                blend(dc, index, major, red, green, blue, 1 - f);
                blend(dc, next, major, red, green, blue, f);
            }
            minor = minor + gradient;
            // The counter is a short: stepping on from 32767 overflows.
            if (major == std::numeric_limits<int16_t>::max()) {
                throw VbError(VbError::Overflow);
            }
        }
    };
    if (dx > dy) {
        float g = float(double(dy) / dx);
        if (y2 > y1) {
            g = -g;
        }
        if (x2 < x1) {
            walk(x2, x1, float(y2), g, true);
        } else {
            walk(x1, x2, float(y1), -g, true);
        }
    } else {
        float g = float(double(dx) / dy);
        if (x2 > x1) {
            g = -g;
        }
        if (y2 < y1) {
            walk(y2, y1, float(x2), g, false);
        } else {
            walk(y1, y2, float(x1), -g, false);
        }
    }
}

void DrawLineAA(PictureSurface& dc, int x1, int y1, int x2, int y2, int32_t colour) {
    // The smoothing reaches a pixel beyond the line on its minor axis.
    DrawLineAA(dc.imageFor(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                                 QPoint(std::max(x1, x2), std::max(y1, y2)))
                               .adjusted(-1, -1, 1, 1)),
               x1, y1, x2, y2, colour);
}

void FillPolygon(PictureSurface& surface, const QVector<QPoint>& points, int count) {
    const QVector<QPoint> used = points.mid(0, std::clamp<qsizetype>(count, 0, points.size()));
    QRect bounds;
    for (const QPoint& p : used) {
        bounds |= QRect(p, QSize(1, 1));
    }
    QImage& dc = surface.imageFor(bounds);
    // The outline: the pen of the surface, one pixel in the fore colour; the surface's brush is hollow.
    if (used.size() >= 2) {
        for (qsizetype i = 0; i < used.size(); ++i) {
            PenLine(dc, used[i], used[(i + 1) % used.size()], surface.ForeColor());
        }
    }
    // The interior: black whatever the surface holds.
    if (used.size() >= 3) {
        fillAlternate(dc, used, qRgb(0, 0, 0));
    }
}

void DrawLabelledBar(PictureSurface& surface, double xScale, int x1, int y1, int x2, int y2, int barWidth,
                     int& offsetX, int& offsetY, int xOffset, int labelSize, const QString& label1,
                     const QString& label2) {
    const double length = std::sqrt(double(x2 - x1) * (x2 - x1) + double(y2 - y1) * (y2 - y1));
    if (length == 0) {
        // 0 / 0 in the direction cosines.
        throw VbError(VbError::Overflow);
    }
    const double c = (y2 - y1) / length;
    const double s = (x2 - x1) / length;
    const double a = (barWidth / 2.0) * c;
    const double b = (barWidth / 2.0) * s;
    offsetX = vb::CLng(a);
    offsetY = vb::CLng(b);

    const auto X = [&](double v) { return vb::CLng(v * xScale + xOffset); };
    const auto Y = [](double v) { return vb::CLng(v); };
    const QPoint q1(X(x1 - a), Y(y1 + b));
    const QPoint q2(X(x1 + a), Y(y1 - b));
    const QPoint q3(X(x2 + a), Y(y2 - b));
    const QPoint q4(X(x2 - a), Y(y2 + b));

    FillPolygon(surface, {q1, q2, q3, q4}, 4);

    if (!label1.isEmpty() && !label2.isEmpty()) {
        const int n = labelSize;
        const auto R = [](double v) { return vb::CLng(v); };
        bool place = true;
        QPoint at1;
        QPoint at2;
        if (c == 0) {
            at1 = {q1.x() + n, R(q1.y() - n / 3.0)};
            at2 = {q4.x() - 2 * n, R(q4.y() - n / 3.0)};
        } else if (c == -1) {
            at1 = {R(q1.x() - n / 3.0), q1.y() + n};
            at2 = {q4.x() - n, q4.y() - 2 * n};
        } else if (c > s) {
            at1 = {q1.x() + 2 * n, R(q1.y() + n / 2.0)};
            at2 = {q4.x() - 3 * n, R(q4.y() - n / 2.0)};
        } else if (s < 0) {
            at1 = {q1.x() + n, q1.y() + n};
            at2 = {q4.x() - 2 * n, q4.y() - n};
        } else if (s > 0) {
            at1 = {q1.x() - 2 * n, R(q1.y() + n / 2.0)};
            at2 = {q4.x() + n, q4.y() - n};
        } else {
            place = false;
        }
        if (place) {
            const QString face = QStringLiteral("KELDAFONT");
            // The labels stay in the kept image; storing it as the background picture is the caller's
            // once the whole figure is drawn, since every store costs the next drawing a full copy.
            // The labels are black, but the next bar's outline takes the colour the caller set.
            const int32_t fore = surface.ForeColor();
            printBlackText(surface, label1, face, n, n, at1.x(), at1.y());
            printBlackText(surface, label2, face, n, n, at2.x(), at2.y());
            surface.setForeColor(fore);
        }
    }

    DrawLineAA(surface, q1.x(), q1.y(), q2.x(), q2.y(), 0);
    DrawLineAA(surface, q2.x(), q2.y(), q3.x(), q3.y(), 0);
    DrawLineAA(surface, q3.x(), q3.y(), q4.x(), q4.y(), 0);
    DrawLineAA(surface, q4.x(), q4.y(), q1.x(), q1.y(), 0);
}
