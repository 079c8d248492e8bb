// The movie's sound on the desktop's sound server (PulseAudio, or PipeWire's pulse server),
// through libpulse's threaded main loop. Samples are queued with the media time they belong
// to; the stream's timing, the server's latency included, says which media time is being
// heard, and that is the MediaClock the movie's pictures follow while the sound plays. At a
// speed other than 1 the samples come stretched in time by their writer (the tempo): each
// frame played then stands for `tempo` frames of media time.
//
// Threads:
// - the owner's thread (the movie's control, or its decoder thread): open, the destructor,
//   close, setRate, setVolume, setMuted;
// - the decoder thread: write, truncate, reconnect;
// - any thread: mediaTimeAt, failed, failure, waitingWrites;
// - libpulse's own thread: the callbacks, which feed the stream from the queue and refresh
//   the clock, notice a server that goes away and one that takes the sound again.
// Locks, outermost first: libpulse's main-loop lock guards the context, the stream and the
// fields marked "loop"; `_queueMutex` guards the queue (marked "queue"); then the picture
// clock is asked, which takes the frame queue's mutex; `_clockMutex` guards the clock's
// snapshot and is innermost (it is taken under the frame queue's mutex).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "core/BoundedQueue.h"
#include "platform/MediaClock.h"

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;
struct pa_mainloop_api;

namespace corvinel {

class SoundOutput final : public MediaClock {
public:
    // Connects to the sound server (never starting one) and opens a playback stream of
    // interleaved 32-bit float frames. Null, with *error saying why, when there is no server
    // or no output; waits at most `timeout` seconds for a server that does not answer.
    static std::unique_ptr<SoundOutput> open(int sampleRate, int channels, double volume,
                                             bool muted, std::string* error, double timeout = 2.0);
    ~SoundOutput() override;
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Queues `frames` interleaved frames, the first of which belongs to media time `start`,
    // stretched for `tempo` (each frame then stands for that many frames of media time).
    // A gap before `start` is played as silence and a stretch already queued or played is
    // dropped, so the sound stays on the media time line. Waits while about a second of
    // media time is queued; false once closed (the frames are then dropped). Frames stretched for
    // another tempo than the rate's are dropped (written before a speed change). While the server
    // is lost it does not wait: the newest second is kept for a server that comes back.
    bool write(const float* samples, int frames, double start, double tempo = 1.0);
    // Drops what is queued from media time `end` on: the sound of a pass that runs past the
    // loop point of the pictures.
    void truncate(double end);
    // The pictures moved on without the sound (a step, a seek): what the server holds is
    // dropped, and so is the queued sound before media time `from` (all of it for infinity),
    // and any written later that comes before it. The sound then starts again, paused or not
    // as it was, with what comes after.
    void skipTo(double from);
    // Wakes a write that waits for room: it returns at once, its frames dropped (a seek is
    // coming, which drops them anyway). A write made later does the same, until the next
    // skipTo.
    void interruptWrite();
    // 0 pauses where the sound is (it resumes there). A rate at which sound plays
    // (soundPlaysAt: a quarter to four) plays the sound written for it as its tempo; another
    // one silences it and drops what was queued. A change of tempo drops what is queued; on a
    // stream that plays, what the server holds is heard out and the sound written next for
    // the new tempo follows it, the clock not running until then. Otherwise (from silence, a
    // pause, a stream not started yet) the stream starts again with that sound. Either way
    // it lines up with where the pictures are once it is heard.
    void setRate(double rate);
    // 0..1 of the server's normal volume.
    void setVolume(double volume);
    void setMuted(bool muted);
    // The pictures' clock, which the sound lines up with when it starts again after a hole;
    // null for none. It must outlive its use here: replace it (with null) before it goes.
    void setPictureClock(const PictureClock* pictures);
    // Stops the sound at once, buffered sound included, with a fade of a few milliseconds
    // so that it does not click; writes return false from now on.
    void close();
    // True from the moment the server went away or refused the stream until the sound is
    // heard again after a reconnect; failure() says why.
    bool failed() const { return _failed.load(); }
    std::string failure() const;
    // While failed: connects again to the server (never starting one) without waiting for
    // it, in place of an earlier try that has not been answered. Once the server plays the
    // new stream, failed() is false again and the sound goes on from where the pictures are
    // when it is heard, as after a seek. Nothing once closed, nor while the server that
    // answered has yet to start the stream.
    void reconnect();

