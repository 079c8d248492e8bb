/*
 * Finds runs of consecutively numbered picture files by probing for names on the disk. A name is
 * cut into prefix, digits and suffix, and the run is then walked outward from that number, asking
 * for one neighbouring file at a time. The search from a single file also settles how the numbers
 * are padded. The folder search groups the listed names, then passes a candidate of each group
 * through that same single-file search, so both apply the same rules.
 */
#include "sources/ImageSequence.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "core/Translate.h"

namespace corvinel {

namespace {

// The longest run looked for: some hours of a high-speed camera's pictures. A longer one
// ends here.
constexpr int64_t kMostPictures = 1000000;
// Numbers beyond this do not fit the demuxer's counter.
constexpr int kMostDigits = 9;
// Files of a folder looked at for its sequence.
constexpr size_t kMostFolderEntries = 1000000;

// stat follows symbolic links, so a link to a regular file counts as a picture; a name that cannot
// be looked up counts as absent and so ends a run.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string lowercase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A name split around the last number before its extension.
struct Numbered {
    std::string prefix;
    std::string digits;
    std::string suffix;
    int64_t number = 0;
};

// Scans backwards from the last dot, so digits in the extension are ignored: "shot2_v3.0012.png"
// gives "shot2_v3.", "0012" and ".png". If the last number is too long, no earlier one is tried.
std::optional<Numbered> splitNumbered(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) {
        return std::nullopt;
    }
    size_t end = dot;
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(name[end - 1]))) {
        --end;
    }
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1]))) {
        --begin;
    }
    if (begin == end || end - begin > static_cast<size_t>(kMostDigits)) {
        return std::nullopt;
    }
    Numbered n;
    n.prefix = name.substr(0, begin);
    n.digits = name.substr(begin, end - begin);
    n.suffix = name.substr(end);
    // Cannot overflow or throw: the digits were checked to be one to nine in number.
    n.number = std::stoll(n.digits);
    return n;
}

// The run around `number` in the names `sequence` makes.
void extend(ImageSequence& sequence, int64_t number) {
    // The starting number itself is not probed; the run begins at length 1 and grows down first,
    // then up, with both directions sharing the one cap on length.
    sequence.first = sequence.last = number;
    while (sequence.first > 0 && sequence.length() < kMostPictures &&
           isRegularFile(sequence.pathOf(sequence.first - 1))) {
        --sequence.first;
    }
    // The bound keeps the numbers within nine digits, the limit splitNumbered and numberOf also
    // apply.
    while (sequence.length() < kMostPictures && sequence.last + 1 < int64_t(1e9) &&
           isRegularFile(sequence.pathOf(sequence.last + 1))) {
        ++sequence.last;
    }
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') {
            out += '%';
        }
    }
    return out;
}

}  // namespace

// The width is a minimum, as in printf: with width 4, 7 becomes "0007" and 12345 stays "12345".
std::string ImageSequence::nameOf(int64_t n) const {
    std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    }
    return prefix + digits + suffix;
}

std::string ImageSequence::pattern() const {
    const std::string number = width > 0 ? "%0" + std::to_string(width) + "d" : "%d";
    return escaped(folder + "/" + prefix) + number + escaped(suffix);
}

std::optional<int64_t> ImageSequence::numberOf(const std::string& name) const {
    // Using <= demands at least one character between prefix and suffix, and keeps the two from
    // overlapping in a short name.
    if (name.size() <= prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::nullopt;
    }
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.size() > static_cast<size_t>(kMostDigits) ||
        !std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    const int64_t n = std::stoll(digits);
    // With width 4, "00012" reads as 12, which nameOf writes as "0012", so the name is refused.
    if (nameOf(n) != name) {
        return std::nullopt;  // the same number written otherwise (padded differently)
    }
    return n;
}

namespace {
// Keys must be lowercase and without the dot, since isPictureName looks them up in that form.
const std::map<std::string, AVCodecID>& pictureFormats() {
    static const std::map<std::string, AVCodecID> kFormats = {
        {"png", AV_CODEC_ID_PNG},  {"jpg", AV_CODEC_ID_MJPEG}, {"jpeg", AV_CODEC_ID_MJPEG},
        {"tif", AV_CODEC_ID_TIFF}, {"tiff", AV_CODEC_ID_TIFF}, {"bmp", AV_CODEC_ID_BMP},
        {"dpx", AV_CODEC_ID_DPX},  {"exr", AV_CODEC_ID_EXR},   {"tga", AV_CODEC_ID_TARGA},
        {"ppm", AV_CODEC_ID_PPM},  {"pgm", AV_CODEC_ID_PGM},   {"webp", AV_CODEC_ID_WEBP},
    };
    return kFormats;
}

}  // namespace

