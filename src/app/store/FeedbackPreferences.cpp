#include "app/store/FeedbackPreferences.h"

#include <QCoreApplication>

#include <utility>

namespace corvinel {

namespace {
const QString kNotesKey = QStringLiteral("View/FeedbackNotes");
}  // namespace

FeedbackPreferences::FeedbackPreferences(std::shared_ptr<SettingsFile> file)
    : _entries(std::move(file),
               QCoreApplication::translate("SettingsFile", "Whether feedback notes are shown")) {}

FeedbackPreferences::FeedbackPreferences(const QString& fileName)
    : FeedbackPreferences(std::make_shared<SettingsFile>(fileName)) {}

bool FeedbackPreferences::notesShown() const {
    // Only a plain no turns them off; a missing or garbled entry leaves them on.
    const QVariant v = _entries.value(kNotesKey);
    if (v.typeId() == QMetaType::Bool) {
        return v.toBool();
    }
    return v.toString().compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
}

void FeedbackPreferences::setNotesShown(bool shown) {
    _entries.setValues({{kNotesKey, shown}});
}

}  // namespace corvinel
