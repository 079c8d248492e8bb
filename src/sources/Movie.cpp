#include "sources/Movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/FrameQueue.h"
#include "sources/LocalFile.h"
#include "sources/MovieSeek.h"
#include "sources/MovieSound.h"
#include "sources/Scaler.h"

namespace corvinel {

namespace {

// Packets read while probing for the first picture before the video counts as undecodable.
constexpr int kProbePackets = 2000;
// FFmpeg's frame threads beyond this bring latency and memory, hardly speed.
constexpr unsigned kMaxDecoderThreads = 8;
// Each frame thread holds a picture of its own: for large pictures, fewer threads, so that
// their pictures stay within this (at least one thread; 16000 x 16000 gets one).
constexpr int64_t kDecoderBytes = int64_t(512) << 20;
// A step between time stamps beyond this (or beyond three frames of a slow movie) is a jump,
// not the movie's pace: the pictures keep the frame rate's spacing across it.
constexpr double kMaxTimeStampStep = 5.0;
// The decoded pictures kept for steps back: about a hundred of 1080p.
constexpr size_t kRecentBytes = size_t(320) << 20;
// Pictures kept before a seek's trail when they are decoded on the way anyway.
constexpr int kSpareFrames = 64;
// The most sound packets kept beside them.
constexpr size_t kRecentSoundPackets = 4096;
// Seconds of a sound found again decoded at once.
constexpr double kSoundAtOnce = 0.8;

std::string failure(const std::string& name, const std::string& reason) {
    return "Could not open \u201c" + name + "\u201d: " + reason + ".";
}

// Why a path cannot be a movie before FFmpeg sees it, or empty when it may be one.
std::string checkFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return "it does not exist";
        }
        return std::string("it cannot be read (") + std::strerror(errno) + ")";
    }
    if (S_ISDIR(st.st_mode)) {
        return "it is a folder, not a movie file";
    }
    // Pipes and devices could block the open forever.
    if (!S_ISREG(st.st_mode)) {
        return "it is not a regular file";
    }
    // Without blocking: the name may lead to a pipe by now (LocalFile looks again).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::string("it cannot be read (") + std::strerror(errno) + ")";
    }
    ::close(fd);
    if (st.st_size == 0) {
        return "it is empty";
    }
    return {};
}

// Display size: the coded size with the sample aspect ratio applied to the width.
SizeF displaySize(int width, int height, AVRational sar) {
    double w = width;
    if (sar.num > 0 && sar.den > 0) {
        w = std::round(width * static_cast<double>(sar.num) / sar.den);
    }
    return {static_cast<float>(w), static_cast<float>(height)};
}

}  // namespace

struct Movie::Impl {
    std::string name;
    std::string absolute;  // the file, for opening it again; empty for memory
    SizeF natural;
    int rotation = 0;  // degrees clockwise every picture is turned for display
    // The files in memory, for opening them again; empty for a file.
    std::vector<MemoryFile> memoryFiles;
    // The input, from the probe on; `format` is its format context.
    std::unique_ptr<LocalFile> input;
    AVFormatContext* format = nullptr;
    // Set while the probe runs, when its caller may give it up (the probe's thread only).
    const std::atomic<bool>* cancel = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool pending = false;  // `frame` holds the probe's first picture, not yet delivered
    int stream = -1;
    AVRational timeBase{1, 1};
    double nominalDuration = 1.0 / 25;  // one frame at the stream's frame rate
    int64_t startTimestamp = AV_NOPTS_VALUE;
    size_t decoderBytes = 0;  // what the decoder's own pictures take, about

    // Decoder thread only, after attach.
    PictureScaler scaler;
    bool passHasFirst = false;
    double passFirstRaw = 0;  // raw pts of this pass's first picture
    double passStart = 0;     // presentation time of this pass's first picture
    double lastRaw = 0;
    double lastDuration = 0;
    double lastPts = -1e300;
    double rawShift = 0;  // added to this pass's time stamps after a jump in them
    int passPictures = 0;
    bool rewoundBySeek = false;  // this pass began with a seek, which the stream accepted
    int64_t sequence = 0;
    // The clock starts with the first delivered picture, so the first few are held back and
    // delivered together: the frames right after the start are then never late while the
    // decoder's threads warm up.
    std::vector<PicturePtr> held;
    int primeCount = 0;

