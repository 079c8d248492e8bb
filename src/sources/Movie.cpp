// A movie's decode loop on its own thread: read, decode, place each picture on the clock,
// convert and deliver it; at the end of the file, back to the start for the next pass. The
// public calls that are neither the opening (MovieOpen.cpp) nor the steps and seeks
// (MovieSteps.cpp) are here too.
#include "sources/Movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

#include "core/Stride.h"
#include "core/Translate.h"
#include "sources/MovieDecoder.h"
#include "sources/QuietLog.h"

namespace corvinel {

namespace {
// Broken pictures passed over while the decoder is drained at the end of the file: as many
// as its frame threads may hold, and more.
constexpr int kMostBrokenAtEnd = 64;
// Pictures whose places are kept: more than are ever queued ahead.
constexpr size_t kGivenKept = 128;
}  // namespace

MovieDecoder::~MovieDecoder() {
    {
        std::lock_guard lock(seekMutex);
        stop = true;
    }
    seekWake.notifyAll();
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

void MovieDecoder::run() {
    if (sound) {
        sound->start(name, producer.get());
    }
    timing.setFrameDuration(nominalDuration);
    recent.setTiming(av_q2d(timeBase), nominalDuration);
    recent.setMostKept(recentKept(shownTrail.load(), producer->stride()));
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
        if (pastSection) {
            pastSection = false;
            const auto s = currentSection();
            if (s && !loopSection(s->first, false) && !rewind(false)) {
                ended = true;
                break;
            }
            continue;
        }
        if (recent.cursor < recent.size()) {
            // Pictures found again by a seek, which come after its target.
            present(recent[recent.cursor++]);
            continue;
        }
        if (readPacket()) {
            continue;
        }
        if (seekPending.load()) {
            continue;  // the end of the file does not matter: the seek goes elsewhere
        }
        // End of the file: the frame threads still hold the last pictures, a broken one
        // perhaps among them, which ends a receive but not the drain.
        avcodec_send_packet(codec, nullptr);
        for (int broken = 0; receiveAll() != AVERROR_EOF && broken < kMostBrokenAtEnd; ++broken) {
        }
        if (sound) {
            sound->drain(timing.offset());
        }
        if (!held.empty()) {
            deliverHeld();  // a movie shorter than the start-up queue
        }
        if (stop) {
            break;
        }
        if (stillPicture()) {
            waitAsStill();
            continue;
        }
        if (timing.passPictures() == 0 && rewoundBySeek && reopen()) {
            // The stream took the seek and then gave nothing (a raw stream): from the start
            // again, opened anew, with the pass's time kept.
            rewoundBySeek = false;
            avcodec_flush_buffers(codec);
            continue;
        }
        if (timing.passPictures() == 0 || !rewind()) {
            // Nothing decodes any more (or the file went away). The picture shown stays;
            // a movie that never gave a second one says so, once.
            if (sequence == 1) {
                std::fprintf(stderr, "corvinel: %s\n",
                             fill(translate("Movie",
                                            "\u201c%1\u201d shows only its first "
                                            "picture: no other one could be decoded."),
                                  {name})
                                 .c_str());
            }
            ended = true;
            break;
        }
    }
}

bool MovieDecoder::stillPicture() {
    // Another pass would deliver the same picture again, a frame's time later, over and over:
    // the display would take it in and draw it anew at the movie's frame rate, though nothing
    // changes. Two passes from the start that give one picture each make a still (one alone
    // may be a file cut short since it was opened, which the next pass tells). A movie with
    // sound plays its passes, as long as the sound is.
    if (passFromStart) {
        onePicturePasses = timing.passPictures() == 1 ? onePicturePasses + 1 : 0;
    }
    return onePicturePasses >= 2 && timing.passPictures() == 1 && !sound;
}

void MovieDecoder::waitAsStill() {
    std::unique_lock lock(seekMutex);
    seekWake.wait(lock, [this] { return stop.load() || seekPending.load(); });
}

bool MovieDecoder::readPacket() {
    // Where the image2 demuxer's guess at a sequence's end runs past a gap, the first
    // picture it cannot open ends the pass; it says so every pass, as if it were news.
    std::optional<QuietLog> quiet;
    if (pictures) {
        quiet.emplace();
    }
    const int r = av_read_frame(format, packet);
    quiet.reset();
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
        // The sound past a section's end is not heard: the pictures loop before it (and
        // those decoded after it may be late enough that the server would have it by then).
        if (!soundPastSection(packet)) {
            sound->decode(packet, timing.offset());
        }
    }
    av_packet_unref(packet);
    return true;
}

