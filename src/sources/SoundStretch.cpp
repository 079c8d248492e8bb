#include "sources/SoundStretch.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "sources/OnDemandLibraries.h"

namespace corvinel {

namespace {
// Input that starts this close to where the last ended follows on from it.
constexpr double kFollowsOn = 0.002;
// A gap up to this long is filled with silence; a longer one (or a jump back) starts afresh.
constexpr double kLongestGap = 0.5;
// What one atempo instance takes in every FFmpeg that has it (newer ones reach further).
constexpr double kStageSlowest = 0.5;
constexpr double kStageFastest = 2.0;
}  // namespace

std::vector<double> SoundStretch::stages(double tempo) {
    if (!(tempo > 0) || !std::isfinite(tempo)) {
        return {};
    }
    // As few instances as reach, each taking the same share.
    const double reach = std::log(kStageFastest);
    const int count =
        std::max(1, static_cast<int>(std::ceil(std::fabs(std::log(tempo)) / reach - 1e-9)));
    const double each = std::pow(tempo, 1.0 / count);
    return std::vector<double>(static_cast<size_t>(count),
                               std::clamp(each, kStageSlowest, kStageFastest));
}

SoundStretch::SoundStretch(const FilterFunctions& av, int sampleRate, int channels, double tempo)
    : _av(av), _sampleRate(sampleRate), _channels(channels), _tempo(tempo) {}

std::unique_ptr<SoundStretch> SoundStretch::make(int sampleRate, int channels, double tempo) {
    if (sampleRate <= 0 || channels <= 0 || stages(tempo).empty()) {
        return nullptr;
    }
    // libavfilter comes in with the first stretch; without it, no sound at this speed.
    const FilterFunctions* av = filterFunctions();
    if (!av) {
        return nullptr;
    }
    std::unique_ptr<SoundStretch> s(new SoundStretch(*av, sampleRate, channels, tempo));
    if (!s->build()) {
        return nullptr;
    }
    return s;
}

SoundStretch::~SoundStretch() {
    release();
    av_frame_free(&_out);
}

void SoundStretch::release() {
    _av.graphFree(&_graph);
    _source = nullptr;
    _sinkFilter = nullptr;
}

bool SoundStretch::build() {
    release();
    if (!_out && !(_out = av_frame_alloc())) {
        return false;
    }
    _graph = _av.graphAlloc();
    if (!_graph) {
        return false;
    }
    // One thread: the filter is cheap, and the decoder thread is where it belongs.
    _graph->nb_threads = 1;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, _channels);
    char layoutName[64] = {};
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    av_channel_layout_uninit(&layout);
    char args[256];
    std::snprintf(args, sizeof args,
                  "sample_rate=%d:sample_fmt=flt:channel_layout=%s:time_base=1/%d", _sampleRate,
                  layoutName, _sampleRate);
    if (_av.graphCreateFilter(&_source, _av.getByName("abuffer"), "in", args, nullptr, _graph) <
        0) {
        return false;
    }
    _sinkFilter = _av.graphAllocFilter(_graph, _av.getByName("abuffersink"), "out");
    const AVSampleFormat formats[] = {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_NONE};
    if (!_sinkFilter ||
        av_opt_set_int_list(_sinkFilter, "sample_fmts", formats, AV_SAMPLE_FMT_NONE,
                            AV_OPT_SEARCH_CHILDREN) < 0 ||
        _av.initStr(_sinkFilter, nullptr) < 0) {
        return false;
    }
    const AVFilter* atempo = _av.getByName("atempo");
    if (!atempo) {
        return false;
    }
    AVFilterContext* last = _source;
    int n = 0;
    for (double stage : stages(_tempo)) {
        char name[32];
        char tempo[64];
        std::snprintf(name, sizeof name, "tempo%d", n++);
        std::snprintf(tempo, sizeof tempo, "tempo=%.9f", stage);
        AVFilterContext* next = nullptr;
        if (_av.graphCreateFilter(&next, atempo, name, tempo, nullptr, _graph) < 0 ||
            _av.link(last, 0, next, 0) < 0) {
            return false;
        }
        last = next;
    }
    if (_av.link(last, 0, _sinkFilter, 0) < 0 || _av.graphConfig(_graph, nullptr) < 0) {
        return false;
    }
    _started = false;
    _framesIn = 0;
    _framesOut = 0;
    return true;
}