    // The sound, when the file has one; its media time is the pictures': stream seconds less
    // the first picture's, plus the pass's start.
    std::unique_ptr<MovieSound> sound;
    bool originSet = false;
    double originRaw = 0;  // raw pts of the first picture of the first pass

    double duration = 0;  // seconds, from the container; 0 when it does not say

    // Seeks asked for by the main thread (seekMutex); seekPending mirrors whether one waits,
    // for the decoder's loops to look at without the lock.
    std::mutex seekMutex;
    std::optional<SeekRequest> seekRequest;
    uint64_t seekAsked = 0;     // requests made so far
    uint64_t seekAnswered = 0;  // the last request whose trail was delivered
    SeekRequest lastSeek;       // the last request made
    // Where the picture in front is (seconds) once what was asked for is shown, while paused:
    // the target of the last seek answered, or the picture a step brought in; -1 when that is
    // not known (playing, a step still to come), and the caller's front counts.
    double expectedFront = -1;
    std::atomic<bool> seekPending{false};
    int trailLength = 1;  // how many pictures a seek brings in (main thread writes, seekMutex)
    // Decoder thread: the pictures decoded last, for steps back without a seek.
    RecentFrames recent{kRecentBytes};
    // The sound's packets read over the same stretch, to hear it again from a place there.
    std::deque<AVPacket*> recentSound;
    void rememberSound(const AVPacket* p);
    void forgetSound();

    FrameProducerRef producer;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    float rate = 1.0f;

    ~Impl() {
        stop = true;
        // The sound stops before anything waits (within a few milliseconds of the close).
        if (sound) {
            sound->close();
        }
        if (producer) {
            producer->detach();
        }
        if (thread.joinable()) {
            thread.join();
        }
        sound.reset();
        producer.reset();
        recent.clear();
        forgetSound();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        format = nullptr;
        input.reset();
    }

    // The demuxer's reads and waits end once the movie closes or its probe is given up.
    LocalFile::Stopped stopped() {
        return [this] { return stop.load() || (cancel && cancel->load()); };
    }
    std::string probe(const std::string& absolute);
    std::string probeMemory();
    std::string probeStreams();
    // The end of a probe: the input is told, and a probe that failed after a nested open
    // was refused says why it was.
    std::string settle(std::string reason);
    // Opens the input again from its start, for a stream that cannot seek; false when it
    // no longer opens.
    bool reopen();
    void discardOtherStreams();
    int decodeFirst();
    void run();
    // Reads one packet and decodes it; false at the end of the file or on a read error.
    bool step();
    void receiveAll();
    void present(AVFrame* f);
    void deliverHeld();
    bool rewind();
    double soundOffset() const { return passStart - passFirstRaw; }
    // The timing of a decoded picture: its pts on the producer's clock (monotonic across
    // loops and seeks), from which the pass's bookkeeping goes on.
    double timing(const AVFrame* f, double* raw);
    // Converts a picture to RGBA; null when it cannot be.
    PicturePtr convert(AVFrame* f, double pts, double raw);
    // Decoder thread: the seek asked for, and the trail made again there.
    void seek();
    void ask(const SeekRequest& request);
};

std::string Movie::Impl::probe(const std::string& absolute) {
    std::string reason;
    input = LocalFile::open(absolute, &reason, stopped());
    if (!input) {
        return reason;
    }
    format = input->format();
    this->absolute = absolute;
    return settle(probeStreams());
}

std::string Movie::Impl::probeMemory() {
    std::string reason;
    input = LocalFile::openMemory(memoryFiles, &reason, stopped());
    if (!input) {
        return reason;
    }
    format = input->format();
    return settle(probeStreams());
}

std::string Movie::Impl::settle(std::string reason) {
    if (reason.empty()) {
        input->probed();
    } else if (!input->refusal().empty()) {
        reason = input->refusal();
    }
    return reason;
}

bool Movie::Impl::reopen() {
    std::string reason;
    std::unique_ptr<LocalFile> fresh = memoryFiles.empty()
                                           ? LocalFile::open(absolute, &reason, stopped())
                                           : LocalFile::openMemory(memoryFiles, &reason, stopped());
    if (!fresh || avformat_find_stream_info(fresh->format(), nullptr) < 0 ||
        static_cast<unsigned>(stream) >= fresh->format()->nb_streams ||
        fresh->format()->streams[stream]->codecpar->codec_id != codec->codec_id) {
        return false;
    }
    fresh->probed();
    input = std::move(fresh);
    format = input->format();
    discardOtherStreams();
    return true;
}

