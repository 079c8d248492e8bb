// The movie decoded once more for an export: every picture exactly once, in order, however
// long the renderer takes over each, and its sound beside them, on a thread of its own.
//
// Threads:
// - the caller's (main) thread: open, info;
// - the export's render thread: start, next, recycle, finish;
// - any thread: cancel, error, the destructor (which cancels and joins);
// - the decoder thread: demux, decode, conversion to BGRA, the sound's resampling; the sound
//   callback runs there.
// The pictures go from the decoder to the renderer through a bounded queue of their own; the
// implementation's `mutex` guards the spare picture buffers and the error.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/Size.h"
#include "platform/FrameQueue.h"

struct AVFrame;

namespace corvinel {

class PictureKeyer;

class ExportDecoder {
public:
    struct Info {
        SizeF natural;     // display size, turned as the pictures are
        int rotation = 0;  // degrees clockwise each picture is turned for display
        int rateNum = 25;  // frames per second as a fraction
        int rateDen = 1;
        int64_t frames = 0;   // pictures in one pass, as the file tells it (0 when it does not)
        double duration = 0;  // seconds from the first picture to the end; 0 when not told
        int sampleRate = 0;   // of the sound as handed on; 0 when the movie has none
        int channels = 0;
    };
    // The sound, on the decoder thread: float planar samples at info().sampleRate, whose pts
    // is the place of their first sample in the export, in samples. False stops the decoder.
    using SoundSink = std::function<bool(AVFrame* samples)>;

    // Null, with *error naming the file and saying why, when it cannot be exported.
    // `recordedRate`: as Movie::open takes it (an image sequence at it, a movie stretched to it
    // without its sound).
    static std::unique_ptr<ExportDecoder> open(const std::string& path, std::string* error,
                                               double recordedRate = 0);
    ~ExportDecoder();
    ExportDecoder(const ExportDecoder&) = delete;
    ExportDecoder& operator=(const ExportDecoder&) = delete;

    const Info& info() const;
    // Only the part from `from` to `to` seconds into the movie each pass: the pictures there
    // (those at both ends included; the first is the export's start) and the sound from the
    // first's start to the last's end; info().frames then counts them. Empty, or why not (the
    // part is not within the movie). Before start.
    std::string setRange(double from, double to);
    // The export plays at `speed` (one of kSpeeds): the pictures are the same, and the sound
    // handed on is stretched to it with its pitch kept, its pts the place in the export at
    // that speed. Beyond the speeds the sound plays at (soundPlaysAt) there is none, and
    // info() says so. Before start.
    void setSpeed(double speed);
    // Starts decoding `passes` times through the file. Pictures larger than maxPictureSize on
    // a side, or beyond the bounds of every picture the view shows (pictureSizeFor), are scaled
    // down, aspect kept. Call once.
    void start(int passes, int maxPictureSize, SoundSink sound);
    // Keys the moving parts into each picture's alpha on the decoder thread; before start.
    void setKeyer(std::shared_ptr<PictureKeyer> keyer);
    // Each picture comes with its mipmap chain, made on the decoder thread (a trail longer
    // than one frame is drawn from them); before start.
    void setMipmaps(bool on);
    // The next picture, waiting for it; null at the end, after a failure (error() says why)
    // or once cancelled.
    PicturePtr next();
    void recycle(PicturePtr picture);
    void cancel();
    // Render thread: cancels and waits for the decoder thread (its last sound handed on).
    void finish();
    // Why decoding stopped before the end, or empty.
    std::string error() const;

    // Seconds of wall time the decoder thread spent on each stage, summed over the pictures:
    // reading and decoding (the decoder's own threads work beneath), and the conversion to
    // BGRA (with the mipmap chain when there is one). Its waits for the renderer are in neither.
    // Read after finish.
    struct Timing {
        double decode = 0;
        double convert = 0;
    };
    Timing timing() const;

private:
    ExportDecoder();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace corvinel
