/*
 * Decodes a movie's sound stream, converts it to interleaved float samples and writes them,
 * stamped with media time, to a SoundOutput. probe() sets up the decoder; start() opens the output
 * and ties its clock to the picture producer. Packets then pass through decode(), receive(),
 * convert(), play() and hand(), which stretches sound at audible speeds other than 1. The decoding
 * path writes to _output without the lock, while _mutex guards the settings, _producer and the
 * closed flag, so another thread can change speed or close during a write. After drain(), the
 * decoder takes packets again only once rewound() or seeking() has flushed it.
 */
#include "sources/MovieSound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/HostClock.h"
#include "core/Speed.h"
#include "core/Translate.h"
#include "platform/FrameQueue.h"
#include "platform/SoundOutput.h"
#include "sources/SoundStretch.h"

namespace corvinel {

namespace {
// A lost server is tried again this long after, then twice as long each time, up to the
// most: quick for a server that restarts, and no more than a failed connect now and then for
// one that stays away.
constexpr std::chrono::milliseconds kFirstRetry{250};
constexpr std::chrono::milliseconds kLongestRetry{2000};
// The sound kept as decoded, for a new speed to hear again: more than the decoder reads ahead
// of the pictures.
constexpr double kHistorySeconds = 1.5;
}  // namespace

// Null means the file has no sound stream. A stream that cannot be decoded still gives an object,
// with the reason in _broken, so that start() can report it.
std::unique_ptr<MovieSound> MovieSound::probe(AVFormatContext* format, int videoStream) {
    const AVCodec* decoder = nullptr;
    const int stream =
        av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoStream, &decoder, 0);
    if (stream < 0 && stream != AVERROR_DECODER_NOT_FOUND) {
        return nullptr;
    }
    std::unique_ptr<MovieSound> sound(new MovieSound());
    if (stream < 0 || !decoder) {
        sound->_broken = translate("Movie", "there is no decoder for its sound");
        return sound;
    }
    sound->_stream = stream;
    AVStream* audio = format->streams[stream];
    sound->_codec = avcodec_alloc_context3(decoder);
    sound->_frame = av_frame_alloc();
    if (!sound->_codec || !sound->_frame ||
        avcodec_parameters_to_context(sound->_codec, audio->codecpar) < 0) {
        sound->_broken = translate("Movie", "its sound decoder could not be set up");
        return sound;
    }
    // convert() reads this time base back to turn time stamps into seconds.
    sound->_codec->pkt_timebase = audio->time_base;
    if (avcodec_open2(sound->_codec, decoder, nullptr) < 0 || sound->_codec->sample_rate <= 0 ||
        sound->_codec->ch_layout.nb_channels <= 0) {
        sound->_broken = translate("Movie", "its sound could not be decoded");
        return sound;
    }
    // The server mixes to its device; handing it more than stereo buys nothing here.
    sound->_outRate = sound->_codec->sample_rate;
    sound->_outChannels = std::min(sound->_codec->ch_layout.nb_channels, 2);
    return sound;
}

MovieSound::~MovieSound() {
    close();
    for (AVPacket*& p : _kept) {
        av_packet_free(&p);
    }
    swr_free(&_swr);
    av_frame_free(&_frame);
    avcodec_free_context(&_codec);
}

// Holds a reference to a packet read before its sound can be decoded; decodeKept() sends these on
// in the same order. A failed clone leaves a null entry, which decodeKept() passes over. With a
// broken decoder nothing is held, as nothing would use it.
void MovieSound::keep(const AVPacket* packet) {
    if (_broken.empty()) {
        _kept.push_back(av_packet_clone(packet));
    }
}

// Opens the output outside the lock, so the setters and close() need not wait for it. A reason
// left by probe() takes the same path as a failed open: one message, and _dead turns the decoding
// methods into no-ops.
void MovieSound::start(const std::string& name, FrameProducer* producer) {
    _name = name;
    double volume = 1.0;
    bool muted = false;
    {
        std::lock_guard lock(_mutex);
        volume = _volume;
        muted = _muted;
    }
    std::string why = _broken;
    std::unique_ptr<SoundOutput> output;
    if (why.empty()) {
        output = SoundOutput::open(_outRate, _outChannels, volume, muted, &why);
    }
    if (!output) {
        _dead = true;
        std::fprintf(
            stderr, "corvinel: %s\n",
            fill(translate("Movie", "\u201c%1\u201d plays without sound: %2."), {name, why})
                .c_str());
        return;
    }
    std::lock_guard lock(_mutex);
    // close() may have run while the output was being opened. It found no output to close then, so
    // the new one is dropped here.
    if (_closed) {
        _dead = true;
        return;
    }
    // The setters only store their values while _output is null, so a change made during the open
    // reaches the output here.
    _output = std::move(output);
    _output->setRate(_rate);
    _output->setVolume(_volume);
    _output->setMuted(_muted);
    _producer = producer;
    _producer->setClock(_output.get());
    _output->setPictureClock(producer);
}

