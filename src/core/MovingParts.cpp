/*
 * Gives each pixel of a picture an alpha by its distance from a still background, and estimates
 * that background. keyThreshold turns a sensitivity step into a distance, KeyRamp spreads it into
 * a table, and keyPixels looks each pixel up there. The alpha it leaves in the picture is what
 * FollowedBackground::follow and layOver read, so keying comes before both. Only
 * FollowedBackground keeps state from one picture to the next, and follow does nothing until take
 * has run.
 */
#include "core/MovingParts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/Translate.h"

namespace corvinel {

int clampSensitivity(int sensitivity) {
    return std::clamp(sensitivity, kLeastSensitivity, kMostSensitivity);
}

int keyThreshold(int sensitivity) {
    // Even steps on a log scale, from 180 at the least sensitive (a bold subject on a busy
    // room) to 20 at the most (a faint one on a clean background); 60 between them.
    constexpr double kLeast = 180, kMost = 20;
    const double share = static_cast<double>(clampSensitivity(sensitivity) - kLeastSensitivity) /
                         (kMostSensitivity - kLeastSensitivity);
    // Each step multiplies the distance by the same factor, about 0.76: step 1 gives 180, step 3
    // gives 104, step 5 gives 60. The clamp keeps share within 0 to 1.
    return static_cast<int>(std::lround(kLeast * std::pow(kMost / kLeast, share)));
}

// The lower limit of 3 keeps threshold / 3 at 1 or more, so the ramp has a width: 3 gives a start
// of 2 and an end of 4.
KeyRamp::KeyRamp(int threshold) : _threshold(std::clamp(threshold, 3, kLargestDistance)) {
    const int start = _threshold - _threshold / 3;
    const int end = _threshold + _threshold / 3;
    for (int d = 0; d <= kLargestDistance; ++d) {
        int a = 0;
        if (d >= end) {
            a = 255;
        } else if (d > start) {
            // A threshold of 60 makes the ramp run from 40 to 80, and a distance of 60 gives 20 *
            // 255 / 40 = 127, rounded down. That is just short of the 128 that keyPixels counts as
            // moving; 61 gives 133.
            a = (d - start) * 255 / (end - start);
        }
        _alpha[static_cast<size_t>(d)] = static_cast<uint8_t>(a);
    }
}

uint64_t keyPixels(uint8_t* pixels, int stride, int width, int height, const Background& background,
                   const KeyRamp& ramp) {
    // With another size there is no pixel at the same place to compare, so the picture's alpha
    // stays as it was and nothing counts as moving.
    if (background.width != width || background.height != height) {
        return 0;
    }
    const uint8_t* table = ramp.table();
    uint64_t moving = 0;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * stride;
        const uint8_t* b = background.pixels.data() + static_cast<size_t>(y) * background.stride();
        uint32_t rowMoving = 0;
        for (int x = 0; x < width; ++x, p += 4, b += 4) {
            const int d = std::abs(p[0] - b[0]) + std::abs(p[1] - b[1]) + std::abs(p[2] - b[2]);
            const uint8_t a = table[d];
            p[3] = a;
            rowMoving += a >> 7;
        }
        moving += rowMoving;
    }
    return moving;
}

Background resizedBackground(const Background& background, int width, int height) {
    Background out(width, height);
    if (background.empty() || out.empty()) {
        return out;
    }
    for (int y = 0; y < height; ++y) {
        // Rounding down keeps sy below the source height: from 1080 rows to 270, the last row,
        // 269, reads row 1076. The 64-bit product keeps large sizes from overflowing.
        const int sy = static_cast<int>(static_cast<int64_t>(y) * background.height / height);
        const uint8_t* row =
            background.pixels.data() + static_cast<size_t>(sy) * background.stride();
        uint8_t* to = out.pixels.data() + static_cast<size_t>(y) * out.stride();
        for (int x = 0; x < width; ++x) {
            const int sx = static_cast<int>(static_cast<int64_t>(x) * background.width / width);
            std::copy_n(row + static_cast<size_t>(sx) * 4, 4, to + static_cast<size_t>(x) * 4);
        }
    }
    return out;
}

