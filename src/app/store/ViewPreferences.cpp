/*
 * Keeps two on/off switches as booleans through Preferences, which answers with what was set this
 * run before it looks at the file. Both getters share one reading rule, and both setters write a
 * single entry.
 */
#include "app/store/ViewPreferences.h"

#include <QCoreApplication>

#include <utility>

namespace corvinel {

namespace {
const QString kTimelineKey = QStringLiteral("View/Timeline");
const QString kNotesKey = QStringLiteral("View/FeedbackNotes");
}  // namespace

ViewPreferences::ViewPreferences(std::shared_ptr<SettingsFile> file)
    : _entries(std::move(file),
               QCoreApplication::translate("SettingsFile", "How the view is shown")) {}

ViewPreferences::ViewPreferences(const QString& fileName)
    : ViewPreferences(std::make_shared<SettingsFile>(fileName)) {}

bool ViewPreferences::shownUnlessOff(const QString& key) const {
    const QVariant v = _entries.value(key);
    // A value set this run is still a bool, while one read back from the file arrives as text. So
    // "False" hides, but "0", "no" and a missing entry (an empty string here) all show.
    if (v.typeId() == QMetaType::Bool) {
        return v.toBool();
    }
    return v.toString().compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
}

bool ViewPreferences::timelineShown() const {
    return shownUnlessOff(kTimelineKey);
}

void ViewPreferences::setTimelineShown(bool shown) {
    _entries.setValues({{kTimelineKey, shown}});
}

bool ViewPreferences::notesShown() const {
    return shownUnlessOff(kNotesKey);
}

void ViewPreferences::setNotesShown(bool shown) {
    _entries.setValues({{kNotesKey, shown}});
}

}  // namespace corvinel
