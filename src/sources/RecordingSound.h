// The sound of a recording: what the movie's sound output hands the server (SoundTap), placed
// in the recording's time by when it is heard and handed to its encoder, converted to the
// encoder's rate and channels (libswresample) as planar float. The recording's time begins at
// its first picture; sound heard before it is left out. A hole (a pause, a speed without
// sound, a seek) is silence in the file, muted sound is silence too, and sound whose place
// has moved on by less than kSlack from where the last ended follows it without a break.
//
// Threads: the owner's (the recording's) for construction and the destructor, which come
// before listen() and after listen(nullptr); begin from the recording's render thread; heard
// under the tap's mutex, from the sound output's threads, one call at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/SoundTap.h"

struct AVFrame;
struct SwrContext;

namespace corvinel {

class ExportEncoder;

class RecordingSound final : public SoundListener {
public:
    // Seconds by which the heard time of the sound may wander from its count of samples.
    static constexpr double kSlack = 0.04;

    // `rate` and `channels` are the encoder's; it must outlive this.
    RecordingSound(ExportEncoder& encoder, int rate, int channels);
    ~RecordingSound() override;
    RecordingSound(const RecordingSound&) = delete;
    RecordingSound& operator=(const RecordingSound&) = delete;

    // The recording's time 0, in host-clock ticks.
    void begin(uint64_t hostTime) { _begun.store(hostTime); }
    void heard(const float* samples, int frames, int rate, int channels, uint64_t heardAt,
               bool muted) override;

private:
    bool convertFrom(int rate, int channels);

    ExportEncoder& _encoder;
    const int _rate;
    const int _channels;
    std::atomic<uint64_t> _begun{0};
    // heard's own:
    SwrContext* _swr = nullptr;
    int _from[2] = {};   // the rate and channels _swr converts from
    int64_t _next = -1;  // the place just after the last sound handed on, in samples
    AVFrame* _frame = nullptr;
};

}  // namespace corvinel
