/*
 * Keeps at most one qtbase translator installed in the application and remembers its language
 * code, so that asking for the same language again loads nothing.
 */
#include "platform/qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {

std::unique_ptr<QTranslator>& installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

QString& installedCode() {
    static QString code;
    return code;
}

}  // namespace

bool useQtTranslation(const QString& languageCode) {
    if (!QCoreApplication::instance()) {
        return false;
    }
    std::unique_ptr<QTranslator>& current = installed();
    // The code counts only while a translator is held; after a failed load it still names the
    // earlier language.
    if (current && installedCode() == languageCode) {
        return true;
    }
    // Removed before the new one loads, so a failed load leaves no translation from here in use.
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(languageCode.toLower()), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    current = std::move(translator);
    installedCode() = languageCode;
    return true;
}
