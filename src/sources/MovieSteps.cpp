// A movie's steps and seeks: the main thread's requests, counted on from the one still on
// its way, and the decoder thread's answer, the trail made again at the new place with its
// sound (from the pictures kept when they are there, else by a seek, MovieSeek).
#include "sources/Movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/Stride.h"
#include "sources/MovieDecoder.h"

namespace corvinel {

namespace {

// Pictures kept before a seek's trail when they are decoded on the way anyway.
constexpr int kSpareFrames = 64;
// The most sound packets kept beside them.
constexpr size_t kRecentSoundPackets = 4096;
// Seconds of a sound found again decoded at once.
constexpr double kSoundAtOnce = 0.8;

}  // namespace

void Movie::stepForward() {
    MovieDecoder& d = *_decoder;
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
    MovieDecoder& d = *_decoder;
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
        d.shownTrail = d.trailLength;
        if (d.seekAsked > d.seekAnswered && !d.lastSeek.follow) {
            // Counted on from the request still on its way (a Home, a jump, a step).
            request = d.lastSeek;
            frontPosition = request.position - request.framesBefore * d.nominalDuration;
            ++request.framesBefore;
        } else if (d.expectedFront >= 0) {
            frontPosition = d.expectedFront;
            request.position = frontPosition;
        }
        const double half = d.nominalDuration / 2;
        if (d.section && frontPosition < d.section->first + half) {
            // Before the section's first picture comes its last.
            request = {d.section->second + half, 1};
        } else if (!d.section && frontPosition < half && d.duration > 0) {
            // Before the first picture comes the last: the movie loops.
            request = {d.duration, 1};
        }
    }
    d.ask(request);
}

void Movie::jump(double frontPosition, double seconds, int trailLength) {
    MovieDecoder& d = *_decoder;
    if (!d.producer || frontPosition < 0) {
        return;
    }
    double base = frontPosition;
    std::optional<std::pair<double, double>> section;
    {
        std::lock_guard lock(d.seekMutex);
        d.trailLength = std::max(1, trailLength);
        d.shownTrail = d.trailLength;
        if (d.seekAsked > d.seekAnswered && !d.lastSeek.follow) {
            base = d.lastSeek.position - d.lastSeek.framesBefore * d.nominalDuration;
        } else if (d.expectedFront >= 0) {
            base = d.expectedFront;
        }
        section = d.section;
    }
    double target = base + seconds;
    if (section) {
        // Round the section, whose pass lasts from its first picture to the end of its last.
        const double length = section->second - section->first + d.nominalDuration;
        target = std::fmod(target - section->first, length);
        if (target < 0) {
            target += length;
        }
        target += section->first;
        if (target > section->second + d.nominalDuration / 2) {
            target = section->first;  // after the last picture comes the first
        }
    } else if (d.duration > 0) {
        // Around the ends, as the movie loops.
        target = std::fmod(target, d.duration);
        if (target < 0) {
            target += d.duration;
        }
    }
    d.ask({std::max(0.0, target), 0});
}

void Movie::setTrailLength(int trailLength) {
    _decoder->shownTrail = std::max(1, trailLength);
}

void Movie::goTo(double position, int trailLength) {
    MovieDecoder& d = *_decoder;
    if (!d.producer) {
        return;
    }
    {
        std::lock_guard lock(d.seekMutex);
        d.trailLength = std::max(1, trailLength);
        d.shownTrail = d.trailLength;
    }
    d.ask({std::max(0.0, position), 0});
}

void Movie::setSection(std::optional<std::pair<double, double>> section, double frontPosition) {
    MovieDecoder& d = *_decoder;
    bool follow = false;
    {
        std::lock_guard lock(d.seekMutex);
        d.section = section;
        if (d.expectedFront >= 0) {
            frontPosition = d.expectedFront;
        }
        follow = section && d.producer && frontPosition >= section->second - d.nominalDuration / 2;
    }
    d.looping = section.has_value();
    if (d.producer && d.rate > 0) {
        d.producer->setCapacity(d.capacityAt(d.rate));
    }
    if (follow) {
        d.ask({section->first, 0, true});
    }
}

std::optional<std::pair<double, double>> Movie::section() const {
    std::lock_guard lock(_decoder->seekMutex);
    return _decoder->section;
}

bool Movie::seekUnderWay() const {
    MovieDecoder& d = *_decoder;
    std::lock_guard lock(d.seekMutex);
    return d.seekAsked > d.seekAnswered;
}

