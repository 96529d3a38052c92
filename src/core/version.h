#pragma once

#include <QString>

// The program's name and version as its windows show them; the version is the project's own.
inline constexpr const char* kProductTitle = "Veltrix";
inline constexpr const char* kProgramVersion = VELTRIX_VERSION;

// "Veltrix (Ver. 2.0.2)": the caption of the sign-in and of the main window.
inline QString programCaption() {
    return QString::fromLatin1(kProductTitle) + QStringLiteral(" (Ver. ") +
           QString::fromLatin1(kProgramVersion) + QLatin1Char(')');
}
