/*
 * Builds two windows over the main one from the text programManual() returns. The keys window
 * turns the manual's sections into one HTML page, each string going through translation and then
 * escaping, and is found again by its object name on later calls. The about box is built afresh on
 * each call and deletes itself when closed. Both are children of the window passed in, so they go
 * with it.
 */
#include "app/shell/HelpWindows.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/shell/CommandLine.h"
#include "core/Identity.h"
#include "core/Manual.h"

namespace corvinel {

namespace {
// The manual's English in the user's language: its texts are marked for the translation
// tools, and only the windows ask for them (the help and the manual page stay as written).
QString translated(const char* context, const std::string& text) {
    return text.empty() ? QString() : QCoreApplication::translate(context, text.c_str());
}

// Escapes after translating: the lookup needs the raw English as its key, and a "<" or "&" in the
// result must show as a character.
QString html(const char* context, const std::string& text) {
    return translated(context, text).toHtmlEscaped();
}

// The manual's keys as a table: each key beside what it does.
QString keysPage() {
    const manual::Manual m = programManual();
    QString page;
    for (const manual::Section& section : m.sections) {
        // Compared with the untranslated title, so renaming that section in the manual would leave
        // the page empty.
        if (section.title != "Keys") {
            continue;
        }
        page += QStringLiteral("<p>%1</p><table cellspacing=\"0\" cellpadding=\"3\">")
                    .arg(html("Keys", section.intro));
        for (const manual::Item& item : section.items) {
            // Both values go in with one arg() call: chained calls would take a "%2" inside a
            // key's name for the placeholder.
            page += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                        .arg(html("Keys", item.term), html("Keys", item.text));
        }
        page += QStringLiteral("</table>");
        if (!section.outro.empty()) {
            page += QStringLiteral("<p>%1</p>").arg(html("Keys", section.outro));
        }
    }
    return page;
}
}  // namespace

void showKeys(QWidget* window) {
    auto* keys = window->findChild<QDialog*>(QStringLiteral("keysDialog"));
    if (!keys) {
        keys = new QDialog(window);
        keys->setObjectName(QStringLiteral("keysDialog"));
        keys->setWindowTitle(QCoreApplication::translate("HelpWindows", "Keys"));
        auto* layout = new QVBoxLayout(keys);
        auto* text = new QTextBrowser(keys);
        text->setObjectName(QStringLiteral("keysText"));
        text->setHtml(keysPage());
        layout->addWidget(text);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, keys);
        // Hidden, not deleted, so the next call finds this dialog with its page already built.
        QObject::connect(buttons, &QDialogButtonBox::rejected, keys, &QDialog::hide);
        layout->addWidget(buttons);
        keys->resize(640, 560);
    }
    keys->show();
    keys->raise();
    keys->activateWindow();
}

void showAbout(QWidget* window) {
    auto* box = new QMessageBox(window);
    box->setObjectName(QStringLiteral("aboutBox"));
    // Without this, closed boxes would pile up as children of the window.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(
        QCoreApplication::translate("HelpWindows", "About %1").arg(QLatin1String(identity::kName)));
    box->setIconPixmap(window->windowIcon().pixmap(64, 64));
    box->setText(QStringLiteral("<b>%1 %2</b>")
                     .arg(QLatin1String(identity::kName), QLatin1String(identity::kVersion)));
    box->setInformativeText(
        translated("Manual", programManual().summary) +
        QCoreApplication::translate("HelpWindows",
                                    "\n\nLicence: none chosen yet; all rights "
                                    "are reserved by the Corvinel developers."));
    // Returns at once, so the box has to live on the heap.
    box->open();
}

}  // namespace corvinel
