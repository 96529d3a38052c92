/*
 * Paints small button icons at run time with QPainter. A picture function picks a sketch by index
 * and hands it to a shared routine, which prepares a white canvas with a solid black brush and no
 * outline, runs the sketch, then adds the frame and wraps the pixmap in an icon. Sketches share
 * helpers for rows of squares, centred text and rings, and later shapes cover earlier ones, so the
 * order of drawing matters. Nothing is cached: a call paints afresh, and since pixmaps are used, a
 * QGuiApplication must exist first.
 */
#include "screens/posterbuttonpictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace posterbuttonpictures {

namespace {

// The sketches use fixed coordinates that assume this canvas of 40 by 30; changing it means going
// through their numbers again.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

const QColor kInk(Qt::black);
const QColor kPaper(Qt::white);

// The sketch runs synchronously on a painter of its own, so it may leave pen and brush changed
// without affecting another picture.
QIcon drawn(const std::function<void(QPainter&)>& sketch) {
    QPixmap pixmap(kWidth, kHeight);
    pixmap.fill(kPaper);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    sketch(p);
    // The frame comes after the sketch so that nothing the sketch paints at the edge can cover it.
    // The one-pixel pen draws on the right and bottom edges of the rectangle too, hence the minus
    // one.
    p.setPen(QColor(160, 160, 160));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, kWidth - 1, kHeight - 1);
    return QIcon(pixmap);
}

// Rows of square optotypes, centred, one row per entry of sizes and counts.
void squareRows(QPainter& p, std::initializer_list<std::pair<int, int>> rows, int top) {
    int y = top;
    for (const auto& [size, count] : rows) {
        // Gaps are as wide as the squares: five squares of 3 take 15 + 12 = 27, so the row starts
        // at x = (40 - 27) / 2 = 6.
        const int width = count * size + (count - 1) * size;
        int x = (kWidth - width) / 2;
        for (int i = 0; i < count; ++i) {
            p.drawRect(x, y, size, size);
            x += 2 * size;
        }
        // The gap below a row is half its square size, but at least 2. From top 3, sizes 6, 4, 3
        // and 2 start at y = 3, 12, 18 and 23, ending at 25.
        y += size + std::max(2, size / 2);
    }
}

void text(QPainter& p, const QString& s, int pixelSize) {
    QFont f(QStringLiteral("Arial"));
    // Pixels rather than points keep the text in proportion to the canvas whatever the screen's
    // DPI.
    f.setPixelSize(pixelSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(QRect(0, 0, kWidth, kHeight), Qt::AlignCenter, s);
    // Text needs a pen, but shapes drawn afterwards would get an outline from it, so it is
    // switched off again.
    p.setPen(Qt::NoPen);
}

void ring(QPainter& p, QPointF centre, double outer, double stroke, const QColor& colour) {
    QPainterPath path;
    path.addEllipse(centre, outer, outer);
    // Under the path's default odd-even fill the inner ellipse becomes a hole, through which the
    // background stays visible. The stroke must be smaller than the outer radius.
    path.addEllipse(centre, outer - stroke, outer - stroke);
    p.fillPath(path, colour);
}

}  // namespace

QSize pictureSize() {
    return QSize(kWidth, kHeight);
}

