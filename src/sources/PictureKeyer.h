// The moving parts keyed into the pictures as they are converted: each picture's alpha says
// how far it is from the scene's background (core/MovingParts), on the thread that converted
// it (a movie's decoder, the capture decoder, an export's decoder), never on the main thread.
// The colours stay whole, so the display may still draw a keyed picture as it was.
//
// A movie's background comes from outside (BackgroundFinder); live video's is the picture
// after takeBackground(), followed from then on by a slow running average.
//
// Threads: the settings from any thread (the main thread in the viewer); key() on one
// converting thread at a time; status() from any. `_mutex` guards every field; key() holds it
// to read the settings, and for live video through the keying, which the running average
// changes.
#pragma once

#include <memory>
#include <mutex>

#include "core/MovingParts.h"

namespace corvinel {

struct Picture;

class PictureKeyer {
public:
    // A live background follows a change of light within about this many seconds.
    static constexpr double kFollowSeconds = 4.0;

    PictureKeyer() = default;
    PictureKeyer(const PictureKeyer&) = delete;
    PictureKeyer& operator=(const PictureKeyer&) = delete;

    // Pictures are keyed only while enabled and a background is known.
    void setEnabled(bool on);
    void setSensitivity(int sensitivity);  // clamped to the range
    // A movie's background (null: none); the pictures of another size are compared with it
    // scaled to theirs.
    void setBackground(std::shared_ptr<const Background> background);
    // Live video: the next picture keyed becomes the background, and the running average
    // follows it from then on.
    void takeBackground();
    // A new source: the background and what was measured go; enabled and the sensitivity stay.
    void forget();

    // Converting thread. Keys an opaque picture into its alpha when enabled and a background is
    // known (marking it keyed and no longer opaque); `seconds` is its time, for the running
    // average. True when it was keyed.
    bool key(Picture& picture, double seconds = 0);

    struct Status {
        bool enabled = false;
        bool background = false;  // a movie's set, or live video's taken
        bool takeAsked = false;   // a live take waits for the next picture
        int sensitivity = kDefaultSensitivity;
        double movingShare = -1;  // of the last picture keyed; -1 before any
    };
    Status status() const;
    std::shared_ptr<const Background> background() const;

private:
    mutable std::mutex _mutex;
    bool _enabled = false;
    int _sensitivity = kDefaultSensitivity;
    std::shared_ptr<const KeyRamp> _ramp = std::make_shared<KeyRamp>(keyThreshold(_sensitivity));
    std::shared_ptr<const Background> _background;
    std::shared_ptr<const Background> _resized;  // _background at the pictures' size
    bool _take = false;
    FollowedBackground _followed;  // live video's, once taken
    double _lastSeconds = -1;      // the picture the running average moved last with
    double _movingShare = -1;
};

}  // namespace corvinel
