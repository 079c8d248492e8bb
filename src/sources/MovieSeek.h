// Finding a place in a movie for a jump or a step back: seek to the key frame before it and
// decode forward, keeping the last pictures, so that the trail can be made again as it would
// have been had the movie played to there. Decoder thread only; it works on the movie's own
// FFmpeg contexts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace corvinel {

// Where to go: the picture `framesBefore` pictures before the first one at or after
// `position` (seconds from the movie's first picture). A jump has framesBefore 0; a step back
// from the picture at p asks for (p, 1), two steps (p, 2). Past the end, the first picture
// "after" it is the end itself: (end, 1) is the last picture.
struct SeekRequest {
    double position = 0;
    int framesBefore = 0;
    // The picture found follows on after the one in front, as after a loop point, in place of
    // the pictures queued behind it, instead of starting a trail made again (a section's end
    // set at the picture in front: its start comes next).
    bool follow = false;
};

// What the seek decoded, oldest first: the target and up to `behind` pictures before it, and
// the pictures after the target that were decoded on the way (they come next in playback).
struct SeekResult {
    std::vector<AVFrame*> frames;  // owned: freed by the destructor
    size_t target = 0;             // index of the target in frames
    // Above stride 1: up to `behind` pictures on the stride before the target, oldest first
    // (owned; they may share their buffers with those in `frames`).
    std::vector<AVFrame*> strided;
    bool atEnd = false;  // the file ended on the way: playback goes on from the start
    SeekResult() = default;
    SeekResult(const SeekResult&) = delete;
    SeekResult& operator=(const SeekResult&) = delete;
    ~SeekResult();
};

struct SeekInput {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    double originRaw = 0;      // stream seconds of the movie's first picture
    double frameDuration = 0;  // the nominal one
    // The trail's stride: above 1, the pictures wanted behind the target are those on it.
    int stride = 1;
    // Called for every packet of another stream read on the way.
    std::function<void(AVPacket*)> otherPacket;
    // Asked between pictures: true gives the seek up (a newer request, a stop).
    std::function<bool()> abandon;
};

// The pictures decoded last, in the order they were decoded (one unbroken stretch of the
// movie since the last seek or loop), kept as the decoder gave them (reference-counted, in
// their own pixel format: a 1080p yuv420p picture takes 3.1 MB, where its BGRA would take
// 8.3) up to a byte budget and a number of pictures: a step back among them, the usual one,
// needs no seek and no decoding, and only the pictures it brings in are converted. A cursor
// marks the first one not yet handed on: those after a place found here come next.
class RecentFrames {
public:
    explicit RecentFrames(size_t budget) : _budget(budget) {}
    ~RecentFrames() { clear(); }
    RecentFrames(const RecentFrames&) = delete;
    RecentFrames& operator=(const RecentFrames&) = delete;

    void setTiming(double timeBase, double frameDuration) {
        _timeBase = timeBase;
        _frameDuration = frameDuration;
    }
    // At most this many handed-on pictures are kept (the decoder's rate and the trail say how
    // many a step back can want); the budget in bytes holds beside it.
    void setMostKept(size_t frames) { _mostKept = std::max<size_t>(frames, 1); }
    // Keeps a reference to a picture just decoded (it is handed on now: the cursor goes past
    // it), letting go of the oldest handed-on ones beyond the budget.
    void push(const AVFrame* frame);
    // Takes the pictures a seek decoded (oldest first); the cursor goes after `target`.
    void replace(std::vector<AVFrame*>& frames, size_t target);
    void clear();
    // Where the request's target is, with `behind` pictures before it, when all of them are
    // here: their indices [*first, *target]. The stretch must show the target is the one
    // asked for (a picture before the place is here too).
    bool find(double originRaw, const SeekRequest& request, int behind, size_t* first,
              size_t* target) const;

    size_t size() const { return _frames.size(); }
    AVFrame* operator[](size_t i) const { return _frames[i].frame; }
    double rawAt(size_t i) const { return _frames[i].raw; }
    size_t cursor = 0;

private:
    struct Entry {
        AVFrame* frame;
        double raw;
        size_t bytes;
    };
    void add(AVFrame* owned);
    void trim();

    std::vector<Entry> _frames;
    size_t _bytes = 0;
    size_t _budget;
    size_t _mostKept = SIZE_MAX;
    double _timeBase = 1.0 / 90000;
    double _frameDuration = 1.0 / 25;
};

// Seeks and decodes. The decoder is left right after the last picture in result.frames (or
// at the end of the file). False when nothing could be found (the seek failed, nothing
// decoded) or the seek was given up.
// `behind` pictures before the target are wanted; up to `spare` more before them are kept
// when they are decoded on the way anyway (for steps back after this one). Above stride 1,
// the `behind` pictures are those on the stride before the target (result.strided), found
// as far back as they lie, and only `spare` pictures are kept in an unbroken stretch.
bool seekAndDecode(const SeekInput& in, const SeekRequest& request, int behind, int spare,
                   SeekResult* result);

}  // namespace corvinel
