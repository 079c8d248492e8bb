/*
 * Estimates a movie's background as the median of pictures sampled evenly over a stretch of it.
 * The search opens the movie twice: as a Movie for its name, length and sequence, then through a
 * Sampler with its own decoder, which finds a picture for each place to be scaled and collected. A
 * BackgroundFinder runs this on its own thread, stores the outcome under a mutex, raises a flag
 * and calls back. One atomic cancel flag, polled along the way, lets the destructor end the work
 * early.
 */
#include "sources/BackgroundFinder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "core/Translate.h"
#include "platform/FrameQueue.h"
#include "sources/LocalFile.h"
#include "sources/Movie.h"
#include "sources/Scaler.h"

namespace corvinel {

namespace {
constexpr unsigned kMaxDecoderThreads = 8;
// What the pictures a background is estimated from may take together.
constexpr size_t kSampleBytes = size_t{256} << 20;

// One search's demuxer and decoder. The request and the cancel flag are borrowed and must outlive
// it; format comes from input and is not freed here. Call pictureAt only after open has succeeded.
struct Sampler {
    const BackgroundFinder::Request& request;
    const std::atomic<bool>* cancel;
    std::unique_ptr<LocalFile> input;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    PictureScaler scaler{kScalerThreads};
    int64_t lastPts = AV_NOPTS_VALUE;  // of the picture decoded last
    bool atEnd = false;

    Sampler(const BackgroundFinder::Request& r, const std::atomic<bool>* c)
        : request(r), cancel(c) {}
    ~Sampler() {
        // This body runs before the members are destroyed, so the decoder goes while input is
        // still open. The free calls accept null, which an open that stopped halfway leaves
        // behind.
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
    bool cancelled() const { return cancel && cancel->load(); }

    // Returns an empty string on success, otherwise a clause that find sets into its own sentence
    // after the movie's name. What was made before a failure is left to the destructor.
    std::string open(const std::string& absolute, const std::optional<ImageSequence>& sequence) {
        std::string reason;
        LocalFile::Stopped stopped = [this] { return cancelled(); };
        const double rate = request.recordedRate;
        input = sequence ? LocalFile::openSequence(
                               *sequence, rate > 0 ? rate : Movie::kSequenceRate, &reason, stopped)
                         : LocalFile::open(absolute, &reason, stopped);
        if (!input) {
            return reason;
        }
        format = input->format();
        int r = avformat_find_stream_info(format, nullptr);
        if (r < 0) {
            return fill(translate("Export", "its streams could not be read (%1)"), {avError(r)});
        }
        const AVCodec* decoder = nullptr;
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (index < 0 || !decoder) {
            return translate("Export", "it has no video that can be decoded");
        }
        stream = format->streams[index];
        // A sequence already got the recorded rate when it was opened; another file is stretched
        // to it here, before its time base is read below.
        if (!sequence && rate > 0) {
            stretchToRecordedRate(format, stream, rate);
        }
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (static_cast<int>(i) != index) {
                format->streams[i]->discard = AVDISCARD_ALL;
            }
        }
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, stream->codecpar) < 0) {
            return translate("Export", "its video decoder could not be set up");
        }
        codec->pkt_timebase = stream->time_base;
        // hardware_concurrency may return 0 when it cannot tell; the clamp makes that one thread.
        codec->thread_count = static_cast<int>(
            std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDecoderThreads));
        codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        // Pictures nothing refers to are not needed: any picture near each place will do.
        codec->skip_frame = AVDISCARD_NONREF;
        if ((r = avcodec_open2(codec, decoder, nullptr)) < 0) {
            return fill(translate("Export", "its video decoder could not be opened (%1)"),
                        {avError(r)});
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet && frame ? std::string() : translate("Export", "out of memory");
    }

    int64_t timestampOf(const AVFrame* f) const {
        return f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    }

    // Decodes on to the first picture at or after `target` (stream time base), seeking there
    // first unless it is reached sooner by decoding on from the picture decoded last. The
    // picture is left in `frame`; false when there is none (the end, with no picture after).
    bool pictureAt(int64_t target) {
        const AVIndexEntry* key =
            avformat_index_get_entry_from_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
        // Decoding on pays when no key picture lies between the last picture and the target. With
        // the last at 500 and the target at 900, a key at 400 means decoding on, a key at 800 a
        // seek. After the end the decoder is drained and needs the flush below, so it seeks then
        // too.
        const bool onward = lastPts != AV_NOPTS_VALUE && lastPts < target && key &&
                            key->timestamp <= lastPts && !atEnd;
        if (!onward) {
            if (av_seek_frame(format, stream->index, target, AVSEEK_FLAG_BACKWARD) < 0 &&
                av_seek_frame(format, stream->index, target,
                              AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
                return false;
            }
            // Drops pictures from before the seek and lets a drained decoder take packets again.
            avcodec_flush_buffers(codec);
            atEnd = false;
        }
        // False from the moment reading ends until the drain request is sent: the null packet goes
        // in once, then the loop receives what is left until AVERROR_EOF.
        bool sent = true;
        while (!cancelled()) {
            const int got = avcodec_receive_frame(codec, frame);
            if (got >= 0) {
                const int64_t ts = timestampOf(frame);
                lastPts = ts;
                // A picture without a timestamp cannot be compared with the target and is taken as
                // it is.
                if (ts == AV_NOPTS_VALUE || ts >= target) {
                    return true;
                }
                av_frame_unref(frame);
                continue;
            }
            if (got == AVERROR_EOF) {
                atEnd = true;
                return false;
            }
            if (!sent) {
                avcodec_send_packet(codec, nullptr);  // drain what the threads hold
                sent = true;
                continue;
            }
            const int r = av_read_frame(format, packet);
            if (r == AVERROR(EAGAIN)) {
                continue;
            }
            // A read error counts as the end, so pictures still in the decoder come out.
            if (r < 0) {
                sent = false;
                continue;
            }
            if (packet->stream_index == stream->index) {
                avcodec_send_packet(codec, packet);  // a broken packet is skipped
            }
            av_packet_unref(packet);
        }
        return false;
    }
};
}  // namespace