void Movie::Impl::discardOtherStreams() {
    const int soundStream = sound ? sound->stream() : -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != stream && static_cast<int>(i) != soundStream) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
}

// What follows the open, for a file and for memory alike.
std::string Movie::Impl::probeStreams() {
    int r = avformat_find_stream_info(format, nullptr);
    if (r < 0) {
        return "its streams could not be read (" + avError(r) + ")";
    }
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream >= 0 && (format->streams[stream]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        stream = -1;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* s = format->streams[i];
            if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                stream = static_cast<int>(i);
                decoder = avcodec_find_decoder(s->codecpar->codec_id);
                break;
            }
        }
    }
    if (stream == AVERROR_DECODER_NOT_FOUND) {
        return "there is no decoder for its video";
    }
    if (stream < 0) {
        return "it contains no video stream";
    }
    AVStream* video = format->streams[stream];
    if (!decoder) {
        return std::string("there is no decoder for its video (") +
               avcodec_get_name(video->codecpar->codec_id) + ")";
    }
    sound = MovieSound::probe(format, stream);
    discardOtherStreams();

    codec = avcodec_alloc_context3(decoder);
    if (!codec || avcodec_parameters_to_context(codec, video->codecpar) < 0) {
        return "its video decoder could not be set up";
    }
    codec->pkt_timebase = video->time_base;
    // Four bytes a pixel: what most formats take at most, and what the picture will.
    const int64_t frameBytes = std::max<int64_t>(
        int64_t(std::max(video->codecpar->width, 1)) * std::max(video->codecpar->height, 1) * 4, 1);
    const int64_t threads =
        std::min<int64_t>(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDecoderThreads),
                          std::max<int64_t>(kDecoderBytes / frameBytes, 1));
    codec->thread_count = static_cast<int>(threads);
    // One picture a thread, and the one this side holds.
    decoderBytes = static_cast<size_t>(frameBytes * (threads + 1));
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    r = avcodec_open2(codec, decoder, nullptr);
    if (r < 0) {
        return "its video decoder could not be opened (" + avError(r) + ")";
    }

    timeBase = video->time_base;
    startTimestamp = video->start_time;
    if (video->duration > 0 && video->duration != AV_NOPTS_VALUE) {
        duration = video->duration * av_q2d(video->time_base);
    } else if (format->duration > 0 && format->duration != AV_NOPTS_VALUE) {
        duration = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    AVRational fps = video->avg_frame_rate;
    if (fps.num <= 0 || fps.den <= 0) {
        fps = video->r_frame_rate;
    }
    if (fps.num > 0 && fps.den > 0) {
        nominalDuration = av_q2d(av_inv_q(fps));
    }
    natural = displaySize(video->codecpar->width, video->codecpar->height,
                          av_guess_sample_aspect_ratio(format, video, nullptr));

    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!packet || !frame) {
        return "out of memory";
    }
    r = decodeFirst();
    if (r < 0) {
        return "its video could not be decoded (" + avError(r) + ")";
    }
    if (!sws_isSupportedInput(static_cast<AVPixelFormat>(frame->format))) {
        return "its pictures are in a format that cannot be shown";
    }
    if (natural.width <= 0 || natural.height <= 0) {
        natural = displaySize(frame->width, frame->height, frame->sample_aspect_ratio);
    }
    rotation = pictureRotation(video, frame);
    if (rotation == 90 || rotation == 270) {
        std::swap(natural.width, natural.height);
    }
    return {};
}

// Decodes until the first picture, which stays in `frame` for the decoder thread.
int Movie::Impl::decodeFirst() {
    int lastError = AVERROR_INVALIDDATA;
    bool draining = false;
    for (int n = 0; n < kProbePackets; ++n) {
        const int got = avcodec_receive_frame(codec, frame);
        if (got == 0) {
            pending = true;
            return 0;
        }
        if (got == AVERROR_EOF) {
            return lastError;
        }
        if (got != AVERROR(EAGAIN)) {
            lastError = got;
        }
        if (draining) {
            continue;
        }
        const int r = av_read_frame(format, packet);
        if (r < 0) {
            // End of file: drain what the frame threads still hold.
            avcodec_send_packet(codec, nullptr);
            draining = true;
            continue;
        }
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(codec, packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                lastError = sent;
            }
        } else if (sound && packet->stream_index == sound->stream()) {
            sound->keep(packet);
        }
        av_packet_unref(packet);
    }
    return lastError;
}

