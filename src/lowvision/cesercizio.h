#pragma once

#include <QString>
#include <cstdint>

#include "platform/property.h"

// One flash-reading exercise of the exercise file: the text to read, how it looks and how it is timed.
// The record checks nothing; whoever fills it validates what it stores.
class CEsercizio {
    // Full path of the exercise's text file.
    VELTRIX_PROPERTY(QString, FileName, {})
    VELTRIX_PROPERTY(QString, Description, {})
    // 0x00BBGGRR.
    VELTRIX_PROPERTY(int32_t, BackColor, 0)
    VELTRIX_PROPERTY(QString, FontName, QStringLiteral("Arial"))
    // Letter size in millimetres.
    VELTRIX_PROPERTY(int32_t, FontSize, 3)
    VELTRIX_PROPERTY(int32_t, FontColor, 0xFFFFFF)
    // Repetitions, and the days on which the exercise is done.
    VELTRIX_PROPERTY(int32_t, Rip, 30)
    VELTRIX_PROPERTY(int32_t, NumDays, 5)
    // On and off time of one flash in milliseconds, and the exercise's length in minutes.
    VELTRIX_PROPERTY(int32_t, Acc, 50)
    VELTRIX_PROPERTY(int32_t, Spegn, 50)
    VELTRIX_PROPERTY(int32_t, Durata, 30)
};
