// Finding a place in a movie for a jump or a step back: seek to the key frame before it and
// decode forward, keeping the last pictures, so that the trail can be made again as it would
// have been had the movie played to there. Decoder thread only; it works on the movie's own
// FFmpeg contexts.
#pragma once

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
};

// What the seek decoded, oldest first: the target and up to `behind` pictures before it, and
// the pictures after the target that were decoded on the way (they come next in playback).
struct SeekResult {
    std::vector<AVFrame*> frames;  // owned: freed by the destructor
    size_t target = 0;             // index of the target in frames
    bool atEnd = false;            // the file ended on the way: playback goes on from the start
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
    // Called for every packet of another stream read on the way.
    std::function<void(AVPacket*)> otherPacket;
    // Asked between pictures: true gives the seek up (a newer request, a stop).
    std::function<bool()> abandon;
};

// Seeks and decodes. The decoder is left right after the last picture in result.frames (or
// at the end of the file). False when nothing could be found (the seek failed, nothing
// decoded) or the seek was given up.
bool seekAndDecode(const SeekInput& in, const SeekRequest& request, int behind, SeekResult* result);

}  // namespace corvinel