void Movie::Impl::run() {
    if (sound) {
        sound->start(name, producer.get());
    }
    recent.setTiming(av_q2d(timeBase), nominalDuration);
    if (pending) {
        pending = false;
        recent.push(frame);
        present(frame);
        av_frame_unref(frame);
    }
    while (!stop) {
        if (seekPending.load()) {
            seek();
            continue;
        }
        if (recent.cursor < recent.size()) {
            // Pictures found again by a seek, which come after its target.
            present(recent[recent.cursor++]);
            continue;
        }
        if (step()) {
            continue;
        }
        if (seekPending.load()) {
            continue;  // the end of the file does not matter: the seek goes elsewhere
        }
        // End of the file: the frame threads still hold the last pictures.
        avcodec_send_packet(codec, nullptr);
        receiveAll();
        if (sound) {
            sound->drain(soundOffset());
        }
        if (!held.empty()) {
            deliverHeld();  // a movie shorter than the start-up queue
        }
        if (stop) {
            break;
        }
        if (passPictures == 0 && rewoundBySeek && reopen()) {
            // The stream took the seek and then gave nothing (a raw stream): from the start
            // again, opened anew, with the pass's time kept.
            rewoundBySeek = false;
            avcodec_flush_buffers(codec);
            continue;
        }
        if (passPictures == 0 || !rewind()) {
            // Nothing decodes any more (or the file went away). The picture shown stays;
            // a movie that never gave a second one says so, once.
            if (sequence == 1) {
                std::fprintf(stderr,
                             "corvinel: \u201c%s\u201d shows only its first picture: no other "
                             "one could be decoded.\n",
                             name.c_str());
            }
            ended = true;
            break;
        }
    }
}

bool Movie::Impl::step() {
    const int r = av_read_frame(format, packet);
    if (r == AVERROR(EAGAIN)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }
    if (r < 0) {
        return false;
    }
    if (packet->stream_index == stream) {
        // A packet that does not decode is skipped; the next key frame recovers.
        avcodec_send_packet(codec, packet);
        receiveAll();
    } else if (sound && packet->stream_index == sound->stream()) {
        rememberSound(packet);
        sound->decode(packet, soundOffset());
    }
    av_packet_unref(packet);
    return true;
}

void Movie::Impl::rememberSound(const AVPacket* p) {
    if (AVPacket* kept = av_packet_clone(p)) {
        recentSound.push_back(kept);
    }
    // As far back as the pictures kept, and a second more.
    const AVStream* s = format->streams[sound->stream()];
    const double oldest = recent.size() > 0 ? recent.rawAt(0) - 1.0 : -1e300;
    while (!recentSound.empty()) {
        const AVPacket* front = recentSound.front();
        const bool old = front->pts != AV_NOPTS_VALUE &&
                         (front->pts + front->duration) * av_q2d(s->time_base) < oldest;
        if (!old && recentSound.size() <= kRecentSoundPackets) {
            break;
        }
        av_packet_free(&recentSound.front());
        recentSound.pop_front();
    }
}

void Movie::Impl::forgetSound() {
    for (AVPacket*& p : recentSound) {
        av_packet_free(&p);
    }
    recentSound.clear();
}

void Movie::Impl::receiveAll() {
    while (!stop && !seekPending.load()) {
        const int r = avcodec_receive_frame(codec, frame);
        if (r < 0) {
            // EAGAIN: wants input; EOF: drained; anything else: a broken picture, skipped.
            return;
        }
        recent.push(frame);
        present(frame);
        av_frame_unref(frame);
    }
}

bool Movie::Impl::rewind() {
    const double loop = lastRaw + lastDuration - passFirstRaw;
    const int64_t target = startTimestamp != AV_NOPTS_VALUE ? startTimestamp : 0;
    int r = avformat_seek_file(format, stream, INT64_MIN, target, target, 0);
    if (r < 0) {
        r = av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD);
    }
    rewoundBySeek = r >= 0;
    // A stream that cannot seek is opened again.
    if (r < 0 && !reopen()) {
        return false;
    }
    avcodec_flush_buffers(codec);
    passStart += loop > 0 ? loop : nominalDuration;
    passFirstRaw = originRaw;  // until the pass's first picture says otherwise
    recent.clear();            // a step back over the loop point seeks
    forgetSound();
    if (sound) {
        sound->rewound(passStart);
    }
    passHasFirst = false;
    passPictures = 0;
    rawShift = 0;
    return true;
}