// `offset` is added to stream seconds to give media time. Kept packets were read earlier than this
// one and must reach the decoder first.
void MovieSound::decode(const AVPacket* packet, double offset) {
    if (_dead) {
        return;
    }
    watchOutput();
    decodeKept(offset);
    // A packet that does not decode is skipped: broken sound never stops the pictures.
    avcodec_send_packet(_codec, packet);
    receive(offset);
}

// The null packet makes the decoder give out the frames it still holds. The stretch is flushed
// after them, because they may pass through it too.
void MovieSound::drain(double offset) {
    if (_dead) {
        return;
    }
    avcodec_send_packet(_codec, nullptr);
    receive(offset);
    if (!flushStretch()) {
        _dead = true;
    }
}

// The flush ends the draining state drain() left; without it the decoder would refuse the packets
// of the next pass.
void MovieSound::rewound(double passStart) {
    if (_dead) {
        return;
    }
    avcodec_flush_buffers(_codec);
    _output->truncate(passStart);
}

// Kept packets and history belong to the place left, so they go even when the sound is dead or has
// no decoder.
void MovieSound::seeking() {
    for (AVPacket*& p : _kept) {
        av_packet_free(&p);
    }
    _kept.clear();
    _stretch.reset();  // the sound of the place left
    _history.clear();
    if (_dead || !_codec) {
        return;
    }
    avcodec_flush_buffers(_codec);
    _output->skipTo(std::numeric_limits<double>::infinity());
}

// Every kept packet is freed even if the output closes halfway: receive() then does nothing and
// the loop runs on.
void MovieSound::decodeKept(double offset) {
    if (_dead) {
        return;
    }
    for (AVPacket*& p : _kept) {
        if (p) {
            avcodec_send_packet(_codec, p);
            av_packet_free(&p);
            receive(offset);
        }
    }
    _kept.clear();
}

// Writes are made without holding _mutex, so this gets the lock even while one is blocked.
void MovieSound::interruptWrite() {
    std::lock_guard lock(_mutex);
    if (_output && !_closed) {
        _output->interruptWrite();
    }
}

void MovieSound::skipTo(double media) {
    std::lock_guard lock(_mutex);
    if (_output && !_closed) {
        _output->skipTo(media);
    }
}

// One packet may give no frame or several, so frames are taken until the decoder has none ready.
// convert() returns false only when the samples could not be handed on, which ends the sound for
// good.
void MovieSound::receive(double offset) {
    while (!_dead && avcodec_receive_frame(_codec, _frame) == 0) {
        if (!convert(_frame, offset)) {
            _dead = true;  // closed
        }
        av_frame_unref(_frame);
    }
}

