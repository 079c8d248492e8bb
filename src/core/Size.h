// Sizes as the viewer keeps them: two 32-bit floats.
#pragma once

namespace corvinel {

struct SizeF {
    float width = 0;
    float height = 0;
    bool operator==(const SizeF&) const = default;
};

}  // namespace corvinel
