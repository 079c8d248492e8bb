/*
 * Generates test movies and pictures by assembling ffmpeg filter graphs as text and running the
 * command through the shell, so ffmpeg with libx264 must be on the PATH. The pictures are computed
 * from pixel position and picture number, which lets a test work out what it should see.
 * numberInRow() and roomAt() are the other half: one decodes the bars the numbered makers draw,
 * the other repeats the crossing clip's background formula. A change to a drawing expression
 * therefore needs the same change in its counterpart.
 */
#include "support/Clips.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace corvinel::clips {

namespace {
// True only when the shell reports exit status 0. -y overwrites an existing file, and -nostdin
// keeps ffmpeg from waiting on the terminal.
bool ffmpeg(const std::string& arguments) {
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
    return std::system(command.c_str()) == 0;
}
}  // namespace

// Works in two passes: encode the turned picture, then copy the stream with the rotation tag. For
// 90 the upright 64×128 picture is stored as 128×64, turned counterclockwise, and tagged (360 -
// 90) % 360 = 270; the modulo keeps 0 from becoming 360.
bool makeTurnedClip(const std::string& path, int rotation) {
    // Stored turned back against the rotation that shows it upright.
    const char* store = nullptr;
    switch (rotation) {
        case 0:
            store = "null";
            break;
        case 90:
            store = "transpose=cclock";
            break;
        case 180:
            store = "hflip,vflip";
            break;
        case 270:
            store = "transpose=clock";
            break;
        default:
            return false;
    }
    std::ostringstream quadrants;
    // Each quadrant is 32×64, and 0.4 s at 25 a second makes ten pictures.
    const int w = kUprightWidth / 2;
    const int h = kUprightHeight / 2;
    const char* colours[] = {"red", "lime", "blue", "white"};
    for (int i = 0; i < 4; ++i) {
        quadrants << "color=" << colours[i] << ":s=" << w << "x" << h << ":r=25:d=0.4[q" << i
                  << "];";
    }
    quadrants << "[q0][q1]hstack[top];[q2][q3]hstack[bottom];[top][bottom]vstack," << store;
    const std::string stored = path + ".stored.mp4";
    if (!ffmpeg("-f lavfi -i \"" + quadrants.str() +
                "\" -c:v libx264 -preset veryfast -qp 4 -pix_fmt yuv420p \"" + stored + "\"")) {
        return false;
    }
    // ffmpeg's rotate tag counts counterclockwise; on a stream copy it becomes the display
    // matrix, which players read as the clockwise turn that shows the picture upright.
    const bool tagged = ffmpeg("-i \"" + stored + "\" -c copy -metadata:s:v:0 rotate=" +
                               std::to_string((360 - rotation) % 360) + " \"" + path + "\"");
    // The intermediate file goes whether or not the tagging worked.
    std::remove(stored.c_str());
    return tagged;
}

// A column's bar is floor(X/16), the bit it shows: picture 5 (binary 101) is white at columns 0-15
// and 32-47. Equal -g and -keyint_min with scene-cut detection off pin the key frames to the
// interval; otherwise the encoder could add some of its own.
bool makeNumberedClip(const std::string& path, int pictures, int keyInterval, int rate) {
    const int bar = kNumberedWidth / kNumberBits;
    std::ostringstream filter;
    filter << "color=black:s=" << kNumberedWidth << "x" << kNumberedHeight << ":r=" << rate
           << ",format=gray,geq=lum='if(bitand(N\\,pow(2\\,floor(X/" << bar
           << ")))\\,255\\,0)',format=yuv420p";
    return ffmpeg("-f lavfi -i \"" + filter.str() + "\" -frames:v " + std::to_string(pictures) +
                  " -c:v libx264 -preset veryfast -qp 0 -g " + std::to_string(keyInterval) +
                  " -keyint_min " + std::to_string(keyInterval) + " -sc_threshold 0 -bf 3 \"" +
                  path + "\"");
}

