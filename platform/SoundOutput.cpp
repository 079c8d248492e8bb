#include "platform/SoundOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/HostClock.h"
#include "core/Identity.h"
#include "core/Speed.h"
#include "core/Translate.h"
#include "platform/SoundTap.h"

namespace corvinel {

namespace {
// What the server keeps buffered ahead of the ear: enough for a busy machine, little enough
// that a pause, a mute or a close is heard at once.
constexpr pa_usec_t kTargetLatency = 40 * PA_USEC_PER_MSEC;
// How often the clock's snapshot is taken from the stream's (interpolated) timing.
constexpr pa_usec_t kClockPeriod = 5 * PA_USEC_PER_MSEC;
// The decoder waits once this much sound is queued (seconds of media time).
constexpr double kQueuedSeconds = 1.0;
// A close fades the sound out over this long rather than cutting it, which clicks; the fade
// starts this far past the frame being heard, where the server can still take it.
constexpr double kFadeSeconds = 0.010;
constexpr double kFadeLeadSeconds = 0.002;
// What is kept of the frames written, to be written again faded: more than the server holds.
constexpr double kHistorySeconds = 0.25;

pa_volume_t paVolume(double volume) {
    return static_cast<pa_volume_t>(std::lround(std::clamp(volume, 0.0, 1.0) * PA_VOLUME_NORM));
}

void drop(pa_operation* op) {
    if (op) {
        pa_operation_unref(op);
    }
}
}  // namespace

SoundOutput::SoundOutput(int sampleRate, int channels)
    : _sampleRate(sampleRate), _channels(channels) {}

std::unique_ptr<SoundOutput> SoundOutput::open(int sampleRate, int channels, double volume,
                                               bool muted, std::string* error, double timeout) {
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    if (sampleRate <= 0 || sampleRate > static_cast<int>(PA_RATE_MAX) || channels <= 0 ||
        channels > static_cast<int>(PA_CHANNELS_MAX)) {
        return fail(translate("Sound", "its sound has a format the sound server does not take"));
    }
    std::unique_ptr<SoundOutput> out(new SoundOutput(sampleRate, channels));
    out->_volume = volume;
    out->_muted = muted;
    out->_loop = pa_threaded_mainloop_new();
    if (!out->_loop) {
        return fail(translate("Sound", "out of memory"));
    }
    pa_threaded_mainloop_lock(out->_loop);
    if (!out->connectLocked()) {
        const bool made = out->_context != nullptr;
        const std::string why = made ? pa_strerror(pa_context_errno(out->_context)) : "";
        pa_threaded_mainloop_unlock(out->_loop);
        return fail(made ? fill(translate("Sound", "there is no sound server (%1)"), {why})
                         : translate("Sound", "out of memory"));
    }
    if (pa_threaded_mainloop_start(out->_loop) < 0) {
        pa_threaded_mainloop_unlock(out->_loop);
        return fail(translate("Sound", "the sound thread could not start"));
    }
    // libpulse's wait has no deadline, so the waits below look again every few milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    auto waitFor = [&](auto ready, auto bad) -> int {
        while (true) {
            if (ready()) {
                return 1;
            }
            if (bad()) {
                return -1;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return 0;
            }
            pa_threaded_mainloop_unlock(out->_loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pa_threaded_mainloop_lock(out->_loop);
        }
    };
    SoundOutput* o = out.get();
    int r = waitFor([o] { return pa_context_get_state(o->_context) == PA_CONTEXT_READY; },
                    [o] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(o->_context)); });
    if (r <= 0) {
        const std::string why = r < 0 ? pa_strerror(pa_context_errno(out->_context))
                                      : translate("Sound", "it does not answer");
        pa_threaded_mainloop_unlock(out->_loop);
        return fail(fill(translate("Sound", "the sound server could not be reached (%1)"), {why}));
    }
    if (!out->createStreamLocked()) {
        const std::string why = pa_strerror(pa_context_errno(out->_context));
        pa_threaded_mainloop_unlock(out->_loop);
        return fail(fill(translate("Sound", "the sound server refused the sound (%1)"), {why}));
    }
    r = waitFor([o] { return o->_stream && pa_stream_get_state(o->_stream) == PA_STREAM_READY; },
                [o] { return !o->_stream || !PA_STREAM_IS_GOOD(pa_stream_get_state(o->_stream)); });
    if (r <= 0) {
        const std::string why = r < 0 ? pa_strerror(pa_context_errno(out->_context))
                                      : translate("Sound", "it does not answer");
        pa_threaded_mainloop_unlock(out->_loop);
        return fail(fill(translate("Sound", "there is no sound output (%1)"), {why}));
    }
    out->_timer = pa_context_rttime_new(out->_context, pa_rtclock_now() + kClockPeriod,
                                        &SoundOutput::timerFired, out.get());
    pa_threaded_mainloop_unlock(out->_loop);
    return out;
}

