// Pictures as the viewer shows them: how every decoded picture, from a movie, a camera or an
// export's decode alike, is read (its colour matrix and range), how large it may become, how
// it is turned for display, and its conversion to the pictures' BGRA with swscale. One set of
// rules, so that what the view shows and what an export writes cannot drift apart.
//
// Beneath it, conversion with swscale's rows split over several threads: the legacy
// sws_scale() call runs on one thread whatever the context's thread count; the frame call
// does not, so pictures go through it, borrowed as frames with no copy.
//
// Threads: the free functions are pure and may be called from any thread; a PictureScaler
// belongs to one thread at a time (the caller's lock guards it when it is shared).
#pragma once

#include <cstdint>
#include <utility>

struct AVFrame;
struct AVStream;
struct SwsContext;

namespace corvinel {

struct Picture;

// ---- the rules

// How a picture's YUV values are read: the matrix (one of libavutil's AVColorSpace values,
// which swscale's coefficient tables share) and whether the values span the whole range.
struct PictureColour {
    int matrix = 0;
    bool fullRange = false;
    bool operator==(const PictureColour&) const = default;
};

// Where a picture comes from, for what its colours are when it does not say.
enum class PictureOrigin {
    File,     // a movie, for the view or an export
    Capture,  // a camera (or the stand-in for one)
};

// What a picture is tagged with, first. What is not tagged is read as general players read
// a file: BT.709 for a picture at least 1280 wide or more than 576 tall, BT.601 below that
// (an untagged 1280x536 film is HD); and a camera's as V4L2 defines its YUV formats unless
// told otherwise, BT.601 whatever its size (FFmpeg's capture passes no tag on). Limited range,
// but for the old full-range "J" formats and grey pictures, whose values span the whole
// range. A matrix swscale has no table for counts as untagged.
PictureColour pictureColour(const AVFrame* frame, PictureOrigin origin = PictureOrigin::File);

// The size a picture of that size is given, aspect kept: no side beyond `sideLimit` (the
// display's texture limit; 0 when there is none) nor FrameQueue::kPictureSideBound, and no
// more pixels than FrameQueue::kPicturePixelBound.
std::pair<int, int> pictureSizeFor(int width, int height, int sideLimit);

// Degrees clockwise (0, 90, 180, 270) a stream's pictures are turned for display: its display
// matrix (phones write one) or its older "rotate" tag, else the matrix its first picture
// carries (some decoders find the turn in the stream itself); `first` may be null.
int pictureRotation(const AVStream* video, const AVFrame* first);

// ---- the conversion

// The pictures' pixel format (libavutil's AV_PIX_FMT_BGRA), as Picture lays it out.
extern const int kPictureFormat;

// Turns decoded pictures into the pictures' format by the rules above. The swscale context is kept
// while the pictures keep their size and format, and told again when their colour changes.
class PictureScaler {
public:
    // `threads` for each conversion: 1 on a decoder thread whose decode has threads of its
    // own; kScalerThreads where the conversion should stay off a pipeline's critical path.
    explicit PictureScaler(int threads = 1, PictureOrigin origin = PictureOrigin::File)
        : _threads(threads), _origin(origin) {}
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // Converts `frame` into `picture`, scaled to the picture's size (a size from
    // pictureSizeFor), and marks it opaque when the source has no alpha (swscale fills it with
    // 255 then). False when swscale cannot convert it; the picture's pixels are then
    // undefined.
    bool convert(const AVFrame* frame, Picture& picture);

private:
    struct Key {
        int width = 0, height = 0, format = -1;
        int dstWidth = 0, dstHeight = 0;
        bool operator==(const Key&) const = default;
    };
    const int _threads;
    const PictureOrigin _origin;
    SwsContext* _sws = nullptr;
    Key _key;                   // what _sws was made for
    PictureColour _colour;      // what _sws reads pictures as
    bool _colourKnown = false;  // _colour was told to _sws
};

// ---- swscale beneath

// Threads for one export picture's conversion: beside the decoder's and the encoder's own,
// a few are enough to keep the conversion off the export's critical path.
constexpr int kScalerThreads = 4;

// A conversion context as sws_getContext makes it, with `threads` threads for each
// conversion; nullptr when the conversion is not supported.
SwsContext* makeScaler(int srcWidth, int srcHeight, int srcFormat, int dstWidth, int dstHeight,
                       int dstFormat, int flags, int threads);

// Converts a whole picture from `src` into a packed picture of one plane at `dst` (rows of
// `dstStride` bytes) in the context's output size and format. A negative stride reads or
// writes the rows from the last up, with the pointer at the last row. False when swscale
// fails.
bool scaleFrame(SwsContext* sws, const AVFrame* src, uint8_t* dst, int dstStride);

// The same from a packed picture of one plane in memory.
bool scalePacked(SwsContext* sws, const uint8_t* src, int srcStride, int srcWidth, int srcHeight,
                 int srcFormat, AVFrame* dst);

}  // namespace corvinel
