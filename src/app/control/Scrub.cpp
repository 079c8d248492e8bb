#include "app/control/Scrub.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "sources/Movie.h"

namespace corvinel {

namespace {
// How often a place waiting for its turn looks whether the one before it was answered.
constexpr int kPollMs = 3;
// The longest a picture answered is waited for on its way to the display.
constexpr int kShowMs = 500;
}  // namespace

Scrub::Scrub(SourceControl& sources, TrailRenderer& renderer, QObject* parent)
    : QObject(parent), _sources(sources), _renderer(renderer) {
    _poll.setSingleShot(true);
    _poll.setInterval(kPollMs);
    connect(&_poll, &QTimer::timeout, this, &Scrub::send);
}

double Scrub::placeOf(double seconds) const {
    const Movie* m = _sources.movie();
    if (!m || !std::isfinite(seconds)) {
        return -1;
    }
    const double frame = m->frameDuration() > 0 ? m->frameDuration() : 1.0 / 25;
    const double duration = m->duration();
    // Pictures are counted from 0 at the start; a stamp a hair short of its place (the
    // stream's time base) still counts as there.
    auto n = static_cast<int64_t>(std::floor(std::max(0.0, seconds) / frame + 1e-6));
    if (duration > 0) {
        const auto count = std::max<int64_t>(1, std::llround(std::ceil(duration / frame - 1e-6)));
        n = std::min(n, count - 1);
    }
    return static_cast<double>(n) * frame;
}

Movie* Scrub::movie() const {
    Movie* m = _sources.movie();
    return m && m == _movie ? m : nullptr;
}

void Scrub::press(double seconds) {
    Movie* m = _sources.movie();
    if (!m) {
        return;
    }
    if (_movie != m) {
        // A new drag, or the first after the movie changed: nothing of the last one stays.
        _resume = false;
        _asked = -1;
    }
    _movie = m;
    _released = false;
    _rebuilding = false;
    if (!_sources.paused()) {
        _resume = true;
        _sources.playPause();
    }
    moveTo(seconds);
}

void Scrub::moveTo(double seconds) {
    if (!movie() || _released) {
        return;
    }
    _place = placeOf(seconds);
    _wanted = _place;
    send();
}

void Scrub::release(double seconds) {
    if (!movie() || _released) {
        return;
    }
    moveTo(seconds);
    _released = true;
    send();
}

void Scrub::send() {
    Movie* m = movie();
    if (!m) {
        _poll.stop();
        _movie = nullptr;
        _wanted.reset();
        _place = -1;
        _rebuilding = false;
        return;
    }
    const bool underWay = m->seekUnderWay();
    if (_rebuilding) {
        if (underWay) {
            _poll.start();
            return;
        }
        // The trail is on its way: the drag is over, and the movie plays on if it played.
        _rebuilding = false;
        if (std::exchange(_resume, false)) {
            _sources.playPause();
        }
        _movie = nullptr;
        _place = -1;
        _asked = -1;
        return;
    }
    // The request answered, its picture may still be on its way to the display, where a new
    // request would stop it: the next waits until it is in front (or a while, should the
    // movie have found another).
    const double frame = m->frameDuration() > 0 ? m->frameDuration() : 1.0 / 25;
    const bool shown = _asked < 0 || std::abs(_renderer.frontPosition() - _asked) < frame / 2;
    if (underWay || (!shown && _sinceAsked.elapsed() < kShowMs)) {
        _poll.start();
        return;
    }
    if (_wanted) {
        const double place = *std::exchange(_wanted, std::nullopt);
        if (place != _asked) {
            // The picture alone while the pointer moves: its trail would cost the next one's
            // time, in conversions and in the draws of every picture added behind it.
            _asked = place;
            m->goTo(place, 1);
            _sinceAsked.start();
            _poll.start();
            return;
        }
    }
    if (!_released || _asked < 0) {
        return;
    }
    // The last place is shown: the trail is made again behind it, from the pictures the movie
    // kept on the way there.
    _rebuilding = true;
    m->goTo(_asked, static_cast<int>(_renderer.look().length));
    _poll.start();
}

}  // namespace corvinel
