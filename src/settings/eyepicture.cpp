/*
 * Paints an eye on a skin-coloured square in layers, back to front: brow, white, iris, pupil and
 * highlight. Positions are fractions of the side length, so the sketch scales with it.
 */
#include "settings/eyepicture.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

QPixmap eyePicture(bool rightEye, int side) {
    QPixmap picture(side, side);
    picture.fill(QColor(236, 200, 172));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    if (!rightEye) {
        // Together the two calls map x to side - x: at side 136 a point at x 16 lands at 120.
        p.translate(side, 0);
        p.scale(-1, 1);
    }
    const double s = side;

    QPainterPath brow;
    brow.moveTo(0.12 * s, 0.30 * s);
    brow.quadTo(0.50 * s, 0.10 * s, 0.90 * s, 0.26 * s);
    p.setPen(QPen(QColor(92, 64, 44), 0.06 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(brow);

    QPainterPath eye;
    eye.moveTo(0.10 * s, 0.56 * s);
    eye.quadTo(0.48 * s, 0.26 * s, 0.92 * s, 0.52 * s);
    eye.quadTo(0.48 * s, 0.84 * s, 0.10 * s, 0.56 * s);
    p.setPen(QPen(QColor(120, 80, 60), 0.02 * s));
    p.setBrush(QColor(250, 248, 244));
    p.drawPath(eye);

    // The lids cut the iris: near the middle the opening runs from about 0.40 to 0.69 of the side,
    // the iris from 0.38 to 0.72.
    p.setClipPath(eye);
    const QPointF centre(0.50 * s, 0.55 * s);
    QRadialGradient iris(centre, 0.17 * s);
    iris.setColorAt(0, QColor(120, 160, 110));
    iris.setColorAt(0.7, QColor(70, 110, 80));
    iris.setColorAt(1, QColor(40, 60, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(iris);
    p.drawEllipse(centre, 0.17 * s, 0.17 * s);
    p.setBrush(QColor(15, 15, 15));
    p.drawEllipse(centre, 0.07 * s, 0.07 * s);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(centre + QPointF(-0.04 * s, -0.05 * s), 0.025 * s, 0.025 * s);
    return picture;
}
