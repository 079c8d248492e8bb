// What a Movie is made of, for the files that make one up: its opening (MovieOpen.cpp), the
// decode loop on its thread (Movie.cpp), and its steps and seeks (MovieSteps.cpp). Not for
// use beyond them.
//
// Threads: the probe's thread opens it and owns everything until attach; then the main thread
// makes Movie's public calls and the decoder thread runs run(). The main thread leaves seeks
// for the decoder under `seekMutex`, which guards the requests and what they count;
// `seekPending`, `stop`, `ended` and `shownTrail` are atomic; `rate` is the main thread's. A still
// picture's decoder waits on `seekWake` under `seekMutex` for a seek or the close. The FFmpeg
// contexts, the timing, the scaler and the kept pictures and packets are the decoder thread's.
#pragma once

extern "C" {
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/BoundedQueue.h"
#include "core/PassTiming.h"
#include "core/Size.h"
#include "platform/FrameQueue.h"
#include "sources/ImageSequence.h"
#include "sources/LocalFile.h"
#include "sources/MovieSeek.h"
#include "sources/MovieSound.h"
#include "sources/PictureKeyer.h"
#include "sources/Scaler.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace corvinel {

// The decoded pictures kept for steps back, as the decoder gave them: the last second of
// them behind the trail, and no more than this (forty of 1080p yuv420p, ten of 4K).
constexpr double kRecentSeconds = 1.0;
constexpr size_t kRecentBytes = size_t(128) << 20;

struct MovieDecoder {
    MovieDecoder() = default;
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // ---- what the probe found
    std::string name;
    std::string absolute;  // the file, for opening it again; empty for memory
    SizeF natural;
    int rotation = 0;  // degrees clockwise every picture is turned for display
    // The pictures, for an image sequence (then `absolute` is its first picture).
    std::optional<ImageSequence> pictures;
    // The rate the movie was recorded at, when told; 0 for the file's own.
    double recordedRate = 0;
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
    double duration = 0;      // seconds, from the container; 0 when it does not say
    // The sound, when the file has one; its media time is the pictures' (PassTiming::offset).
    std::unique_ptr<MovieSound> sound;

    // ---- the decoder thread's, after attach
    PictureScaler scaler;
    std::shared_ptr<PictureKeyer> keyer;  // set by attach, before the thread starts
    PassTiming timing;
    bool rewoundBySeek = false;  // this pass began with a seek, which the stream accepted
    // This pass began at the file's start (the open or a loop), not at a seek's place.
    bool passFromStart = true;
    // Passes from the start in a row that gave one picture each.
    int onePicturePasses = 0;
    // A picture past the section's end was decoded: the pass ends, and the next begins at the
    // section's start.
    bool pastSection = false;
    // Where the pictures converted last stand: seconds into the movie and on the clock, oldest
    // first (those queued ahead among them), for a section's start to take the place of those
    // past its end.
    std::deque<std::pair<double, double>> given;
    int64_t sequence = 0;
    // The clock starts with the first delivered picture, so the first few are held back and
    // delivered together: the frames right after the start are then never late while the
    // decoder's threads warm up.
    std::vector<PicturePtr> held;
    int primeCount = 0;
    // The pictures decoded last, for steps back without a seek.
    RecentFrames recent{kRecentBytes};
    // The trail's length as the display shows it (set from the main thread), which a step
    // back brings in again behind its target: the pictures kept reach that far further.
    std::atomic<int> shownTrail{1};
    // How many pictures `recent` keeps for steps back over the last second behind a trail
    // of that length on that stride, and those decoded ahead of the display.
    size_t recentKept(int trail, int strideNow) const;
    // The sound's packets read over the same stretch, to hear it again from a place there.
    std::deque<AVPacket*> recentSound;

    // ---- seeks asked for by the main thread (seekMutex); seekPending mirrors whether one
    // waits, for the decoder's loops to look at without the lock.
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
    int trailLength = 1;  // how many pictures a seek brings in
    // The section the movie loops within: seconds into the movie of its first and last
    // pictures; none for the whole movie.
    std::optional<std::pair<double, double>> section;
    int stride = 1;  // and which: behind the newest, those on this stride
    // A still picture (a pass from the start gave one picture, and there is no sound) is
    // delivered once: its decoder waits here until a seek is asked for or the movie closes.
    CountedCondition seekWake;

    FrameProducerRef producer;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    float rate = 1.0f;
    int queueCapacity = 3;  // pictures queued ahead at speed 1 (more when faster)

    // A section is set (the main thread's, as `rate` is).
    bool looping = false;

    // Pictures queued ahead at that rate: as far ahead in host time as at speed 1, so that
    // the sound written beside them stays ahead of what the server plays; twice as many while
    // a section loops, whose loop point seeks and decodes from a key frame meanwhile.
    int capacityAt(double rate) const {
        return static_cast<int>(queueCapacity * std::max(1.0, std::ceil(rate)) * (looping ? 2 : 1));
    }

    // ---- opening (MovieOpen.cpp), on the probe's thread
    // The demuxer's reads and waits end once the movie closes or its probe is given up.
    LocalFile::Stopped stopped() {
        return [this] { return stop.load() || (cancel && cancel->load()); };
    }
    std::string probe(const std::string& absolute);
    std::string probeMemory();
    std::string probeSequence(const ImageSequence& run);
    // Opens the file, or the sequence, again.
    std::unique_ptr<LocalFile> openInput(std::string* reason);
    // A recorded rate told for a movie: its video's times are stretched to it.
    void applyRecordedRate(AVStream* video);
    std::string probeStreams();
    // The end of a probe: the input is told, and a probe that failed after a nested open
    // was refused says why it was.
    std::string settle(std::string reason);
    // Opens the input again from its start, for a stream that cannot seek; false when it
    // no longer opens. (Decoder thread too.)
    bool reopen();
    void discardOtherStreams();
    int decodeFirst();

    // ---- the decode loop (Movie.cpp), on the decoder thread
    void run();
    // Reads one packet and decodes what it brings; false at the end of the file or on a read
    // error.
    bool readPacket();
    // Decodes what the packets sent so far bring; returns FFmpeg's code that ended it
    // (EAGAIN, EOF, a broken picture's error), or AVERROR_EXIT on a stop or a seek.
    int receiveAll();
    void present(AVFrame* f);
    void deliverHeld();
    // What a delivery that waits for room does when nudged after a speed change: the sound
    // handed on at the new speed (nothing without sound).
    std::function<void()> followSpeed();
    // Back to the start for the next pass (the section's, when there is one); false when the
    // file cannot be read again.
    bool rewind(bool toSection = true);
    // The section's copy, taken under seekMutex.
    std::optional<std::pair<double, double>> currentSection();
    // Whether a decoded picture lies past the section's end.
    bool beyondSection(const AVFrame* f);
    // Whether a sound packet begins after the section's last picture ends.
    bool soundPastSection(const AVPacket* p);
    // To the section's start, for a pass that follows on from the last picture placed (or from
    // `followAt` on the clock, when given); false when nothing is found there. `drained`: the
    // file's end was read, and what the decoders held handed on.
    bool loopSection(double start, bool drained, std::optional<double> followAt = std::nullopt);
    // Where on the clock the picture after the one at `position` was given; what the clock
    // says now when that is not known.
    double followOn(double position);
    // Whether the pass just ended showed a still picture, which then stays as it is shown
    // (no pass of it again) until a seek is asked for or the movie closes: it waits for them.
    // Counts the pass: once at each end of the file.
    bool stillPicture();
    void waitAsStill();
    // A decoded picture's place on the producer's clock (monotonic across loops and seeks).
    PassTiming::Placed place(const AVFrame* f);
    // Converts a picture to BGRA; null when it cannot be.
    PicturePtr convert(AVFrame* f, double pts, double raw);

    // ---- steps and seeks (MovieSteps.cpp)
    // Main thread: leaves a request for the decoder and wakes it.
    void ask(const SeekRequest& request);
    // Decoder thread: the seek asked for, and the trail made again there.
    void seek();
    void rememberSound(const AVPacket* p);
    void forgetSound();
    // How a seek reads the file: the sound packets read on the way that end after `keepFrom`
    // (stream seconds) are kept for the new place.
    SeekInput seekInput(double keepFrom);
    void keepSoundFrom(AVPacket* p, double keepFrom);
};

}  // namespace corvinel
