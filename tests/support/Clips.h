// Movies with a known picture, made on the spot with the ffmpeg command.
#pragma once

#include <string>

namespace corvinel::clips {

// Shown upright, the turned clip's picture is 64×128 in four quadrants: red at the top left,
// green at the top right, blue at the bottom left, white at the bottom right.
constexpr int kUprightWidth = 64;
constexpr int kUprightHeight = 128;

// A short clip stored turned against that picture and tagged (in its display matrix) with the
// rotation, clockwise in degrees (0, 90, 180, 270), that shows it upright, as a phone stores a
// portrait clip. True when ffmpeg made it.
bool makeTurnedClip(const std::string& path, int rotation);

}  // namespace corvinel::clips
