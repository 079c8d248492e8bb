// The trail drawn once into whatever framebuffer is bound: the view's window, the picture
// that Save Picture makes, each frame of an exported movie. One function for all of them, so
// that what is kept is what the view shows.
//
// Threads: the thread whose GL context is current; the frames' textures belong to it.
#pragma once

#include <functional>

#include "app/render/TrailScene.h"

namespace corvinel {

// Sets the viewport, the projection and the camera, clears to transparent black and draws the
// trail far to near. Colours blend as the view has always shown them; the alpha channel is
// kept as premultiplied coverage, so the result composites over anything.
//
// `bindTarget`, when given, is called once the draw is planned and before anything is drawn,
// told whether the draw uses the depth test, to bind the framebuffer it goes into: the view's
// window has no depth buffer (the software driver's fastest path needs none), and the draws
// that use one go into a framebuffer that has it. Without it, the bound one must have one.
using TrailTarget = std::function<void(bool depth)>;
void paintTrail(const TrailScene& scene, const TrailTarget& bindTarget = {});

// The GL matrix of trail frame `index` (0 the newest) relative to the trail's axis.
void transformTrailFrame(int index, bool spinning);

}  // namespace corvinel
