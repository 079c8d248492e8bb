#include "app/SoundPreferences.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace corvinel {

namespace {
const QString kVolumeKey = QStringLiteral("Sound/Volume");
const QString kMutedKey = QStringLiteral("Sound/Muted");
}  // namespace

SoundPreferences::SoundPreferences()
    : _settings(
          std::make_unique<QSettings>(QStringLiteral("Corvinel"), QStringLiteral("Corvinel"))) {}

SoundPreferences::SoundPreferences(const QString& fileName)
    : _settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {}

SoundPreferences::~SoundPreferences() = default;

double SoundPreferences::volume() const {
    bool ok = false;
    const double v = _settings->value(kVolumeKey).toDouble(&ok);
    // An entry edited by hand into nonsense counts as never set.
    return ok && std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 1.0;
}

void SoundPreferences::setVolume(double volume) {
    // Steps of a tenth stay tenths, however often they are taken.
    _settings->setValue(kVolumeKey, std::round(std::clamp(volume, 0.0, 1.0) * 100) / 100);
    _settings->sync();
}

bool SoundPreferences::muted() const {
    // QVariant takes any word but "false" and "0" for true; here only a yes is a yes.
    const QVariant v = _settings->value(kMutedKey);
    if (v.typeId() == QMetaType::Bool) {
        return v.toBool();
    }
    return v.toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

void SoundPreferences::setMuted(bool muted) {
    _settings->setValue(kMutedKey, muted);
    _settings->sync();
}

}  // namespace corvinel
