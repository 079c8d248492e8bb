// A movie's sound: its best audio stream, decoded on the movie's decoder thread beside the
// pictures, converted by libswresample to float frames, stretched in time for a speed other
// than 1 (SoundStretch: FFmpeg's atempo, pitch kept) and played by a SoundOutput whose clock
// the pictures follow while it plays. Without a server, an output, or a sound that
// decodes, the movie stays silent on the host clock and says so once on standard error. A
// server that goes away while the movie plays is tried again now and then, less often the
// longer it stays away, and the sound comes back in step with the pictures, with one line on
// its loss and one on its return.
//
// Threads:
// - main thread: probe (from Movie::open), setRate, setVolume, setMuted, close, destructor
//   (after the decoder thread has been joined);
// - the decoder thread: keep (before it starts: on the main thread, in the probe), start,
//   decode (which also tries a lost server again), drain, rewound, followSpeed.
// `_mutex` guards the output's installation, the settings and `_closed`; the output itself is
// thread-safe, and only the decoder thread touches the FFmpeg contexts after the probe.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace corvinel {

class FrameProducer;
class SoundOutput;
class SoundStretch;

class MovieSound {
public:
    // The sound that goes with `videoStream`; null when the file has none.
    static std::unique_ptr<MovieSound> probe(AVFormatContext* format, int videoStream);
    ~MovieSound();
    MovieSound(const MovieSound&) = delete;
    MovieSound& operator=(const MovieSound&) = delete;

    int stream() const { return _stream; }
    // A packet of the sound read before the decoder thread runs, decoded when it does.
    void keep(const AVPacket* packet);

    // Decoder thread: reaches the sound server and hands `producer` the clock. When that is
    // not possible the one line says why, and the rest is silently skipped.
    void start(const std::string& name, FrameProducer* producer);
    // Decoder thread: decodes a packet (the kept ones first); `offset` turns the stream's
    // seconds into media time.
    void decode(const AVPacket* packet, double offset);
    // Decoder thread, at the end of a pass: what the decoder still holds.
    void drain(double offset);
    // Decoder thread, after the seek back to the start: the next pass begins at media time
    // `passStart`; the sound queued beyond it is dropped.
    void rewound(double passStart);
    // Decoder thread, as the movie seeks: nothing of the sound before is heard any more, and
    // the packets kept from now on (those of the new place) are decoded first once decoding
    // goes on.
    void seeking();
    // Decoder thread, while it waits to deliver a picture after a speed change: the sound
    // kept from where the pictures are goes to the output at the new speed now, rather than
    // once the pictures queued ahead have been shown. False once the output is closed.
    bool followSpeed();
    // Decoder thread: decodes the packets kept so far at once (the sound of a place found
    // again among the pictures kept, which comes before anything read next).
    void decodeKept(double offset);

    // Main thread.
    void setRate(double rate);
    void setVolume(double volume);
    void setMuted(bool muted);
    // The paused pictures stepped on to media time `media`: the sound before it is dropped,
    // so that it starts there when the movie plays again.
    void skipTo(double media);
    // Any thread: a seek is asked for; a decoder waiting to hand the output more sound goes
    // on at once (see SoundOutput::interruptWrite).
    void interruptWrite();
    // Stops the sound at once and takes the clock back from the producer; for good.
    void close();
    // Any thread: SoundOutput::underflows of the output, 0 without one.
    int underflows();

private:
    MovieSound() = default;
    void receive(double offset);
    bool convert(AVFrame* frame, double offset);
    // Hands the output converted frames from media time `start`, stretched for the speed.
    bool play(const float* samples, int frames, double start);
    // At a speed other than the one the sound was last handed on at: the kept sound from
    // where the pictures are, to the output again at `tempo`; false once closed.
    bool handAgain(double tempo);
    // What the stretch still holds, to the output.
    bool flushStretch();
    // Hands the frames to the output as they are (speed 1) or through the stretch.
    bool hand(const float* samples, int frames, double start, double tempo);
    void remember(const float* samples, int frames, double start);
    // Says when the output lost its server and when it has one again; tries to reach one
    // while it has none. Never waits: the pictures go on meanwhile.
    void watchOutput();

    int _stream = -1;
    std::string _broken;  // why the sound cannot be decoded, or empty
    std::string _name;
    // Decoder thread (the probe's before it):
    AVCodecContext* _codec = nullptr;
    AVFrame* _frame = nullptr;
    SwrContext* _swr = nullptr;
    int _swrKey[3] = {};  // input format, rate, channels
    int _outRate = 0;
    int _outChannels = 0;
    double _nextRaw = 0;  // stream seconds just after the last decoded frame
    std::vector<AVPacket*> _kept;
    std::vector<float> _buffer;
    // The sound stretched for the speed it plays at, when that is not 1.
    std::unique_ptr<SoundStretch> _stretch;
    double _played = 1.0;  // the speed the sound was last handed to the output at
    // The last frames handed on as decoded (before any stretch), one unbroken stretch from
    // media time _historyStart: at a new speed the output drops what it held, and the sound
    // from where the pictures are is handed to it again from here.
    std::deque<float> _history;
    double _historyStart = 0;
    bool _dead = false;  // no output, or it was closed: decoding is skipped
    bool _lost = false;  // the output's server went away, and the line said so
    std::chrono::milliseconds _retryDelay{0};  // from one try to reach a server to the next
    std::chrono::steady_clock::time_point _retryAt;

    std::mutex _mutex;
    // Guarded by _mutex (written once by the decoder thread, read by the main thread):
    std::unique_ptr<SoundOutput> _output;
    FrameProducer* _producer = nullptr;
    double _rate = 1.0;
    double _tempo = 1.0;  // the speed the sound plays at: the last rate but 0
    double _volume = 1.0;
    bool _muted = false;
    bool _closed = false;
};

}  // namespace corvinel
