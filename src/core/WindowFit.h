// Window fit: the window frame that gives the view a requested size with the source's
// aspect ratio, inside the screen's visible area, keeping the window's horizontal centre
// and top edge where it can. Plain geometry in y-up screen coordinates (origin at the
// bottom left), in 32-bit floats, so the rounding is the same wherever it is called from.
#pragma once

#include "core/Size.h"

namespace corvinel {

struct RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator==(const RectF&) const = default;
};

// requested: the view size asked for; movie: the source's natural size; visible: the
// visible area of the window's screen; frame: the window's frame now; bounds: the view's
// size now (frame minus bounds is the chrome). Returns the window's new frame.
// A source with a zero or non-finite dimension has no aspect ratio to keep: the request is
// then only clamped to the visible area.
RectF fitWindowFrame(SizeF requested, SizeF movie, RectF visible, RectF frame, SizeF bounds);

// A frame narrower than minimumWidth (what the window needs for its menus to work) widens to
// it, or to the visible area's width if that is less, about its horizontal centre and back
// inside the visible area. The height stays, so the picture is letterboxed in the wider view.
RectF widenFrame(RectF frame, float minimumWidth, RectF visible);

}  // namespace corvinel