SoundOutput::~SoundOutput() {
    close();
    if (!_loop) {
        return;
    }
    pa_threaded_mainloop_lock(_loop);
    if (_timer) {
        pa_threaded_mainloop_get_api(_loop)->time_free(_timer);
        _timer = nullptr;
    }
    dropContextLocked(_context);
    _context = nullptr;
    pa_threaded_mainloop_unlock(_loop);
    pa_threaded_mainloop_stop(_loop);
    pa_threaded_mainloop_free(_loop);
}

bool SoundOutput::connectLocked() {
    // The sound server's mixers show the program by these: its name, and its icon by the
    // application id.
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, identity::kName);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, identity::kApplicationId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, identity::kApplicationId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_VERSION, identity::kVersion);
    pa_context* context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(_loop),
                                                       identity::kName, properties);
    pa_proplist_free(properties);
    if (!context) {
        return false;
    }
    // The one before goes only once there is a new one: the clock's timer restarts itself
    // through it.
    dropContextLocked(_context);
    _context = context;
    pa_context_set_state_callback(_context, &SoundOutput::contextState, this);
    // A viewer has no business starting a sound server of its own.
    return pa_context_connect(_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

void SoundOutput::dropContextLocked(pa_context* context) {
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
}

void SoundOutput::reconnect() {
    pa_threaded_mainloop_lock(_loop);
    bool closed = false;
    bool silent = false;
    {
        std::lock_guard lock(_queueMutex);
        closed = _closed;
        silent = _silent;
    }
    // A server that answered has the stream, or gets it when the rate is 1 again, and starts
    // it when it will.
    const bool answered = _joining && contextReadyLocked() &&
                          (silent || (_stream && PA_STREAM_IS_GOOD(pa_stream_get_state(_stream))));
    if (!closed && failed() && !answered) {
        // What is left of the stream and its context is of no use with a new server.
        destroyStreamLocked();
        _joining = true;
        connectLocked();
    }
    pa_threaded_mainloop_unlock(_loop);
}

bool SoundOutput::contextReadyLocked() const {
    return _context && pa_context_get_state(_context) == PA_CONTEXT_READY;
}

void SoundOutput::rejoinedLocked() {
    bool closed = false;
    bool silent = false;
    {
        std::lock_guard lock(_queueMutex);
        closed = _closed;
        silent = _silent;
    }
    // At other rates there is no stream until the rate is 1 again.
    if (!closed && !silent && !createStreamLocked()) {
        fail(fill(translate("Sound", "the sound server refused the sound (%1)"),
                  {pa_strerror(pa_context_errno(_context))}));
    }
}

void SoundOutput::joinedLocked() {
    _joining = false;
    // The next frame written is heard once the silence before it has been: it is the sound of
    // where the pictures are by then.
    pa_usec_t heard = 0;
    if (pa_stream_get_time(_stream, &heard) < 0) {
        heard = 0;
    }
    const double lead = std::max(0.0, static_cast<double>(_framesWritten) / _sampleRate -
                                          static_cast<double>(heard) / PA_USEC_PER_SEC);
    double at = 0;
    {
        std::lock_guard lock(_queueMutex);
        at = _queueStart;
    }
    if (_pictures) {
        _pictures->mediaTimeAt(HostClock::now() + HostClock::ticks(lead), &at);
    }
    _originSet = true;
    _origin = at - static_cast<double>(_framesWritten) * _tempo / _sampleRate;
    {
        std::lock_guard lock(_queueMutex);
        _failed = false;
        _failure.clear();
    }
    fillLocked(false);  // drops what the queue holds from before
}

bool SoundOutput::createStreamLocked() {
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(_sampleRate),
                                      static_cast<uint8_t>(_channels)};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, static_cast<unsigned>(_channels), PA_CHANNEL_MAP_DEFAULT);
    // A movie's sound: the server's policy and its mixers treat it as a video's.
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "video");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ICON_NAME, identity::kApplicationId);
    _stream = pa_stream_new_with_proplist(_context, "Movie sound", &sampleFormat, &map, properties);
    pa_proplist_free(properties);
    if (!_stream) {
        return false;
    }
    pa_stream_set_state_callback(_stream, &SoundOutput::streamState, this);
    pa_stream_set_write_callback(_stream, &SoundOutput::streamWrite, this);
    pa_stream_set_started_callback(_stream, &SoundOutput::streamStarted, this);
    pa_stream_set_underflow_callback(_stream, &SoundOutput::streamUnderflow, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatency, &sampleFormat));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    pa_cvolume volume;
    pa_cvolume_set(&volume, static_cast<unsigned>(_channels), paVolume(_volume));
    // The interpolated timing, refreshed by the server on its own, is the time of the frame
    // being heard, the server's and the device's latency included.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY |
        (_muted ? PA_STREAM_START_MUTED : PA_STREAM_START_UNMUTED) |
        (_corked ? PA_STREAM_START_CORKED : 0));
    _originSet = false;
    _framesWritten = 0;
    _tailEnd = 0;
    _history.clear();
    _started = false;
    if (pa_stream_connect_playback(_stream, nullptr, &attr, flags, &volume, nullptr) < 0) {
        pa_stream_unref(_stream);
        _stream = nullptr;
        return false;
    }
    return true;
}

