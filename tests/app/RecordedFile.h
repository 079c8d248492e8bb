// A movie file as a reader finds it: its pictures decoded, where the last one ends, and the
// first picture's colours a third of the way in from each side, mid-height.
#pragma once

#include <string>

#include "support/ReadBack.h"

namespace corvinel {

struct RecordedFile {
    bool opened = false;
    int pictures = 0;
    double end = 0;  // seconds
    int width = 0, height = 0;
    Rgba left{}, right{};
};

RecordedFile readRecordedFile(const std::string& file);

}  // namespace corvinel
