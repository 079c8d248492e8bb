#include "support/ReadBack.h"

#include <GL/gl.h>

#include "support/RendererHooks.h"

namespace corvinel {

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
    RendererHooks::onDisplayThread(renderer, [&] {
        RendererHooks::renderForTime(renderer, t);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, result.pixels.data());
    });
    return result;
}

}  // namespace corvinel