    bool mediaTimeAt(uint64_t hostTime, double* media) const override;

    // Writes waiting for room, for tests.
    int waitingWrites() const;
    // Times the server ran out of sound while it played (heard as a stutter: it plays silence
    // until more comes, and what follows is that much later), for tests and benchmarks.
    int underflows() const { return _underflows.load(); }

private:
    SoundOutput(int sampleRate, int channels);
    // A new context connecting to the server; false when none could even be made.
    bool connectLocked();
    void dropContextLocked(pa_context* context);
    bool contextReadyLocked() const;
    // The server answered a reconnect: the stream is made again.
    void rejoinedLocked();
    // And started it: the sound goes on from where the pictures are.
    void joinedLocked();
    bool createStreamLocked();
    // A new tempo on a stream that plays: what it holds is heard out and the new sound follows,
    // lined up with the pictures; false when the stream is not playing (it is made again).
    // `before` is the tempo the stream was written for.
    bool retempoLocked(double before);
    void destroyStreamLocked();
    // Hands the stream what it can take; `realign` allows one restart after a hole.
    void fillLocked(bool realign = true);
    void silenceLocked(size_t frames);
    // Writes frames taken from the stream's buffer (pa_stream_begin_write) and keeps them.
    void handOverLocked(float* out, size_t frames);
    // Writes the held sound over again fading out; how long until the fade has been heard
    // (seconds), 0 when there is nothing to fade.
    double fadeOutLocked();
    void refreshClockLocked();
    void invalidateClock();
    void fail(const std::string& why);
    void applyVolumeLocked();

    static void contextState(pa_context* c, void* self);
    static void streamState(pa_stream* s, void* self);
    static void streamWrite(pa_stream* s, size_t bytes, void* self);
    static void streamStarted(pa_stream* s, void* self);
    static void streamUnderflow(pa_stream* s, void* self);
    static void timerFired(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv,
                           void* self);

    const int _sampleRate;
    const int _channels;

    pa_threaded_mainloop* _loop = nullptr;
    // Loop:
    pa_context* _context = nullptr;
    pa_stream* _stream = nullptr;
    pa_time_event* _timer = nullptr;
    bool _originSet = false;
    double _origin = 0;          // media time of the stream's first frame
    int64_t _framesWritten = 0;  // frames handed to the stream since its start
    std::deque<float> _history;  // the last frames handed to the stream, up to _framesWritten
    bool _corked = false;
    bool _started = false;  // the server is playing the stream (past its pre-buffer)
    // Frames written for the tempo before a change, which the clock does not count: the
    // pictures keep the host clock at the new speed until the server has played them.
    int64_t _tailEnd = 0;
    // The stream was made again for a new tempo: its first frame is the pictures' place.
    bool _lineUp = false;
    bool _joining = false;  // reconnected: silence until the server plays the stream
    double _volume = 1.0;
    bool _muted = false;
    const PictureClock* _pictures = nullptr;

    // Queue:
    mutable std::mutex _queueMutex;
    CountedCondition _queueSpace;  // room, a close, a failure, an interrupt, a rate change
    std::deque<float> _queue;
    double _queueStart = 0;  // media time of the queue's first frame
    double _floor = -1e300;  // sound written for media times before this is dropped
    bool _writeInterrupted = false;
    bool _closed = false;
    bool _silent = false;  // a rate at which no sound plays: writes are dropped
    // Media frames each frame played stands for; written under the loop's lock and the
    // queue's both, so either lets it be read.
    double _tempo = 1.0;
    std::string _failure;
    // Written under the queue's lock, so that a write about to wait cannot miss it; read
    // anywhere.
    std::atomic<bool> _failed{false};

    // Clock:
    mutable std::mutex _clockMutex;
    bool _clockValid = false;
    uint64_t _clockHost = 0;
    double _clockMedia = 0;
    double _clockTempo = 1.0;  // media seconds per host second while it runs

    // The stream took all there was and waits to be handed more (no callback will ask).
    std::atomic<bool> _starving{true};
    std::atomic<int> _underflows{0};
};

}  // namespace corvinel