// The filter's N starts at 0, so `first` is added to the drawn number and also given as the first
// file number; with first = 7 the first file is number 7 and shows 7.
bool makeNumberedPictures(const std::string& pattern, int first, int count) {
    const int bar = kNumberedWidth / kNumberBits;
    std::ostringstream filter;
    filter << "color=black:s=" << kNumberedWidth << "x" << kNumberedHeight << ":r=" << kNumberedRate
           << ",format=gray,geq=lum='if(bitand(N+" << first << "\\,pow(2\\,floor(X/" << bar
           << ")))\\,255\\,0)',format=rgb24";
    return ffmpeg("-f lavfi -i \"" + filter.str() + "\" -frames:v " + std::to_string(count) +
                  " -start_number " + std::to_string(first) + " \"" + pattern + "\"");
}

// Samples the middle of each bar, away from edges blurred by scaling: at width 160, bit 2 is read
// at column 40. The width must be at least kNumberBits, or the bars have no width.
int numberInRow(const unsigned char* rgba, int width) {
    const int bar = width / kNumberBits;
    int n = 0;
    for (int bit = 0; bit < kNumberBits; ++bit) {
        const unsigned char* p = rgba + (bit * bar + bar / 2) * 4;
        if (p[0] + p[1] + p[2] > 3 * 128) {
            n |= 1 << bit;
        }
    }
    return n;
}

std::optional<int> missingAsLate(int newer, int older, const std::function<int(int)>& before,
                                 const std::vector<int64_t>& passedOver) {
    int missing = 0;
    for (int n = before(newer); n != older; n = before(n), ++missing) {
        // The count is tested first, so the walk ends even if `before` never reaches `older`. From
        // 10 to 7, stepping down by one, 9 and 8 must both be in passedOver, and the result is 2.
        if (missing == kNumberedRate ||
            std::find(passedOver.begin(), passedOver.end(), n) == passedOver.end()) {
            return std::nullopt;
        }
    }
    return missing;
}

// The disc's 12+4*N repeats discX() and must stay equal to it. Only the room's X carries the pan,
// so the disc crosses at the same speed either way.
bool makeCrossingClip(const std::string& path, int pictures, bool panning) {
    // The room's three waves, slid by the pan; the disc drawn over them.
    const std::string x = panning ? "(X+" + std::to_string(kPanStep) + "*N)" : "X";
    const std::string disc = "lt(hypot(X-(12+4*N)\\,Y-" + std::to_string(kDiscY) + ")\\," +
                             std::to_string(kDiscRadius) + ")";
    auto channel = [&](int discValue, const std::string& room) {
        return "'if(" + disc + "\\," + std::to_string(discValue) + "\\," + room + ")'";
    };
    std::ostringstream filter;
    filter << "color=black:s=" << kCrossingWidth << "x" << kCrossingHeight
           << ":r=25,format=rgb24,geq=r=" << channel(kDiscColour[0], "128+100*sin(" + x + "/3)")
           << ":g=" << channel(kDiscColour[1], "120+40*sin(Y/4)")
           << ":b=" << channel(kDiscColour[2], "100+60*sin((" + x + "+Y)/4)") << ",format=yuv420p";
    return ffmpeg("-f lavfi -i \"" + filter.str() + "\" -frames:v " + std::to_string(pictures) +
                  " -c:v libx264 -preset veryfast -crf 12 -g 10 -bf 2 \"" + path + "\"");
}

// For picture n of a panning clip, pass x + kPanStep * n. The clip's encoding is lossy, so decoded
// pixels need a tolerance.
std::array<int, 3> roomAt(int x, int y) {
    return {static_cast<int>(std::lround(128 + 100 * std::sin(x / 3.0))),
            static_cast<int>(std::lround(120 + 40 * std::sin(y / 4.0))),
            static_cast<int>(std::lround(100 + 60 * std::sin((x + y) / 4.0)))};
}

}  // namespace corvinel::clips
