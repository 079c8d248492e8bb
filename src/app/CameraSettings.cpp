/*
 * Keeps the camera choice and the mirror flag in one QSettings object, opened by whichever
 * constructor runs. Nothing is cached in this class: getters ask QSettings on every call, and
 * setters end with sync() so the change reaches storage at once. Since stored values may come back
 * with another type than was written, both kinds of getter check the type first.
 */
#include "app/CameraSettings.h"

#include <QSettings>

namespace corvinel {

namespace {
const char* const kDevice = "Camera/Device";
const char* const kMode = "Camera/Mode";
const char* const kMirror = "Camera/Mirror";
}  // namespace

CameraSettings::CameraSettings()
    : _settings(
          std::make_unique<QSettings>(QStringLiteral("Corvinel"), QStringLiteral("Corvinel"))) {}

CameraSettings::CameraSettings(const QString& fileName)
    : _settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {}

CameraSettings::~CameraSettings() = default;

std::string CameraSettings::text(const char* key) const {
    const QVariant value = _settings->value(QLatin1String(key));
    // A missing key gives an invalid variant, and an unquoted INI entry such as a, b gives a
    // string list; both become empty.
    return value.typeId() == QMetaType::QString ? value.toString().toStdString() : std::string();
}

std::string CameraSettings::device() const {
    return text(kDevice);
}

std::string CameraSettings::mode() const {
    return text(kMode);
}

void CameraSettings::setChoice(const std::string& device, const std::string& mode) {
    _settings->setValue(QLatin1String(kDevice), QString::fromStdString(device));
    _settings->setValue(QLatin1String(kMode), QString::fromStdString(mode));
    _settings->sync();
}

bool CameraSettings::mirror() const {
    // With no entry the text is empty, so mirroring is on; " FALSE " turns it off, while "0" does
    // not.
    const QVariant value = _settings->value(QLatin1String(kMirror));
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    // The INI format and a hand edit give text; anything but a plain "false" leaves it on.
    return value.toString().trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

void CameraSettings::setMirror(bool on) {
    _settings->setValue(QLatin1String(kMirror), on);
    _settings->sync();
}

}  // namespace corvinel
