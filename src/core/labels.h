#pragma once

#include <QString>
#include <cstdint>

// Every caption and message is a numbered row of tblLabels, read in the current language at each call.

// The label's text in the current language; empty when the table has no such label or its text is Null.
QString GetLabel(int32_t labelId);

// Makes that language current. A language id without a row falls back to the default language, then to
// the first one; a configuration database without languages is an error.
void SetLanguageCode(int32_t languageId);

// language_id of the default language (the last marked row); 0 when none is marked.
int32_t GetDefaultLanguageId();