void Movie::Impl::present(AVFrame* f) {
    if (f->width <= 0 || f->height <= 0) {
        return;
    }
    double raw = 0;
    const double pts = timing(f, &raw);
    PicturePtr picture = convert(f, pts, raw);
    if (!picture) {
        return;  // not counted: a pass that shows nothing ends the movie, not a busy loop
    }
    ++passPictures;
    // Large pictures are held back fewer at a time: no more than the queue would take.
    primeCount = std::min(primeCount, producer->capacityFor(picture->width, picture->height));
    if (held.size() < static_cast<size_t>(primeCount)) {
        held.push_back(std::move(picture));
        if (held.size() < static_cast<size_t>(primeCount)) {
            return;
        }
    }
    if (!held.empty()) {
        deliverHeld();
    } else if (!producer->deliver(std::move(picture)) && !seekPending.load()) {
        stop = true;
    }
}

double Movie::Impl::timing(const AVFrame* f, double* rawOut) {
    const int64_t ts =
        f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    double raw = ts != AV_NOPTS_VALUE ? ts * av_q2d(timeBase) + rawShift : lastRaw + lastDuration;
    if (!passHasFirst) {
        passHasFirst = true;
        passFirstRaw = raw;
        if (!originSet) {
            originSet = true;
            originRaw = raw;
        }
    } else {
        const double spacing =
            lastDuration > 0 && lastDuration <= kMaxTimeStampStep ? lastDuration : nominalDuration;
        const double step = raw - lastRaw;
        if (std::fabs(step) > std::max(kMaxTimeStampStep, 3 * nominalDuration)) {
            // A jump (hours ahead, or far back): the pictures after it follow on from here.
            rawShift += lastRaw + spacing - raw;
            raw = lastRaw + spacing;
        } else if (step <= 0) {
            raw = lastRaw + spacing;
        }
    }
    double duration = f->pkt_duration > 0 ? f->pkt_duration * av_q2d(timeBase) : 0;
    if (!(duration > 0)) {
        duration = passPictures > 0 && raw > lastRaw ? raw - lastRaw : nominalDuration;
    }
    double pts = passStart + (raw - passFirstRaw);
    if (pts <= lastPts) {
        pts = lastPts + 1e-6;
    }
    lastRaw = raw;
    lastDuration = duration;
    lastPts = pts;
    *rawOut = raw;
    return pts;
}

PicturePtr Movie::Impl::convert(AVFrame* f, double pts, double raw) {
    const auto [w, h] = pictureSizeFor(f->width, f->height, producer->maxPictureSize());
    PicturePtr picture = producer->acquire(w, h);
    if (!scaler.convert(f, *picture)) {
        return nullptr;
    }
    picture->pts = pts;
    picture->sequence = sequence++;
    picture->originHost = HostClock::now();
    picture->rotation = rotation;
    picture->position = std::max(0.0, raw - originRaw);
    return picture;
}

void Movie::Impl::ask(const SeekRequest& request) {
    std::lock_guard lock(seekMutex);
    seekRequest = request;
    lastSeek = request;
    ++seekAsked;
    seekPending.store(true);
    // A decoder waiting for room in the queue, or in the sound's, goes on to the seek at once.
    // Under the lock: the decoder takes the request under it and only then resumes its
    // deliveries, so a wake-up can never land after that and stop the trail it brings in.
    if (producer) {
        producer->interrupt();
    }
    if (sound) {
        sound->interruptWrite();
    }
}