Background medianBackground(const std::vector<const uint8_t*>& pictures, int stride, int width,
                            int height, int threads) {
    Background out(width, height);
    const size_t n = pictures.size();
    if (n == 0 || out.empty()) {
        return out;
    }
    auto rows = [&](int first, int last) {
        std::vector<uint8_t> values(n);
        const auto middle = values.begin() + static_cast<ptrdiff_t>(n / 2);
        for (int y = first; y < last; ++y) {
            uint8_t* to = out.pixels.data() + static_cast<size_t>(y) * out.stride();
            const size_t row = static_cast<size_t>(y) * static_cast<size_t>(stride);
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const size_t at = row + static_cast<size_t>(x) * 4 + static_cast<size_t>(c);
                    for (size_t i = 0; i < n; ++i) {
                        values[i] = pictures[i][at];
                    }
                    // Only the middle value has to reach its sorted place, so no full sort is
                    // needed. An even count takes the upper middle: of 4 pictures, the third
                    // smallest.
                    std::nth_element(values.begin(), middle, values.end());
                    to[x * 4 + c] = *middle;
                }
                to[x * 4 + 3] = 255;
            }
        }
    };
    const int count = std::clamp(threads, 1, std::max(1, height));
    std::vector<std::thread> helpers;
    for (int t = 1; t < count; ++t) {
        // One slice's end is computed like the next one's start, so no row is missed or shared: 10
        // rows over 3 threads split at 3 and 6.
        helpers.emplace_back(rows, height * t / count, height * (t + 1) / count);
    }
    rows(0, height / count);
    // The helpers write into out through a reference, each to its own rows, so no lock is needed
    // but all must finish before the return.
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return out;
}

int backgroundSamples(int64_t pictures, int width, int height, size_t bytes) {
    constexpr int kSamples = 21;
    constexpr int kFewest = 9;
    const size_t each = static_cast<size_t>(std::max(1, width)) * std::max(1, height) * 4;
    int n = kSamples;
    // A 1920 x 1080 picture takes 8,294,400 bytes, so a limit of 100,000,000 brings 21 down to 11.
    // The count stops at 9 even if that is still over the limit.
    while (n > kFewest && static_cast<size_t>(n) * each > bytes) {
        n -= 2;  // odd, so that the median is one of the pictures' values
    }
    if (pictures > 0 && pictures < n) {
        n = static_cast<int>(pictures);
    }
    return std::max(1, n);
}

void FollowedBackground::take(const uint8_t* pixels, int stride, int width, int height) {
    _width = width;
    _height = height;
    _background = Background(width, height);
    _fixed.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* b = _background.pixels.data() + static_cast<size_t>(y) * _background.stride();
        uint16_t* f = _fixed.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x, p += 4, b += 4, f += 3) {
            for (int c = 0; c < 3; ++c) {
                b[c] = p[c];
                // The eight fraction bits let follow add up changes smaller than one colour level,
                // which the 8-bit copy would round away.
                f[c] = static_cast<uint16_t>(p[c] << 8);
            }
            b[3] = 255;
        }
    }
}