int MovieDecoder::receiveAll() {
    while (!stop && !seekPending.load() && !pastSection) {
        const int r = avcodec_receive_frame(codec, frame);
        if (r < 0) {
            // EAGAIN: wants input; EOF: drained; anything else: a broken picture, skipped.
            return r;
        }
        recent.setMostKept(recentKept(shownTrail.load(), producer->stride()));
        recent.push(frame);
        present(frame);
        av_frame_unref(frame);
    }
    return AVERROR_EXIT;
}

size_t MovieDecoder::recentKept(int trail, int strideNow) const {
    const auto second = static_cast<int64_t>(std::ceil(kRecentSeconds / nominalDuration));
    const int64_t span = strideSpan(std::max(0, trail - 1), std::max(1, strideNow));
    // The picture in front, the trail behind it and a second before them; and those queued
    // ahead of the display at speed 1.
    const int64_t kept = 1 + span + second + queueCapacity + 1;
    return static_cast<size_t>(std::clamp<int64_t>(kept, 2, int64_t(1) << 20));
}

bool MovieDecoder::rewind(bool toSection) {
    if (const auto s = toSection ? currentSection() : std::nullopt;
        s && loopSection(s->first, true)) {
        return true;
    }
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
    timing.loop();
    passFromStart = true;
    recent.clear();  // a step back over the loop point seeks
    forgetSound();
    if (sound) {
        sound->rewound(timing.passStart());
    }
    return true;
}

void MovieDecoder::present(AVFrame* f) {
    if (f->width <= 0 || f->height <= 0) {
        return;
    }
    if (beyondSection(f)) {
        pastSection = true;  // the pass ends before it
        return;
    }
    const PassTiming::Placed placed = place(f);
    // Above stride 1, a picture off the stride whose successor is due already is neither
    // shown nor kept: it is not converted, and the decoder catches up with the clock (a 240 fps
    // movie at 1x). Counted as shown: it was there to be.
    const int strideNow = producer->stride();
    if (strideNow > 1 && held.empty() &&
        !onStride(std::llround(timing.position(placed.raw) / nominalDuration), strideNow) &&
        producer->late(placed.pts, nominalDuration)) {
        timing.shown();
        return;
    }
    PicturePtr picture = convert(f, placed.pts, placed.raw);
    if (!picture) {
        return;  // not counted: a pass that shows nothing ends the movie, not a busy loop
    }
    timing.shown();
    // Large pictures are held back fewer at a time: no more than the queue would take.
    primeCount = std::min(
        primeCount, producer->capacityFor(picture->width, picture->height, picture->chainRoom()));
    if (held.size() < static_cast<size_t>(primeCount)) {
        held.push_back(std::move(picture));
        if (held.size() < static_cast<size_t>(primeCount)) {
            return;
        }
    }
    if (!held.empty()) {
        deliverHeld();
    } else if (!producer->deliver(std::move(picture), followSpeed()) && !seekPending.load()) {
        stop = true;
    }
}

std::function<void()> MovieDecoder::followSpeed() {
    if (!sound) {
        return {};
    }
    return [this] { sound->followSpeed(); };
}

PassTiming::Placed MovieDecoder::place(const AVFrame* f) {
    const int64_t ts =
        f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    const double duration = f->pkt_duration > 0 ? f->pkt_duration * av_q2d(timeBase) : 0;
    return timing.place(ts != AV_NOPTS_VALUE ? std::optional(ts * av_q2d(timeBase)) : std::nullopt,
                        duration);
}

PicturePtr MovieDecoder::convert(AVFrame* f, double pts, double raw) {
    const auto [w, h] = pictureSizeFor(f->width, f->height, producer->maxPictureSize());
    // While the trail is long, the chain its frames are drawn from is made here too, beside
    // the conversion, and the display thread only uploads it.
    const bool chain = producer->mipmaps();
    PicturePtr picture = producer->acquire(w, h, chain);
    if (!scaler.convert(f, *picture)) {
        return nullptr;
    }
    picture->pts = pts;
    picture->sequence = sequence++;
    picture->originHost = HostClock::now();
    picture->rotation = rotation;
    picture->position = timing.position(raw);
    given.emplace_back(picture->position, pts);
    if (given.size() > kGivenKept) {
        given.pop_front();
    }
    picture->number = static_cast<int64_t>(std::llround(picture->position / nominalDuration));
    if (keyer) {
        keyer->key(*picture, pts);
    }
    if (chain) {
        picture->makeChain();
    }
    return picture;
}

