#include "sources/ExportDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/BoundedQueue.h"
#include "core/Speed.h"
#include "core/StageTimer.h"
#include "core/Translate.h"
#include "sources/LocalFile.h"
#include "sources/Movie.h"
#include "sources/PictureKeyer.h"
#include "sources/Scaler.h"
#include "sources/SoundStretch.h"

namespace corvinel {

namespace {
constexpr size_t kPicturesAhead = 4;
constexpr unsigned kMaxDecoderThreads = 8;
// Seconds before a part's start that its seek reads from.
constexpr double kSoundAhead = 0.25;

// The rates AAC can be written at; another rate is resampled to 48 kHz.
int soundRate(int rate) {
    static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                     24000, 22050, 16000, 12000, 11025, 8000};
    return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates) ? rate : 48000;
}
}  // namespace

struct ExportDecoder::Impl {
    Info info;
    std::string name;
    std::unique_ptr<LocalFile> input;
    AVFormatContext* format = nullptr;  // input's
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    AVRational videoBase{1, 1};
    AVRational audioBase{1, 1};
    double origin = 0;  // stream seconds of the first picture
    // The part exported, in seconds into the movie (the whole of it unless set).
    bool ranged = false;
    double from = 0;
    double to = 0;
    double frame = 1.0 / 25;  // one picture at the frame rate

    // Decoder thread only.
    PictureScaler scaler{kScalerThreads};
    std::shared_ptr<PictureKeyer> keyer;  // set before the thread starts
    bool mipmaps = false;                 // set before the thread starts
    SwrContext* swr = nullptr;
    int passes = 1;
    int maxPictureSize = 0;
    int64_t delivered = 0;   // pictures handed on in all passes so far
    double passStart = 0;    // the export's seconds at this pass's first picture
    int64_t passFirst = 0;   // `delivered` at this pass's first picture
    bool videoDone = false;  // this pass's pictures past the part's end were reached
    bool audioDone = false;  // and its sound's
    SoundSink sound;
    // The speed the export plays at, and the sound stretched to it (null at 1, and beyond the
    // speeds the sound plays at, where there is no sound).
    double speed = 1;
    std::unique_ptr<SoundStretch> stretch;
    std::vector<float> interleaved;  // what goes into the stretch
    Timing timing;

    std::thread thread;
    std::atomic<bool> stop{false};
    // The decoded pictures on their way to the renderer: closed at the end, aborted on a
    // cancel.
    BoundedQueue<PicturePtr> ready{kPicturesAhead};
    mutable std::mutex mutex;
    std::deque<PicturePtr> spare;  // mutex
    std::string failure;           // mutex

    ~Impl() {
        cancel();
        if (thread.joinable()) {
            thread.join();
        }
        swr_free(&swr);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        format = nullptr;
        input.reset();
    }
    void cancel() {
        stop = true;
        ready.abort();
    }
    void fail(const std::string& reason) {
        std::lock_guard lock(mutex);
        if (failure.empty()) {
            failure =
                fill(translate("Export", "Could not read \u201c%1\u201d: %2."), {name, reason});
        }
    }
    std::string openStreams(const std::string& url, const std::optional<ImageSequence>& sequence,
                            double recordedRate);
    void run();
    bool pass();
    bool receiveVideo();
    bool receiveAudio(AVFrame* frame);
    bool deliver(AVFrame* f);
    // Sound whose pts is its place in the export at normal speed, handed on at the export's
    // speed; and what the stretch still holds at the end.
    bool handOn(AVFrame* samples);
    bool handOnStretched(const float* samples, int frames, double start);
    // Cuts resampled sound that starts `seconds` into the movie to the part exported, from
    // its first picture's start to its last one's end; where it starts now.
    double cut(AVFrame* samples, double seconds);
};

