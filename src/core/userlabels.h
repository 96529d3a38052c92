#pragma once

#include <QString>
#include <cstdint>

#include "platform/inidocument.h"

// Labels for the messages of a program that has not opened its configuration connection, or not read its
// settings, yet: the set-up, a start that cannot go on, a load of the options that fails.

// The label in the language that LANG_ID of [GENERAL] in the settings chooses (the configuration
// database's default language when it names none, or one it does not list), read through the
// configuration connection when that is open, else through a connection of its own that only reads
// configFile and is closed again; the English text when the labels cannot be read or the label is empty.
QString labelForSettings(int32_t labelId, const QString& english, const IniDocument& settings,
                         const QString& configFile);

// The same with the program's own settings file (gApp's) and configuration database (gDbCfgFile).
QString labelForUser(int32_t labelId, const QString& english);
