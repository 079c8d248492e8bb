/*
 * Draws the trail off schedule on the display thread and copies the back buffer into memory the
 * caller owns. Nothing is presented in between, so the pixels read are those just drawn.
 */
#include "support/ReadBack.h"

#include <GL/gl.h>

#include "platform/FrameQueue.h"
#include "support/RendererHooks.h"

namespace corvinel {

void putColour(uint8_t* pixel, const Rgba& c) {
    pixel[Picture::kRed] = static_cast<uint8_t>(c[0]);
    pixel[Picture::kGreen] = static_cast<uint8_t>(c[1]);
    pixel[Picture::kBlue] = static_cast<uint8_t>(c[2]);
    pixel[Picture::kAlpha] = static_cast<uint8_t>(c[3]);
}

Rgba ReadBack::at(int x, int y) const {
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

ReadBack renderAndRead(TrailRenderer& renderer, int width, int height) {
    return renderAndRead(renderer, width, height, TimeStamp::current());
}

ReadBack renderAndRead(TrailRenderer& renderer, int width, int height, const TimeStamp& t) {
    ReadBack result;
    result.width = width;
    result.height = height;
    result.pixels.resize(static_cast<size_t>(width) * height * 4);
    // Waits without a timeout, which lets the function write into the local result. If it cannot
    // run, the pixels stay zero.
    RendererHooks::onDisplayThread(renderer, [&] {
        RendererHooks::renderForTime(renderer, t);
        glReadBuffer(GL_BACK);
        // Rows must be unpadded, as at() computes offsets from the width alone.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, result.pixels.data());
    });
    return result;
}

}  // namespace corvinel