double ExportDecoder::Impl::cut(AVFrame* samples, double seconds) {
    const double rate = info.sampleRate;
    const int64_t n = samples->nb_samples;
    const double end = to + frame;
    const int64_t drop = std::clamp<int64_t>(std::llround((from - seconds) * rate), 0, n);
    const int64_t until =
        std::isfinite(end) ? std::clamp<int64_t>(std::llround((end - seconds) * rate), 0, n) : n;
    const int64_t keep = std::max<int64_t>(0, until - drop);
    if (seconds + static_cast<double>(n) / rate >= end) {
        audioDone = true;
    }
    if (drop > 0 && keep > 0) {
        for (int c = 0; c < samples->ch_layout.nb_channels; ++c) {
            auto* plane = reinterpret_cast<float*>(samples->extended_data[c]);
            std::memmove(plane, plane + drop, static_cast<size_t>(keep) * sizeof(float));
        }
    }
    samples->nb_samples = static_cast<int>(keep);
    return seconds + static_cast<double>(drop) / rate;
}

std::string ExportDecoder::Impl::openStreams(const std::string& absolute,
                                             const std::optional<ImageSequence>& sequence,
                                             double recordedRate) {
    std::string reason;
    // The export's cancel ends a wait of the demuxer (a live playlist's next reading) too.
    LocalFile::Stopped stopped = [this] { return stop.load(); };
    input = sequence ? LocalFile::openSequence(
                           *sequence, recordedRate > 0 ? recordedRate : Movie::kSequenceRate,
                           &reason, stopped)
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
    videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (videoStream < 0 || !decoder) {
        return translate("Export", "it has no video that can be decoded");
    }
    AVStream* stream = format->streams[videoStream];
    const bool stretched = !sequence && recordedRate > 0;
    if (stretched) {
        stretchToRecordedRate(format, stream, recordedRate);
    }
    video = avcodec_alloc_context3(decoder);
    if (!video || avcodec_parameters_to_context(video, stream->codecpar) < 0) {
        return translate("Export", "its video decoder could not be set up");
    }
    video->pkt_timebase = stream->time_base;
    video->thread_count =
        static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDecoderThreads));
    video->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if ((r = avcodec_open2(video, decoder, nullptr)) < 0) {
        return fill(translate("Export", "its video decoder could not be opened (%1)"),
                    {avError(r)});
    }
    videoBase = stream->time_base;
    origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time * av_q2d(videoBase) : 0;
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) {
        rate = stream->r_frame_rate;
    }
    if (rate.num > 0 && rate.den > 0) {
        info.rateNum = rate.num;
        info.rateDen = rate.den;
    }
    info.frames = sequence ? sequence->length() : stream->nb_frames > 0 ? stream->nb_frames : 0;
    if (info.frames == 0 && format->duration > 0) {
        info.frames = static_cast<int64_t>(std::llround(
            static_cast<double>(format->duration) / AV_TIME_BASE * info.rateNum / info.rateDen));
    }

    const AVCodec* soundDecoder = nullptr;
    // Sound recorded with pictures at another rate would no longer match them.
    audioStream = stretched ? -1
                            : av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoStream,
                                                  &soundDecoder, 0);
    if (audioStream >= 0 && soundDecoder) {
        AVStream* s = format->streams[audioStream];
        audio = avcodec_alloc_context3(soundDecoder);
        if (audio && avcodec_parameters_to_context(audio, s->codecpar) >= 0 &&
            (audio->pkt_timebase = s->time_base, avcodec_open2(audio, soundDecoder, nullptr)) >=
                0 &&
            audio->sample_rate > 0 && audio->ch_layout.nb_channels > 0) {
            audioBase = s->time_base;
            info.sampleRate = soundRate(audio->sample_rate);
            info.channels = std::min(audio->ch_layout.nb_channels, 2);
        } else {
            avcodec_free_context(&audio);
            audioStream = -1;
        }
    } else {
        audioStream = -1;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != videoStream && static_cast<int>(i) != audioStream) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    return {};
}