void Movie::Impl::seek() {
    SeekRequest request;
    uint64_t asked = 0;
    int length = 1;
    {
        std::lock_guard lock(seekMutex);
        seekPending.store(false);
        if (!seekRequest) {
            return;
        }
        request = *seekRequest;
        seekRequest.reset();
        asked = seekAsked;
        length = trailLength;
    }
    producer->resume();
    // The start's held pictures belong to the place being left.
    held.clear();
    primeCount = 0;
    if (sound) {
        sound->seeking();
    }
    // The sound from the new place on is kept while the pictures before it are decoded.
    const double keepFrom =
        originRaw + request.position - (request.framesBefore + 1) * nominalDuration;
    SeekInput in;
    in.format = format;
    in.codec = codec;
    in.packet = packet;
    in.stream = stream;
    in.originRaw = originRaw;
    in.frameDuration = nominalDuration;
    const auto keepSound = [this, keepFrom](AVPacket* p) {
        // A packet that ends past the place is kept whole; the output drops what comes before.
        const double t = p->pts != AV_NOPTS_VALUE
                             ? (p->pts + std::max<int64_t>(0, p->duration)) *
                                   av_q2d(format->streams[p->stream_index]->time_base)
                             : keepFrom;
        if (t >= keepFrom) {
            sound->keep(p);
        }
    };
    in.otherPacket = [this, keepSound](AVPacket* p) {
        if (sound && p->stream_index == sound->stream()) {
            rememberSound(p);
            keepSound(p);
        }
    };
    in.abandon = [this] { return stop.load() || seekPending.load(); };
    size_t first = 0;
    size_t target = 0;
    // Only while paused: playing on from there would need the sound of the whole stretch to
    // the place the file is read at, at once.
    const bool reused =
        producer->rate() == 0 && recent.find(originRaw, request, length - 1, &first, &target);
    if (!reused) {
        forgetSound();
        SeekResult result;
        if (!seekAndDecode(in, request, length - 1, kSpareFrames, &result)) {
            // Given up for a newer request, or nothing there: playback goes on as it can, and
            // the next step counts from what is shown.
            recent.clear();
            std::lock_guard lock(seekMutex);
            seekAnswered = std::max(seekAnswered, asked);
            return;
        }
        const size_t decoded = result.frames.size();
        recent.replace(result.frames, result.target);
        // The budget may have let go of the oldest ones.
        const size_t lost = decoded - recent.size();
        target = result.target - lost;
        first = target - std::min<size_t>(target, static_cast<size_t>(length - 1));
    } else {
        recent.cursor = target + 1;
    }
    // The trail's pictures take their times after everything delivered so far, oldest first,
    // so that the clocks only ever go forward.
    passHasFirst = false;
    passStart = lastPts + (lastDuration > 0 ? lastDuration : nominalDuration);
    std::vector<double> ptsOf(target + 1);
    std::vector<double> rawOf(target + 1);
    passPictures = 0;
    for (size_t i = first; i <= target; ++i) {
        ptsOf[i] = timing(recent[i], &rawOf[i]);
        ++passPictures;
    }
    if (reused && sound) {
        // The sound from the place on is heard again: the first of it at once (less than the
        // output holds, which takes no more while paused), the rest as reading goes on.
        const double soon = keepFrom + kSoundAtOnce;
        bool later = false;
        for (AVPacket* p : recentSound) {
            const double t = p->pts * av_q2d(format->streams[p->stream_index]->time_base);
            if (!later && p->pts != AV_NOPTS_VALUE && t >= soon) {
                later = true;
                sound->decodeKept(soundOffset());
            }
            keepSound(p);
        }
    }
    // The newest first: it is shown as soon as it is there, the older ones fill in behind.
    for (size_t i = target + 1; i-- > first;) {
        if (stop || seekPending.load()) {
            return;
        }
        PicturePtr picture = convert(recent[i], ptsOf[i], rawOf[i]);
        if (!picture) {
            continue;
        }
        const bool newest = i == target;
        if (newest) {
            // Answered before the picture can be shown: a key pressed from now on counts from
            // it, not from the request nor from the picture shown before.
            const bool paused = producer->rate() == 0;
            std::lock_guard lock(seekMutex);
            seekAnswered = std::max(seekAnswered, asked);
            if (seekAnswered == seekAsked) {
                expectedFront = paused ? picture->position : -1;
            }
        }
        const bool delivered = newest ? producer->restartTrail(std::move(picture))
                                      : producer->deliverBehind(std::move(picture));
        if (!delivered) {
            if (!seekPending.load()) {
                stop = true;
            }
            return;
        }
        // The sound starts where the pictures do.
        if (newest && sound) {
            sound->skipTo(ptsOf[i]);
        }
    }
    // What was decoded past the target comes next, as it plays (recent.cursor).
}

