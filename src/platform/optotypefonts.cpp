/*
 * Registers the folder's font files with Qt, then checks the families Qt knows against
 * optotypeFamilies, so an empty folder still reaches that check.
 */
#include "platform/optotypefonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QSet>

bool loadOptotypeFonts(const QString& programFolder) {
    // Adding a file twice would register a second copy of its family.
    static QSet<QString> loaded;
    const QDir fonts(QDir(programFolder).filePath(QStringLiteral("fonts")));
    bool ok = true;
    for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
        // The cleaned absolute path is the key, so "a/../b" and "b" count as one file.
        const QString path = QDir::cleanPath(fonts.absoluteFilePath(name));
        if (loaded.contains(path)) {
            continue;
        }
        if (QFontDatabase::addApplicationFont(path) < 0) {
            // Not entered in loaded, so a later call tries this file again.
            ok = false;
            continue;
        }
        loaded.insert(path);
    }
    const QStringList available = QFontDatabase::families();
    for (const QString& family : optotypeFamilies()) {
        if (!available.contains(family)) {
            ok = false;
        }
    }
    return ok;
}

QStringList optotypeFamilies() {
    return {QStringLiteral("KELDAFONT"), QStringLiteral("LANDOLT"), QStringLiteral("E di Albini"),
            QStringLiteral("CARTE"), QStringLiteral("DUOCHROME")};
}
