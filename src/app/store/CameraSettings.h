// The camera the user chose for live video and whether it is mirrored, kept in the user's
// preferences under "Camera/": the device by its stable name ("Device"), its mode by the
// mode's key ("Mode", empty for the device's best), mirroring ("Mirror", on unless turned
// off). Written through at once, like the presets (SettingsFile: the first write that fails
// is told, and nothing is kept while the file is not used).
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "app/store/SettingsFile.h"

namespace corvinel {

class CameraSettings {
public:
    explicit CameraSettings(std::shared_ptr<SettingsFile> file);
    // A preferences file of its own in QSettings' INI format; tests use this.
    explicit CameraSettings(const QString& fileName);

    // Empty when nothing was chosen, or the entry does not decode.
    std::string device() const;
    std::string mode() const;
    void setChoice(const std::string& device, const std::string& mode);

    bool mirror() const;
    void setMirror(bool on);

    void setFailureHandler(std::function<void(const QString&)> handler) {
        _entries.setFailureHandler(std::move(handler));
    }
    const std::shared_ptr<SettingsFile>& settingsFile() const { return _entries.file(); }

private:
    std::string text(const char* key) const;

    Preferences _entries;
};

}  // namespace corvinel