void Movie::Impl::deliverHeld() {
    for (PicturePtr& p : held) {
        if (!stop && !producer->deliver(std::move(p)) && !seekPending.load()) {
            stop = true;
        }
    }
    held.clear();
    primeCount = 0;
}

Movie::Movie() : _impl(std::make_unique<Impl>()) {}

Movie::~Movie() = default;

std::unique_ptr<Movie> Movie::open(const std::string& path, std::string* error,
                                   const std::atomic<bool>* cancel) {
    std::string name = std::filesystem::path(path).filename().string();
    if (name.empty()) {
        name = path;
    }
    auto fail = [&](const std::string& reason) {
        if (error) {
            *error = failure(name, reason);
        }
        return nullptr;
    };
    if (path.empty()) {
        return fail("no file was named");
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        return fail("its location could not be resolved (" + ec.message() + ")");
    }
    const std::string absoluteName = absolute.lexically_normal().string();
    if (std::string reason = checkFile(absoluteName); !reason.empty()) {
        return fail(reason);
    }
    std::unique_ptr<Movie> movie(new Movie());
    movie->_impl->name = name;
    movie->_impl->cancel = cancel;
    std::string reason = movie->_impl->probe(absoluteName);
    movie->_impl->cancel = nullptr;
    if (cancel && cancel->load()) {
        // What a demuxer cut short made of it is no answer.
        reason = "its opening was given up";
    }
    if (!reason.empty()) {
        return fail(reason);
    }
    if (error) {
        error->clear();
    }
    return movie;
}

std::vector<std::string> Movie::fileExtensions() {
    // Movie containers and the demuxer that reads each. FFmpeg's own extension lists are no
    // guide: they name sound, picture and text formats too, and leave out some of these.
    static const struct {
        const char* demuxer;
        const char* extensions[5];
    } kContainers[] = {
        {"mov", {"mp4", "m4v", "mov", "3gp", "3g2"}},
        {"matroska", {"mkv", "webm"}},
        {"avi", {"avi"}},
        {"mpeg", {"mpg", "mpeg", "vob"}},
        {"mpegts", {"ts", "m2ts", "mts"}},
        {"asf", {"wmv", "asf"}},
        {"flv", {"flv"}},
        {"ogg", {"ogv"}},
        {"mxf", {"mxf"}},
        {"dv", {"dv"}},
        {"rm", {"rm", "rmvb"}},
        {"nut", {"nut"}},
        {"ivf", {"ivf"}},
        {"yuv4mpegpipe", {"y4m"}},
        {"gif", {"gif"}},
    };
    std::vector<std::string> extensions;
    for (const auto& container : kContainers) {
        if (!av_find_input_format(container.demuxer)) {
            continue;
        }
        for (const char* extension : container.extensions) {
            if (extension) {
                extensions.emplace_back(extension);
            }
        }
    }
    return extensions;
}

std::unique_ptr<Movie> Movie::openMemory(const uint8_t* data, size_t size, const std::string& name,
                                         std::string* error) {
    return openMemory({MemoryFile{data, size}}, name, error);
}

std::unique_ptr<Movie> Movie::openMemory(const std::vector<MemoryFile>& files,
                                         const std::string& name, std::string* error,
                                         const std::atomic<bool>* cancel) {
    std::unique_ptr<Movie> movie(new Movie());
    movie->_impl->name = name;
    movie->_impl->memoryFiles = files;
    movie->_impl->cancel = cancel;
    std::string reason = movie->_impl->probeMemory();
    movie->_impl->cancel = nullptr;
    if (cancel && cancel->load()) {
        reason = "its opening was given up";
    }
    if (!reason.empty()) {
        if (error) {
            *error = failure(name, reason);
        }
        return nullptr;
    }
    if (error) {
        error->clear();
    }
    return movie;
}

void Movie::attach(FrameQueue& queue) {
    attach(queue, AttachOptions{});
}

void Movie::attach(FrameQueue& queue, const AttachOptions& options) {
    Impl& d = *_impl;
    if (d.producer) {
        return;
    }
    d.producer = queue.attach(FrameProducer::Timing::Clocked, options.queueCapacity);
    d.primeCount = std::max(1, options.queueCapacity);
    d.producer->setSourceBytes(d.decoderBytes);
    d.rate = static_cast<float>(options.rate);
    d.producer->setRate(options.rate);
    if (d.sound) {
        d.sound->setRate(options.rate);
    }
    d.thread = std::thread([&d] { d.run(); });
}

