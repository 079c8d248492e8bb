// Tiny movies made on the spot with the ffmpeg command, in a temporary folder per test.
#pragma once

#include <string>

namespace corvinel {
struct Picture;
}

namespace corvinel::fixtures {

// A folder removed with everything in it when this goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

// Runs ffmpeg quietly with these arguments; true when it succeeded.
bool ffmpeg(const std::string& arguments);

// A movie whose frame k is a flat grey that frameIndex() reads back as k. H.264 with
// B-frames unless `codecArguments` says otherwise.
bool makeIndexedMovie(const std::string& path, int frames, int fps, int width = 64, int height = 48,
                      const std::string& codecArguments = {});
// The index a picture of makeIndexedMovie shows, read at its centre; -1 when it is no such
// picture.
int frameIndex(const Picture& picture);

// Whether a picture of makeToneMovie (support/SoundRecorder.h) is a white one.
bool isWhite(const Picture& picture);

// Writes bytes to a file, replacing it.
bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

}  // namespace corvinel::fixtures
