/*
 * Keeps the camera's device, mode and mirroring as entries of a Preferences object, with no copies
 * of its own: each getter asks for the entry again. Device and mode are read through one strict
 * text reader, while mirroring is read leniently. Both constructors end in the one that takes a
 * shared settings file.
 */
#include "app/store/CameraSettings.h"

#include <QCoreApplication>
#include <utility>

namespace corvinel {

namespace {
const char* const kDevice = "Camera/Device";
const char* const kMode = "Camera/Mode";
const char* const kMirror = "Camera/Mirror";
}  // namespace

CameraSettings::CameraSettings(std::shared_ptr<SettingsFile> file)
    : _entries(std::move(file),
               QCoreApplication::translate("SettingsFile", "The camera's choice and mirroring")) {}

CameraSettings::CameraSettings(const QString& fileName)
    : CameraSettings(std::make_shared<SettingsFile>(fileName)) {}

std::string CameraSettings::text(const char* key) const {
    const QVariant value = _entries.value(QLatin1String(key));
    // A missing entry is an invalid variant, so it gives empty text, as does a number or a list;
    // nothing is converted.
    return value.typeId() == QMetaType::QString ? value.toString().toStdString() : std::string();
}

std::string CameraSettings::device() const {
    return text(kDevice);
}

std::string CameraSettings::mode() const {
    return text(kMode);
}

void CameraSettings::setChoice(const std::string& device, const std::string& mode) {
    _entries.setValues({{QLatin1String(kDevice), QString::fromStdString(device)},
                        {QLatin1String(kMode), QString::fromStdString(mode)}});
}

// A missing entry becomes empty text, which is not "false", so mirroring is on; " False " turns it
// off, "0" does not.
bool CameraSettings::mirror() const {
    const QVariant value = _entries.value(QLatin1String(kMirror));
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    // The INI format and a hand edit give text; anything but a plain "false" leaves it on.
    return value.toString().trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

void CameraSettings::setMirror(bool on) {
    _entries.setValues({{QLatin1String(kMirror), on}});
}

}  // namespace corvinel