void ExportDecoder::Impl::run() {
    for (int p = 0; p < passes && !stop; ++p) {
        passStart = static_cast<double>(delivered) * info.rateDen / info.rateNum;
        passFirst = delivered;
        videoDone = false;
        audioDone = false;
        if (p > 0 || (ranged && from > 0)) {
            const int64_t start = format->streams[videoStream]->start_time != AV_NOPTS_VALUE
                                      ? format->streams[videoStream]->start_time
                                      : 0;
            // To the key frame before the part's first picture, and a little before, for the
            // sound stored ahead of it.
            const int64_t target =
                start + (ranged
                             ? std::llround(std::max(0.0, from - kSoundAhead) / av_q2d(videoBase))
                             : int64_t{0});
            const int r = av_seek_frame(format, videoStream, target, AVSEEK_FLAG_BACKWARD);
            if (r < 0) {
                fail(fill(translate("Export", "it could not be read again from its start (%1)"),
                          {avError(r)}));
                break;
            }
            avcodec_flush_buffers(video);
            if (audio) {
                avcodec_flush_buffers(audio);
            }
        }
        const int64_t before = delivered;
        if (!pass()) {
            break;
        }
        if (delivered == before && !stop) {
            fail(translate("Export", "none of its pictures could be decoded"));
            break;
        }
    }
    if (stretch && sound && !stop) {
        // The sound's last stretch, before the renderer can see the end.
        stretch->flush([this](const float* samples, int frames, double start) {
            return handOnStretched(samples, frames, start);
        });
    }
    ready.close();
}

bool ExportDecoder::Impl::handOn(AVFrame* samples) {
    if (!stretch) {
        return sound(samples);
    }
    const int channels = info.channels;
    const int frames = samples->nb_samples;
    interleaved.resize(static_cast<size_t>(frames) * channels);
    for (int c = 0; c < channels; ++c) {
        const auto* plane = reinterpret_cast<const float*>(samples->extended_data[c]);
        for (int i = 0; i < frames; ++i) {
            interleaved[static_cast<size_t>(i) * channels + c] = plane[i];
        }
    }
    return stretch->push(interleaved.data(), frames,
                         static_cast<double>(samples->pts) / info.sampleRate,
                         [this](const float* out, int count, double start) {
                             return handOnStretched(out, count, start);
                         });
}

bool ExportDecoder::Impl::handOnStretched(const float* samples, int frames, double start) {
    AVFrame* out = av_frame_alloc();
    if (!out) {
        return false;
    }
    av_channel_layout_default(&out->ch_layout, info.channels);
    out->format = AV_SAMPLE_FMT_FLTP;
    out->sample_rate = info.sampleRate;
    out->nb_samples = frames;
    bool ok = av_frame_get_buffer(out, 0) >= 0;
    if (ok) {
        const int channels = info.channels;
        for (int c = 0; c < channels; ++c) {
            auto* plane = reinterpret_cast<float*>(out->extended_data[c]);
            for (int i = 0; i < frames; ++i) {
                plane[i] = samples[static_cast<size_t>(i) * channels + c];
            }
        }
        // `start` is the place at normal speed; the export plays it 1/speed later.
        out->pts = std::llround(start / speed * info.sampleRate);
        ok = sound(out);
    }
    av_frame_free(&out);
    return ok;
}

