// A movie file as a reader finds it: its pictures decoded, where the last one ends, the
// first picture's colours a third of the way in from each side, mid-height, and when the
// pictures bright in the middle begin; its sound decoded (the first channel) and where it ends.
#pragma once

#include <string>
#include <vector>

#include "support/ReadBack.h"

namespace corvinel {

struct RecordedFile {
    bool opened = false;
    int pictures = 0;
    double end = 0;  // seconds
    int width = 0, height = 0;
    Rgba left{}, right{};
    std::vector<double> brightAt;  // seconds
    bool sound = false;
    int soundRate = 0;
    int soundChannels = 0;
    double soundStart = 0;  // seconds, of soundFrames' first
    double soundEnd = 0;
    std::vector<float> soundFrames;
};

RecordedFile readRecordedFile(const std::string& file);

}  // namespace corvinel
