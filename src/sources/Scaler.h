// Picture conversion with swscale, its rows split over several threads. The legacy
// sws_scale() call runs on one thread whatever the context's thread count; the frame call
// does not, so pictures go through it, borrowed as frames with no copy.
#pragma once

#include <cstdint>

struct SwsContext;
struct AVFrame;

namespace corvinel {

// Threads for one export picture's conversion: beside the decoder's and the encoder's own,
// a few are enough to keep the conversion off the export's critical path.
constexpr int kScalerThreads = 4;

// A conversion context as sws_getContext makes it, with `threads` threads for each
// conversion; nullptr when the conversion is not supported.
SwsContext* makeScaler(int srcWidth, int srcHeight, int srcFormat, int dstWidth, int dstHeight,
                       int dstFormat, int flags, int threads);

// Converts a whole picture from `src` into a packed picture of one plane at `dst` (rows of
// `dstStride` bytes) in the context's output size and format. A negative stride reads or
// writes the rows from the last up, with the pointer at the last row. False when swscale
// fails.
bool scaleFrame(SwsContext* sws, const AVFrame* src, uint8_t* dst, int dstStride);

// The same from a packed picture of one plane in memory.
bool scalePacked(SwsContext* sws, const uint8_t* src, int srcStride, int srcWidth, int srcHeight,
                 int srcFormat, AVFrame* dst);

}  // namespace corvinel
