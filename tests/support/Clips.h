// Movies with a known picture, made on the spot with the ffmpeg command.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvinel::clips {

// Shown upright, the turned clip's picture is 64×128 in four quadrants: red at the top left,
// green at the top right, blue at the bottom left, white at the bottom right.
constexpr int kUprightWidth = 64;
constexpr int kUprightHeight = 128;

// A short clip stored turned against that picture and tagged (in its display matrix) with the
// rotation, clockwise in degrees (0, 90, 180, 270), that shows it upright, as a phone stores a
// portrait clip. True when ffmpeg made it.
bool makeTurnedClip(const std::string& path, int rotation);

// A numbered clip: picture n (from 0) shows n in binary as kNumberBits bars across, the
// lowest bit at the left, each bar black (0) or white (1) from top to bottom, so that a
// picture tells its number however it was scaled. 25 pictures a second unless told, H.264
// with a key frame every `keyInterval` pictures and B-frames between.
constexpr int kNumberBits = 10;
constexpr int kNumberedWidth = 160;
constexpr int kNumberedHeight = 16;
constexpr int kNumberedRate = 25;
bool makeNumberedClip(const std::string& path, int pictures, int keyInterval,
                      int rate = kNumberedRate);
// Numbered pictures, the bars as in the numbered clip: files `pattern` (an ffmpeg image2
// pattern, "folder/frame_%04d.png") numbered from `first`, each showing its own number.
bool makeNumberedPictures(const std::string& pattern, int first, int count);
// The number a row of RGBA pixels (width pixels, across the bars) shows.
int numberInRow(const unsigned char* rgba, int width);
// How many pictures are missing between two neighbours of a trail, `newer` and `older`,
// going back from `newer` by `before` (the number that comes before a given one): 0 when
// they follow each other. Each missing one must be among `passedOver` (the frame queue's:
// the display passed it over as late, which a busy machine makes it do now and then), else
// nullopt, as when `older` is not met within a second of pictures.
std::optional<int> missingAsLate(int newer, int older, const std::function<int(int)>& before,
                                 const std::vector<int64_t>& passedOver);

// A fixed camera on a still textured room, and a red disc crossing it from left to right along
// the middle row, as a thrown ball crosses a classroom (a magenta ball: no colour of the room's is
// within 170 of it): picture n has the disc's centre at (discX(n), kDiscY). H.264 (yuv420p) at 25 a
// second, a key frame every 10 pictures. With `panning` the camera moves instead: the whole room
// slides left by kPanStep pixels a picture, and so nothing stays where it was.
constexpr int kCrossingWidth = 160;
constexpr int kCrossingHeight = 96;
constexpr int kDiscRadius = 9;
constexpr int kDiscY = 48;
constexpr int kPanStep = 5;
constexpr std::array<int, 3> kDiscColour{250, 20, 250};
inline int discX(int picture) {
    return 12 + 4 * picture;
}
bool makeCrossingClip(const std::string& path, int pictures, bool panning = false);
// The room's colour at (x, y) of picture 0, as the clip draws it before its encoding.
std::array<int, 3> roomAt(int x, int y);

}  // namespace corvinel::clips
