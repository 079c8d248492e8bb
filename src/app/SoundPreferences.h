// The sound's volume and mute, kept in the user's preferences under "Sound/" and written
// through at once, so the next run starts as this one left off.
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace corvinel {

class SoundPreferences {
public:
    // One Louder or Quieter.
    static constexpr double kVolumeStep = 0.1;

    // The user's preferences (organization and application "Corvinel").
    SoundPreferences();
    // A preferences file of its own in QSettings' INI format; tests use this.
    explicit SoundPreferences(const QString& fileName);
    ~SoundPreferences();

    // 0..1 of the sound server's normal volume; full when never set or unreadable.
    double volume() const;
    void setVolume(double volume);
    bool muted() const;
    void setMuted(bool muted);

private:
    std::unique_ptr<QSettings> _settings;
};

}  // namespace corvinel
