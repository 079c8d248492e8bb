// A picture drawn flat over the view, in device pixels, on top of the trail: the empty view's
// hint and the feedback notes. Display thread, GL context current.
#pragma once

#include <GL/gl.h>

#include <QImage>

#include "core/Size.h"

namespace corvinel {

// A texture of the image (any format; drawn as RGBA with its alpha), or 0 for a null image.
// The caller deletes it.
GLuint uploadFlatImage(const QImage& image);

// The texture over the rectangle from (x0, y0) to (x1, y1), in device pixels counted from the
// surface's bottom left, the image's first row at the top, blended with its alpha times
// `opacity`.
void drawFlatImage(GLuint texture, SizeF surface, float x0, float y0, float x1, float y1,
                   float opacity);

}  // namespace corvinel
