// What a picture of the trail is made of: how the trail looks (its length, mode, mirroring and
// the source's aspect), and the scene that one draw takes (the frames, the camera's pose, the
// viewport). One function makes the scene from a trail, so that the view, Save Picture and
// the export draw the same thing from the same rules.
//
// Threads: plain values. trailScene() reads the trail, so it runs under whatever guards it
// (the view lock for the view's trail; the export's trail is its render thread's own).
#pragma once

#include <cstdint>
#include <vector>

#include "core/Camera.h"
#include "core/Size.h"
#include "core/Trail.h"
#include "platform/TextureContext.h"

namespace corvinel {

// Normal and stacked draw alike (normal also puts the camera back home when chosen);
// spinning turns each older frame a little further about the trail's axis.
enum class TrailMode { Normal, Stacked, Spinning };

struct TrailLook {
    uint32_t length = 1;  // frames kept; at least one
    TrailMode mode = TrailMode::Normal;
    bool mirrored = false;  // left and right swapped (live video, unless turned off)
    // The source's pictures as shown (after any quarter turn): the frames take its aspect, the
    // window fits to it. 0 × 0 while there is no source with a size.
    SizeF source{0, 0};
    // Behind the newest frame, only the frames whose number is a multiple of this (kStrides).
    int stride = 1;
    // The moving parts alone behind the front: a keyed picture's background is transparent
    // there. The front picture stays whole unless keyFront says otherwise. Off, a keyed
    // picture is drawn whole like any other.
    bool movingParts = false;
    bool keyFront = false;

    bool spinning() const { return mode == TrailMode::Spinning; }
    float aspect() const { return frameAspect(source.width, source.height); }
    bool operator==(const TrailLook&) const = default;
};

struct TrailScene {
    std::vector<const FrameTexture*> frames;  // newest first, not owned
    Orientation pose;                         // the camera's
    SizeF viewport;                           // pixels
    float aspect = 1;                         // the movie's width over height
    bool flipped = false;                     // mirrored
    bool spinning = false;
    bool movingParts = false;  // as the look's
    bool keyFront = false;
    // Every frame drawn, blended, with the depth test (tests: the picture must not change).
    bool exhaustive = false;
};

// The trail seen from pose, as the look has it, into a viewport of that many pixels. The
// scene points at the trail's frames: they must outlive it.
TrailScene trailScene(const FrameTrail<FrameTextureRef>& trail, const TrailLook& look,
                      const Orientation& pose, SizeF viewport);

}  // namespace corvinel
