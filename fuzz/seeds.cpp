// Writes the fuzz target's playlist seeds: each case of tests/support/Playlists as one input,
// its files joined as the target splits them, with a clip's bytes where a case has its clip.
// Cases too large for a quick input stay with the tests.
// Usage: fuzz_seeds CLIP SEED-DIR
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MemoryFiles.h"
#include "support/Playlists.h"

int main(int argc, char** argv) {
    using namespace corvinel;
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds CLIP SEED-DIR\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string clip{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (clip.empty()) {
        std::fprintf(stderr, "fuzz_seeds: no clip in %s\n", argv[1]);
        return 1;
    }
    constexpr size_t kLargest = 64 * 1024;
    int written = 0;
    for (const playlists::Case& c : playlists::cases()) {
        std::vector<std::string> files;
        for (const playlists::File& f : c.files) {
            files.push_back(f.contents == playlists::kClip ? clip : f.contents);
        }
        const std::string input = fuzz::joinFiles(files);
        if (input.size() > kLargest) {
            continue;
        }
        std::ofstream out(std::string(argv[2]) + "/playlist-" + c.name, std::ios::binary);
        out << input;
        if (!out) {
            std::fprintf(stderr, "fuzz_seeds: could not write into %s\n", argv[2]);
            return 1;
        }
        ++written;
    }
    std::printf("fuzz_seeds: %d playlist seeds in %s\n", written, argv[2]);
    return 0;
}
