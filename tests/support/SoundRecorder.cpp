/*
 * Gives tests a private PulseAudio sink, records what is played into it and tells at which host
 * time each recorded frame was heard. NullSink loads the sink and steers this process's streams to
 * it; Recorder then captures the sink's monitor. The capture callback runs on PulseAudio's own
 * thread and appends samples and timing estimates under _mutex, while the test's thread polls and
 * queries them. The remaining functions make a movie with matching flashes and beeps, control or
 * inspect the server through pactl, and find where sounds begin.
 */
#include "support/SoundRecorder.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/HostClock.h"

namespace corvinel::fixtures {

namespace {
// Frames per read: small, so that the reads' times are fine-grained.
constexpr size_t kChunk = 96;

// Returns the command's standard output only; a command that fails or cannot be started is seen as
// missing text, which is why callers echo a word on success.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) {
            out += buffer;
        }
        ::pclose(p);
    }
    return out;
}

double hostSeconds() {
    return static_cast<double>(HostClock::now()) / HostClock::frequency();
}
}  // namespace

// Each second opens with a 0.02 s flash, shorter than the 0.04 s picture spacing and so a single
// white picture, and with 0.05 s of the 1000 Hz tone at amplitude 0.6 instead of 0.2. Uncompressed
// PCM adds no encoder delay to the sound.
bool makeToneMovie(const std::string& path, int seconds, int width, int height) {
    std::ostringstream args;
    args << "-f lavfi -i \"color=c=black:s=" << width << "x" << height << ":r=25:d=" << seconds
         << ",drawbox=c=white:t=fill:enable='lt(mod(t\\,1)\\,0.02)'\" -f lavfi -i "
         << "\"aevalsrc='(0.2+0.4*lt(mod(t\\,1)\\,0.05))*sin(2*PI*1000*t)':s=48000:d=" << seconds
         << "\" -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -c:a pcm_s16le \"" << path
         << "\"";
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args.str();
    return std::system(command.c_str()) == 0;
}

bool soundServerAvailable(std::string* why) {
    if (!std::getenv("PULSE_SERVER")) {
        *why = "no sound server of the tests' own (run them through scripts/with-sound-server)";
        return false;
    }
    if (run("pactl info >/dev/null 2>&1 && echo yes").rfind("yes", 0) != 0) {
        *why = "the sound server named by PULSE_SERVER does not answer";
        return false;
    }
    return true;
}

// The process id and a serial keep names apart between test processes and within one. pactl prints
// the new module's index on success; anything else leaves PULSE_SINK untouched.
NullSink::NullSink() {
    static std::atomic<int> serial{0};
    _name = "corvinel_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
    const std::string out =
        run("pactl load-module module-null-sink sink_name=" + _name + " rate=48000 2>/dev/null");
    if (!out.empty() && std::isdigit(static_cast<unsigned char>(out[0]))) {
        _module = std::atoi(out.c_str());
        ::setenv("PULSE_SINK", _name.c_str(), 1);
    }
}

NullSink::~NullSink() {
    if (_module >= 0) {
        ::unsetenv("PULSE_SINK");
        run("pactl unload-module " + std::to_string(_module) + " 2>/dev/null");
    }
}

