#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdlib>

// Lens pictures for the picture window's tests: solid JPEGs in the images folder of a program folder, and
// the colour a widget shows at its centre.
namespace LensPictureFiles {

inline bool write(const QString& programFolder, const QString& name, const QColor& colour,
                  QSize size = QSize(120, 90)) {
    QDir(programFolder).mkpath(QStringLiteral("images"));
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(QDir(programFolder).filePath(QStringLiteral("images/") + name), "JPEG", 95);
}

inline QColor centreColour(QWidget* widget) {
    const QImage shot = widget->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

// JPEG keeps a solid colour within a few steps.
inline bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
           std::abs(a.blue() - b.blue()) <= 12;
}

}  // namespace LensPictureFiles
