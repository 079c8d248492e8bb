// A movie's sound stretched in time with its pitch kept, for a speed other than 1: FFmpeg's
// atempo filter, chained where one instance does not reach, fed interleaved float frames that
// belong to media times and giving the stretched frames with the media time each starts at.
// The input is made one unbroken stretch: a small gap is filled with silence and an overlap
// cut, a jump starts the stretch again from there.
//
// Threads: one at a time (the movie's decoder thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

namespace corvinel {

struct FilterFunctions;

class SoundStretch {
public:
    // The stretched frames, interleaved, and the media time of the first of them.
    using Sink = std::function<bool(const float* samples, int frames, double start)>;

    // Null when the filter cannot be made (libavfilter cannot be loaded, no atempo in this
    // FFmpeg, a speed it cannot reach).
    static std::unique_ptr<SoundStretch> make(int sampleRate, int channels, double tempo);
    ~SoundStretch();
    SoundStretch(const SoundStretch&) = delete;
    SoundStretch& operator=(const SoundStretch&) = delete;

    double tempo() const { return _tempo; }
    // Hands in frames that begin at media time `start`; what comes out goes to `sink`, whose
    // false (the output closed) ends the push and is returned.
    bool push(const float* samples, int frames, double start, const Sink& sink);
    // Everything still held, to the end of the input; the stretch then starts afresh.
    bool flush(const Sink& sink);

    // The speeds each instance takes: within what every FFmpeg's atempo reaches.
    static std::vector<double> stages(double tempo);

private:
    SoundStretch(const FilterFunctions& av, int sampleRate, int channels, double tempo);
    bool build();
    void release();
    bool feed(const float* samples, int frames, const Sink& sink);
    bool feedPiece(const float* samples, int frames, const Sink& sink);
    // The most frames handed to the filter at once.
    static constexpr int kPiece = 1024;
    bool receive(const Sink& sink);

    const FilterFunctions& _av;  // libavfilter, loaded on demand
    const int _sampleRate;
    const int _channels;
    const double _tempo;
    AVFilterGraph* _graph = nullptr;
    AVFilterContext* _source = nullptr;
    AVFilterContext* _sinkFilter = nullptr;
    AVFrame* _out = nullptr;
    bool _started = false;
    double _start = 0;       // media time of the first frame handed in since the start
    int64_t _framesIn = 0;   // frames handed in since then
    int64_t _framesOut = 0;  // frames given out since then
    std::vector<float> _silence;
};

}  // namespace corvinel