bool MovieSound::convert(AVFrame* f, double offset) {
    if (f->nb_samples <= 0 || f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0) {
        return true;
    }
    // The resampler is kept between frames, since it carries samples over from one to the next,
    // and is rebuilt when the sample format, rate or channel count changes.
    if (!_swr || f->format != _swrKey[0] || f->sample_rate != _swrKey[1] ||
        f->ch_layout.nb_channels != _swrKey[2]) {
        swr_free(&_swr);
        // Zeroed: the copy below frees what its target holds first.
        AVChannelLayout out{};
        av_channel_layout_default(&out, _outChannels);
        AVChannelLayout in{};
        // An unspecified layout gives only a channel count, so the usual layout for that count
        // stands in.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&in, f->ch_layout.nb_channels);
        } else {
            av_channel_layout_copy(&in, &f->ch_layout);
        }
        const int r =
            swr_alloc_set_opts2(&_swr, &out, AV_SAMPLE_FMT_FLT, _outRate, &in,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (r < 0 || swr_init(_swr) < 0) {
            // With _swr null again, the next frame makes a new attempt.
            swr_free(&_swr);
            return true;  // this frame is lost, the sound goes on
        }
        _swrKey[0] = f->format, _swrKey[1] = f->sample_rate, _swrKey[2] = f->ch_layout.nb_channels;
    }
    const int64_t ts =
        f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    // A frame without a time stamp starts where the one before it ended: after 1024 samples at
    // 48000 Hz, about 21.3 ms later.
    const double raw = ts != AV_NOPTS_VALUE ? ts * av_q2d(_codec->pkt_timebase) : _nextRaw;
    _nextRaw = raw + static_cast<double>(f->nb_samples) / f->sample_rate;
    // What the resampler still holds came before this frame.
    const double held = static_cast<double>(swr_get_delay(_swr, _outRate)) / _outRate;
    // An upper bound in samples per channel, counting what the resampler holds; the buffer is cut
    // to the count swr_convert() returns by passing on `frames`.
    const int capacity = swr_get_out_samples(_swr, f->nb_samples);
    if (capacity <= 0) {
        return true;
    }
    _buffer.resize(static_cast<size_t>(capacity) * _outChannels);
    auto* out = reinterpret_cast<uint8_t*>(_buffer.data());
    const int frames = swr_convert(_swr, &out, capacity,
                                   const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (frames <= 0) {
        return true;
    }
    return play(_buffer.data(), frames, raw + offset - held);
}

bool MovieSound::play(const float* samples, int frames, double start) {
    double tempo = 1.0;
    {
        std::lock_guard lock(_mutex);
        tempo = _tempo;
    }
    // The sound is still remembered at a silent speed, and _played notes that speed, so a return
    // to an audible one differs from it and handAgain() can fill in from the history.
    if (!soundPlaysAt(tempo)) {
        _stretch.reset();
        _played = tempo;
        remember(samples, frames, start);
        return true;  // the output is silent at this speed
    }
    // This must come before remember(): otherwise the new samples would be in the history already
    // and be written twice.
    if (!handAgain(tempo)) {
        return false;
    }
    remember(samples, frames, start);
    return hand(samples, frames, start, tempo);
}

// Applies a changed speed without waiting for the next decoded frame. False is returned only by
// the call that finds the output closed; later calls see _dead and return true.
bool MovieSound::followSpeed() {
    if (_dead) {
        return true;
    }
    double tempo = 1.0;
    {
        std::lock_guard lock(_mutex);
        tempo = _tempo;
    }
    if (!soundPlaysAt(tempo)) {
        return true;  // play() forgets the stretch when the next sound comes
    }
    if (!handAgain(tempo)) {
        _dead = true;  // closed
        return false;
    }
    return true;
}

// Does nothing unless the speed differs from the one last played. `start` is where the history
// ends; pictures already at or past it need nothing from it.
bool MovieSound::handAgain(double tempo) {
    const double start =
        _historyStart + static_cast<double>(_history.size() / _outChannels) / _outRate;
    if (tempo != _played) {
        _played = tempo;
        // The output dropped what it held for the speed before: the sound from where the
        // pictures are is handed to it again, so that it is heard without a hole.
        FrameProducer* producer = nullptr;
        {
            std::lock_guard lock(_mutex);
            producer = _producer;
        }
        double at = 0;
        const size_t held = _history.size() / _outChannels;
        if (producer && held > 0 && producer->mediaTimeAt(HostClock::now(), &at) && at < start) {
            // With a history from 10.0 to 11.5 s at 48000 Hz and the pictures at 10.5 s, `first`
            // is 24000 and the last 48000 frames are handed over from 10.5 s. A place before the
            // history gives 0, so all of it goes.
            const auto first = static_cast<size_t>(std::clamp(
                std::llround((at - _historyStart) * _outRate), 0LL, static_cast<long long>(held)));
            const std::vector<float> again(
                _history.begin() + static_cast<long>(first * _outChannels), _history.end());
            const double from = _historyStart + static_cast<double>(first) / _outRate;
            if (!again.empty() &&
                !hand(again.data(), static_cast<int>(again.size() / _outChannels), from, tempo)) {
                return false;
            }
        }
    }
    return true;
}

void MovieSound::remember(const float* samples, int frames, double start) {
    const double end =
        _historyStart + static_cast<double>(_history.size() / _outChannels) / _outRate;
    // Up to 2 ms of difference is taken as time stamp rounding: after an end at 11.500 s, sound at
    // 11.501 s is appended, while sound at 11.510 s starts anew.
    if (_history.empty() || std::fabs(start - end) > 0.002) {
        // Not where the last ended (a seek, a loop, a hole): the history starts again here.
        _history.clear();
        _historyStart = start;
    }
    _history.insert(_history.end(), samples, samples + static_cast<size_t>(frames) * _outChannels);
    const size_t keep = static_cast<size_t>(kHistorySeconds * _outRate) * _outChannels;
    if (_history.size() > keep) {
        // Whole frames are dropped, so the channels stay in step, and _historyStart moves by the
        // same time. In stereo at 48000 Hz the limit is 144000 floats; 146048 would drop 1024
        // frames.
        const size_t dropped = (_history.size() - keep) / _outChannels;
        _history.erase(_history.begin(),
                       _history.begin() + static_cast<long>(dropped * _outChannels));
        _historyStart += static_cast<double>(dropped) / _outRate;
    }
}

bool MovieSound::hand(const float* samples, int frames, double start, double tempo) {
    if (tempo == 1.0) {
        _stretch.reset();
        return _output->write(samples, frames, start);
    }
    if (!_stretch || _stretch->tempo() != tempo) {
        // What a stretch for another speed held is dropped by the output anyway.
        _stretch = SoundStretch::make(_outRate, _outChannels, tempo);
        // Without a stretch these samples are lost, but true keeps the sound from being marked
        // dead.
        if (!_stretch) {
            return true;
        }
    }
    return _stretch->push(samples, frames, start, [this, tempo](const float* s, int n, double t) {
        return _output->write(s, n, t, tempo);
    });
}

bool MovieSound::flushStretch() {
    if (!_stretch) {
        return true;
    }
    // The stretch's own tempo is used because _tempo may have changed since its samples went in.
    const double tempo = _stretch->tempo();
    return _stretch->flush(
        [this, tempo](const float* s, int n, double t) { return _output->write(s, n, t, tempo); });
}

// Runs once for each decode() call and compares the output's state with _lost, so that a loss or a
// recovery is reported once, when it changes.
void MovieSound::watchOutput() {
    const bool failed = _output->failed();
    const auto now = std::chrono::steady_clock::now();
    if (failed == _lost) {
        if (_lost && now >= _retryAt) {
            _output->reconnect();
            // Counted from the loss, the waits are 250, 500, 1000 and 2000 ms, then 2000 ms each
            // time.
            _retryDelay = std::min(2 * _retryDelay, kLongestRetry);
            _retryAt = now + _retryDelay;
        }
        return;
    }
    _lost = failed;
    {
        std::lock_guard lock(_mutex);
        if (_closed) {
            return;  // stopped on purpose
        }
    }
    if (failed) {
        std::fprintf(stderr, "corvinel: %s\n",
                     fill(translate("Movie", "\u201c%1\u201d goes on without sound: %2."),
                          {_name, _output->failure()})
                         .c_str());
        _retryDelay = kFirstRetry;
        _retryAt = now + _retryDelay;
    } else {
        std::fprintf(
            stderr, "corvinel: %s\n",
            fill(translate("Movie", "\u201c%1\u201d has its sound again."), {_name}).c_str());
    }
}

void MovieSound::setRate(double rate) {
    std::lock_guard lock(_mutex);
    _rate = rate;
    // A rate of 0 goes to the output but leaves _tempo at the last speed, so the decoding path
    // never stretches by 0.
    if (rate > 0) {
        _tempo = rate;
    }
    if (_output) {
        _output->setRate(rate);
    }
}

void MovieSound::setVolume(double volume) {
    std::lock_guard lock(_mutex);
    _volume = std::clamp(volume, 0.0, 1.0);
    if (_output) {
        _output->setVolume(_volume);
    }
}

void MovieSound::setMuted(bool muted) {
    std::lock_guard lock(_mutex);
    _muted = muted;
    if (_output) {
        _output->setMuted(muted);
    }
}

int MovieSound::underflows() {
    std::lock_guard lock(_mutex);
    return _output ? _output->underflows() : 0;
}

// _closed also makes a start() still opening its output give it up. The producer and the output
// are unhooked from each other before the output closes, and _output itself is not reset, since
// the decoding path may still be using it.
void MovieSound::close() {
    std::lock_guard lock(_mutex);
    _closed = true;
    if (_producer) {
        _producer->setClock(nullptr);
        _producer = nullptr;
    }
    if (_output) {
        _output->setPictureClock(nullptr);
        _output->close();
    }
}

}  // namespace corvinel
