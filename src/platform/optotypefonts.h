#pragma once

#include <QString>
#include <QStringList>

// The optotype faces the program ships in <program folder>/fonts, generated at build time.

// Adds every .ttf of <programFolder>/fonts to the application's fonts (once per file); false when a
// file cannot be loaded or one of the optotype families is missing afterwards.
bool loadOptotypeFonts(const QString& programFolder);

// "KELDAFONT", "LANDOLT", "E di Albini", "CARTE", "DUOCHROME".
QStringList optotypeFamilies();
