// The camera the user chose for live video and whether it is mirrored, kept in the user's
// preferences under "Camera/": the device by its stable name ("Device"), its mode by the
// mode's key ("Mode", empty for the device's best), mirroring ("Mirror", on unless turned
// off). Written through at once, like the presets.
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <memory>
#include <string>

class QSettings;

namespace corvinel {

class CameraSettings {
public:
    // The user's preferences (organization and application "Corvinel").
    CameraSettings();
    // A preferences file of its own in QSettings' INI format; tests use this.
    explicit CameraSettings(const QString& fileName);
    ~CameraSettings();

    // Empty when nothing was chosen, or the entry does not decode.
    std::string device() const;
    std::string mode() const;
    void setChoice(const std::string& device, const std::string& mode);

    bool mirror() const;
    void setMirror(bool on);

private:
    std::string text(const char* key) const;

    std::unique_ptr<QSettings> _settings;
};

}  // namespace corvinel