void Movie::setRate(float rate) {
    if (!std::isfinite(rate) || rate < 0) {
        rate = 0;
    }
    _impl->rate = rate;
    if (rate != 0) {
        std::lock_guard lock(_impl->seekMutex);
        _impl->expectedFront = -1;  // the front moves on by itself
    }
    if (_impl->producer) {
        _impl->producer->setRate(rate);
    }
    // After the pictures: they pause where the sound is heard, then the sound pauses.
    if (_impl->sound) {
        _impl->sound->setRate(rate);
    }
}

void Movie::setVolume(double volume) {
    if (_impl->sound) {
        _impl->sound->setVolume(volume);
    }
}

void Movie::setMuted(bool muted) {
    if (_impl->sound) {
        _impl->sound->setMuted(muted);
    }
}

bool Movie::hasSound() const {
    return _impl->sound != nullptr;
}

void Movie::stepForward() {
    Impl& d = *_impl;
    if (!d.producer) {
        return;
    }
    if (d.rate != 0.0f) {
        setRate(0.0f);
    }
    std::optional<SeekRequest> request;
    {
        std::lock_guard lock(d.seekMutex);
        if (d.seekAsked > d.seekAnswered && d.lastSeek.framesBefore > 0) {
            // Back one step less than the step back that is still on its way.
            request = d.lastSeek;
            --request->framesBefore;
        }
    }
    if (request) {
        d.ask(*request);
        return;
    }
    double pts = 0;
    double position = -1;
    const bool stepped = d.producer->step(&pts, &position);
    {
        std::lock_guard lock(d.seekMutex);
        d.expectedFront = stepped ? position : -1;
    }
    // The sound waits at the new picture: it is not heard from the old place on playing.
    if (d.sound && d.producer->mediaTimeAt(HostClock::now(), &pts)) {
        d.sound->skipTo(pts);
    }
}

void Movie::stepBack(double frontPosition, int trailLength) {
    Impl& d = *_impl;
    if (!d.producer || frontPosition < 0) {
        return;
    }
    if (d.rate != 0.0f) {
        setRate(0.0f);
    }
    SeekRequest request{frontPosition, 1};
    {
        std::lock_guard lock(d.seekMutex);
        d.trailLength = std::max(1, trailLength);
        if (d.expectedFront >= 0) {
            frontPosition = d.expectedFront;
            request.position = frontPosition;
        }
        if (d.seekAsked > d.seekAnswered) {
            request = d.lastSeek;
            ++request.framesBefore;
        } else if (frontPosition < d.nominalDuration / 2 && d.duration > 0) {
            // Before the first picture comes the last: the movie loops.
            request.position = d.duration;
        }
    }
    d.ask(request);
}

void Movie::jump(double frontPosition, double seconds, int trailLength) {
    Impl& d = *_impl;
    if (!d.producer || frontPosition < 0) {
        return;
    }
    double base = frontPosition;
    {
        std::lock_guard lock(d.seekMutex);
        d.trailLength = std::max(1, trailLength);
        if (d.seekAsked > d.seekAnswered) {
            base = d.lastSeek.position - d.lastSeek.framesBefore * d.nominalDuration;
        } else if (d.expectedFront >= 0) {
            base = d.expectedFront;
        }
    }
    double target = base + seconds;
    if (d.duration > 0) {
        // Around the ends, as the movie loops.
        target = std::fmod(target, d.duration);
        if (target < 0) {
            target += d.duration;
        }
    }
    d.ask({std::max(0.0, target), 0});
}

void Movie::goTo(double position, int trailLength) {
    Impl& d = *_impl;
    if (!d.producer) {
        return;
    }
    {
        std::lock_guard lock(d.seekMutex);
        d.trailLength = std::max(1, trailLength);
    }
    d.ask({std::max(0.0, position), 0});
}

double Movie::duration() const {
    return _impl->duration;
}

double Movie::frameDuration() const {
    return _impl->nominalDuration;
}

float Movie::rate() const {
    return _impl->rate;
}
SizeF Movie::naturalSize() const {
    return _impl->natural;
}
int Movie::rotation() const {
    return _impl->rotation;
}
std::string Movie::displayName() const {
    return _impl->name;
}
bool Movie::ended() const {
    return _impl->ended.load();
}

}  // namespace corvinel
