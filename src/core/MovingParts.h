// The moving parts of a picture: what differs from the scene's background. A picture's pixels
// are compared with the background by colour distance, and the distance, through a soft ramp
// around a threshold, becomes the pixel's alpha (0 for the background, 255 for what moved),
// so that the trail shows what moved as a solid shape through time. The background of a
// movie is the per-pixel median of pictures spread over it; that of live video is a picture
// taken on request, followed slowly by a running average so that it keeps up with the light.
//
// Plain functions over rows of four bytes a pixel, the alpha last (the pictures' order; the
// colours' order does not matter to them). Threads: pure, any thread;
// a FollowedBackground belongs to one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvinel {

// A still picture of the scene in the pictures' pixel order, rows packed (width * 4 bytes).
struct Background {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Background() = default;
    Background(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {}
    int stride() const { return width * 4; }
    bool empty() const { return width <= 0 || height <= 0; }
};

// ---- sensitivity and the ramp

// The sensitivity the user steps through: the higher, the smaller the colour distance that
// counts as moving.
constexpr int kLeastSensitivity = 1;
constexpr int kMostSensitivity = 9;
// Separates a ball, a pendulum or a dancer from a room in the clips people film: above the
// noise of a compressed picture and the flicker of lights, below the contrast of a subject.
constexpr int kDefaultSensitivity = 5;
int clampSensitivity(int sensitivity);

// The colour distance (the sum of the absolute differences of R, G and B, 0 to 765) at the
// middle of the ramp for that sensitivity.
int keyThreshold(int sensitivity);

// Alpha for every colour distance: 0 up to the ramp's start, 255 from its end, linear between;
// the ramp spans a third of the threshold either side, so that an edge pixel that wavers a
// little changes its alpha a little, not from nothing to all.
class KeyRamp {
public:
    static constexpr int kLargestDistance = 3 * 255;
    explicit KeyRamp(int threshold);
    int threshold() const { return _threshold; }
    uint8_t alpha(int distance) const { return _alpha[static_cast<size_t>(distance)]; }
    const uint8_t* table() const { return _alpha.data(); }

private:
    int _threshold;
    std::array<uint8_t, kLargestDistance + 1> _alpha{};
};

// ---- keying

// Writes each pixel's alpha from its distance to the background's pixel at the same place
// (the two of the same size); the colours stay. Returns how many pixels came out at least half
// opaque: the moving share's count.
uint64_t keyPixels(uint8_t* pixels, int stride, int width, int height, const Background& background,
                   const KeyRamp& ramp);

// The background at another size (nearest pixel): a picture scaled down for the display is
// compared with the background scaled alike.
Background resizedBackground(const Background& background, int width, int height);

// ---- estimating the background

// The per-pixel median (each channel on its own) of pictures of one size, rows of `stride`
// bytes: what is there in more than half of them. Alpha is 255. Rows are shared among up to
// `threads` threads.
Background medianBackground(const std::vector<const uint8_t*>& pictures, int stride, int width,
                            int height, int threads = 1);

// How many pictures a background is estimated from: about 21 spread over the movie, no more
// than it has, and fewer for very large pictures so that they stay within `bytes`.
int backgroundSamples(int64_t pictures, int width, int height, size_t bytes);

// Live video's background: taken from one picture, then moved towards each later picture by a
// share that makes it follow a change within `seconds`; what is keyed as moving follows
// eight times slower, so that a subject standing still fades in only slowly.
class FollowedBackground {
public:
    // Takes the picture as the background.
    void take(const uint8_t* pixels, int stride, int width, int height);
    bool empty() const { return _width == 0; }
    // Moves the background towards the picture (of the same size), `elapsed` seconds after the
    // one before; the picture's alpha, as keyed against the background, says what moved.
    void follow(const uint8_t* pixels, int stride, double elapsed, double seconds);
    const Background& background() const { return _background; }
    void clear();

private:
    int _width = 0, _height = 0;
    std::vector<uint16_t> _fixed;  // 8.8 fixed point, RGB, packed
    Background _background;        // _fixed rounded, as keying reads it
};

// ---- a chronophotograph

// Lays the moving parts of a keyed picture (of the canvas's size) over the canvas, as a
// stroboscopic photograph exposes each flash over the last: each pixel moves towards the
// picture's by its alpha times `weight` (0 to 1: 1 for every picture alike, less for a
// fainter one).
void layOver(Background& canvas, const uint8_t* pixels, int stride, double weight = 1.0);

// The weight of picture `index` (0 the oldest) of `count` laid over a chronophotograph:
// each alike, or with `fading` the oldest a quarter and the newest whole.
double chronoWeight(int index, int count, bool fading);

// ---- what the info panel says

// The state of the moving parts as one line: "finding the background", "sensitivity 5 of 9,
// 12% moving", with a warning when the moving share says the background does not fit (the
// camera moves, the light changed) or nothing moves.
enum class KeyState { Off, Finding, NoBackground, Keying, Failed };
std::string formatMovingParts(KeyState state, int sensitivity, double movingShare);

}  // namespace corvinel
