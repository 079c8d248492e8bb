// Reading back what the renderer draws: a render on the display thread, then the back
// buffer's pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace corvinel {

class TrailRenderer;
struct TimeStamp;

using Rgba = std::array<int, 4>;

// Writes red, green, blue and alpha into a picture's pixel, in the pictures' byte order.
void putColour(uint8_t* pixel, const Rgba& c);

// RGBA pixels of a w×h read-back, rows bottom first.
struct ReadBack {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    // (x, y) with y counted from the bottom row, as GL reads.
    Rgba at(int x, int y) const;
};

// Renders the trail once, with the host time of this moment, and reads the back buffer.
ReadBack renderAndRead(TrailRenderer& renderer, int width, int height);
// The same with the host time given (what a tick at that time would draw).
ReadBack renderAndRead(TrailRenderer& renderer, int width, int height, const TimeStamp& t);

}  // namespace corvinel