bool isPictureName(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) {
        return false;
    }
    const auto found = pictureFormats().find(lowercase(name.substr(dot + 1)));
    // A known extension is not enough: the FFmpeg in use must also have a decoder for it.
    return found != pictureFormats().end() && avcodec_find_decoder(found->second) != nullptr;
}

std::vector<std::string> pictureExtensions() {
    std::vector<std::string> extensions;
    for (const auto& [extension, codec] : pictureFormats()) {
        if (avcodec_find_decoder(codec)) {
            extensions.push_back(extension);
        }
    }
    return extensions;
}

std::optional<ImageSequence> findImageSequence(const std::string& absolute) {
    const std::filesystem::path path(absolute);
    const std::string name = path.filename().string();
    const std::optional<Numbered> numbered =
        isPictureName(name) ? splitNumbered(name) : std::nullopt;
    if (!numbered) {
        return std::nullopt;
    }
    ImageSequence best;
    best.folder = path.parent_path().string();
    best.prefix = numbered->prefix;
    best.suffix = numbered->suffix;
    // Zeros in front fix the width; without them the numbers may be padded (frame_1000.png
    // after frame_0999.png) or not (img999.png): the longer run tells.
    const int digits = static_cast<int>(numbered->digits.size());
    // A lone "0" is not taken as padded, since one digit says nothing of a width.
    const bool padded = digits > 1 && numbered->digits[0] == '0';
    best.width = padded ? digits : 0;
    extend(best, numbered->number);
    if (!padded && digits > 1) {
        ImageSequence other = best;
        other.width = digits;
        extend(other, numbered->number);
        // Given frame_0998 to frame_1001 and starting at 1000, the unpadded try finds 1000 to 1001
        // and the padded one all four. On a tie the padded reading wins.
        if (other.length() >= best.length()) {
            best = other;
        }
    }
    if (best.length() < 2) {
        return std::nullopt;
    }
    return best;
}

std::optional<ImageSequence> findImageSequenceIn(const std::string& absolute, std::string* why) {
    // The numbers of the numbered pictures, by the name around them.
    std::map<std::pair<std::string, std::string>, std::set<int64_t>> groups;
    std::error_code ec;
    std::filesystem::directory_iterator entries(absolute, ec);
    size_t seen = 0;
    // The error-code forms report a failure through ec instead of throwing, and ec is tested
    // first, so a folder that cannot be opened skips the loop.
    for (; !ec && entries != std::filesystem::directory_iterator() && seen < kMostFolderEntries;
         entries.increment(ec), ++seen) {
        const std::string name = entries->path().filename().string();
        if (!isPictureName(name)) {
            continue;
        }
        if (const std::optional<Numbered> n = splitNumbered(name)) {
            // The set merges different spellings of a number (img_1.png and img_01.png) and keeps
            // the numbers ascending, which makes the search below start from the lowest.
            groups[{n->prefix, n->suffix}].insert(n->number);
        }
    }
    if (ec) {
        *why = fill(translate("ImageSequence", "its files cannot be listed (%1)"), {ec.message()});
        return std::nullopt;
    }
    std::optional<ImageSequence> found;
    int sequences = 0;
    for (const auto& [around, numbers] : groups) {
        for (int64_t number : numbers) {
            ImageSequence probe;
            probe.folder = absolute;
            probe.prefix = around.first;
            probe.suffix = around.second;
            // The file's own spelling of its number decides the run's.
            std::optional<ImageSequence> run;
            // The grouping dropped the padding, so widths are tried until a file exists and has a
            // neighbour: for frame_0007.png, widths 0 to 3 miss and 4 hits. A spelling without a
            // neighbour lets the wider ones be tried.
            for (int width = 0; width <= kMostDigits && !run; ++width) {
                probe.width = width;
                if (isRegularFile(probe.pathOf(number))) {
                    run = findImageSequence(probe.pathOf(number));
                }
            }
            if (run) {
                ++sequences;
                if (!found) {
                    found = run;
                }
                // One run settles a group, so later runs beyond a gap are not counted: 1, 5, 6, 9,
                // 10 passes over the lone 1, yields 5 to 6 and counts once.
                break;
            }
        }
    }
    if (sequences == 0) {
        *why = translate("ImageSequence", "it is a folder, and it holds no image sequence");
        return std::nullopt;
    }
    if (sequences > 1) {
        *why = fill(
            translate(
                "ImageSequence",
                "it is a folder holding %1 image sequences: open a picture of the one to show"),
            {std::to_string(sequences)});
        return std::nullopt;
    }
    return found;
}

}  // namespace corvinel
