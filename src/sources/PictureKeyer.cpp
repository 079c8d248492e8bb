/*
 * Keys pictures against one of two backgrounds: one given through setBackground, or one taken from
 * a live picture and then averaged. The live one wins in key() while it exists, and setBackground
 * and forget clear it. Given backgrounds and ramps are replaced, not altered, so key() can hold
 * its own shared pointers and work on the pixels with the mutex released.
 */
#include "sources/PictureKeyer.h"

#include "platform/FrameQueue.h"

namespace corvinel {

void PictureKeyer::setEnabled(bool on) {
    std::lock_guard lock(_mutex);
    _enabled = on;
    if (!on) {
        _movingShare = -1;
    }
}

void PictureKeyer::setSensitivity(int sensitivity) {
    std::lock_guard lock(_mutex);
    _sensitivity = clampSensitivity(sensitivity);
    // A new ramp rather than a change to the old one, which key() may be reading outside the lock.
    _ramp = std::make_shared<KeyRamp>(keyThreshold(_sensitivity));
}

void PictureKeyer::setBackground(std::shared_ptr<const Background> background) {
    std::lock_guard lock(_mutex);
    _background = std::move(background);
    // Made from the old background; if kept, key() would go on using it for pictures of its size.
    _resized.reset();
    _followed.clear();
    _movingShare = -1;
}

void PictureKeyer::takeBackground() {
    std::lock_guard lock(_mutex);
    // Only a request: the next opaque picture to reach key() fulfils it, even while keying is off.
    _take = true;
}

void PictureKeyer::forget() {
    std::lock_guard lock(_mutex);
    _background.reset();
    _resized.reset();
    _followed.clear();
    _take = false;
    _lastSeconds = -1;
    _movingShare = -1;
}

bool PictureKeyer::key(Picture& picture, double seconds) {
    std::unique_lock lock(_mutex);
    if (!_enabled && !_take) {
        return false;
    }
    if (!picture.opaque) {
        return false;  // a picture with an alpha of its own keeps it
    }
    const uint64_t pixels = static_cast<uint64_t>(picture.width) * picture.height;
    if (_take || !_followed.empty()) {
        // Live video: keyed and followed under the lock, as the average changes in place.
        if (_take) {
            // Before the check of `_enabled`, so a background can be taken with keying off.
            _followed.take(picture.data, picture.stride, picture.width, picture.height);
            _take = false;
            _lastSeconds = seconds;
        }
        if (!_enabled) {
            return false;
        }
        const Background& background = _followed.background();
        if (background.width != picture.width || background.height != picture.height) {
            return false;  // the camera's mode changed: a new take is needed
        }
        // Measured against the average as it stood before this picture is blended into it.
        const uint64_t moving = keyPixels(picture.data, picture.stride, picture.width,
                                          picture.height, background, *_ramp);
        // Times 10.00 then 10.04 give 0.04. After a jump back to 2.00 the difference is negative
        // and that picture is not followed, but its time is kept, so one at 2.04 gives 0.04 again.
        const double elapsed = _lastSeconds >= 0 ? seconds - _lastSeconds : 0;
        if (elapsed > 0) {
            _followed.follow(picture.data, picture.stride, elapsed, kFollowSeconds);
        }
        _lastSeconds = seconds;
        _movingShare = pixels ? static_cast<double>(moving) / static_cast<double>(pixels) : 0;
        picture.opaque = false;
        picture.keyed = true;
        return true;
    }
    if (!_background || _background->empty()) {
        return false;
    }
    std::shared_ptr<const Background> background = _background;
    if (background->width != picture.width || background->height != picture.height) {
        // The scaled copy is kept between pictures and rebuilt only when their size changes.
        if (!_resized || _resized->width != picture.width || _resized->height != picture.height) {
            _resized = std::make_shared<const Background>(
                resizedBackground(*_background, picture.width, picture.height));
        }
        background = _resized;
    }
    // With `background`, this copy keeps the objects alive if a setter replaces them during the
    // unlocked keying.
    const std::shared_ptr<const KeyRamp> ramp = _ramp;
    lock.unlock();
    const uint64_t moving =
        keyPixels(picture.data, picture.stride, picture.width, picture.height, *background, *ramp);
    picture.opaque = false;
    picture.keyed = true;
    lock.lock();
    // A background replaced meanwhile has reset the share to -1, and a result measured against the
    // old one must not overwrite that.
    if (background == _background || background == _resized) {
        _movingShare = pixels ? static_cast<double>(moving) / static_cast<double>(pixels) : 0;
    }
    return true;
}

PictureKeyer::Status PictureKeyer::status() const {
    std::lock_guard lock(_mutex);
    Status s;
    s.enabled = _enabled;
    s.background = (_background && !_background->empty()) || !_followed.empty();
    s.takeAsked = _take;
    s.sensitivity = _sensitivity;
    s.movingShare = _movingShare;
    return s;
}

std::shared_ptr<const Background> PictureKeyer::background() const {
    std::lock_guard lock(_mutex);
    if (!_followed.empty()) {
        // A copy, since the average goes on changing in place after the lock is released.
        return std::make_shared<const Background>(_followed.background());
    }
    return _background;
}

}  // namespace corvinel
