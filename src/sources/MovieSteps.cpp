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
        if (d.seekAsked > d.seekAnswered) {
            // Counted on from the request still on its way (a Home, a jump, a step).
            request = d.lastSeek;
            frontPosition = request.position - request.framesBefore * d.nominalDuration;
            ++request.framesBefore;
        } else if (d.expectedFront >= 0) {
            frontPosition = d.expectedFront;
            request.position = frontPosition;
        }
        if (frontPosition < d.nominalDuration / 2 && d.duration > 0) {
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
    MovieDecoder& d = *_decoder;
    if (!d.producer) {
        return;
    }
    {
        std::lock_guard lock(d.seekMutex);
        d.trailLength = std::max(1, trailLength);
    }
    d.ask({std::max(0.0, position), 0});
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
    passFromStart = false;
    // The start's held pictures belong to the place being left.
    held.clear();
    primeCount = 0;
    if (sound) {
        sound->seeking();
    }
    // The sound from the new place on is kept while the pictures before it are decoded.
    const double keepFrom =
        timing.origin() + request.position - (request.framesBefore + 1) * nominalDuration;
    SeekInput in;
    in.format = format;
    in.codec = codec;
    in.packet = packet;
    in.stream = stream;
    in.originRaw = timing.origin();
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
        producer->rate() == 0 && recent.find(timing.origin(), request, length - 1, &first, &target);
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
    timing.restart();
    std::vector<double> ptsOf(target + 1);
    std::vector<double> rawOf(target + 1);
    for (size_t i = first; i <= target; ++i) {
        const PassTiming::Placed placed = place(recent[i]);
        ptsOf[i] = placed.pts;
        rawOf[i] = placed.raw;
        timing.shown();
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
