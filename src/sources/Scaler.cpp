#include "sources/Scaler.h"

#include <cstdlib>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace corvinel {

namespace {

void keepMemory(void*, uint8_t*) {}

// Makes `frame` a frame of one plane over memory the caller keeps: swscale's frame call takes
// references to both of its frames, and a frame without a buffer would be copied whole.
bool borrow(AVFrame* frame, const uint8_t* data, int stride, int width, int height, int format) {
    const size_t bytes = static_cast<size_t>(std::abs(stride)) * static_cast<size_t>(height);
    // A negative stride points at the last row; the memory begins at the first.
    uint8_t* first = const_cast<uint8_t*>(data);
    if (stride < 0) {
        first += static_cast<ptrdiff_t>(stride) * (height - 1);
    }
    frame->buf[0] = av_buffer_create(first, bytes, keepMemory, nullptr, 0);
    if (!frame->buf[0]) {
        return false;
    }
    frame->data[0] = const_cast<uint8_t*>(data);
    frame->linesize[0] = stride;
    frame->width = width;
    frame->height = height;
    frame->format = format;
    return true;
}

}  // namespace

SwsContext* makeScaler(int srcWidth, int srcHeight, int srcFormat, int dstWidth, int dstHeight,
                       int dstFormat, int flags, int threads) {
    SwsContext* sws = sws_alloc_context();
    if (!sws) {
        return nullptr;
    }
    const bool set = av_opt_set_int(sws, "srcw", srcWidth, 0) >= 0 &&
                     av_opt_set_int(sws, "srch", srcHeight, 0) >= 0 &&
                     av_opt_set_int(sws, "src_format", srcFormat, 0) >= 0 &&
                     av_opt_set_int(sws, "dstw", dstWidth, 0) >= 0 &&
                     av_opt_set_int(sws, "dsth", dstHeight, 0) >= 0 &&
                     av_opt_set_int(sws, "dst_format", dstFormat, 0) >= 0 &&
                     av_opt_set_int(sws, "sws_flags", flags, 0) >= 0 &&
                     av_opt_set_int(sws, "threads", threads, 0) >= 0;
    if (!set || sws_init_context(sws, nullptr, nullptr) < 0) {
        sws_freeContext(sws);
        return nullptr;
    }
    return sws;
}

bool scaleFrame(SwsContext* sws, const AVFrame* src, uint8_t* dst, int dstStride) {
    int64_t width = 0, height = 0, format = 0;
    if (av_opt_get_int(sws, "dstw", 0, &width) < 0 || av_opt_get_int(sws, "dsth", 0, &height) < 0 ||
        av_opt_get_int(sws, "dst_format", 0, &format) < 0) {
        return false;
    }
    AVFrame* out = av_frame_alloc();
    bool ok = out &&
              borrow(out, dst, dstStride, static_cast<int>(width), static_cast<int>(height),
                     static_cast<int>(format)) &&
              sws_scale_frame(sws, out, src) >= 0;
    av_frame_free(&out);
    return ok;
}

bool scalePacked(SwsContext* sws, const uint8_t* src, int srcStride, int srcWidth, int srcHeight,
                 int srcFormat, AVFrame* dst) {
    AVFrame* in = av_frame_alloc();
    bool ok = in && borrow(in, src, srcStride, srcWidth, srcHeight, srcFormat) &&
              sws_scale_frame(sws, dst, in) >= 0;
    av_frame_free(&in);
    return ok;
}

}  // namespace corvinel
