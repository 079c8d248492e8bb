// The threaded conversion gives what one sws_scale call gives, from and into borrowed memory,
// rows top first or bottom first.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sources/Scaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

using namespace corvinel;

namespace {

// An odd size, so that the slices do not fall on even rows of chroma.
constexpr int kWidth = 322;
constexpr int kHeight = 183;

std::vector<uint8_t> pattern(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        v[i] = static_cast<uint8_t>((i * 37 + i / 977) & 255);
    }
    return v;
}

struct Frame {
    AVFrame* f = av_frame_alloc();
    Frame(int w, int h, AVPixelFormat format) {
        f->width = w;
        f->height = h;
        f->format = format;
        av_frame_get_buffer(f, 0);
    }
    ~Frame() { av_frame_free(&f); }
};

}  // namespace

TEST(Scaler, PackedIntoPlanesAsOneCallWouldTopOrBottomFirst) {
    const int row = kWidth * 4;
    const std::vector<uint8_t> rgba = pattern(static_cast<size_t>(row) * kHeight);
    for (const bool bottomFirst : {false, true}) {
        SCOPED_TRACE(bottomFirst ? "bottom first" : "top first");
        const uint8_t* first =
            bottomFirst ? rgba.data() + static_cast<size_t>(row) * (kHeight - 1) : rgba.data();
        const int stride = bottomFirst ? -row : row;

        Frame expected(kWidth, kHeight, AV_PIX_FMT_YUV420P);
        SwsContext* one =
            sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGBA, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                           SWS_BILINEAR, nullptr, nullptr, nullptr);
        ASSERT_NE(one, nullptr);
        const uint8_t* src[4] = {first, nullptr, nullptr, nullptr};
        const int srcStride[4] = {stride, 0, 0, 0};
        sws_scale(one, src, srcStride, 0, kHeight, expected.f->data, expected.f->linesize);
        sws_freeContext(one);

        Frame got(kWidth, kHeight, AV_PIX_FMT_YUV420P);
        SwsContext* many = makeScaler(kWidth, kHeight, AV_PIX_FMT_RGBA, kWidth, kHeight,
                                      AV_PIX_FMT_YUV420P, SWS_BILINEAR, 4);
        ASSERT_NE(many, nullptr);
        ASSERT_TRUE(scalePacked(many, first, stride, kWidth, kHeight, AV_PIX_FMT_RGBA, got.f));
        sws_freeContext(many);

        for (int plane = 0; plane < 3; ++plane) {
            const int h = plane == 0 ? kHeight : (kHeight + 1) / 2;
            const int w = plane == 0 ? kWidth : (kWidth + 1) / 2;
            for (int y = 0; y < h; ++y) {
                const uint8_t* a = expected.f->data[plane] + y * expected.f->linesize[plane];
                const uint8_t* b = got.f->data[plane] + y * got.f->linesize[plane];
                ASSERT_EQ(std::vector<uint8_t>(a, a + w), std::vector<uint8_t>(b, b + w))
                    << "plane " << plane << " row " << y;
            }
        }
    }
}

TEST(Scaler, FrameIntoPackedMemoryAsOneCallWouldScaledOrNot) {
    Frame source(kWidth, kHeight, AV_PIX_FMT_YUV420P);
    for (int plane = 0; plane < 3; ++plane) {
        const int h = plane == 0 ? kHeight : (kHeight + 1) / 2;
        const std::vector<uint8_t> v =
            pattern(static_cast<size_t>(source.f->linesize[plane]) * static_cast<size_t>(h));
        std::copy(v.begin(), v.end(), source.f->data[plane]);
    }
    struct Case {
        int width, height, flags;
    };
    for (const Case& c : {Case{kWidth, kHeight, SWS_BILINEAR}, Case{160, 91, SWS_BICUBIC}}) {
        SCOPED_TRACE(c.width);
        const int stride = c.width * 4 + 8;  // rows with room after them, as pictures have
        std::vector<uint8_t> expected(static_cast<size_t>(stride) * c.height, 0);
        std::vector<uint8_t> got(expected.size(), 0);
        SwsContext* one = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, c.width, c.height,
                                         AV_PIX_FMT_RGBA, c.flags, nullptr, nullptr, nullptr);
        ASSERT_NE(one, nullptr);
        uint8_t* dst[4] = {expected.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {stride, 0, 0, 0};
        sws_scale(one, source.f->data, source.f->linesize, 0, kHeight, dst, dstStride);
        sws_freeContext(one);

        SwsContext* many = makeScaler(kWidth, kHeight, AV_PIX_FMT_YUV420P, c.width, c.height,
                                      AV_PIX_FMT_RGBA, c.flags, 4);
        ASSERT_NE(many, nullptr);
        ASSERT_TRUE(scaleFrame(many, source.f, got.data(), stride));
        sws_freeContext(many);
        EXPECT_EQ(expected, got);
    }
}

TEST(Scaler, AConversionItCannotMakeIsRefused) {
    EXPECT_EQ(makeScaler(0, 0, AV_PIX_FMT_RGBA, 16, 16, AV_PIX_FMT_YUV420P, SWS_BILINEAR, 4),
              nullptr);
}
