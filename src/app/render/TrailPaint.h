// The trail drawn once into whatever framebuffer is bound: the view's window, the picture
// that Save Picture makes, each frame of an exported movie. One function for all of them, so
// that what is kept is what the view shows.
//
// Threads: the thread whose GL context is current; the frames' textures belong to it.
#pragma once

#include "app/render/TrailScene.h"

namespace corvinel {

// Sets the viewport, the projection and the camera, clears to transparent black and draws the
// trail far to near. Colours blend as the view has always shown them; the alpha channel is
// kept as premultiplied coverage, so the result composites over anything.
void paintTrail(const TrailScene& scene);

// The GL matrix of trail frame `index` (0 the newest) relative to the trail's axis.
void transformTrailFrame(int index, bool spinning);

}  // namespace corvinel
