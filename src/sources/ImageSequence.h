// Numbered picture files read as one movie: the run of files a numbered name belongs to
// (frame_0001.png, frame_0002.png, ...), found on the disk, and the image2 demuxer's pattern
// that names them.
//
// A run is the numbers next to each other: the first gap ends it. It is found by the names
// alone (a regular file of each name), before FFmpeg sees any of them.
//
// Threads: any; the functions look at the file system and keep nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvinel {

struct ImageSequence {
    std::string folder;  // absolute, without a trailing slash
    std::string prefix;  // the name before the number
    std::string suffix;  // the name after it, its extension among it
    int width = 0;       // digits the numbers are padded to with zeros; 0 when they are not
    int64_t first = 0;
    int64_t last = 0;

    int64_t length() const { return last - first + 1; }
    // The file name (without the folder) of picture number n.
    std::string nameOf(int64_t n) const;
    std::string pathOf(int64_t n) const { return folder + "/" + nameOf(n); }
    // The image2 demuxer's pattern for the whole path: the number as %d (or %0Nd), every
    // other '%' doubled, so that no part of a name becomes a pattern of its own.
    std::string pattern() const;
    // The number a file name (without the folder) stands for in this run, or nothing when it
    // is not one of its names.
    std::optional<int64_t> numberOf(const std::string& name) const;
};

// Whether this file name's extension is a picture format FFmpeg decodes here (PNG, JPEG,
// TIFF, BMP, DPX, EXR and a few more).
bool isPictureName(const std::string& name);
// Those extensions (lowercase, no dot), for an open dialog's filter.
std::vector<std::string> pictureExtensions();

// The run of at least two pictures that the file `absolute` (an absolute name) belongs to, by
// the last number in its name; nothing when it is no numbered picture or has no neighbour (a
// still of its own).
std::optional<ImageSequence> findImageSequence(const std::string& absolute);

// The one image sequence in the folder `absolute`: every numbered picture of a run of two or
// more that it holds shares the same name around its number. Its run is the one from the
// lowest number. Nothing, with *why in the program's words, when the folder holds none or
// more than one.
std::optional<ImageSequence> findImageSequenceIn(const std::string& absolute, std::string* why);

}  // namespace corvinel
