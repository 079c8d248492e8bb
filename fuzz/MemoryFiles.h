// How one fuzz input holds a movie and the files it names: the files one after the other,
// kFileSeparator between each and the next. The first is the movie; a playlist in it reaches
// file N by a name that begins with N ("1.ts"), as LocalFile::openMemory finds it.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sources/LocalFile.h"

namespace corvinel::fuzz {

inline constexpr std::string_view kFileSeparator = "\n#--next-file--\n";

// The input's files, read in place.
inline std::vector<MemoryFile> splitFiles(const uint8_t* data, size_t size) {
    std::vector<MemoryFile> files;
    const uint8_t* end = data + size;
    const uint8_t* at = data;
    for (;;) {
        const void* next = ::memmem(at, static_cast<size_t>(end - at), kFileSeparator.data(),
                                    kFileSeparator.size());
        const uint8_t* stop = next ? static_cast<const uint8_t*>(next) : end;
        files.push_back({at, static_cast<size_t>(stop - at)});
        if (!next) {
            return files;
        }
        at = stop + kFileSeparator.size();
    }
}

inline std::string joinFiles(const std::vector<std::string>& files) {
    std::string input;
    for (size_t i = 0; i < files.size(); ++i) {
        input += (i > 0 ? std::string(kFileSeparator) : std::string()) + files[i];
    }
    return input;
}

}  // namespace corvinel::fuzz