// One pass through the file; false when it stopped short.
bool ExportDecoder::Impl::pass() {
    AVPacket* packet = av_packet_alloc();
    AVFrame* samples = av_frame_alloc();
    bool ok = packet && samples;
    bool reading = ok;
    // A part of the movie ends once its pictures and its sound have.
    while (reading && !stop && !(videoDone && (audioDone || !audio || !sound))) {
        int r;
        {
            StageTimer timer(timing.decode);
            r = av_read_frame(format, packet);
        }
        if (r == AVERROR(EAGAIN)) {
            continue;
        }
        if (r < 0) {
            if (r != AVERROR_EOF) {
                fail(fill(translate("Export", "it could not be read to its end (%1)"),
                          {avError(r)}));
                ok = false;
            }
            break;
        }
        if (packet->stream_index == videoStream) {
            if (!videoDone) {
                {
                    StageTimer timer(timing.decode);
                    avcodec_send_packet(video, packet);  // a broken packet is skipped
                }
                reading = receiveVideo();
            }
        } else if (packet->stream_index == audioStream && !audioDone) {
            avcodec_send_packet(audio, packet);
            reading = receiveAudio(samples);
        }
        av_packet_unref(packet);
    }
    ok = ok && reading && !stop;
    if (ok) {
        {
            StageTimer timer(timing.decode);
            avcodec_send_packet(video, nullptr);
        }
        ok = receiveVideo();
        if (audio) {
            avcodec_send_packet(audio, nullptr);
            ok = receiveAudio(samples) && ok;
        }
    }
    av_frame_free(&samples);
    av_packet_free(&packet);
    return ok && !stop;
}

bool ExportDecoder::Impl::receiveVideo() {
    AVFrame* frame = av_frame_alloc();
    bool ok = frame != nullptr;
    while (ok && !stop) {
        int r;
        {
            StageTimer timer(timing.decode);
            r = avcodec_receive_frame(video, frame);
        }
        if (r < 0) {
            break;  // EAGAIN, the end, or a broken picture: skipped
        }
        ok = deliver(frame);
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    return ok && !stop;
}

bool ExportDecoder::Impl::deliver(AVFrame* f) {
    if (f->width <= 0 || f->height <= 0) {
        return true;
    }
    if (ranged) {
        const int64_t ts =
            f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        const double position = ts != AV_NOPTS_VALUE ? ts * av_q2d(videoBase) - origin : from;
        // Half a picture's leeway: the ends are pictures' places, rounded.
        if (position < from - frame / 2) {
            return true;  // decoded from the key frame before the part
        }
        if (position > to + frame / 2) {
            videoDone = true;
            return true;
        }
    }
    // Within the view's bounds too, so that the export draws what the view shows.
    const auto [w, h] = pictureSizeFor(f->width, f->height, maxPictureSize);
    // Only once there is room: the picture's buffer is not taken while the renderer is behind.
    if (ready.waitForRoom() != BoundedQueue<PicturePtr>::Status::Done) {
        return false;
    }
    const bool chain = mipmaps && Picture::chainBytes(w, h) > 0;  // a 1x1 picture has none
    PicturePtr picture;
    {
        std::lock_guard lock(mutex);
        for (auto it = spare.begin(); it != spare.end(); ++it) {
            if ((*it)->width == w && (*it)->height == h && (*it)->chainRoom() == chain) {
                picture = std::move(*it);
                spare.erase(it);
                break;
            }
        }
    }
    if (!picture) {
        picture = std::make_unique<Picture>(w, h, chain);
    }
    picture->forgetChain();
    bool converted;
    {
        StageTimer timer(timing.convert);
        converted = scaler.convert(f, *picture);
    }
    if (!converted) {
        fail(translate("Export", "its pictures could not be converted"));
        return false;
    }
    picture->rotation = info.rotation;
    picture->sequence = delivered;
    picture->number = delivered - passFirst;  // every picture of the file is delivered
    picture->pts = static_cast<double>(delivered) * info.rateDen / info.rateNum;
    picture->keyed = false;  // a spare may have been keyed
    if (keyer) {
        keyer->key(*picture, picture->pts);
    }
    if (chain) {
        StageTimer timer(timing.convert);
        picture->makeChain();
    }
    ++delivered;
    return ready.push(std::move(picture)) == BoundedQueue<PicturePtr>::Status::Done;
}

bool ExportDecoder::Impl::receiveAudio(AVFrame* frame) {
    while (!stop) {
        if (avcodec_receive_frame(audio, frame) < 0) {
            return true;
        }
        if (frame->nb_samples <= 0 || !sound) {
            av_frame_unref(frame);
            continue;
        }
        if (!swr) {
            AVChannelLayout out{}, in{};
            av_channel_layout_default(&out, info.channels);
            if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                av_channel_layout_default(&in, frame->ch_layout.nb_channels);
            } else {
                av_channel_layout_copy(&in, &frame->ch_layout);
            }
            const int r = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLTP, info.sampleRate, &in,
                                              static_cast<AVSampleFormat>(frame->format),
                                              frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
            if (r < 0 || swr_init(swr) < 0) {
                swr_free(&swr);
                sound = nullptr;  // the pictures go on without their sound
                av_frame_unref(frame);
                continue;
            }
        }
        const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                               ? frame->best_effort_timestamp
                               : frame->pts;
        AVFrame* out = av_frame_alloc();
        if (!out) {
            return false;
        }
        av_channel_layout_default(&out->ch_layout, info.channels);
        out->format = AV_SAMPLE_FMT_FLTP;
        out->sample_rate = info.sampleRate;
        const double held =
            static_cast<double>(swr_get_delay(swr, info.sampleRate)) / info.sampleRate;
        bool ok = swr_convert_frame(swr, out, frame) >= 0;
        double seconds = ts != AV_NOPTS_VALUE ? ts * av_q2d(audioBase) - origin - held : 0;
        if (ok && ranged && out->nb_samples > 0) {
            seconds = cut(out, seconds);
        }
        if (ok && out->nb_samples > 0) {
            out->pts = static_cast<int64_t>(
                std::llround((passStart + seconds - (ranged ? from : 0)) * info.sampleRate));
            ok = handOn(out);
        }
        av_frame_free(&out);
        av_frame_unref(frame);
        if (!ok) {
            return false;
        }
    }
    return false;
}

