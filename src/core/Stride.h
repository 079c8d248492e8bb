// The trail's stride: behind the newest picture, the trail keeps only the pictures whose
// number in the movie (from its first picture, 0) is a multiple of the stride, so that its
// planes stand for equal steps of time. The steps the menu and the keys go through, and the
// rule the trail and the sources follow.
//
// Threads: pure functions, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace corvinel {

// 1 keeps every picture, as a trail without a stride.
inline constexpr std::array<int, 9> kStrides = {1, 2, 3, 4, 5, 10, 20, 50, 100};

// Whether a picture of that number stays in the trail behind the newest: every one at
// stride 1, else those on a multiple of it. A picture with no number (-1) stays only at 1.
inline bool onStride(int64_t number, int stride) {
    return stride <= 1 || (number >= 0 && number % stride == 0);
}

// How many pictures back the oldest of `behind` pictures on the stride before a picture lies,
// at most: what must be decoded before it to make the trail behind it again.
inline int64_t strideSpan(int behind, int stride) {
    return static_cast<int64_t>(behind < 0 ? 0 : behind) * (stride < 1 ? 1 : stride);
}

// The next step up or down (from a stride between steps, the nearest step that way); the
// ends stay as they are.
int longerStride(int stride);
int shorterStride(int stride);
// One of kStrides, from the command line's text; none for anything else.
std::optional<int> parseStride(const std::string& text);
// "every picture", "every 2nd", "every 10th".
std::string formatStride(int stride);

}  // namespace corvinel
