/*
 * Gathers the trail's frames, the look and the pose into one value, all that paintTrail needs to
 * draw.
 */
#include "app/render/TrailScene.h"

namespace corvinel {

TrailScene trailScene(const FrameTrail<FrameTextureRef>& trail, const TrailLook& look,
                      const Orientation& pose, SizeF viewport) {
    TrailScene scene;
    scene.frames.reserve(trail.size());
    for (const auto& frame : trail) {
        // Takes no reference, which is why still() copies the trail's own into `held`.
        scene.frames.push_back(frame.get());
    }
    scene.pose = pose;
    scene.viewport = viewport;
    scene.aspect = look.aspect();
    scene.flipped = look.mirrored;
    scene.spinning = look.spinning();
    scene.movingParts = look.movingParts;
    scene.keyFront = look.keyFront;
    // `exhaustive` is still false here; sceneForTime() sets it afterwards.
    return scene;
}

}  // namespace corvinel
