// A movie file played in a loop into the texture context, decoded on a thread of its own.
//
// Threads: every public call on the main thread; the decoder thread only delivers into the
// texture context.
#pragma once

#include <memory>
#include <string>

#include "core/Size.h"

namespace corvinel {

class TextureContext;

class Movie {
public:
    // Opens and probes the file; null, with *error saying why, when it has no decodable video.
    static std::unique_ptr<Movie> open(const std::string& path, std::string* error);
    ~Movie();

    // Starts decoding into the context, looping, at rate 1. Call once.
    void attach(TextureContext& context);
    // 0 pauses at the current frame, 1 is normal speed, another positive rate that speed.
    void setRate(float rate);
    float rate() const;
    SizeF naturalSize() const;
    std::string displayName() const;

private:
    Movie() = default;
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace corvinel
