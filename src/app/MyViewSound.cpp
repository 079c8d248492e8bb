// Sound commands: mute, louder, quieter. They act on the playing movie, if any, and on the
// preferences that the next movie and the next run start from.
#include <QAction>

#include "app/MyView.h"
#include "app/SoundPreferences.h"
#include "sources/Movie.h"

namespace corvinel {

SoundPreferences& MyView::soundPreferences() {
    if (!_soundPreferences) {
        _soundPreferences = std::make_shared<SoundPreferences>(settingsFile());
        _soundPreferences->setFailureHandler(storeFailureHandler());
    }
    return *_soundPreferences;
}

void MyView::setSoundPreferences(std::shared_ptr<SoundPreferences> preferences) {
    _soundPreferences = std::move(preferences);
    _soundPreferences->setFailureHandler(storeFailureHandler());
    tellRefusal(*_soundPreferences->settingsFile());
    showSoundState();
}

void MyView::showSoundState() {
    if (_items.muteItem) {
        _items.muteItem->setChecked(soundPreferences().muted());
    }
}

void MyView::mute(QAction*) {
    setMuted(!soundPreferences().muted());
}

void MyView::setMuted(bool muted) {
    soundPreferences().setMuted(muted);
    if (_movie) {
        _movie->setMuted(muted);
    }
    showSoundState();
}

void MyView::louder(QAction*) {
    changeVolume(SoundPreferences::kVolumeStep);
}

void MyView::quieter(QAction*) {
    changeVolume(-SoundPreferences::kVolumeStep);
}

void MyView::changeVolume(double step) {
    SoundPreferences& preferences = soundPreferences();
    preferences.setVolume(preferences.volume() + step);
    if (_movie) {
        _movie->setVolume(preferences.volume());
    }
    // Turning it up is asking to hear it.
    if (step > 0 && preferences.muted()) {
        setMuted(false);
    }
}

}  // namespace corvinel
