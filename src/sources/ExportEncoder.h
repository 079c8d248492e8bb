// An exported movie written: pictures encoded with libx264 (yuv420p) and sound with AAC into
// an MP4 file, on a thread of its own. The file is written under a temporary name beside the
// target (a PartFile) and renamed over it only once complete, so a failure or a cancel leaves
// no partial file and an earlier file of the target's name as it was.
//
// Threads:
// - the caller's (main) thread: create;
// - the export's render thread: pictureBuffer, writePicture, finish;
// - the export's decoder thread: writeSound;
// - any thread: largestAreaInMemory, sizeRefusal, cancel, error, picturesWritten, the
//   destructor (which cancels unless finished);
// - the encoder thread: conversion to yuv420p, the encoders, the muxer and the file.
// What waits for the encoder thread (pictures and sound, in order) goes through a bounded
// queue of its own; the implementation's `mutex` guards the spare buffers, the end and the
// error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;

namespace corvinel {

class ExportEncoder {
public:
    struct Settings {
        int width = 0;  // even
        int height = 0;
        int rateNum = 25;
        int rateDen = 1;
        int sampleRate = 0;  // 0: no sound
        int channels = 0;
        int crf = 18;
        std::string preset = "fast";
        std::string source;  // the movie being read, never written over
        // A recording made as it happens: the MP4 is written in fragments of about a second,
        // each playable without what follows, so that a failure part way (a full disk) keeps
        // what was written before under the target's name; a key frame every second.
        bool recording = false;
    };

    // libx264 takes at most 16384 pixels a side. libavcodec opens an encoder only while
    // (width + 128) × (height + 128) < 2^28, which every size with such sides meets up to
    // 16384 × 16128 pixels in all (16384 × 16130 is refused).
    static constexpr int kLargestSide = 16384;
    static constexpr int64_t kLargestArea = int64_t{16384} * 16128;
    // The largest area whose export fits in half the machine's memory (the view's pictures
    // have a quarter). As measured with the fast preset: libx264 holds about 125 bytes a pixel
    // and 10 more for each of its threads (one and a half for each processor), the export's
    // own framebuffer and read-backs about 25.
    static int64_t largestAreaInMemory();
    // Why width × height cannot be written here, saying which sizes can, or empty: even
    // sides of 2 to largestSide (lower than kLargestSide when OpenGL draws less), and no more
    // than libavcodec takes and memory holds.
    static std::string sizeRefusal(int width, int height, int largestSide = kLargestSide);

    // Null, with *error naming the target and saying why, when it cannot be written (see
    // targetRefusal and sizeRefusal). Stale temporary files beside the target go (see
    // removeStaleParts).
    static std::unique_ptr<ExportEncoder> create(const std::string& target,
                                                 const Settings& settings, std::string* error);
    ~ExportEncoder();
    ExportEncoder(const ExportEncoder&) = delete;
    ExportEncoder& operator=(const ExportEncoder&) = delete;

    // A buffer for the next picture (width × height × 4 bytes), to be filled and handed to
    // writePicture: the renderer reads into it, with no copy between. Waits while the encoder
    // is a few pictures behind; empty once it has failed or was cancelled.
    std::vector<uint8_t> pictureBuffer();
    // A picture of the settings' size as tightly packed BGRA rows, bottom row first when
    // bottomFirst (as GL reads them). False once the encoder has failed or was cancelled.
    bool writePicture(std::vector<uint8_t> pixels, bool bottomFirst);
    // The same placed at picture `index` of the settings' rate (a recording's time), after
    // the one before at the least: the pictures not given in between are a longer showing of
    // the one before.
    bool writePictureAt(std::vector<uint8_t> pixels, bool bottomFirst, int64_t index);
    // A picture would be taken now without waiting: a recording drops one when not.
    bool roomForPicture() const;
    // It has failed or was cancelled: it takes nothing more.
    bool stopped() const;
    // Float planar samples at the settings' rate; pts is the first sample's place in samples.
    // Copied. False once the encoder has failed or was cancelled.
    bool writeSound(const AVFrame* samples);
    // Everything given is encoded, the file completed and renamed over the target. False,
    // with *error naming the target and the reason, when that fails (nothing is left then,
    // except for a recording that failed part way: what it wrote before takes the target's
    // name, and *kept says so).
    bool finish(std::string* error, bool* kept = nullptr);
    // Stops at once: the pictures and sound still waiting are dropped, and finish() or the
    // destructor takes the temporary file away.
    void cancel();
    int64_t picturesWritten() const;

    // Seconds of wall time the encoder thread spent on each stage of the pictures, summed
    // over them: the conversion to yuv420p, and the encoding with what the muxer writes of it
    // (libx264's own threads work beneath). Read after finish.
    struct Timing {
        double convert = 0;
        double encode = 0;
    };
    Timing timing() const;

private:
    ExportEncoder();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace corvinel
