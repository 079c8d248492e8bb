/*
 * Turns a file's stamps into clock times that rise with every picture placed. place repairs the
 * stamp into a raw time, then adds its distance from the pass's first picture to the pass's start.
 * loop, loopAt and restart set where the next pass starts, using the last picture's time and
 * duration.
 */
#include "core/PassTiming.h"

#include <algorithm>
#include <cmath>

namespace corvinel {

PassTiming::Placed PassTiming::place(std::optional<double> stamp, double duration) {
    double raw = stamp ? *stamp + _rawShift : _lastRaw + _lastDuration;
    if (!_passHasFirst) {
        _passHasFirst = true;
        _passFirstRaw = raw;
        if (!_originSet) {
            _originSet = true;
            _originRaw = raw;
        }
    } else {
        const double spacing =
            _lastDuration > 0 && _lastDuration <= kMaxStampStep ? _lastDuration : _frameDuration;
        const double step = raw - _lastRaw;
        // With 0.04 s spacing, a stamp of 3610 after 10 becomes 10.04 and the shift -3599.96, so
        // the next stamp, 3610.04, lands on 10.08.
        if (std::fabs(step) > std::max(kMaxStampStep, 3 * _frameDuration)) {
            // A jump (hours ahead, or far back): the pictures after it follow on from here.
            _rawShift += _lastRaw + spacing - raw;
            raw = _lastRaw + spacing;
        } else if (step <= 0) {
            raw = _lastRaw + spacing;
        }
    }
    if (!(duration > 0)) {
        duration = _passPictures > 0 && raw > _lastRaw ? raw - _lastRaw : _frameDuration;
    }
    double pts = _passStart + (raw - _passFirstRaw);
    if (pts <= _lastPts) {
        pts = _lastPts + 1e-6;
    }
    _lastRaw = raw;
    _lastDuration = duration;
    _lastPts = pts;
    return {pts, raw};
}

void PassTiming::loop() {
    const double length = _lastRaw + _lastDuration - _passFirstRaw;
    _passStart += length > 0 ? length : _frameDuration;
    _passFirstRaw = _originRaw;  // until the pass's first picture says otherwise
    _passHasFirst = false;
    _passPictures = 0;
    _rawShift = 0;
}

void PassTiming::loopAt(double start) {
    loop();
    _passStart = start;
    // Without this, place would push the new pass behind pictures that were never shown.
    _lastPts = std::min(_lastPts, start - 1e-6);
}

void PassTiming::restart() {
    _passHasFirst = false;
    _passStart = _lastPts + (_lastDuration > 0 ? _lastDuration : _frameDuration);
    _passPictures = 0;
}

}  // namespace corvinel
