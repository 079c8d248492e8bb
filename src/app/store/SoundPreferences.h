// The sound's volume and mute, kept in the user's preferences under "Sound/" and written
// through at once, so the next run starts as this one left off (SettingsFile: the first
// write that fails is told, and nothing is kept while the file is not used).
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "app/store/SettingsFile.h"

namespace corvinel {

class SoundPreferences {
public:
    // One Louder or Quieter.
    static constexpr double kVolumeStep = 0.1;

    explicit SoundPreferences(std::shared_ptr<SettingsFile> file);
    // A preferences file of its own in QSettings' INI format; tests use this.
    explicit SoundPreferences(const QString& fileName);

    // 0..1 of the sound server's normal volume; full when never set or unreadable.
    double volume() const;
    void setVolume(double volume);
    bool muted() const;
    void setMuted(bool muted);

    void setFailureHandler(std::function<void(const QString&)> handler) {
        _entries.setFailureHandler(std::move(handler));
    }
    const std::shared_ptr<SettingsFile>& settingsFile() const { return _entries.file(); }

private:
    Preferences _entries;
};

}  // namespace corvinel