void MovieDecoder::deliverHeld() {
    for (PicturePtr& p : held) {
        if (!stop && !producer->deliver(std::move(p), followSpeed()) && !seekPending.load()) {
            stop = true;
        }
    }
    held.clear();
    primeCount = 0;
}

Movie::Movie() : _decoder(std::make_unique<MovieDecoder>()) {}

Movie::~Movie() = default;

void Movie::attach(FrameQueue& queue) {
    attach(queue, AttachOptions{});
}

void Movie::setKeyer(std::shared_ptr<PictureKeyer> keyer) {
    _decoder->keyer = std::move(keyer);
}

void Movie::attach(FrameQueue& queue, const AttachOptions& options) {
    MovieDecoder& d = *_decoder;
    if (d.producer) {
        return;
    }
    d.producer = queue.attach(FrameProducer::Timing::Clocked, options.queueCapacity);
    d.primeCount = std::max(1, options.queueCapacity);
    d.queueCapacity = std::max(1, options.queueCapacity);
    d.producer->setSourceBytes(d.decoderBytes);
    d.producer->setPictureRate(1.0 / d.nominalDuration);
    d.rate = static_cast<float>(options.rate);
    d.producer->setCapacity(d.capacityAt(options.rate));
    d.producer->setRate(options.rate);
    {
        std::lock_guard lock(d.seekMutex);
        d.producer->setStride(d.stride);
    }
    if (d.sound) {
        d.sound->setRate(options.rate);
    }
    d.thread = std::thread([&d] { d.run(); });
}

void Movie::setRate(float rate) {
    if (!std::isfinite(rate) || rate < 0) {
        rate = 0;
    }
    _decoder->rate = rate;
    if (rate != 0) {
        std::lock_guard lock(_decoder->seekMutex);
        _decoder->expectedFront = -1;  // the front moves on by itself
    }
    if (_decoder->producer) {
        if (rate > 0) {
            _decoder->producer->setCapacity(_decoder->capacityAt(rate));
        }
        _decoder->producer->setRate(rate);
    }
    // After the pictures: they pause where the sound is heard, then the sound pauses.
    if (_decoder->sound) {
        _decoder->sound->setRate(rate);
        if (_decoder->producer && rate > 0) {
            // A decoder that waits for room behind the pictures queued at the speed before
            // hands the sound on at the new one now.
            _decoder->producer->nudge();
        }
    }
}

void Movie::setStride(int stride) {
    stride = std::max(1, stride);
    {
        std::lock_guard lock(_decoder->seekMutex);
        _decoder->stride = stride;
    }
    if (_decoder->producer) {
        _decoder->producer->setStride(stride);
    }
}

int Movie::stride() const {
    std::lock_guard lock(_decoder->seekMutex);
    return _decoder->stride;
}

void Movie::setVolume(double volume) {
    if (_decoder->sound) {
        _decoder->sound->setVolume(volume);
    }
}

void Movie::setMuted(bool muted) {
    if (_decoder->sound) {
        _decoder->sound->setMuted(muted);
    }
}

bool Movie::hasSound() const {
    return _decoder->sound != nullptr;
}

int Movie::soundUnderflows() const {
    return _decoder->sound ? _decoder->sound->underflows() : 0;
}

double Movie::duration() const {
    return _decoder->duration;
}

double Movie::frameDuration() const {
    return _decoder->nominalDuration;
}

float Movie::rate() const {
    return _decoder->rate;
}
SizeF Movie::naturalSize() const {
    return _decoder->natural;
}
bool Movie::waitsAsStill() const {
    std::lock_guard lock(_decoder->seekMutex);
    return _decoder->seekWake.waiting() > 0;
}
int Movie::rotation() const {
    return _decoder->rotation;
}
std::string Movie::displayName() const {
    return _decoder->name;
}
const std::optional<ImageSequence>& Movie::sequence() const {
    return _decoder->pictures;
}
bool Movie::isSequence() const {
    return _decoder->pictures.has_value();
}
int64_t Movie::sequenceLength() const {
    return _decoder->pictures ? _decoder->pictures->length() : 0;
}
bool Movie::ended() const {
    return _decoder->ended.load();
}

}  // namespace corvinel