std::shared_ptr<const Background> BackgroundFinder::find(const Request& request, std::string* error,
                                                         const std::atomic<bool>* cancel) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<const Background> {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    std::string why;
    std::unique_ptr<Movie> probe = Movie::open(request.path, &why, cancel, request.recordedRate);
    if (!probe) {
        return fail(why);
    }
    const std::string name = probe->displayName();
    std::error_code ec;
    const std::string absolute =
        std::filesystem::absolute(request.path, ec).lexically_normal().string();
    Sampler sampler(request, cancel);
    std::string reason = sampler.open(ec ? request.path : absolute, probe->sequence());
    if (!reason.empty()) {
        if (sampler.input && !sampler.input->refusal().empty()) {
            reason = sampler.input->refusal();
        }
        return fail(
            fill(translate("Export", "Could not open \u201c%1\u201d: %2."), {name, reason}));
    }
    sampler.input->probed();

    const double duration = probe->duration();
    const double frame = probe->frameDuration() > 0 ? probe->frameDuration() : 1.0 / 25;
    const double from = std::clamp(request.from, 0.0, std::max(0.0, duration));
    // A negative end, or one past the movie, means the movie's end. An end before the start gives
    // a span of 0 below.
    const double to = request.to < 0 || request.to > duration ? duration : request.to;
    const double span = std::max(0.0, to - from);
    // Both ends count: 2 s at 0.04 s a picture gives 51.
    const int64_t pictures = probe->isSequence()
                                 ? probe->sequenceLength()
                                 : static_cast<int64_t>(std::llround(span / frame)) + 1;
    const AVCodecParameters* par = sampler.stream->codecpar;
    const auto [w, h] = pictureSizeFor(par->width, par->height, request.maxPictureSize);
    const int count = backgroundSamples(pictures, w, h, kSampleBytes);

    const AVRational base = sampler.stream->time_base;
    const int64_t start =
        sampler.stream->start_time != AV_NOPTS_VALUE ? sampler.stream->start_time : 0;
    std::vector<PicturePtr> samples;
    // From 0 over 10 s, 4 samples fall at 1.25, 3.75, 6.25 and 8.75 s. The rising order is what
    // lets pictureAt decode on instead of seeking.
    for (int i = 0; i < count && !(cancel && cancel->load()); ++i) {
        // The middle of each of `count` even parts of the stretch.
        const double at = from + span * (i + 0.5) / count;
        // Seconds become stream ticks, counted from the stream's own start: 1.5 s in a 1/90000
        // base is start + 135000.
        const int64_t target = start + static_cast<int64_t>(std::llround(at / av_q2d(base)));
        if (!sampler.pictureAt(target)) {
            continue;  // past the last picture: the others make the estimate
        }
        const AVFrame* f = sampler.frame;
        if (f->width > 0 && f->height > 0) {
            const auto [pw, ph] = pictureSizeFor(f->width, f->height, request.maxPictureSize);
            // The median takes one stride, width and height for all samples, so a picture that
            // scales to another size is left out.
            if (pw == w && ph == h) {
                auto picture = std::make_unique<Picture>(w, h);
                if (sampler.scaler.convert(f, *picture)) {
                    samples.push_back(std::move(picture));
                }
            }
        }
        av_frame_unref(sampler.frame);
    }
    // Checked before the empty case, since a cancelled loop may leave no samples, or fewer than
    // planned.
    if (cancel && cancel->load()) {
        return fail("cancelled");
    }
    if (samples.empty()) {
        return fail(fill(translate("MovingParts",
                                   "No background could be found for \u201c%1\u201d: "
                                   "none of its pictures could be decoded."),
                         {name}));
    }
    // These pointers borrow from samples, which must live until medianBackground returns.
    std::vector<const uint8_t*> rows;
    for (const PicturePtr& p : samples) {
        rows.push_back(p->data);
    }
    return std::make_shared<const Background>(
        medianBackground(rows, samples.front()->stride, w, h, request.threads));
}

BackgroundFinder::BackgroundFinder(Request request, std::function<void()> done)
    : _request(std::move(request)) {
    // The thread uses this object throughout and also runs done, so done must not destroy the
    // finder: the destructor would then join its own thread.
    _thread = std::thread([this, done = std::move(done)] {
        std::string why;
        std::shared_ptr<const Background> background = find(_request, &why, &_cancel);
        {
            std::lock_guard lock(_mutex);
            _background = std::move(background);
            _error = std::move(why);
        }
        // Raised after the results are stored, so a thread that reads true with acquire order
        // finds them in place; done comes last for the same reason.
        _finished.store(true, std::memory_order_release);
        if (done && !_cancel.load()) {
            done();
        }
    });
}

BackgroundFinder::~BackgroundFinder() {
    // Cancel comes before the join, which would otherwise wait for the whole search. Joining keeps
    // the members alive until the thread has stopped using them.
    _cancel = true;
    if (_thread.joinable()) {
        _thread.join();
    }
}

std::shared_ptr<const Background> BackgroundFinder::background() const {
    // Null until the thread has stored a background, and still null after a failure.
    std::lock_guard lock(_mutex);
    return _background;
}

std::string BackgroundFinder::error() const {
    std::lock_guard lock(_mutex);
    return _error;
}

}  // namespace corvinel
