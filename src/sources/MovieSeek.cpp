#include "sources/MovieSeek.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <thread>
#include <utility>

#include "core/Stride.h"

namespace corvinel {

namespace {
// Time stamps of the same picture, taken apart and put together again, differ by rounding
// only; a picture this close to the place asked for is at it.
constexpr double kSamePlace = 1e-4;

void freeAll(std::deque<AVFrame*>& frames) {
    for (AVFrame*& f : frames) {
        av_frame_free(&f);
    }
    frames.clear();
}
}  // namespace

SeekResult::~SeekResult() {
    for (AVFrame*& f : frames) {
        av_frame_free(&f);
    }
    for (AVFrame*& f : strided) {
        av_frame_free(&f);
    }
}

void RecentFrames::add(AVFrame* owned) {
    const int64_t ts =
        owned->best_effort_timestamp != AV_NOPTS_VALUE ? owned->best_effort_timestamp : owned->pts;
    const double raw = ts != AV_NOPTS_VALUE
                           ? ts * _timeBase
                           : (_frames.empty() ? 0 : _frames.back().raw + _frameDuration);
    size_t bytes = 0;
    for (const AVBufferRef* buffer : owned->buf) {
        bytes += buffer ? buffer->size : 0;
    }
    _frames.push_back({owned, raw, bytes});
    _bytes += bytes;
}

void RecentFrames::trim() {
    size_t drop = 0;
    // Beyond the cursor lie pictures still to be handed on: they stay whatever the limits.
    while (drop < cursor && drop + 1 < _frames.size() &&
           (_bytes > _budget || cursor - drop > _mostKept)) {
        _bytes -= _frames[drop].bytes;
        av_frame_free(&_frames[drop].frame);
        ++drop;
    }
    _frames.erase(_frames.begin(), _frames.begin() + static_cast<long>(drop));
    cursor -= drop;
}

void RecentFrames::push(const AVFrame* frame) {
    AVFrame* kept = av_frame_clone(frame);
    if (!kept) {
        clear();  // the stretch would have a hole
        return;
    }
    add(kept);
    cursor = _frames.size();
    trim();
}

void RecentFrames::replace(std::vector<AVFrame*>& frames, size_t target) {
    clear();
    for (AVFrame*& f : frames) {
        add(f);
        f = nullptr;
    }
    frames.clear();
    cursor = std::min(target + 1, _frames.size());
    trim();
}

void RecentFrames::clear() {
    for (Entry& e : _frames) {
        av_frame_free(&e.frame);
    }
    _frames.clear();
    _bytes = 0;
    cursor = 0;
}

bool RecentFrames::find(double originRaw, const SeekRequest& request, int behind, size_t* first,
                        size_t* target) const {
    const double threshold = originRaw + request.position - kSamePlace;
    size_t anchor = 0;
    while (anchor < _frames.size() && _frames[anchor].raw < threshold) {
        ++anchor;
    }
    if (anchor == 0 || anchor == _frames.size()) {
        return false;  // not shown to be the first at the place, or beyond what is here
    }
    const auto t = static_cast<int64_t>(anchor) - std::max(0, request.framesBefore);
    const int64_t f = t - std::max(0, behind);
    if (f < 0) {
        return false;
    }
    *first = static_cast<size_t>(f);
    *target = static_cast<size_t>(t);
    return true;
}

bool seekAndDecode(const SeekInput& in, const SeekRequest& request, int behind, int spare,
                   SeekResult* result) {
    const AVStream* video = in.format->streams[in.stream];
    const double timeBase = av_q2d(video->time_base);
    const double frame = in.frameDuration > 0 ? in.frameDuration : 1.0 / 25;
    const int before = std::max(0, request.framesBefore);
    behind = std::max(0, behind);
    const int stride = std::max(1, in.stride);
    // Far enough back for every picture wanted, and a frame more for a stamp that wavers.
    const double from =
        std::max(0.0, request.position -
                          (static_cast<double>(before + strideSpan(behind, stride)) + 1) * frame);
    const auto target = static_cast<int64_t>(std::llround((in.originRaw + from) / timeBase));
    int r = avformat_seek_file(in.format, in.stream, INT64_MIN, target, target, 0);
    if (r < 0) {
        r = av_seek_frame(in.format, in.stream, target, AVSEEK_FLAG_BACKWARD);
    }
    if (r < 0) {
        return false;
    }
    avcodec_flush_buffers(in.codec);

    const double threshold = in.originRaw + request.position - kSamePlace;
    const size_t ringSize =
        static_cast<size_t>(before + (stride > 1 ? 0 : behind) + std::max(0, spare));
    std::deque<AVFrame*> ring;  // the last pictures before the place, oldest first
    std::deque<double> ringRaw;
    // Above stride 1, the last pictures on it before the place (new references), oldest first.
    std::deque<std::pair<AVFrame*, double>> onStrideRing;
    const size_t onStrideSize = static_cast<size_t>(behind + before + 1);
    // Before this (stream seconds) a packet's picture cannot be among those kept, however
    // far the decoder reorders them. Above stride 1 the kept ones reach further back than the
    // ring: nothing is passed over.
    constexpr int kReorderMargin = 16;
    const double skipBefore =
        stride > 1 ? -1e300 : threshold - static_cast<double>(ringSize + kReorderMargin) * frame;
    AVFrame* anchor = nullptr;  // the first picture at or after it
    AVFrame* f = av_frame_alloc();
    if (!f) {
        return false;
    }
    double lastRaw = -1e300;
    bool draining = false;
    bool atEnd = false;
    bool abandoned = false;
    while (!anchor && !atEnd) {
        if (in.abandon && in.abandon()) {
            abandoned = true;
            break;
        }
        int got = 0;
        while (!anchor && (got = avcodec_receive_frame(in.codec, f)) == 0) {
            const int64_t ts =
                f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
            const double raw = ts != AV_NOPTS_VALUE ? ts * timeBase : lastRaw + frame;
            lastRaw = raw;
            AVFrame* kept = av_frame_alloc();
            if (!kept) {
                av_frame_unref(f);
                continue;
            }
            av_frame_move_ref(kept, f);
            if (raw >= threshold) {
                anchor = kept;
            } else {
                const auto number =
                    static_cast<int64_t>(std::llround((raw - in.originRaw) / frame));
                if (stride > 1 && onStride(number, stride)) {
                    if (AVFrame* ref = av_frame_clone(kept)) {
                        onStrideRing.emplace_back(ref, raw);
                        if (onStrideRing.size() > onStrideSize) {
                            av_frame_free(&onStrideRing.front().first);
                            onStrideRing.pop_front();
                        }
                    }
                }
                ring.push_back(kept);
                ringRaw.push_back(raw);
                if (ring.size() > ringSize) {
                    av_frame_free(&ring.front());
                    ring.pop_front();
                    ringRaw.pop_front();
                }
            }
        }
        if (anchor) {
            break;
        }
        if (got == AVERROR_EOF) {
            atEnd = true;
            break;
        }
        if (draining) {
            continue;  // EAGAIN while draining does not happen; anything else is skipped
        }
        r = av_read_frame(in.format, in.packet);
        if (r == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (r < 0) {
            avcodec_send_packet(in.codec, nullptr);
            draining = true;
            continue;
        }
        if (in.packet->stream_index == in.stream) {
            // Pictures well before those kept need only be decoded as far as others refer to
            // them: the ones nothing refers to are left out, which spares a long way from a
            // key frame a good part of its decoding.
            const bool farBefore =
                in.packet->pts != AV_NOPTS_VALUE && in.packet->pts * timeBase < skipBefore;
            in.codec->skip_frame = farBefore ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            avcodec_send_packet(in.codec, in.packet);  // a broken packet is skipped
        } else if (in.otherPacket) {
            in.otherPacket(in.packet);
        }
        av_packet_unref(in.packet);
    }
    av_frame_free(&f);
    const auto freeStrided = [&onStrideRing] {
        for (auto& [kept, raw] : onStrideRing) {
            av_frame_free(&kept);
        }
        onStrideRing.clear();
    };
    in.codec->skip_frame = AVDISCARD_DEFAULT;
    if (abandoned) {
        freeAll(ring);
        freeStrided();
        av_frame_free(&anchor);
        return false;
    }

    // The anchor's index is ring.size() whether or not it was found (the end stands in).
    const auto anchorIndex = static_cast<int64_t>(ring.size());
    std::vector<AVFrame*> frames(ring.begin(), ring.end());
    ring.clear();
    if (anchor) {
        frames.push_back(anchor);
    }
    if (frames.empty()) {
        freeStrided();
        return false;
    }
    const int64_t wanted =
        std::clamp<int64_t>(anchorIndex - before, 0, static_cast<int64_t>(frames.size()) - 1);
    // The pictures on the stride before the target: the target is the anchor or lies in the
    // ring, whose times are known.
    const double targetRaw = wanted < anchorIndex ? ringRaw[static_cast<size_t>(wanted)] : 1e300;
    std::vector<AVFrame*> strided;
    for (auto& [kept, raw] : onStrideRing) {
        if (raw < targetRaw - kSamePlace) {
            strided.push_back(kept);
        } else {
            av_frame_free(&kept);
        }
    }
    onStrideRing.clear();
    if (strided.size() > static_cast<size_t>(behind)) {
        const size_t extra = strided.size() - static_cast<size_t>(behind);
        for (size_t i = 0; i < extra; ++i) {
            av_frame_free(&strided[i]);
        }
        strided.erase(strided.begin(), strided.begin() + static_cast<long>(extra));
    }
    const int64_t first = std::max<int64_t>(0, wanted - behind - std::max(0, spare));
    for (int64_t i = 0; i < first; ++i) {
        av_frame_free(&frames[static_cast<size_t>(i)]);
    }
    frames.erase(frames.begin(), frames.begin() + first);
    for (AVFrame*& old : result->frames) {
        av_frame_free(&old);
    }
    for (AVFrame*& old : result->strided) {
        av_frame_free(&old);
    }
    result->frames = std::move(frames);
    result->strided = std::move(strided);
    result->target = static_cast<size_t>(wanted - first);
    result->atEnd = atEnd;
    return true;
}

}  // namespace corvinel
