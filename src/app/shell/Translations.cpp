#include "app/shell/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <string>

#include "core/Translate.h"

namespace corvinel {

namespace {
std::string translateForCore(const char* context, const char* text) {
    return QCoreApplication::translate(context, text).toStdString();
}
}  // namespace

Translations::Translations(const QLocale& locale) {
    // Each of the locale's UI languages in turn (fr_CA, then fr...), the compiled translations
    // being in the app library's resources.
    if (_program.load(locale, QStringLiteral("corvinel"), QStringLiteral("_"),
                      QStringLiteral(":/i18n"))) {
        _language = _program.language();
        _programInstalled = QCoreApplication::installTranslator(&_program);
        // Qt's buttons and its file dialog in the same language, where Qt's own translations
        // are installed (qt6-translations-l10n).
        if (_qt.load(QLocale(_language), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            _qtInstalled = QCoreApplication::installTranslator(&_qt);
        }
        setTranslator(&translateForCore);
    }
}

Translations::~Translations() {
    setTranslator(nullptr);
    if (_qtInstalled) {
        QCoreApplication::removeTranslator(&_qt);
    }
    if (_programInstalled) {
        QCoreApplication::removeTranslator(&_program);
    }
}

}  // namespace corvinel
