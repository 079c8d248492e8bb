#include "app/store/ViewPreferences.h"

#include <QCoreApplication>

#include <utility>

namespace corvinel {

namespace {
const QString kTimelineKey = QStringLiteral("View/Timeline");
}  // namespace

ViewPreferences::ViewPreferences(std::shared_ptr<SettingsFile> file)
    : _entries(std::move(file),
               QCoreApplication::translate("SettingsFile", "Whether the timeline shows")) {}

ViewPreferences::ViewPreferences(const QString& fileName)
    : ViewPreferences(std::make_shared<SettingsFile>(fileName)) {}

bool ViewPreferences::timelineShown() const {
    const QVariant v = _entries.value(kTimelineKey);
    if (v.typeId() == QMetaType::Bool) {
        return v.toBool();
    }
    // Only a plain "false" hides it: a word edited in by hand leaves it where it starts.
    return v.toString().compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
}

void ViewPreferences::setTimelineShown(bool shown) {
    _entries.setValues({{kTimelineKey, shown}});
}

}  // namespace corvinel
