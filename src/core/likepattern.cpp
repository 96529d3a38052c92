/*
 * Builds LIKE patterns that need kEscapeClause after them: "5%" becomes "%5\%%", and an empty
 * keyword "%%", which matches any text.
 */
#include "core/likepattern.h"

namespace like {

QString containsPattern(const QString& keyword) {
    QString pattern = QStringLiteral("%");
    for (const QChar c : keyword) {
        if (c == u'%' || c == u'_' || c == u'\\') {
            pattern += QLatin1Char('\\');
        }
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

}  // namespace like
