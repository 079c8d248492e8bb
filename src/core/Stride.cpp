/*
 * Moves between, reads and words the trail's strides. Stepping and parsing go by the ascending
 * table kStrides; wording takes other numbers too, and translates the text before the number is
 * filled in, so that a translation can place it freely.
 */
#include "core/Stride.h"

#include <cstdlib>

#include "core/Translate.h"

namespace corvinel {

int longerStride(int stride) {
    for (int s : kStrides) {
        if (s > stride) {
            return s;
        }
    }
    return kStrides.back();
}

int shorterStride(int stride) {
    for (auto it = kStrides.rbegin(); it != kStrides.rend(); ++it) {
        if (*it < stride) {
            return *it;
        }
    }
    return kStrides.front();
}

std::optional<int> parseStride(const std::string& text) {
    // Three characters hold the longest entry, 100, and keep atoi far from overflow. Leading zeros
    // pass: 010 gives 10.
    if (text.empty() || text.size() > 3) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    const int n = std::atoi(text.c_str());
    for (int s : kStrides) {
        if (s == n) {
            return n;
        }
    }
    return std::nullopt;
}

std::string formatStride(int stride) {
    if (stride <= 1) {
        return translate("Stride", "every picture");
    }
    const std::string n = std::to_string(stride);
    const int lastTwo = stride % 100;
    // 11 to 13 take "th" in spite of their last digit: 21 gives 21st, but 111 gives 111th.
    if (lastTwo < 11 || lastTwo > 13) {
        switch (stride % 10) {
            case 1:
                return fill(translate("Stride", "every %1st"), {n});
            case 2:
                return fill(translate("Stride", "every %1nd"), {n});
            case 3:
                return fill(translate("Stride", "every %1rd"), {n});
            default:
                break;
        }
    }
    return fill(translate("Stride", "every %1th"), {n});
}

}  // namespace corvinel
