// Playlists that name files in a loop, too many files or too long a list, and two that play:
// what the sources' tests open, from memory and from the disk, and the seeds the fuzz target
// starts from (fuzz/seeds.cpp). Plain C++, nothing beneath it.
#pragma once

#include <string>
#include <vector>

namespace corvinel::playlists {

struct File {
    // Begins with the file's place in the case, which is how memory finds it ("1.m3u8" is
    // files[1]); on the disk, its name in the case's folder.
    std::string name;
    // kClip stands for the bytes of a short clip: MPEG-2 video in a transport stream.
    std::string contents;
};

inline constexpr char kClip[] = "<clip>";

struct Case {
    std::string name;
    std::vector<File> files;  // files[0] is the one opened
    // What the refusal says, or empty for a case that plays.
    std::string says;
};

const std::vector<Case>& cases();

}  // namespace corvinel::playlists
