/*
 * Turns blocks of interleaved float samples into planar frames stamped with their place in the
 * recording, counted in samples, and passes them to the encoder. heard() works out the place from
 * the host clock, joins it to the end of the last block when the two nearly agree, then converts.
 * The converter, the frame and `_next` carry over between calls without a lock, so calls must not
 * overlap.
 */
#include "sources/RecordingSound.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/HostClock.h"
#include "sources/ExportEncoder.h"

namespace corvinel {

RecordingSound::RecordingSound(ExportEncoder& encoder, int rate, int channels)
    : _encoder(encoder), _rate(rate), _channels(channels) {}

RecordingSound::~RecordingSound() {
    swr_free(&_swr);
    av_frame_free(&_frame);
}

bool RecordingSound::convertFrom(int rate, int channels) {
    if (_swr && _from[0] == rate && _from[1] == channels) {
        return true;
    }
    swr_free(&_swr);
    AVChannelLayout in{};
    AVChannelLayout out{};
    av_channel_layout_default(&in, channels);
    av_channel_layout_default(&out, _channels);
    const int r = swr_alloc_set_opts2(&_swr, &out, AV_SAMPLE_FMT_FLTP, _rate, &in,
                                      AV_SAMPLE_FMT_FLT, rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    // Set before swr_init, which builds the mixing matrix from the options.
    if (r >= 0 && channels == 1) {
        // Mono on both sides as loud as it is heard, not lowered as a centre channel would be.
        av_opt_set_double(_swr, "clev", 1.0, 0);
    }
    if (r < 0 || swr_init(_swr) < 0) {
        swr_free(&_swr);
        return false;
    }
    _from[0] = rate;
    _from[1] = channels;
    _next = -1;  // what the converter held before is not carried over
    return true;
}

void RecordingSound::heard(const float* samples, int frames, int rate, int channels,
                           uint64_t heardAt, bool muted) {
    // Zero means begin() has not been called, and the sound is dropped.
    const uint64_t begun = _begun.load();
    if (!begun || frames <= 0 || !convertFrom(rate, channels)) {
        return;
    }
    // The unsigned difference wraps when the sound came first, and the signed cast restores it:
    // 1000 - 1500 becomes -500 ticks.
    const double at =
        static_cast<double>(static_cast<int64_t>(heardAt - begun)) / HostClock::frequency();
    // What the converter still holds comes out first: it was heard that much before.
    const int64_t held = swr_get_delay(_swr, _rate);
    int64_t place = std::llround(at * _rate) - held;
    // At 48000 Hz the slack is 1920 samples: with `_next` at 96000, a place of 96100 becomes
    // 96000, while 99000 stands and leaves a gap.
    if (_next >= 0 && std::llabs(place - _next) <= std::llround(kSlack * _rate)) {
        place = _next;
    }
    if (!_frame && !(_frame = av_frame_alloc())) {
        return;
    }
    av_frame_unref(_frame);
    _frame->format = AV_SAMPLE_FMT_FLTP;
    _frame->sample_rate = _rate;
    av_channel_layout_default(&_frame->ch_layout, _channels);
    // An upper bound to size the buffer by; the true count replaces it after the conversion.
    _frame->nb_samples = swr_get_out_samples(_swr, frames);
    if (_frame->nb_samples <= 0 || av_frame_get_buffer(_frame, 0) < 0) {
        return;
    }
    const auto* in = reinterpret_cast<const uint8_t*>(samples);
    const int made = swr_convert(_swr, _frame->extended_data, _frame->nb_samples, &in, frames);
    // Zero means the converter kept all the input, which the next call's delay accounts for.
    if (made <= 0) {
        return;
    }
    _frame->nb_samples = made;
    if (muted) {
        for (int c = 0; c < _channels; ++c) {
            std::fill_n(reinterpret_cast<float*>(_frame->extended_data[c]), made, 0.0f);
        }
    }
    // Moved on even for a block that is dropped, so the next can join it. A block is dropped
    // whole: 1024 samples at -200 are left out, and `_next` becomes 824.
    _next = place + made;
    if (place < 0) {
        return;  // before the first picture
    }
    _frame->pts = place;
    _encoder.writeSound(_frame);
}

}  // namespace corvinel
