// The picture rules and the conversion beneath them: known colours come out of the real
// conversion as they went in, however the picture is tagged or guessed; pictures are bound in
// size before they are made; and the threaded conversion gives what one sws_scale call gives,
// from and into borrowed memory, rows top first or bottom first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/FrameQueue.h"
#include "sources/Scaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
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

// ---- colours

struct Rgb {
    int r, g, b;
};

// Saturated enough that reading them with another matrix or range than their own is off by
// far more than the tolerance; the greys are what a grey picture is checked on.
constexpr Rgb kColours[] = {{200, 40, 50},   {30, 210, 40}, {40, 60, 190},
                            {225, 185, 150}, {60, 60, 60},  {190, 190, 190}};
constexpr int kColourCount = static_cast<int>(std::size(kColours));
// What swscale's rounding and its fixed-point tables cost a colour, at most.
constexpr int kColourTolerance = 4;

// The luma and colour-difference weights of a matrix, as its standard gives them.
struct Weights {
    double kr, kb;
};
Weights weightsOf(int matrix) {
    switch (matrix) {
        case AVCOL_SPC_BT709:
            return {0.2126, 0.0722};
        case AVCOL_SPC_BT2020_NCL:
            return {0.2627, 0.0593};
        default:
            return {0.299, 0.114};  // BT.601 (BT470BG, SMPTE170M)
    }
}

// A flat stripe of each colour across the picture, its YUV values written as `matrix` and
// `fullRange` encode them at the format's bit depth. Only the greys mean anything in a grey
// picture, whose one plane is the luma.
AVFrame* colourStripes(int format, int width, int height, int matrix, bool fullRange) {
    AVFrame* f = av_frame_alloc();
    f->width = width;
    f->height = height;
    f->format = format;
    if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        return nullptr;
    }
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    const int depth = desc->comp[0].depth;
    const double scale = static_cast<double>(1 << (depth - 8));
    const Weights k = weightsOf(matrix);
    const auto code = [&](const Rgb& c, int plane) {
        const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
        const double y = k.kr * r + (1 - k.kr - k.kb) * g + k.kb * b;
        const double e = plane == 0   ? y
                         : plane == 1 ? (b - y) / (2 * (1 - k.kb))
                                      : (r - y) / (2 * (1 - k.kr));
        const double offset = plane == 0 ? 0 : 128;
        if (fullRange) {
            const double max = (1 << depth) - 1;
            return static_cast<int>(std::lround(e * max + offset * scale));
        }
        return static_cast<int>(
            std::lround(((plane == 0 ? 16 : 128) + e * (plane == 0 ? 219 : 224)) * scale));
    };
    const int stripe = width / kColourCount & ~1;
    for (int plane = 0; plane < desc->nb_components && plane < 3; ++plane) {
        const int sx = plane == 0 ? 0 : desc->log2_chroma_w;
        const int sy = plane == 0 ? 0 : desc->log2_chroma_h;
        const int w = AV_CEIL_RSHIFT(width, sx), h = AV_CEIL_RSHIFT(height, sy);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = f->data[plane] + static_cast<ptrdiff_t>(y) * f->linesize[plane];
            for (int x = 0; x < w; ++x) {
                const int value =
                    code(kColours[std::min((x << sx) / stripe, kColourCount - 1)], plane);
                if (depth > 8) {
                    const uint16_t v = static_cast<uint16_t>(value);
                    std::memcpy(row + 2 * x, &v, 2);
                } else {
                    row[x] = static_cast<uint8_t>(std::clamp(value, 0, 255));
                }
            }
        }
    }
    return f;
}

// An enum field of a frame set to a raw value, which may be none of the enum's (a damaged
// stream's).
template <typename Enum>
void store(Enum* field, int value) {
    static_assert(sizeof(Enum) == sizeof(int));
    std::memcpy(field, &value, sizeof value);
}

}  // namespace

