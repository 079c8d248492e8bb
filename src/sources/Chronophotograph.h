// One flat picture of a movie's motion, as a stroboscopic photograph takes it: the movie's
// background, with the moving parts of every Nth picture of a stretch of it laid over it in
// order (core/MovingParts' layOver), the newest on top. The movie is decoded once more (an
// ExportDecoder) and its pictures keyed on that decoder's thread by the same rules as the
// view's, against the same background and threshold when they are given.
//
// Threads: compose() runs on the caller's thread (and the decoder's beneath it); it ends soon
// once `cancel` is set.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/MovingParts.h"

namespace corvinel {

struct ChronoRequest {
    std::string movie;
    double recordedRate = 0;  // as Movie::open takes it
    // Every `stride`th picture is laid over, from the first of the stretch on; 0 for a stride
    // that lays about kAutomaticPictures over the stretch.
    int stride = 1;
    static constexpr int kAutomaticPictures = 16;
    // The stretch, in seconds from the movie's first picture; `to` below 0 is its end. (A
    // section of the movie, once it has one, is what goes here.)
    double from = 0;
    double to = -1;
    bool fading = false;  // older pictures fainter (chronoWeight)
    int sensitivity = kDefaultSensitivity;
    // The background, as the view found it; null: found here from the movie.
    std::shared_ptr<const Background> background;
};

struct Chronophotograph {
    Background picture;  // the pictures' BGRA, opaque, rows as stored (before `rotation`)
    int rotation = 0;    // degrees clockwise the picture is turned for display
    int laidOver = 0;    // pictures whose moving parts it holds
};

// Null, with *error saying why, when the movie cannot be read.
std::unique_ptr<Chronophotograph> composeChronophotograph(
    const ChronoRequest& request, std::string* error, const std::atomic<bool>* cancel = nullptr);

}  // namespace corvinel