bool SoundStretch::push(const float* samples, int frames, double start, const Sink& sink) {
    if (frames <= 0 || !_graph) {
        return true;
    }
    if (_started) {
        const double end = _start + static_cast<double>(_framesIn) / _sampleRate;
        const double gap = start - end;
        if (gap > kLongestGap || gap < -kLongestGap) {
            // Elsewhere on the media time line: what is held goes out, and the stretch starts
            // again here.
            if (!flush(sink)) {
                return false;
            }
        } else if (gap > kFollowsOn) {
            _silence.assign(static_cast<size_t>(std::llround(gap * _sampleRate)) * _channels, 0.0f);
            if (!feed(_silence.data(), static_cast<int>(_silence.size() / _channels), sink)) {
                return false;
            }
        } else if (gap < -kFollowsOn) {
            const auto overlap = static_cast<int>(std::llround(-gap * _sampleRate));
            if (overlap >= frames) {
                return true;
            }
            samples += static_cast<size_t>(overlap) * _channels;
            frames -= overlap;
        }
    }
    if (!_started) {
        _started = true;
        _start = start;
        _framesIn = 0;
        _framesOut = 0;
    }
    return feed(samples, frames, sink);
}

bool SoundStretch::feed(const float* samples, int frames, const Sink& sink) {
    // atempo gives a frame's stretch out only once the next one comes in: a long stretch
    // handed in at once (the sound heard again at a new speed) goes in pieces, so that all
    // but the last piece comes out now.
    while (frames > kPiece) {
        if (!feedPiece(samples, kPiece, sink)) {
            return false;
        }
        samples += static_cast<size_t>(kPiece) * _channels;
        frames -= kPiece;
    }
    return feedPiece(samples, frames, sink);
}

bool SoundStretch::feedPiece(const float* samples, int frames, const Sink& sink) {
    AVFrame* in = av_frame_alloc();
    if (!in) {
        return true;
    }
    in->format = AV_SAMPLE_FMT_FLT;
    in->sample_rate = _sampleRate;
    av_channel_layout_default(&in->ch_layout, _channels);
    in->nb_samples = frames;
    in->pts = _framesIn;
    if (av_frame_get_buffer(in, 0) < 0) {
        av_frame_free(&in);
        return true;
    }
    std::memcpy(in->data[0], samples, sizeof(float) * static_cast<size_t>(frames) * _channels);
    _framesIn += frames;
    // The source takes the frame's reference.
    const int r = _av.sourceAddFrameFlags(_source, in, 0);
    av_frame_free(&in);
    if (r < 0) {
        return true;  // this stretch of sound is lost, the rest goes on
    }
    return receive(sink);
}

bool SoundStretch::receive(const Sink& sink) {
    while (_av.sinkGetFrame(_sinkFilter, _out) >= 0) {
        const int frames = _out->nb_samples;
        // The stretched frames stand for the input in order: frame k of the output for media
        // k * tempo past the start.
        const double start = _start + static_cast<double>(_framesOut) * _tempo / _sampleRate;
        _framesOut += frames;
        const bool more =
            frames <= 0 || sink(reinterpret_cast<const float*>(_out->data[0]), frames, start);
        av_frame_unref(_out);
        if (!more) {
            return false;
        }
    }
    return true;
}

bool SoundStretch::flush(const Sink& sink) {
    if (!_graph) {
        return true;
    }
    bool more = true;
    if (_started) {
        if (_av.sourceAddFrameFlags(_source, nullptr, 0) >= 0) {
            more = receive(sink);
        }
    }
    // A filter at its end takes nothing more: a new one for what comes next.
    build();
    return more;
}

}  // namespace corvinel