ExportDecoder::ExportDecoder() : _impl(std::make_unique<Impl>()) {}
ExportDecoder::~ExportDecoder() = default;

std::unique_ptr<ExportDecoder> ExportDecoder::open(const std::string& path, std::string* error,
                                                   double recordedRate) {
    // The same checks and the same picture as the view's: what plays there exports.
    std::string why;
    std::unique_ptr<Movie> probe = Movie::open(path, &why, nullptr, recordedRate);
    if (!probe) {
        if (error) {
            *error = why;
        }
        return nullptr;
    }
    std::unique_ptr<ExportDecoder> decoder(new ExportDecoder());
    Impl& d = *decoder->_impl;
    d.name = probe->displayName();
    d.info.duration = probe->duration();
    d.frame = probe->frameDuration() > 0 ? probe->frameDuration() : d.frame;
    d.info.natural = probe->naturalSize();
    d.info.rotation = probe->rotation();
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    std::string reason = d.openStreams(ec ? path : absolute, probe->sequence(), recordedRate);
    if (!reason.empty()) {
        if (d.input && !d.input->refusal().empty()) {
            reason = d.input->refusal();
        }
        if (error) {
            *error =
                fill(translate("Export", "Could not open \u201c%1\u201d: %2."), {d.name, reason});
        }
        return nullptr;
    }
    d.input->probed();
    return decoder;
}

const ExportDecoder::Info& ExportDecoder::info() const {
    return _impl->info;
}