// The index follows the same order of tests as the console's choice of orientation, 0 to 8;
// another value gives a null icon.
QIcon testPicture(int index) {
    switch (index) {
        case 0:  // LogMAR: rows that shrink downwards
            return drawn([](QPainter& p) { squareRows(p, {{6, 2}, {4, 3}, {3, 4}, {2, 5}}, 3); });
        case 1:  // ETDRS: five optotypes a row on every row
            return drawn([](QPainter& p) { squareRows(p, {{5, 3}, {3, 5}, {2, 5}, {2, 5}}, 3); });
        case 2:  // flag: one, then more optotypes a row
            return drawn([](QPainter& p) { squareRows(p, {{6, 1}, {4, 2}, {3, 3}, {2, 5}}, 3); });
        case 3:  // duochrome: red and green halves
            return drawn([](QPainter& p) {
                p.fillRect(1, 1, kWidth / 2 - 1, kHeight - 2, QColor(220, 30, 30));
                p.fillRect(kWidth / 2, 1, kWidth / 2 - 1, kHeight - 2, QColor(30, 170, 60));
                squareRows(p, {{5, 3}, {3, 5}}, 6);
            });
        case 4:  // Pelli-Robson: triplets that fade
            return drawn([](QPainter& p) {
                const int greys[] = {0, 60, 120, 160, 200, 225};
                for (int i = 0; i < 6; ++i) {
                    p.setBrush(QColor(greys[i], greys[i], greys[i]));
                    // Column from the remainder, row from the quotient: square 4 lands at x = 4 +
                    // 12 = 16, y = 5 + 12 = 17.
                    p.drawRect(4 + (i % 3) * 12, 5 + (i / 3) * 12, 8, 8);
                }
            });
        case 5:  // MARS: one optotype after the other, each fainter
            return drawn([](QPainter& p) {
                const int greys[] = {0, 90, 150, 200};
                for (int i = 0; i < 4; ++i) {
                    p.setBrush(QColor(greys[i], greys[i], greys[i]));
                    p.drawRect(3 + i * 9, 11, 7, 7);
                }
            });
        case 6:  // binocular: two coloured bands with a symbol each
            return drawn([](QPainter& p) {
                p.fillRect(1, 1, kWidth - 2, kHeight / 2 - 1, QColor(40, 80, 220));
                p.fillRect(1, kHeight / 2, kWidth - 2, kHeight / 2 - 1, QColor(30, 170, 60));
                p.setBrush(kPaper);
                p.drawEllipse(QPointF(kWidth / 2.0, kHeight / 4.0), 6, 4);
                p.drawEllipse(QPointF(kWidth / 2.0, 3 * kHeight / 4.0), 4, 4);
            });
        case 7:  // blind spot: fixation ring and the moving target on a dark chart
            return drawn([](QPainter& p) {
                p.fillRect(1, 1, kWidth - 2, kHeight - 2, kInk);
                ring(p, QPointF(9, kHeight / 2.0), 5, 2.5, kPaper);
                p.setBrush(kPaper);
                for (int i = -1; i <= 1; ++i) {
                    p.drawEllipse(QPointF(29, kHeight / 2.0 + 7 * i), 2.5, 2.5);
                }
            });
        case 8:  // astigmatic dial: diameters around a white centre
            return drawn([](QPainter& p) {
                p.setPen(QPen(kInk, 1.6));
                const QPointF c(kWidth / 2.0, kHeight / 2.0);
                for (int k = 0; k < 6; ++k) {
                    // The rotation applies to the point first and the shift second, so the line
                    // turns about the dial's centre. Six steps of 30 degrees suffice, as a
                    // diameter covers two opposite directions.
                    const QTransform t = QTransform().translate(c.x(), c.y()).rotate(30.0 * k);
                    p.drawLine(t.map(QPointF(-13, 0)), t.map(QPointF(13, 0)));
                }
                p.setPen(Qt::NoPen);
                p.setBrush(kPaper);
                // Drawn last, to clear the crossing of the lines.
                p.drawEllipse(c, 5, 5);
            });
        default:
            return {};
    }
}

QIcon optotypePicture(int index) {
    switch (index) {
        case 0:
            return drawn([](QPainter& p) { text(p, QStringLiteral("ABC"), 14); });
        case 1:
            return drawn([](QPainter& p) { text(p, QStringLiteral("HKZ"), 14); });
        case 2:
            return drawn([](QPainter& p) { text(p, QStringLiteral("HOT"), 14); });
        case 3:
            return drawn([](QPainter& p) { text(p, QStringLiteral("359"), 14); });
        case 4:  // a ring open to the right
            return drawn([](QPainter& p) {
                ring(p, QPointF(kWidth / 2.0, kHeight / 2.0), 10, 4, kInk);
                // The gap is painted over the ring: x from 23 to 32 spans the stroke, which lies
                // between 26 and 30 on the right.
                p.fillRect(QRectF(kWidth / 2.0 + 3, kHeight / 2.0 - 2, 9, 4), kPaper);
            });
        case 5:  // three bars joined on the left
            return drawn([](QPainter& p) {
                const int x = 12;
                const int y = 5;
                p.drawRect(x, y, 4, 20);
                for (int i = 0; i < 3; ++i) {
                    // Bars start at y = 5, 13 and 21; the last ends at 25, level with the upright.
                    p.drawRect(x, y + i * 8, 16, 4);
                }
            });
        case 6:  // a house, as on the children's chart
            return drawn([](QPainter& p) {
                QPainterPath roof;
                roof.moveTo(9, 15);
                roof.lineTo(20, 4);
                roof.lineTo(31, 15);
                roof.closeSubpath();
                p.fillPath(roof, kInk);
                p.drawRect(12, 15, 16, 11);
                p.setBrush(kPaper);
                p.drawRect(18, 19, 5, 7);
            });
        case 7:
            return drawn([](QPainter& p) { p.drawEllipse(QPointF(kWidth / 2.0, kHeight / 2.0), 13, 7); });
        case 8:
            return drawn([](QPainter& p) { p.drawEllipse(QPointF(kWidth / 2.0, kHeight / 2.0), 8, 8); });
        default:
            return {};
    }
}

QIcon siblingPicture() {
    return drawn([](QPainter& p) {
        ring(p, QPointF(kWidth / 2.0, kHeight / 2.0), 12, 2, kInk);
        text(p, QStringLiteral("T"), 14);
    });
}

}  // namespace posterbuttonpictures
