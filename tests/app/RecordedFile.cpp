/*
 * Decodes a movie file from start to end with FFmpeg and gathers its pictures and sound into one
 * RecordedFile. Video and sound have a decoder each but share one packet and one frame, so a
 * decoder is emptied right after each packet it takes. The read loop hands packets to the decoder
 * of their stream, and the two local functions turn decoded frames into sizes, colours, times and
 * samples. Once the packets run out, both decoders are flushed for the frames they still hold.
 */
#include "RecordedFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvinel {

// A file that cannot be opened, or has no video that can be decoded, comes back with opened false
// and the other fields at their defaults. An opened file may still have no pictures.
RecordedFile readRecordedFile(const std::string& file) {
    RecordedFile found;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) {
        return found;
    }
    const AVCodec* codec = nullptr;
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                           : -1;
    AVCodecContext* decoder = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder && avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0) {
        found.opened = true;
        const double base = av_q2d(format->streams[stream]->time_base);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const auto receive = [&] {
            // A negative result means either that more packets are needed or that the stream has
            // ended; both end the loop.
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                if (found.pictures++ == 0) {
                    found.width = frame->width;
                    found.height = frame->height;
                    std::vector<uint8_t> rgba(static_cast<size_t>(frame->width) * frame->height *
                                              4);
                    // The size stays the same, so only the pixel format changes. Rows are packed
                    // without padding, four bytes a pixel, as the offsets in at() require.
                    SwsContext* sws = sws_getContext(frame->width, frame->height,
                                                     static_cast<AVPixelFormat>(frame->format),
                                                     frame->width, frame->height, AV_PIX_FMT_RGBA,
                                                     SWS_POINT, nullptr, nullptr, nullptr);
                    uint8_t* planes[1] = {rgba.data()};
                    const int strides[1] = {frame->width * 4};
                    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
                    sws_freeContext(sws);
                    const auto at = [&](int x, int y) {
                        const uint8_t* p =
                            rgba.data() +
                            (static_cast<size_t>(y) * frame->width + static_cast<size_t>(x)) * 4;
                        return Rgba{p[0], p[1], p[2], p[3]};
                    };
                    // The two points mirror each other: in a 320x240 picture they are x = 106 and
                    // x = 213, both at y = 120.
                    found.left = at(frame->width / 3, frame->height / 2);
                    found.right = at(frame->width - 1 - frame->width / 3, frame->height / 2);
                }
                // In these formats plane 0 holds one byte of luma per pixel; for others brightAt
                // gets nothing. Rows are linesize apart, which may be more than the width.
                if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) {
                    const uint8_t luma =
                        frame->data[0][static_cast<size_t>(frame->height / 2) * frame->linesize[0] +
                                       frame->width / 2];
                    if (luma > 200) {
                        found.brightAt.push_back(static_cast<double>(frame->best_effort_timestamp) *
                                                 base);
                    }
                }
                // The last picture's duration counts: at 30 a second, the sixtieth begins at 59/30
                // s and ends at 2.0 s.
                found.end = std::max(
                    found.end,
                    static_cast<double>(frame->best_effort_timestamp + frame->pkt_duration) * base);
            }
        };
        // The sound, when there is one.
        const AVCodec* soundCodec = nullptr;
        const int soundStream =
            av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &soundCodec, 0);
        AVCodecContext* sound = soundStream >= 0 ? avcodec_alloc_context3(soundCodec) : nullptr;
        if (sound &&
            (avcodec_parameters_to_context(sound, format->streams[soundStream]->codecpar) < 0 ||
             avcodec_open2(sound, soundCodec, nullptr) < 0)) {
            // Freeing also nulls the pointer, so sound that cannot be decoded is treated as absent
            // and the pictures are still read.
            avcodec_free_context(&sound);
        }
        found.sound = sound != nullptr;
        const auto hear = [&] {
            while (avcodec_receive_frame(sound, frame) >= 0) {
                const double soundBase = av_q2d(format->streams[soundStream]->time_base);
                const double at = static_cast<double>(frame->best_effort_timestamp) * soundBase;
                if (found.soundFrames.empty()) {
                    found.soundRate = frame->sample_rate;
                    found.soundChannels = frame->ch_layout.nb_channels;
                    found.soundStart = at;
                }
                // Planar or packed float: the first channel's samples.
                const bool planar = frame->format == AV_SAMPLE_FMT_FLTP;
                if (planar || frame->format == AV_SAMPLE_FMT_FLT) {
                    const auto* x = reinterpret_cast<const float*>(frame->extended_data[0]);
                    // Packed samples are interleaved by channel, so stereo reads indices 0, 2, 4;
                    // planar ones have a plane per channel.
                    const int step = planar ? 1 : frame->ch_layout.nb_channels;
                    for (int i = 0; i < frame->nb_samples; ++i) {
                        found.soundFrames.push_back(x[i * step]);
                    }
                }
                found.soundEnd =
                    std::max(found.soundEnd,
                             at + static_cast<double>(frame->nb_samples) / frame->sample_rate);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0) {
                receive();
            } else if (sound && packet->stream_index == soundStream &&
                       avcodec_send_packet(sound, packet) >= 0) {
                hear();
            }
            av_packet_unref(packet);
        }
        // A null packet starts the flush. Without it, pictures held back for reordering would be
        // missing from the count and the end time.
        avcodec_send_packet(decoder, nullptr);
        receive();
        if (sound) {
            avcodec_send_packet(sound, nullptr);
            hear();
            avcodec_free_context(&sound);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return found;
}

}  // namespace corvinel
