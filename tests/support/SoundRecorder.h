// The sound tests' ears: a null sink of the test's own on the sound server that the tests run
// beside (scripts/with-sound-server), and a recording of its monitor with the host time at
// which each recorded frame arrived.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace corvinel::fixtures {

// A clip of `seconds` whole seconds at 25 frames per second with 48 kHz mono sound: a soft
// 1 kHz tone throughout that is loud for the first 50 ms of every second, and a white
// picture (the others black) at every whole second. PCM sound, so the loop point is exact.
bool makeToneMovie(const std::string& path, int seconds, int width = 64, int height = 48);

// Whether a sound server is there to test against; `why` says what is missing.
bool soundServerAvailable(std::string* why);

// A null sink made for one test and made the default output of this process (PULSE_SINK),
// so that tests running beside each other never hear each other. Removed with the object.
class NullSink {
public:
    NullSink();
    ~NullSink();
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;
    bool ok() const { return _module >= 0; }
    const std::string& name() const { return _name; }

private:
    std::string _name;
    int _module = -1;
};

// Records a sink's monitor as mono float frames at 48 kHz on a thread of its own.
class Recorder {
public:
    static constexpr int kRate = 48000;
    explicit Recorder(const std::string& sink);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    bool ok() const { return _ok; }

    // Frames recorded so far.
    std::vector<float> frames() const;
    size_t count() const;
    // Waits until at least `frames` were recorded or `timeout` seconds passed.
    bool waitFor(size_t frames, double timeout) const;
    // The host time (seconds) at which frame i was heard: the sink's own playback time, from
    // the recording stream's latency (negative for a monitor, which gets the sound as the
    // sink renders it, ahead of its playback), the median over every read.
    double hostTimeOf(size_t frame) const;
    // The frame that reached the monitor at host time `seconds`.
    size_t frameAt(double seconds) const;

private:
    static void readable(pa_stream* s, size_t bytes, void* self);
    double originLocked(size_t frame) const;

    bool _ok = false;
    pa_threaded_mainloop* _loop = nullptr;
    pa_context* _context = nullptr;
    pa_stream* _stream = nullptr;
    mutable std::mutex _mutex;
    std::vector<float> _frames;
    size_t _reads = 0;
    bool _settled = false;
    // Frames read so far and host seconds of frame 0, as each read saw them.
    std::vector<std::pair<size_t, double>> _origins;
};

// Puts a sink to sleep, as the server does with an idle device, or wakes it.
bool suspendSink(const std::string& sink, bool suspend);

// What the server says of the one playback stream on a sink: whether there is one, its mute
// and its volume in percent of normal (the first channel's).
struct SinkInput {
    bool found = false;
    bool muted = false;
    int percent = -1;
};
SinkInput sinkInputOn(const std::string& sink);

// Onsets of loud stretches (|x| above `threshold` after at least `quiet` frames below it).
std::vector<size_t> onsets(const std::vector<float>& x, float threshold, size_t quiet);

}  // namespace corvinel::fixtures
