// A recording of what the view shows, as it happens: the view's trail, as it stands at each
// picture's time, drawn again off screen at the recording's size (camera moves and all), read
// back and encoded into an MP4 (ExportEncoder, made for a recording: in fragments, so that a
// failure part way keeps what was written). The display is not touched: a picture the
// encoder cannot take in time is dropped and counted, never waited for. With sound asked for,
// the movie's sound is recorded as it is heard (RecordingSound, from the sound output's tap):
// at the speed played, silence while paused or muted, as the one making the recording hears
// it beside the pictures; the volume is the listener's, not the file's.
//
// Threads:
// - main thread: construction, start (the off-screen surface and the context are made there,
//   the context sharing the view's textures), stop, the destructor (which stops);
// - any thread: failed, elapsed, written, dropped, target;
// - the recording's render thread: its own GL context on the off-screen surface, sharing the
//   view's; the renderer's still() (under the view lock) for each picture, the draw and the
//   read-back; it also finishes the file;
// - the sound output's threads: the sound, through the tap, from start to stop.
// The figures are atomics; `_mutex` guards the result and `_wake` wakes the render thread's
// wait for the next picture's time.
#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class QOffscreenSurface;
class QOpenGLContext;

namespace corvinel {

class ExportEncoder;
class RecordingSound;
class TrailRenderer;

class Recording {
public:
    struct Request {
        std::string target;  // the MP4 to write
        int width = 1280;    // even
        int height = 720;
        int rate = 30;       // pictures a second
        bool sound = false;  // the movie's sound heard, as AAC
    };
    static constexpr int kSoundRate = 48000;
    static constexpr int kSoundChannels = 2;

    // The renderer must outlive the recording.
    Recording(TrailRenderer& renderer, Request request);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Opens the output and starts the render thread. False, with *error naming the file and
    // saying why, when it cannot begin (nothing is left on disk then).
    bool start(QString* error);
    // Ends it: what was drawn is encoded and the file takes its name. False, with *error
    // naming the file and the reason, when it failed; *kept then says whether what was
    // recorded before the failure is at the target, playable.
    bool stop(QString* error, bool* kept = nullptr);
    // The render thread has stopped by itself (a write failed); stop() says why.
    bool failed() const { return _failed.load(); }
    // Seconds since the start.
    double elapsed() const;
    int64_t written() const { return _written.load(); }
    // Pictures the encoder could not take in time, or the render thread drew too late.
    int64_t dropped() const { return _dropped.load(); }
    const Request& request() const { return _request; }
    // For benchmarks: the render thread's seconds from a picture's still to its read-back
    // done, in all and at the most, over the pictures handed to the encoder.
    double drawSeconds() const { return static_cast<double>(_drawTicks.load()) / 1e9; }
    double longestDrawSeconds() const { return static_cast<double>(_longestDraw.load()) / 1e9; }

private:
    void render();

    TrailRenderer& _renderer;
    Request _request;
    std::unique_ptr<QOffscreenSurface> _surface;
    std::unique_ptr<ExportEncoder> _encoder;
    std::unique_ptr<RecordingSound> _sound;    // listening from start to stop
    std::unique_ptr<QOpenGLContext> _context;  // made by start, used and freed by render
    std::promise<void> _handed;                // the context is the render thread's now
    std::promise<QString> _setUp;              // render thread → start: why it cannot draw
    std::thread _thread;
    std::atomic<uint64_t> _started{0};  // host time of the first picture
    std::atomic<bool> _stop{false};
    std::atomic<bool> _failed{false};
    std::atomic<int64_t> _written{0};
    std::atomic<int64_t> _dropped{0};
    std::atomic<int64_t> _drawTicks{0};  // nanoseconds
    std::atomic<int64_t> _longestDraw{0};
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopped = false;  // stop() has run
};

}  // namespace corvinel