std::string ExportDecoder::setRange(double from, double to) {
    Impl& d = *_impl;
    const double duration = d.info.duration;
    const double half = d.frame / 2;
    if (!(from >= 0) || !(to >= from) ||
        (duration > 0 && (from > duration - half || to > duration + half))) {
        char fromText[32];
        char toText[32];
        char lasts[32];
        std::snprintf(fromText, sizeof fromText, "%.3f", from);
        std::snprintf(toText, sizeof toText, "%.3f", to);
        std::snprintf(lasts, sizeof lasts, "%.3f", duration);
        return duration > 0
                   ? fill(translate("Export",
                                    "Could not export \u201c%1\u201d: %2 s to %3 s is not within "
                                    "the movie, which lasts %4 s."),
                          {d.name, fromText, toText, lasts})
                   : fill(translate("Export",
                                    "Could not export \u201c%1\u201d: %2 s to %3 s is not within "
                                    "the movie."),
                          {d.name, fromText, toText});
    }
    d.ranged = true;
    // On the pictures' places: the first at or after `from`, the last at or before `to`, so
    // that the sound is cut where they begin and end.
    constexpr double kRounding = 1e-4;
    d.from = std::ceil((from - kRounding) / d.frame) * d.frame;
    d.to =
        std::isfinite(to) ? std::max(d.from, std::floor((to + kRounding) / d.frame) * d.frame) : to;
    // The part's pictures, one a frame from its first to its last.
    // (A movie that does not say how long it is keeps the count it had.)
    if (duration > 0) {
        const double last = std::min(d.to, duration - d.frame);
        const double rate = static_cast<double>(d.info.rateNum) / d.info.rateDen;
        int64_t frames = std::max<int64_t>(1, std::llround((last - d.from) * rate) + 1);
        if (d.info.frames > 0) {
            frames = std::min(frames, d.info.frames);
        }
        d.info.frames = frames;
    }
    return {};
}

void ExportDecoder::setSpeed(double speed) {
    Impl& d = *_impl;
    if (d.thread.joinable() || !(speed > 0) || speed == d.speed) {
        return;
    }
    d.speed = speed;
    d.stretch.reset();
    if (d.audio && d.info.sampleRate > 0 && soundPlaysAt(speed) && speed != 1) {
        d.stretch = SoundStretch::make(d.info.sampleRate, d.info.channels, speed);
    }
    if (!d.stretch && speed != 1) {
        // No sound at this speed (or no atempo in this FFmpeg): the export has none.
        if (d.audioStream >= 0) {
            d.format->streams[d.audioStream]->discard = AVDISCARD_ALL;
        }
        avcodec_free_context(&d.audio);
        d.audioStream = -1;
        d.info.sampleRate = 0;
        d.info.channels = 0;
    }
}

void ExportDecoder::start(int passes, int maxPictureSize, SoundSink sound) {
    Impl& d = *_impl;
    if (d.thread.joinable()) {
        return;
    }
    d.passes = std::max(1, passes);
    d.maxPictureSize = maxPictureSize;
    d.sound = d.audio ? std::move(sound) : nullptr;
    d.thread = std::thread([&d] { d.run(); });
}

void ExportDecoder::setMipmaps(bool on) {
    _impl->mipmaps = on;
}

void ExportDecoder::setKeyer(std::shared_ptr<PictureKeyer> keyer) {
    if (!_impl->thread.joinable()) {
        _impl->keyer = std::move(keyer);
    }
}

PicturePtr ExportDecoder::next() {
    PicturePtr picture;
    _impl->ready.pop(&picture);  // left null at the end, after a failure or a cancel
    return picture;
}

void ExportDecoder::recycle(PicturePtr picture) {
    if (!picture) {
        return;
    }
    std::lock_guard lock(_impl->mutex);
    if (_impl->spare.size() < kPicturesAhead + 2) {
        _impl->spare.push_back(std::move(picture));
    }
}

void ExportDecoder::cancel() {
    _impl->cancel();
}

void ExportDecoder::finish() {
    _impl->cancel();
    if (_impl->thread.joinable()) {
        _impl->thread.join();
    }
}

ExportDecoder::Timing ExportDecoder::timing() const {
    return _impl->timing;
}

std::string ExportDecoder::error() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->failure;
}

}  // namespace corvinel