// Any early return leaves the recorder unfinished but still destructible. Once the loop thread has
// started, PulseAudio objects are touched only under the loop's lock.
Recorder::Recorder(const std::string& sink) {
    _loop = pa_threaded_mainloop_new();
    _context = pa_context_new(pa_threaded_mainloop_get_api(_loop), "Corvinel tests");
    if (pa_context_connect(_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(_loop) < 0) {
        return;
    }
    // Polls for up to five seconds, letting go of the loop's lock while asleep so that the loop
    // thread can advance the state. done() runs under that lock; one that takes _mutex as well
    // follows the order the read callback uses, loop lock first.
    auto waitUntil = [this](auto done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        pa_threaded_mainloop_lock(_loop);
        while (!done() && std::chrono::steady_clock::now() < end) {
            pa_threaded_mainloop_unlock(_loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pa_threaded_mainloop_lock(_loop);
        }
        const bool ok = done();
        pa_threaded_mainloop_unlock(_loop);
        return ok;
    };
    if (!waitUntil([this] { return pa_context_get_state(_context) == PA_CONTEXT_READY; })) {
        return;
    }
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, kRate, 1};
    pa_buffer_attr attr;
    // The value -1 leaves a size to the server; only the fragment size is chosen here, 96 floats
    // or 384 bytes.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(kChunk * sizeof(float));
    pa_threaded_mainloop_lock(_loop);
    _stream = pa_stream_new(_context, "monitor", &sampleFormat, nullptr);
    pa_stream_set_read_callback(_stream, &Recorder::readable, this);
    const std::string monitor = sink + ".monitor";
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    pa_stream_connect_record(_stream, monitor.c_str(), &attr, flags);
    pa_threaded_mainloop_unlock(_loop);
    _ok = waitUntil([this] { return pa_stream_get_state(_stream) == PA_STREAM_READY; });
    // A new monitor stream first hands over what the sink rendered before, with a latency
    // that takes a moment to come true; the recording starts once it has.
    _ok = _ok && waitUntil([this] {
              std::lock_guard lock(_mutex);
              return _settled;
          });
    // Both are emptied together, as each origin is stored with a count of _frames. Frame 0 is from
    // here on the first one read after settling.
    std::lock_guard lock(_mutex);
    _frames.clear();
    _origins.clear();
}

Recorder::~Recorder() {
    if (!_loop) {
        return;
    }
    // The callback is detached under the lock, so none can run on an object being destroyed. The
    // lock is released before the stop, which waits for the loop thread and would deadlock
    // otherwise.
    pa_threaded_mainloop_lock(_loop);
    if (_stream) {
        pa_stream_set_read_callback(_stream, nullptr, nullptr);
        pa_stream_disconnect(_stream);
        pa_stream_unref(_stream);
    }
    pa_context_disconnect(_context);
    pa_context_unref(_context);
    pa_threaded_mainloop_unlock(_loop);
    pa_threaded_mainloop_stop(_loop);
    pa_threaded_mainloop_free(_loop);
}

// Runs on the loop thread with the loop's lock held, and drains everything readable, since one
// call may cover several fragments.
void Recorder::readable(pa_stream* s, size_t, void* self) {
    auto* r = static_cast<Recorder*>(self);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
        // Taken before _mutex, so that waiting for a test's thread does not make the read look
        // later.
        const double now = hostSeconds();
        pa_usec_t latency = 0;
        int negative = 0;
        // Fails until the first timing information arrives; such samples are kept but give no
        // origin.
        const bool timed = pa_stream_get_latency(s, &latency, &negative) == 0;
        std::lock_guard lock(r->_mutex);
        if (data) {
            const auto* f = static_cast<const float*>(data);
            r->_frames.insert(r->_frames.end(), f, f + bytes / sizeof(float));
        } else {
            // Silence fills the gap so that later frames keep their place in time.
            r->_frames.insert(r->_frames.end(), bytes / sizeof(float), 0.0f);  // a hole
        }
        pa_stream_drop(s);
        // The automatic timing updates come about once a second, and the first ones can be
        // far off while the sink settles; asking often keeps the latency true.
        if (++r->_reads % 8 == 0) {
            if (pa_operation* op = pa_stream_update_timing_info(s, nullptr, nullptr)) {
                pa_operation_unref(op);
            }
        }
        if (timed) {
            // The frame just read was heard `latency` ago, or will be when negative.
            const double heard = now + (negative ? 1.0 : -1.0) * latency / 1e6;
            // Latched at the first latency under 20 ms; the constructor waits for this.
            r->_settled = r->_settled || latency < 20000;
            // The origin is the host time frame 0 would have had. With kRate at 48000, 96000
            // frames read at 12.01 s with 10 ms latency were heard at 12.00 s, giving 10.00 s.
            r->_origins.push_back(
                {r->_frames.size(), heard - static_cast<double>(r->_frames.size()) / kRate});
        }
    }
}

// The caller holds _mutex. Takes the median origin of reads within half a second of the frame, so
// a few bad latencies do not move it; without any, all reads count, and with no reads at all the
// result is 0.
double Recorder::originLocked(size_t frame) const {
    // The sink's latency changes as streams come and go, so only the reads around the frame
    // count.
    std::vector<double> near;
    for (const auto& [count, origin] : _origins) {
        // Written as sums because the counts are unsigned and a difference could wrap below zero.
        if (count + kRate / 2 > frame && count < frame + kRate / 2) {
            near.push_back(origin);
        }
    }
    if (near.empty()) {
        for (const auto& o : _origins) {
            near.push_back(o.second);
        }
    }
    if (near.empty()) {
        return 0;
    }
    std::nth_element(near.begin(), near.begin() + static_cast<long>(near.size() / 2), near.end());
    return near[near.size() / 2];
}