void MovieDecoder::ask(const SeekRequest& request) {
    std::lock_guard lock(seekMutex);
    seekRequest = request;
    lastSeek = request;
    ++seekAsked;
    seekPending.store(true);
    seekWake.notifyAll();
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

void MovieDecoder::seek() {
    SeekRequest request;
    uint64_t asked = 0;
    int length = 1;
    int strideNow = 1;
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
        strideNow = stride;
    }
    const int behind = length - 1;
    // How far back the trail's pictures lie: `behind` of them, or those on the stride.
    const auto span = static_cast<int>(std::min<int64_t>(strideSpan(behind, strideNow), 1 << 20));
    producer->resume();
    passFromStart = false;
    pastSection = false;  // the place being left ended there, not the new one
    // The start's held pictures belong to the place being left.
    held.clear();
    primeCount = 0;
    if (request.follow) {
        // The section's start in place of the pictures given past its end.
        const auto s = currentSection();
        const double at = followOn(s ? s->second : request.position);
        if (!loopSection(request.position, false, at)) {
            recent.clear();
        }
        std::lock_guard lock(seekMutex);
        seekAnswered = std::max(seekAnswered, asked);
        return;
    }
    if (sound) {
        sound->seeking();
    }
    // The sound from the new place on is kept while the pictures before it are decoded.
    const double keepFrom =
        timing.origin() + request.position - (request.framesBefore + 1) * nominalDuration;
    SeekInput in = seekInput(keepFrom);
    in.stride = strideNow;
    const auto keepSound = [this, keepFrom](AVPacket* p) { keepSoundFrom(p, keepFrom); };
    size_t first = 0;
    size_t target = 0;
    // Above stride 1, the pictures on it before the target, oldest first (owned).
    std::vector<AVFrame*> strided;
    struct FreeStrided {
        std::vector<AVFrame*>& frames;
        ~FreeStrided() {
            for (AVFrame*& f : frames) {
                av_frame_free(&f);
            }
        }
    } freeStrided{strided};
    // Only while paused: playing on from there would need the sound of the whole stretch to
    // the place the file is read at, at once.
    recent.setMostKept(recentKept(std::max(length, shownTrail.load()), strideNow));
    const bool reused =
        producer->rate() == 0 && recent.find(timing.origin(), request, span, &first, &target);
    if (!reused) {
        forgetSound();
        SeekResult result;
        if (!seekAndDecode(in, request, behind, kSpareFrames, &result)) {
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
        first = target - std::min<size_t>(target, static_cast<size_t>(behind));
        strided.swap(result.strided);
    } else {
        recent.cursor = target + 1;
    }
    // The trail, oldest first, the target last: the pictures before it, or those on the
    // stride before it.
    std::vector<AVFrame*> trail;
    if (strideNow <= 1) {
        for (size_t i = first; i <= target; ++i) {
            trail.push_back(recent[i]);
        }
    } else {
        if (reused) {
            for (size_t i = target; i-- > first && strided.size() < static_cast<size_t>(behind);) {
                const double position = timing.position(recent.rawAt(i));
                if (onStride(std::llround(position / nominalDuration), strideNow)) {
                    strided.insert(strided.begin(), av_frame_clone(recent[i]));
                }
            }
            std::erase(strided, nullptr);
        }
        trail.assign(strided.begin(), strided.end());
        trail.push_back(recent[target]);
    }
    // The trail's pictures take their times after everything delivered so far, oldest first,
    // so that the clocks only ever go forward.
    timing.restart();
    std::vector<double> ptsOf(trail.size());
    std::vector<double> rawOf(trail.size());
    if (strideNow <= 1) {
        for (size_t i = 0; i < trail.size(); ++i) {
            const PassTiming::Placed placed = place(trail[i]);
            ptsOf[i] = placed.pts;
            rawOf[i] = placed.raw;
            timing.shown();
        }
    } else {
        // The pictures on the stride lie further apart than the clock takes for the movie's
        // pace (a jump to it, past a few seconds): the target starts the stretch, and those
        // behind it keep their stamps' distance before it (due at once, behind the trail).
        const size_t last = trail.size() - 1;
        const PassTiming::Placed placed = place(trail[last]);
        ptsOf[last] = placed.pts;
        rawOf[last] = placed.raw;
        const double timeBaseSeconds = av_q2d(timeBase);
        const auto stamp = [timeBaseSeconds](const AVFrame* f) -> std::optional<double> {
            const int64_t ts =
                f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
            return ts != AV_NOPTS_VALUE ? std::optional(ts * timeBaseSeconds) : std::nullopt;
        };
        const std::optional<double> targetStamp = stamp(trail[last]);
        for (size_t i = 0; i < last; ++i) {
            const std::optional<double> own = stamp(trail[i]);
            const double before = own && targetStamp
                                      ? *targetStamp - *own
                                      : static_cast<double>(last - i) * strideNow * nominalDuration;
            ptsOf[i] = placed.pts - before;
            rawOf[i] = placed.raw - before;
        }
        for (size_t i = 0; i < trail.size(); ++i) {
            timing.shown();
        }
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
                sound->decodeKept(timing.offset());
            }
            keepSound(p);
        }
    }
    // The newest first: it is shown as soon as it is there, the older ones fill in behind.
    for (size_t i = trail.size(); i-- > 0;) {
        if (stop || seekPending.load()) {
            return;
        }
        PicturePtr picture = convert(trail[i], ptsOf[i], rawOf[i]);
        if (!picture) {
            continue;
        }
        const bool newest = i + 1 == trail.size();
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

SeekInput MovieDecoder::seekInput(double keepFrom) {
    SeekInput in;
    in.format = format;
    in.codec = codec;
    in.packet = packet;
    in.stream = stream;
    in.originRaw = timing.origin();
    in.frameDuration = nominalDuration;
    in.otherPacket = [this, keepFrom](AVPacket* p) {
        if (sound && p->stream_index == sound->stream()) {
            rememberSound(p);
            keepSoundFrom(p, keepFrom);
        }
    };
    in.abandon = [this] { return stop.load() || seekPending.load(); };
    return in;
}

void MovieDecoder::keepSoundFrom(AVPacket* p, double keepFrom) {
    // A packet that ends past the place is kept whole; the output drops what comes before.
    const double t = p->pts != AV_NOPTS_VALUE
                         ? (p->pts + std::max<int64_t>(0, p->duration)) *
                               av_q2d(format->streams[p->stream_index]->time_base)
                         : keepFrom;
    if (t >= keepFrom) {
        sound->keep(p);
    }
}

std::optional<std::pair<double, double>> MovieDecoder::currentSection() {
    std::lock_guard lock(seekMutex);
    return section;
}

bool MovieDecoder::beyondSection(const AVFrame* f) {
    const int64_t ts =
        f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (ts == AV_NOPTS_VALUE) {
        return false;
    }
    const auto s = currentSection();
    // Half a picture's leeway: the end is a picture's own place, rounded. A pass ends only
    // once it has shown something, even if the section holds no picture of its own.
    return s && timing.passPictures() > 0 &&
           ts * av_q2d(timeBase) - timing.origin() > s->second + nominalDuration / 2;
}

bool MovieDecoder::soundPastSection(const AVPacket* p) {
    if (p->pts == AV_NOPTS_VALUE) {
        return false;
    }
    const auto s = currentSection();
    const double start = p->pts * av_q2d(format->streams[p->stream_index]->time_base);
    return s && start - timing.origin() >= s->second + nominalDuration;
}

bool MovieDecoder::loopSection(double start, bool drained, std::optional<double> followAt) {
    if (!held.empty()) {
        deliverHeld();
    }
    if (sound) {
        if (followAt) {
            sound->seeking();  // what was queued past the end is heard no more
        } else if (!drained) {
            sound->drain(timing.offset());  // the sound to the end; what is past it goes below
        }
    }
    forgetSound();
    SeekResult result;
    if (!seekAndDecode(seekInput(timing.origin() + start - nominalDuration), {start, 0}, 0, 0,
                       &result)) {
        return false;
    }

    const size_t after = result.frames.size() - result.target;
    recent.replace(result.frames, result.target);
    // The start is the next pass's first picture, presented as the loop goes on.
    recent.cursor = recent.size() - std::min(after, recent.size());
    if (followAt) {
        timing.loopAt(*followAt);
    } else {
        timing.loop();
    }
    passFromStart = false;
    rewoundBySeek = true;
    if (sound) {
        if (followAt) {
            sound->skipTo(*followAt);
        } else {
            sound->rewound(timing.passStart());
        }
    }
    return true;
}

double MovieDecoder::followOn(double position) {
    double at = -1e300;
    for (size_t i = given.size(); i-- > 0;) {
        if (std::fabs(given[i].first - position) <= nominalDuration / 2) {
            at = i + 1 < given.size() ? given[i + 1].second : given[i].second + nominalDuration;
            break;
        }
    }
    if (at == -1e300 && !given.empty()) {
        at = given.back().second + nominalDuration;
    }
    // Never before what is shown now.
    double now = 0;
    if (producer->mediaTimeAt(HostClock::now(), &now)) {
        at = std::max(at, now);
    }
    return at == -1e300 ? 0 : at;
}

void MovieDecoder::rememberSound(const AVPacket* p) {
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

void MovieDecoder::forgetSound() {
    for (AVPacket*& p : recentSound) {
        av_packet_free(&p);
    }
    recentSound.clear();
}

}  // namespace corvinel