void SoundOutput::destroyStreamLocked() {
    invalidateClock();
    if (!_stream) {
        return;
    }
    pa_stream_set_state_callback(_stream, nullptr, nullptr);
    pa_stream_set_write_callback(_stream, nullptr, nullptr);
    pa_stream_set_started_callback(_stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(_stream, nullptr, nullptr);
    // Disconnecting drops what the server still holds: nothing stale is heard later.
    pa_stream_disconnect(_stream);
    pa_stream_unref(_stream);
    _stream = nullptr;
    _originSet = false;
    _started = false;
    _framesWritten = 0;
    _tailEnd = 0;
    _history.clear();
}

bool SoundOutput::write(const float* samples, int frames, double start, double tempo) {
    if (frames <= 0) {
        return true;
    }
    std::unique_lock lock(_queueMutex);
    // A second of media time, however long it plays.
    const size_t bound = static_cast<size_t>(kQueuedSeconds * _sampleRate / _tempo) * _channels;
    _queueSpace.wait(lock, [&] {
        return _closed || failed() || _silent || _writeInterrupted || _queue.size() < bound;
    });
    if (_closed) {
        return false;
    }
    if (_writeInterrupted) {
        return true;
    }
    if (_silent || tempo != _tempo) {
        return true;
    }
    // Frames per second of media time.
    const double perMedia = _sampleRate / _tempo;
    if (start < _floor) {
        // Before the place the pictures went to.
        const auto before = std::llround((_floor - start) * perMedia);
        if (before >= frames) {
            return true;
        }
        samples += static_cast<size_t>(before) * _channels;
        frames -= static_cast<int>(before);
        start += static_cast<double>(before) / perMedia;
    }
    int skip = 0;
    if (_queue.empty()) {
        _queueStart = start;
    } else {
        // Keep the queue one unbroken stretch of the media time line.
        const double end = _queueStart + static_cast<double>(_queue.size() / _channels) / perMedia;
        const int64_t offset = std::llround((start - end) * perMedia);
        if (offset > 0) {
            const int64_t gap = std::min<int64_t>(offset, static_cast<int64_t>(bound));
            _queue.insert(_queue.end(), static_cast<size_t>(gap) * _channels, 0.0f);
        } else if (offset < 0) {
            skip = static_cast<int>(std::min<int64_t>(-offset, frames));
        }
    }
    _queue.insert(_queue.end(), samples + static_cast<size_t>(skip) * _channels,
                  samples + static_cast<size_t>(frames) * _channels);
    if (failed() && _queue.size() > bound) {
        // No server takes it: what is older than a second would be dropped on its return.
        const size_t dropped = (_queue.size() - bound) / _channels;
        _queue.erase(_queue.begin(), _queue.begin() + static_cast<long>(dropped * _channels));
        _queueStart += static_cast<double>(dropped) / perMedia;
    }
    lock.unlock();
    // The stream asks for data only when it has taken some; one that is waiting for the
    // first frames, or ran dry, has to be handed them.
    if (_starving.exchange(false)) {
        pa_threaded_mainloop_lock(_loop);
        fillLocked();
        pa_threaded_mainloop_unlock(_loop);
    }
    return true;
}

void SoundOutput::truncate(double end) {
    std::lock_guard lock(_queueMutex);
    const size_t queued = _queue.size() / _channels;
    const int64_t keep =
        std::max<int64_t>(0, std::llround((end - _queueStart) * _sampleRate / _tempo));
    if (static_cast<size_t>(keep) < queued) {
        _queue.resize(static_cast<size_t>(keep) * _channels);
    }
}

void SoundOutput::fillLocked(bool realign) {
    if (!_stream || pa_stream_get_state(_stream) != PA_STREAM_READY) {
        return;
    }
    const size_t writable = pa_stream_writable_size(_stream);
    const size_t frameBytes = sizeof(float) * _channels;
    if (writable == static_cast<size_t>(-1) || writable < frameBytes) {
        return;
    }
    if (_joining && !_started) {
        // Back with a server, which may take its time to start a stream (a sink that wakes):
        // silence until it plays, so that the sound goes on from where the pictures are once
        // it is heard (joinedLocked) rather than holding them back to where they were.
        silenceLocked(writable / frameBytes);
        return;
    }
    std::unique_lock lock(_queueMutex);
    size_t queued = _queue.size() / _channels;
    if (queued == 0) {
        _starving = true;
        return;
    }
    // Frames per second of media time, and media seconds per frame.
    const double perMedia = _sampleRate / _tempo;
    const double mediaPerFrame = _tempo / _sampleRate;
    if (!_originSet) {
        _originSet = true;
        _origin = _queueStart;
        _framesWritten = 0;
        _tailEnd = 0;
        _history.clear();
        if (std::exchange(_lineUp, false) && _pictures) {
            // A new tempo: the decoder runs ahead of the pictures, and the sound it wrote
            // last would pull them forward; the first frame is heard about a latency from
            // now, at the pictures' place by then, and silence fills up to the sound.
            _pictures->mediaTimeAt(HostClock::now() + HostClock::ticks(kTargetLatency / 1e6),
                                   &_origin);
        }
    }
    const double writeAt = _origin + static_cast<double>(_framesWritten) * mediaPerFrame;
    // What lies before the write position was missed (the queue ran dry meanwhile).
    const int64_t behind = std::llround((writeAt - _queueStart) * perMedia);
    if (behind > 0) {
        const size_t dropped = std::min(static_cast<size_t>(behind), queued);
        _queue.erase(_queue.begin(), _queue.begin() + static_cast<long>(dropped * _channels));
        _queueStart += static_cast<double>(dropped) * mediaPerFrame;
        queued -= dropped;
        if (queued == 0) {
            _starving = true;
            lock.unlock();
            _queueSpace.notifyAll();
            return;
        }
    }
    size_t gap =
        static_cast<size_t>(std::max<int64_t>(0, std::llround((_queueStart - writeAt) * perMedia)));
    const pa_timing_info* timing = pa_stream_get_timing_info(_stream);
    if (realign && !_started && gap > static_cast<size_t>(_sampleRate / 10) && timing &&
        !timing->read_index_corrupt) {
        // Nothing plays (the stream waits for its pre-buffer, or ran dry) and the sound has a
        // hole: silence written now would be heard late and hold the pictures back by as
        // much. What the server holds is dropped instead and the sound starts again from
        // here, where the stream stands.
        drop(pa_stream_flush(_stream, nullptr, nullptr));
        _framesWritten = timing->read_index / static_cast<int64_t>(frameBytes);
        _tailEnd = 0;
        _history.clear();
        // Lined up with the pictures where they will be once the pre-buffer has played: the
        // decoder runs ahead of them, so the new sound would otherwise pull them forward.
        double restart = _queueStart;
        if (_pictures) {
            _pictures->mediaTimeAt(HostClock::now() + HostClock::ticks(kTargetLatency / 1e6),
                                   &restart);
        }
        _origin = restart - static_cast<double>(_framesWritten) * mediaPerFrame;
        lock.unlock();
        fillLocked(false);  // from the new write position: silence up to the sound, or less
        return;
    }
    size_t frames = std::min(writable / frameBytes, gap + queued);
    void* data = nullptr;
    size_t bytes = frames * frameBytes;
    if (pa_stream_begin_write(_stream, &data, &bytes) < 0 || !data) {
        return;
    }
    frames = std::min(frames, bytes / frameBytes);
    auto* out = static_cast<float*>(data);
    const size_t silence = std::min(frames, gap);
    std::fill(out, out + silence * _channels, 0.0f);
    const size_t taken = frames - silence;
    std::copy(_queue.begin(), _queue.begin() + static_cast<long>(taken * _channels),
              out + silence * _channels);
    _queue.erase(_queue.begin(), _queue.begin() + static_cast<long>(taken * _channels));
    _queueStart += static_cast<double>(taken) * mediaPerFrame;
    if (_queue.empty() && frames * frameBytes < writable) {
        _starving = true;
    }
    lock.unlock();
    _queueSpace.notifyAll();
    handOverLocked(out, frames);
}

void SoundOutput::silenceLocked(size_t frames) {
    void* data = nullptr;
    size_t bytes = frames * sizeof(float) * _channels;
    if (frames == 0 || pa_stream_begin_write(_stream, &data, &bytes) < 0 || !data) {
        return;
    }
    frames = bytes / (sizeof(float) * _channels);
    auto* out = static_cast<float*>(data);
    std::fill(out, out + frames * _channels, 0.0f);
    handOverLocked(out, frames);
}

void SoundOutput::handOverLocked(float* out, size_t frames) {
    if (SoundTap::listening()) {
        // Heard once what the server holds before it has been: frame _framesWritten of the
        // stream against the one being heard now; a stream yet to start waits for its
        // pre-buffer, about the latency asked for.
        double ahead = static_cast<double>(_framesWritten) / _sampleRate;
        pa_usec_t heard = 0;
        if (_started && pa_stream_get_time(_stream, &heard) >= 0) {
            ahead -= static_cast<double>(heard) / PA_USEC_PER_SEC;
        } else {
            ahead += static_cast<double>(kTargetLatency) / PA_USEC_PER_SEC;
        }
        // The server holds far less than a second: more is a timing not yet settled.
        ahead = std::clamp(ahead, 0.0, 1.0);
        SoundTap::hand(out, static_cast<int>(frames), _sampleRate, _channels,
                       HostClock::now() + HostClock::ticks(ahead), _muted);
    }
    _history.insert(_history.end(), out, out + frames * _channels);
    const size_t keep = static_cast<size_t>(kHistorySeconds * _sampleRate) * _channels;
    if (_history.size() > keep) {
        _history.erase(_history.begin(), _history.end() - static_cast<long>(keep));
    }
    pa_stream_write(_stream, out, frames * sizeof(float) * _channels, nullptr, 0, PA_SEEK_RELATIVE);
    _framesWritten += static_cast<int64_t>(frames);
}

double SoundOutput::fadeOutLocked() {
    if (!_stream || pa_stream_get_state(_stream) != PA_STREAM_READY || !_started || _corked ||
        _history.empty()) {
        return 0;
    }
    pa_usec_t heard = 0;
    if (pa_stream_get_time(_stream, &heard) < 0) {
        return 0;
    }
    // Frames are counted from the stream's start, as the server counts its byte index; the
    // frame being heard is `heard` into it.
    const int64_t heardFrame = static_cast<int64_t>(heard * _sampleRate / PA_USEC_PER_SEC);
    const int64_t kept = static_cast<int64_t>(_history.size()) / _channels;
    const int64_t from = std::max(heardFrame + static_cast<int64_t>(kFadeLeadSeconds * _sampleRate),
                                  _framesWritten - kept);
    if (from >= _framesWritten) {
        return 0;  // the server has nothing left to play
    }
    // What the server still holds from `from` on, written over in place: the same frames
    // fading to nothing, then silence. Writing at the server's index keeps the fade in phase
    // with what was heard up to it; the server rewinds its own buffer where it must.
    const size_t frames = static_cast<size_t>(_framesWritten - from);
    const auto fade = static_cast<size_t>(kFadeSeconds * _sampleRate);
    std::vector<float> faded(frames * _channels, 0.0f);
    const size_t first = static_cast<size_t>(kept - static_cast<int64_t>(frames)) * _channels;
    for (size_t i = 0; i < std::min(frames, fade); ++i) {
        const float gain = 1.0f - static_cast<float>(i + 1) / static_cast<float>(fade);
        for (int c = 0; c < _channels; ++c) {
            faded[i * _channels + c] = _history[first + i * _channels + c] * gain;
        }
    }
    const auto frameBytes = static_cast<int64_t>(sizeof(float)) * _channels;
    pa_stream_write(_stream, faded.data(), faded.size() * sizeof(float), nullptr, from * frameBytes,
                    PA_SEEK_ABSOLUTE);
    _history.clear();
    // Until the fade has been heard.
    return static_cast<double>(from - heardFrame + static_cast<int64_t>(std::min(frames, fade))) /
           _sampleRate;
}

void SoundOutput::skipTo(double from) {
    pa_threaded_mainloop_lock(_loop);
    const bool hadStream = _stream != nullptr;
    destroyStreamLocked();
    bool closed = false;
    {
        std::lock_guard lock(_queueMutex);
        closed = _closed;
        _writeInterrupted = false;
        if (std::isfinite(from)) {
            _floor = std::max(_floor, from);
        }
        const size_t queued = _queue.size() / _channels;
        const int64_t before = std::isfinite(from)
                                   ? std::llround((from - _queueStart) * _sampleRate / _tempo)
                                   : INT64_MAX;
        if (before > 0) {
            const size_t dropped = std::min(static_cast<size_t>(before), queued);
            _queue.erase(_queue.begin(), _queue.begin() + static_cast<long>(dropped * _channels));
            _queueStart += static_cast<double>(dropped) * _tempo / _sampleRate;
        }
    }
    _queueSpace.notifyAll();
    _starving = true;
    if (hadStream && !closed && contextReadyLocked() && !createStreamLocked()) {
        fail(pa_strerror(pa_context_errno(_context)));
    }
    pa_threaded_mainloop_unlock(_loop);
}

void SoundOutput::interruptWrite() {
    {
        std::lock_guard lock(_queueMutex);
        _writeInterrupted = true;
    }
    _queueSpace.notifyAll();
}

bool SoundOutput::retempoLocked(double before) {
    if (!_stream || pa_stream_get_state(_stream) != PA_STREAM_READY || !_started || !_originSet ||
        failed()) {
        return false;
    }
    pa_usec_t heard = 0;
    if (pa_stream_get_time(_stream, &heard) < 0) {
        return false;
    }
    // What the server holds, written for the tempo before, is heard to its end; the new tempo's
    // sound starts right after it, at the pictures' place by the time it is heard. The pictures
    // take the new speed at once, on the host clock, until then.
    const double heardFrames = static_cast<double>(heard) * _sampleRate / PA_USEC_PER_SEC;
    const double lead =
        std::max(0.0, static_cast<double>(_framesWritten) - heardFrames) / _sampleRate;
    double at = _origin + static_cast<double>(_framesWritten) * before / _sampleRate;
    if (_pictures) {
        _pictures->mediaTimeAt(HostClock::now() + HostClock::ticks(lead), &at);
    }
    invalidateClock();
    _origin = at - static_cast<double>(_framesWritten) * _tempo / _sampleRate;
    _tailEnd = _framesWritten;
    _starving = true;
    return true;
}

void SoundOutput::setRate(double rate) {
    pa_threaded_mainloop_lock(_loop);
    if (rate == 0.0) {
        invalidateClock();
        _corked = true;
        if (_stream) {
            drop(pa_stream_cork(_stream, 1, nullptr, nullptr));
        }
    } else if (soundPlaysAt(rate)) {
        bool restart = false;
        bool changed = false;
        double before = _tempo;
        {
            std::lock_guard lock(_queueMutex);
            before = _silent ? 0.0 : _tempo;
            changed = _silent || rate != _tempo;
            restart = changed && !_closed && contextReadyLocked();
            _silent = false;
            _tempo = rate;
            if (changed) {
                // Stretched for the tempo before.
                _queue.clear();
            }
        }
        _queueSpace.notifyAll();
        const bool wasCorked = std::exchange(_corked, false);
        if (restart && !wasCorked && before > 0 && retempoLocked(before)) {
            // The stream plays on: the new tempo's sound follows what the server holds.
        } else if (restart) {
            destroyStreamLocked();
            _starving = true;
            _lineUp = true;
            if (!createStreamLocked()) {
                fail(pa_strerror(pa_context_errno(_context)));
            }
        } else if (_stream) {
            drop(pa_stream_cork(_stream, 0, nullptr, nullptr));
        }
    } else {
        {
            std::lock_guard lock(_queueMutex);
            _silent = true;
            _queue.clear();
        }
        _queueSpace.notifyAll();
        _corked = false;
        destroyStreamLocked();
    }
    pa_threaded_mainloop_unlock(_loop);
}

void SoundOutput::setVolume(double volume) {
    pa_threaded_mainloop_lock(_loop);
    _volume = volume;
    applyVolumeLocked();
    pa_threaded_mainloop_unlock(_loop);
}

void SoundOutput::setMuted(bool muted) {
    pa_threaded_mainloop_lock(_loop);
    _muted = muted;
    applyVolumeLocked();
    pa_threaded_mainloop_unlock(_loop);
}

void SoundOutput::setPictureClock(const PictureClock* pictures) {
    pa_threaded_mainloop_lock(_loop);
    _pictures = pictures;
    pa_threaded_mainloop_unlock(_loop);
}

void SoundOutput::applyVolumeLocked() {
    if (!_stream || pa_stream_get_state(_stream) != PA_STREAM_READY) {
        return;  // a stream made later starts with these
    }
    const uint32_t index = pa_stream_get_index(_stream);
    pa_cvolume volume;
    pa_cvolume_set(&volume, static_cast<unsigned>(_channels), paVolume(_volume));
    drop(pa_context_set_sink_input_volume(_context, index, &volume, nullptr, nullptr));
    drop(pa_context_set_sink_input_mute(_context, index, _muted ? 1 : 0, nullptr, nullptr));
}

void SoundOutput::close() {
    {
        std::lock_guard lock(_queueMutex);
        _closed = true;
        _queue.clear();
    }
    _queueSpace.notifyAll();
    if (!_loop) {
        return;
    }
    pa_threaded_mainloop_lock(_loop);
    const double fading = fadeOutLocked();
    if (fading > 0) {
        // libpulse's thread sends the fade meanwhile; the stream goes once it has been heard.
        pa_threaded_mainloop_unlock(_loop);
        std::this_thread::sleep_for(std::chrono::duration<double>(fading + 0.002));
        pa_threaded_mainloop_lock(_loop);
    }
    destroyStreamLocked();
    pa_threaded_mainloop_unlock(_loop);
}

int SoundOutput::waitingWrites() const {
    std::lock_guard lock(_queueMutex);
    return _queueSpace.waiting();
}

std::string SoundOutput::failure() const {
    std::lock_guard lock(_queueMutex);
    return _failure;
}

void SoundOutput::fail(const std::string& why) {
    {
        std::lock_guard lock(_queueMutex);
        if (_failure.empty()) {
            _failure = why;
        }
        _failed = true;
    }
    invalidateClock();
    _queueSpace.notifyAll();
}

bool SoundOutput::mediaTimeAt(uint64_t hostTime, double* media) const {
    std::lock_guard lock(_clockMutex);
    if (!_clockValid) {
        return false;
    }
    *media = _clockMedia + static_cast<double>(static_cast<int64_t>(hostTime - _clockHost)) /
                               HostClock::frequency() * _clockTempo;
    return true;
}

void SoundOutput::invalidateClock() {
    std::lock_guard lock(_clockMutex);
    _clockValid = false;
}

void SoundOutput::refreshClockLocked() {
    bool valid = false;
    double media = 0;
    if (_stream && !failed() && _originSet && _started && !_corked &&
        pa_stream_get_state(_stream) == PA_STREAM_READY) {
        const pa_timing_info* timing = pa_stream_get_timing_info(_stream);
        pa_usec_t heard = 0;
        if (timing && timing->playing && pa_stream_get_time(_stream, &heard) >= 0 &&
            static_cast<double>(heard) * _sampleRate / PA_USEC_PER_SEC >=
                static_cast<double>(_tailEnd)) {
            valid = true;
            media = _origin + static_cast<double>(heard) / PA_USEC_PER_SEC * _tempo;
        }
    }
    const uint64_t now = HostClock::now();
    std::lock_guard lock(_clockMutex);
    _clockValid = valid;
    _clockHost = now;
    _clockMedia = media;
    _clockTempo = _tempo;
}

// ---- libpulse's thread, main-loop lock held

void SoundOutput::contextState(pa_context* c, void* self) {
    auto* o = static_cast<SoundOutput*>(self);
    const pa_context_state_t state = pa_context_get_state(c);
    if (state == PA_CONTEXT_READY && o->_joining) {
        o->rejoinedLocked();
    } else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        o->fail(fill(translate("Sound", "the sound server went away (%1)"),
                     {pa_strerror(pa_context_errno(c))}));
    }
}

