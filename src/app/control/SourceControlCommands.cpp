// The source's commands: live video started and switched, the movie's playback, its speed and
// its sound.
#include <QAction>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/store/CameraSettings.h"
#include "app/store/PreferenceStores.h"
#include "app/store/SoundPreferences.h"
#include "core/Speed.h"
#include "sources/CaptureDevices.h"
#include "sources/LiveVideo.h"
#include "sources/Movie.h"

namespace corvinel {

namespace {
std::string modeKey(const LiveVideo& live) {
    return live.mode() ? live.mode()->key() : std::string();
}
}  // namespace

void SourceControl::live() {
    if (_liveVideo) {
        return;
    }
    const std::vector<CaptureDevice> devices = captureDevices();
    CameraSettings& settings = _stores.cameraSettings();
    const CaptureChoice choice = chooseCapture(devices, settings.device(), settings.mode());
    if (!choice.notice.empty()) {
        std::fprintf(stderr, "corvinel: %s\n", choice.notice.c_str());
    }
    if (choice.device < 0) {
        startLive(defaultCaptureDevice(), nullptr);
    } else {
        const CaptureDevice& device = devices[choice.device];
        startLive(device, choice.mode >= 0 ? &device.modes[choice.mode] : nullptr);
    }
}

bool SourceControl::startLive(const CaptureDevice& device, const CaptureMode* mode) {
    // The camera is started before the current source is given up, so that a missing or
    // busy camera costs the user nothing but the message.
    std::string error;
    std::unique_ptr<LiveVideo> live = LiveVideo::initWithVisualContext(
        _renderer.ready() ? &_renderer.frameQueue() : nullptr, device, mode, &error,
        // The delay set, within half of the viewer's one budget (the trail keeps the other).
        {_delay, _renderer.look().length, TrailRenderer::defaultTrailBudget() / 2});
    if (!live) {
        emit failed(QString::fromStdString(error));
        return false;
    }
    delayLive(*live);
    supersedeProbes();  // the camera chosen last wins over a movie still being opened
    disposeSource();
    _liveVideo = std::move(live);
    _liveVideo->setKeyer(_keyer);
    // Pictures come at the mode's size; the trail's frames take its aspect.
    _renderer.changeLook(
        [mirrored = _stores.cameraSettings().mirror(), size = _liveVideo->size()](TrailLook& look) {
            look.mirrored = mirrored;
            look.source = size;
        });

    // Queued: the source emits from its own timer, and dropping it there would delete it
    // under its own feet.
    QPointer<LiveVideo> source(_liveVideo.get());
    connect(
        _liveVideo.get(), &LiveVideo::failed, this,
        [this, source](const QString& message) {
            emit failed(message);
            if (source && _liveVideo.get() == source.data()) {
                _liveVideo.reset();  // the trail keeps its frames; live can be chosen again
                emit sourceChanged();
            }
        },
        Qt::QueuedConnection);
    emit sourceChanged();
    return true;
}

void SourceControl::switchLive(const CaptureDevice& device, const CaptureMode* mode) {
    const std::string key = mode ? mode->key() : std::string();
    if (_liveVideo && _liveVideo->device().id == device.id && modeKey(*_liveVideo) == key) {
        return;
    }
    // A camera is opened by one capture at a time: the running one stops before the next
    // starts, and comes back when the next cannot start.
    std::optional<std::pair<CaptureDevice, std::optional<CaptureMode>>> previous;
    if (_liveVideo) {
        previous.emplace(_liveVideo->device(), _liveVideo->mode());
        _liveVideo.reset();
    }
    if (startLive(device, mode)) {
        _stores.cameraSettings().setChoice(device.id, key);
    } else if (previous &&
               !startLive(previous->first, previous->second ? &*previous->second : nullptr)) {
        emit sourceChanged();  // neither camera runs
    }
}

std::pair<std::string, std::string> SourceControl::cameraInUse(
    const std::vector<CaptureDevice>& devices) {
    if (_liveVideo) {
        return {_liveVideo->device().id, modeKey(*_liveVideo)};
    }
    CameraSettings& settings = _stores.cameraSettings();
    const CaptureChoice choice = chooseCapture(devices, settings.device(), settings.mode());
    if (choice.device < 0) {
        return {};
    }
    const CaptureDevice& device = devices[choice.device];
    return {device.id, choice.mode >= 0 ? device.modes[choice.mode].key() : std::string()};
}

void SourceControl::mirrorLive(bool on) {
    if (!_liveVideo) {
        return;
    }
    _renderer.changeLook([on](TrailLook& look) { look.mirrored = on; });
    _renderer.redraw();
}

void SourceControl::playPause() {
    if (_movie) {
        _movie->setRate(_movie->rate() == 0.0f ? static_cast<float>(_speed) : 0.0f);
    }
}

void SourceControl::setSpeed(double speed) {
    if (!_movie || !std::isfinite(speed)) {
        return;
    }
    _speed = std::clamp(speed, kSlowestSpeed, kFastestSpeed);
    if (_movie->rate() != 0.0f) {
        _movie->setRate(static_cast<float>(_speed));
    }
    showSpeed();
    emit speedChanged(_speed);
}

void SourceControl::faster() {
    setSpeed(fasterSpeed(_speed));
}

void SourceControl::slower() {
    setSpeed(slowerSpeed(_speed));
}

void SourceControl::showSpeed() {
    for (const auto& [item, speed] : _speedItems) {
        if (item) {
            item->setChecked(speed == _speed);
        }
    }
}

bool SourceControl::paused() const {
    return _movie && _movie->rate() == 0.0f;
}

void SourceControl::stepForward() {
    if (_movie) {
        _movie->stepForward();
    }
}

void SourceControl::stepBack() {
    if (_movie) {
        _movie->stepBack(_renderer.frontPosition(), static_cast<int>(_renderer.look().length));
    }
}

void SourceControl::jumpBy(double seconds) {
    if (_movie) {
        _movie->jump(_renderer.frontPosition(), seconds, static_cast<int>(_renderer.look().length));
    }
}

void SourceControl::goToStart() {
    if (_movie) {
        _movie->goTo(_section ? _section->first : 0, static_cast<int>(_renderer.look().length));
    }
}

void SourceControl::showSoundState() {
    if (_muteItem) {
        _muteItem->setChecked(_stores.soundPreferences().muted());
    }
}

void SourceControl::mute() {
    setMuted(!_stores.soundPreferences().muted());
    emit soundChanged(_stores.soundPreferences().volume(), _stores.soundPreferences().muted());
}

void SourceControl::setMuted(bool muted) {
    _stores.soundPreferences().setMuted(muted);
    if (_movie) {
        _movie->setMuted(muted);
    }
    showSoundState();
}

void SourceControl::changeVolume(double step) {
    SoundPreferences& preferences = _stores.soundPreferences();
    preferences.setVolume(preferences.volume() + step);
    if (_movie) {
        _movie->setVolume(preferences.volume());
    }
    // Turning it up is asking to hear it.
    if (step > 0 && preferences.muted()) {
        setMuted(false);
    }
    emit soundChanged(preferences.volume(), preferences.muted());
}

}  // namespace corvinel
