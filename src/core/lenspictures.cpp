/*
 * Builds the path as text and does not look whether the picture exists.
 */
#include "core/lenspictures.h"

#include <QDir>
#include <QRegularExpression>

QString LensPictureFile(const QString& programFolder, const QString& lenTypeCode, int32_t prismBase) {
    static const QRegularExpression plainCode(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!plainCode.match(lenTypeCode).hasMatch()) {
        return {};
    }
    QString name = lenTypeCode;
    // KORMELQ with prism base 3 gives "KORMELQ_3.jpg"; for other codes the prism base is ignored.
    if ((lenTypeCode == QLatin1String("KORMELQ") || lenTypeCode == QLatin1String("KORMELQA")) &&
        prismBase != -1) {
        name += QLatin1Char('_') + QString::number(prismBase);
    }
    return QDir(programFolder).filePath(QStringLiteral("images/") + name + QStringLiteral(".jpg"));
}