std::vector<float> Recorder::frames() const {
    std::lock_guard lock(_mutex);
    return _frames;
}

size_t Recorder::count() const {
    std::lock_guard lock(_mutex);
    return _frames.size();
}

// Takes _mutex only inside count(), so the callback can keep adding frames during the wait. The
// timeout is in seconds.
bool Recorder::waitFor(size_t frames, double timeout) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (count() < frames) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

double Recorder::hostTimeOf(size_t frame) const {
    std::lock_guard lock(_mutex);
    return originLocked(frame) + static_cast<double>(frame) / kRate;
}

size_t Recorder::frameAt(double seconds) const {
    std::lock_guard lock(_mutex);
    // The frame by the latest reads first, then by the reads around it.
    size_t frame = 0;
    // The origin depends on the frame being sought, hence a first guess and one refinement.
    for (int pass = 0; pass < 2; ++pass) {
        const double f = (seconds - originLocked(pass == 0 ? _frames.size() : frame)) * kRate;
        // Times before the recording give frame 0; times after its end give an index beyond the
        // frames held.
        frame = f > 0 ? static_cast<size_t>(f) : 0;
    }
    return frame;
}

bool suspendSink(const std::string& sink, bool suspend) {
    const std::string command =
        "pactl suspend-sink " + sink + (suspend ? " 1" : " 0") + " >/dev/null 2>&1 && echo ok";
    return run(command).rfind("ok", 0) == 0;
}

// Finds the sink's index by name first, because the list of inputs refers to sinks by index.
// LC_ALL=C keeps the labels matched below untranslated. With several inputs on the sink, the last
// one listed is returned.
SinkInput sinkInputOn(const std::string& sink) {
    SinkInput found;
    std::string index;
    std::istringstream sinks(run("pactl list short sinks 2>/dev/null"));
    for (std::string line; std::getline(sinks, line);) {
        std::istringstream fields(line);
        std::string number, name;
        fields >> number >> name;
        if (name == sink) {
            index = number;
        }
    }
    if (index.empty()) {
        return found;
    }
    // Blocks of "Sink Input #n" with indented "Key: value" lines.
    std::istringstream inputs(run("LC_ALL=C pactl list sink-inputs 2>/dev/null"));
    SinkInput current;
    bool onSink = false;
    // Closes a block: called at each new header and once after the last line, as a block has no
    // end mark.
    auto finish = [&] {
        if (onSink) {
            found = current;
            found.found = true;
        }
        current = SinkInput{};
        onSink = false;
    };
    for (std::string line; std::getline(inputs, line);) {
        const size_t start = line.find_first_not_of(" \t");
        const std::string text = start == std::string::npos ? "" : line.substr(start);
        if (text.rfind("Sink Input #", 0) == 0) {
            finish();
        } else if (text.rfind("Sink: ", 0) == 0) {
            onSink = text.substr(6) == index;
        } else if (text.rfind("Mute: ", 0) == 0) {
            current.muted = text.substr(6) == "yes";
        } else if (text.rfind("Volume: ", 0) == 0 && current.percent < 0) {
            // From "Volume: front-left: 32768 / 50% / -18.06 dB" this takes the text between the
            // first percent sign and the slash before it, giving 50.
            const size_t percent = text.find('%');
            const size_t slash = text.rfind('/', percent);
            if (percent != std::string::npos && slash != std::string::npos) {
                current.percent = std::atoi(text.substr(slash + 1, percent - slash - 1).c_str());
            }
        }
    }
    finish();
    return found;
}

// An onset is a sample above the threshold after at least `quiet` samples at or below it. With
// quiet = 3, the samples 0, 0, 0, 0.9, 0, 0.9 and threshold 0.5 give only index 3. `quiet` must
// outlast the dips of a wave through zero, or each swing counts as an onset.
std::vector<size_t> onsets(const std::vector<float>& x, float threshold, size_t quiet) {
    std::vector<size_t> found;
    size_t below = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) > threshold) {
            if (below >= quiet) {
                found.push_back(i);
            }
            below = 0;
        } else {
            ++below;
        }
    }
    return found;
}

}  // namespace corvinel::fixtures
