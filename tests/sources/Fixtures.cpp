/*
 * Makes test movies by running the ffmpeg command and tells from a decoded picture's centre pixel
 * which frame it shows. makeIndexedMovie writes the frame number as a grey level and frameIndex
 * turns the level back into the number; both rest on kLumaStep.
 */
#include "Fixtures.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/FrameQueue.h"

namespace corvinel::fixtures {

namespace {
// Grey level step between frames, in 8-bit luma; decoded back through BT.601 limited range.
constexpr int kLumaStep = 20;
constexpr int kMaxFrames = 11;  // 16 + 20 * 10 stays inside limited-range luma
}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvinel-XXXXXX").string();
    // mkdtemp fills in the X's in place. If it fails the path stays empty, and the destructor then
    // removes nothing.
    if (char* made = ::mkdtemp(pattern.data())) {
        _path = made;
    }
}

TempDir::~TempDir() {
    if (!_path.empty()) {
        // With an error code remove_all reports a failed removal without throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
}

bool ffmpeg(const std::string& arguments) {
    // The shell parses this line, so callers quote their own paths. With -y an existing file is
    // replaced without a question.
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
    return std::system(command.c_str()) == 0;
}

bool makeIndexedMovie(const std::string& path, int frames, int fps, int width, int height,
                      const std::string& codecArguments) {
    if (frames < 1 || frames > kMaxFrames) {
        return false;
    }
    std::ostringstream args;
    args << "-f lavfi -i \"color=c=black:s=" << width << "x" << height << ":r=" << fps
         << ",format=yuv420p,geq=lum='16+" << kLumaStep << "*N':cb=128:cr=128\" -frames:v "
         << frames << " "
         << (codecArguments.empty() ? "-c:v libx264 -preset veryfast -qp 4 -g 5 -bf 2"
                                    : codecArguments)
         << " \"" << path << "\"";
    return ffmpeg(args.str());
}

int frameIndex(const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0 || !picture.data) {
        return -1;
    }
    const uint8_t* px = picture.data + static_cast<size_t>(picture.height / 2) * picture.stride +
                        picture.width / 2 * 4;
    // Decoding stretches 219 luma steps to 255, so one frame is about 23.3 levels. Frame 3 has
    // luma 76, decodes to about 70, and 70 / 23.3 rounds to 3.
    const double step = kLumaStep * 255.0 / 219.0;
    const double k = px[0] / step;
    const long index = std::lround(k);
    // A level of 81 gives 3.48, too far from 3, so it is refused, as is a pixel whose channels
    // differ by more than 3.
    if (std::abs(k - static_cast<double>(index)) > 0.3 || std::abs(px[0] - px[1]) > 3 ||
        std::abs(px[1] - px[2]) > 3) {
        return -1;
    }
    return static_cast<int>(index);
}

bool isWhite(const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0 || !picture.data) {
        return false;
    }
    const uint8_t* px = picture.data + static_cast<size_t>(picture.height / 2) * picture.stride +
                        picture.width / 2 * 4;
    return px[0] > 200 && px[1] > 200 && px[2] > 200;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, just as an empty one does.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace corvinel::fixtures