// Each case is tagged as a stream might be (or not), and its values are written as the matrix
// and range it should be read with; what comes out must be the colours that went in. The
// cases go through one scaler of each origin for each thread count (the movie's and the
// camera's, the export's), so that a context kept from the case before is told the new
// case's colour.
TEST(PictureScaler, KnownColoursComeOutAsTheyWentIn) {
    constexpr int kUntagged = AVCOL_SPC_UNSPECIFIED;
    constexpr int kNoRange = AVCOL_RANGE_UNSPECIFIED;
    const struct Case {
        const char* what;
        int format, width, height;
        int tagMatrix, tagRange;  // what the frame says
        int matrix;               // what it must be read as
        bool fullRange;
        PictureOrigin origin = PictureOrigin::File;
    } cases[] = {
        {"untagged SD", AV_PIX_FMT_YUV420P, 640, 480, kUntagged, kNoRange, AVCOL_SPC_BT470BG,
         false},
        {"tagged BT.709 in SD, same context", AV_PIX_FMT_YUV420P, 640, 480, AVCOL_SPC_BT709,
         kNoRange, AVCOL_SPC_BT709, false},
        {"tagged full range, same context", AV_PIX_FMT_YUV420P, 640, 480, kUntagged,
         AVCOL_RANGE_JPEG, AVCOL_SPC_BT470BG, true},
        {"untagged wide film 1280x536", AV_PIX_FMT_YUV420P, 1280, 536, kUntagged, kNoRange,
         AVCOL_SPC_BT709, false},
        {"untagged more than 576 tall", AV_PIX_FMT_YUV420P, 720, 578, kUntagged, kNoRange,
         AVCOL_SPC_BT709, false},
        {"untagged 1024x576 is SD", AV_PIX_FMT_YUV420P, 1024, 576, kUntagged, kNoRange,
         AVCOL_SPC_BT470BG, false},
        {"tagged SMPTE 170M in HD", AV_PIX_FMT_YUV420P, 1920, 1080, AVCOL_SPC_SMPTE170M,
         AVCOL_RANGE_MPEG, AVCOL_SPC_SMPTE170M, false},
        {"tagged BT.709 full range in HD", AV_PIX_FMT_YUV420P, 1920, 1080, AVCOL_SPC_BT709,
         AVCOL_RANGE_JPEG, AVCOL_SPC_BT709, true},
        {"a matrix with no table is guessed", AV_PIX_FMT_YUV420P, 1280, 720, AVCOL_SPC_YCGCO,
         kNoRange, AVCOL_SPC_BT709, false},
        {"a damaged stream's values are guessed", AV_PIX_FMT_YUV420P, 640, 480, 12345, 777,
         AVCOL_SPC_BT470BG, false},
        {"old full-range J format", AV_PIX_FMT_YUVJ420P, 640, 480, kUntagged, kNoRange,
         AVCOL_SPC_BT470BG, true},
        {"J format 4:2:2, tagged", AV_PIX_FMT_YUVJ422P, 640, 480, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG,
         AVCOL_SPC_BT709, true},
        {"10-bit untagged HD", AV_PIX_FMT_YUV420P10LE, 1920, 1080, kUntagged, kNoRange,
         AVCOL_SPC_BT709, false},
        {"10-bit tagged BT.601 full range", AV_PIX_FMT_YUV420P10LE, 640, 480, AVCOL_SPC_BT470BG,
         AVCOL_RANGE_JPEG, AVCOL_SPC_BT470BG, true},
        {"10-bit tagged BT.2020", AV_PIX_FMT_YUV420P10LE, 640, 480, AVCOL_SPC_BT2020_NCL, kNoRange,
         AVCOL_SPC_BT2020_NCL, false},
        {"grey, untagged, is full range", AV_PIX_FMT_GRAY8, 640, 480, kUntagged, kNoRange,
         AVCOL_SPC_BT470BG, true},
        {"a camera's untagged HD", AV_PIX_FMT_YUV420P, 1280, 720, kUntagged, kNoRange,
         AVCOL_SPC_BT470BG, false, PictureOrigin::Capture},
        {"a camera's tagged HD", AV_PIX_FMT_YUV420P, 1280, 720, AVCOL_SPC_BT709, kNoRange,
         AVCOL_SPC_BT709, false, PictureOrigin::Capture},
        {"a camera's MJPEG", AV_PIX_FMT_YUVJ422P, 1280, 720, kUntagged, kNoRange, AVCOL_SPC_BT470BG,
         true, PictureOrigin::Capture},
    };
    for (const int threads : {1, kScalerThreads}) {
        PictureScaler file(threads);
        PictureScaler capture(threads, PictureOrigin::Capture);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << threads << " threads");
            AVFrame* frame = colourStripes(c.format, c.width, c.height, c.matrix, c.fullRange);
            ASSERT_NE(frame, nullptr);
            store(&frame->colorspace, c.tagMatrix);
            store(&frame->color_range, c.tagRange);
            const PictureColour read = pictureColour(frame, c.origin);
            EXPECT_EQ(read.matrix, c.matrix);
            EXPECT_EQ(read.fullRange, c.fullRange);

            Picture picture(c.width, c.height);
            PictureScaler& scaler = c.origin == PictureOrigin::Capture ? capture : file;
            ASSERT_TRUE(scaler.convert(frame, picture));
            EXPECT_TRUE(picture.opaque);
            const bool grey = c.format == AV_PIX_FMT_GRAY8;
            const int stripe = c.width / kColourCount & ~1;
            for (int i = 0; i < kColourCount; ++i) {
                const Rgb& want = kColours[i];
                if (grey && (want.r != want.g || want.g != want.b)) {
                    continue;
                }
                const uint8_t* px = picture.data +
                                    static_cast<ptrdiff_t>(c.height / 2) * picture.stride +
                                    (i * stripe + stripe / 2) * 4;
                EXPECT_NEAR(px[Picture::kRed], want.r, kColourTolerance) << "colour " << i;
                EXPECT_NEAR(px[Picture::kGreen], want.g, kColourTolerance) << "colour " << i;
                EXPECT_NEAR(px[Picture::kBlue], want.b, kColourTolerance) << "colour " << i;
                EXPECT_EQ(px[Picture::kAlpha], 255);
            }
            av_frame_free(&frame);
        }
    }
}

// However large the texture limit, a picture is given at most 8192 on a side and a 4K
// picture's pixels, aspect kept; a lower texture limit binds first.
TEST(Scaler, PicturesAreBoundBeforeTheyAreMade) {
    const struct {
        int limit;
        int width, height;
        int wantWidth, wantHeight;
    } cases[] = {
        {16384, 1920, 1080, 1920, 1080},    // as it is
        {16384, 3840, 2160, 3840, 2160},    // 4K still as it is
        {16384, 9000, 300, 8192, 273},      // the long side
        {16384, 16000, 16000, 2880, 2880},  // the pixels
        {2048, 4000, 1000, 2048, 512},      // the texture limit
        {16384, 1, 20000, 1, 8192},
        {0, 9000, 300, 8192, 273},       // no texture limit known: the bound still holds
        {8192, 6000, 2000, 4988, 1662},  // the pixels, within the side
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " limit " << c.limit);
        EXPECT_EQ(pictureSizeFor(c.width, c.height, c.limit),
                  std::make_pair(c.wantWidth, c.wantHeight));
    }
}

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
