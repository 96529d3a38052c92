#pragma once

#include <QString>

// Qt's own texts (the standard buttons, the colour and file dialogs) in the program's language, from the
// translations installed with Qt. A language Qt has no translation for leaves them in English. Returns
// whether a translation of Qt is in use.
bool useQtTranslation(const QString& languageCode);