void FollowedBackground::follow(const uint8_t* pixels, int stride, double elapsed, double seconds) {
    if (empty() || seconds <= 0 || elapsed <= 0) {
        return;
    }
    // The share of the way to the picture, in 1/65536: at least one step, so that a slow rate
    // still moves the fixed-point value.
    const double share = std::min(1.0, elapsed / seconds);
    // Pictures 0.04 s apart with seconds at 10 give a share of 0.004, so still is 262 and moved is
    // 32.
    const int32_t still = std::max(1, static_cast<int>(share * 65536));
    const int32_t moved = std::max(1, still / 8);
    for (int y = 0; y < _height; ++y) {
        const uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* b = _background.pixels.data() + static_cast<size_t>(y) * _background.stride();
        uint16_t* f = _fixed.data() + static_cast<size_t>(y) * _width * 3;
        for (int x = 0; x < _width; ++x, p += 4, b += 4, f += 3) {
            // This is the same cut at 128 as in keyPixels, so the alpha must be this picture's own
            // keying.
            const int32_t k = p[3] >= 128 ? moved : still;
            for (int c = 0; c < 3; ++c) {
                const int32_t target = p[c] << 8;
                // The difference times k can reach 65280 * 65536, which needs more than 32 bits.
                const int32_t value =
                    f[c] + static_cast<int32_t>((static_cast<int64_t>(target - f[c]) * k) >> 16);
                f[c] = static_cast<uint16_t>(value);
                b[c] = static_cast<uint8_t>(std::min(255, (value + 128) >> 8));
            }
        }
    }
}

void FollowedBackground::clear() {
    _width = _height = 0;
    _fixed.clear();
    _background = Background();
}

void layOver(Background& canvas, const uint8_t* pixels, int stride, double weight) {
    const int k = static_cast<int>(std::lround(std::clamp(weight, 0.0, 1.0) * 256));
    for (int y = 0; y < canvas.height; ++y) {
        const uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* c = canvas.pixels.data() + static_cast<size_t>(y) * canvas.stride();
        for (int x = 0; x < canvas.width; ++x, p += 4, c += 4) {
            const int a = p[3] * k;  // 0 .. 255 * 256
            if (a == 0) {
                continue;
            }
            // The canvas's own alpha is left alone. A value of 200 laid over 100 at full alpha and
            // weight 0.25 has a = 255 * 64, and the canvas becomes 125.
            for (int i = 0; i < 3; ++i) {
                c[i] = static_cast<uint8_t>(c[i] +
                                            ((p[i] - c[i]) * a + (255 * 256) / 2) / (255 * 256));
            }
        }
    }
}

double chronoWeight(int index, int count, bool fading) {
    if (!fading || count <= 1) {
        return 1.0;
    }
    // Fading over 4 pictures gives 0.25, 0.5, 0.75 and 1. The early return for a count of 1 avoids
    // dividing by zero here.
    return 0.25 + 0.75 * std::clamp(index, 0, count - 1) / (count - 1);
}

std::string formatMovingParts(KeyState state, int sensitivity, double movingShare) {
    switch (state) {
        case KeyState::Off:
            return translate("MovingParts", "off");
        case KeyState::Finding:
            return translate("MovingParts", "finding the background");
        case KeyState::NoBackground:
            return translate("MovingParts", "no background yet: View \u25B8 Take Background");
        case KeyState::Failed:
            return translate("MovingParts", "no background could be found");
        case KeyState::Keying:
            break;
    }
    char share[32];
    const double percent = std::clamp(movingShare, 0.0, 1.0) * 100;
    // Small shares keep one decimal, so 0.034 reads 3.4 while 0.12 reads 12.
    std::snprintf(share, sizeof share, "%.*f", percent < 10 ? 1 : 0, percent);
    const std::string step = std::to_string(clampSensitivity(sensitivity));
    const std::string steps = std::to_string(kMostSensitivity);
    if (movingShare > 0.5) {
        return fill(translate("MovingParts",
                              "sensitivity %1 of %2, %3% moving (little is background: does the "
                              "camera move?)"),
                    {step, steps, share});
    }
    if (movingShare < 0.001) {
        return fill(translate("MovingParts", "sensitivity %1 of %2, %3% moving (nothing moves)"),
                    {step, steps, share});
    }
    return fill(translate("MovingParts", "sensitivity %1 of %2, %3% moving"), {step, steps, share});
}

}  // namespace corvinel