void SoundOutput::streamState(pa_stream* s, void* self) {
    auto* o = static_cast<SoundOutput*>(self);
    switch (pa_stream_get_state(s)) {
        case PA_STREAM_READY:
            o->applyVolumeLocked();
            break;
        case PA_STREAM_FAILED:
            o->fail(fill(translate("Sound", "the sound server dropped the sound (%1)"),
                         {pa_strerror(pa_context_errno(o->_context))}));
            break;
        default:
            break;
    }
}

void SoundOutput::streamWrite(pa_stream*, size_t, void* self) {
    static_cast<SoundOutput*>(self)->fillLocked();
}

void SoundOutput::streamStarted(pa_stream*, void* self) {
    auto* o = static_cast<SoundOutput*>(self);
    o->_started = true;
    if (o->_joining) {
        o->joinedLocked();
    }
    o->refreshClockLocked();
}

void SoundOutput::streamUnderflow(pa_stream*, void* self) {
    auto* o = static_cast<SoundOutput*>(self);
    ++o->_underflows;
    // The server waits for its pre-buffer again; until it starts, the host clock leads.
    o->_started = false;
    o->invalidateClock();
}

void SoundOutput::timerFired(pa_mainloop_api*, pa_time_event* e, const struct timeval*,
                             void* self) {
    auto* o = static_cast<SoundOutput*>(self);
    o->refreshClockLocked();
    pa_context_rttime_restart(o->_context, e, pa_rtclock_now() + kClockPeriod);
}

}  // namespace corvinel
