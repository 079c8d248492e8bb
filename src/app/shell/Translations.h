// The program in the user's language: the translation of the locale's first UI language that
// the program has (English, the texts as written, otherwise), Qt's own for its dialogs' and
// message boxes' buttons, and the same translation for the layers without Qt (core's
// translate()). Made in the viewer's and the export's runs, after the application and before
// the first window; --help, --version and the manual page stay as written.
//
// Threads: made and destroyed on the main thread, with the application there. Its
// translators then answer QCoreApplication::translate on any thread.
#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

namespace corvinel {

class Translations {
public:
    // Loads and installs the translations for `locale` into the application.
    explicit Translations(const QLocale& locale = QLocale::system());
    // Takes them out again, and core's translate() back to the texts as written.
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // The language of the program's translation, "fr" say; empty when the texts stay English.
    QString language() const { return _language; }
    // Whether Qt's own translation for that language was found (QLibraryInfo's translations).
    bool qtTranslated() const { return _qtInstalled; }

private:
    QTranslator _program;
    QTranslator _qt;
    QString _language;
    bool _programInstalled = false;
    bool _qtInstalled = false;
};

}  // namespace corvinel
