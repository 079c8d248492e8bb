#include "app/store/SoundPreferences.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <utility>

namespace corvinel {

namespace {
const QString kVolumeKey = QStringLiteral("Sound/Volume");
const QString kMutedKey = QStringLiteral("Sound/Muted");
}  // namespace

SoundPreferences::SoundPreferences(std::shared_ptr<SettingsFile> file)
    : _entries(std::move(file),
               QCoreApplication::translate("SettingsFile", "The sound's volume and mute")) {}

SoundPreferences::SoundPreferences(const QString& fileName)
    : SoundPreferences(std::make_shared<SettingsFile>(fileName)) {}

double SoundPreferences::volume() const {
    bool ok = false;
    const double v = _entries.value(kVolumeKey).toDouble(&ok);
    // An entry edited by hand into nonsense counts as never set.
    return ok && std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 1.0;
}

void SoundPreferences::setVolume(double volume) {
    // Steps of a tenth stay tenths, however often they are taken.
    _entries.setValues({{kVolumeKey, std::round(std::clamp(volume, 0.0, 1.0) * 100) / 100}});
}

bool SoundPreferences::muted() const {
    // QVariant takes any word but "false" and "0" for true; here only a yes is a yes.
    const QVariant v = _entries.value(kMutedKey);
    if (v.typeId() == QMetaType::Bool) {
        return v.toBool();
    }
    return v.toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

void SoundPreferences::setMuted(bool muted) {
    _entries.setValues({{kMutedKey, muted}});
}

}  // namespace corvinel
