#include "sources/Scaler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/FrameQueue.h"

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

// The value an enum field of a frame holds, or `otherwise` when it is none of the enum's: a
// damaged stream can leave values beyond the enums in these fields, and loading such a value
// as the enum is undefined, so they are read as the ints they are stored as.
template <typename Enum>
int storedEnum(const Enum& field, int count, int otherwise) {
    static_assert(sizeof(Enum) == sizeof(int));
    int value = 0;
    std::memcpy(&value, &field, sizeof value);
    return value >= 0 && value < count ? value : otherwise;
}

// The plain format of one of the old full-range "J" formats, which swscale takes only under
// protest (a warning on every context) and renames inside; the range is said apart.
int plainFormat(int format, bool* jpeg) {
    *jpeg = true;
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P:
            return AV_PIX_FMT_YUV411P;
        default:
            *jpeg = false;
            return format;
    }
}

// Grey pictures (with alpha or not), whose values swscale reads over the whole range.
bool isGrey(const AVPixFmtDescriptor* desc) {
    return desc && desc->nb_components <= 2 &&
           !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_FLOAT |
                            AV_PIX_FMT_FLAG_BITSTREAM));
}

// The matrices swscale has coefficients for.
bool knownMatrix(int matrix) {
    switch (matrix) {
        case AVCOL_SPC_BT709:
        case AVCOL_SPC_FCC:
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_SMPTE240M:
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return true;
        default:
            return false;
    }
}

// An angle in degrees clockwise as the quarter turn it is (0, 90, 180 or 270); 0 for an angle
// between quarters, rare enough to show as stored.
int quarterTurn(double degrees) {
    if (!std::isfinite(degrees)) {
        return 0;
    }
    const double turned = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    const double quarters = std::round(turned / 90.0);
    return std::abs(turned - quarters * 90.0) < 1.0 ? static_cast<int>(quarters) % 4 * 90 : 0;
}

// The quarter turn a display matrix asks for; -1 when there is no matrix.
int matrixRotation(const uint8_t* matrix, size_t size) {
    if (!matrix || size < 9 * sizeof(int32_t)) {
        return -1;
    }
    // FFmpeg gives the angle counterclockwise.
    return quarterTurn(-av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)));
}

// The rotation a stream is tagged with for display; -1 when it has none.
int streamRotation(const AVStream* video) {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100)
    const AVPacketSideData* data =
        av_packet_side_data_get(video->codecpar->coded_side_data,
                                video->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    const int fromMatrix = data ? matrixRotation(data->data, data->size) : -1;
#else
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, &size);
    const int fromMatrix = matrixRotation(matrix, size);
#endif
    if (fromMatrix >= 0) {
        return fromMatrix;
    }
    if (const AVDictionaryEntry* tag = av_dict_get(video->metadata, "rotate", nullptr, 0)) {
        return quarterTurn(std::strtod(tag->value, nullptr));
    }
    return -1;
}

}  // namespace

PictureColour pictureColour(const AVFrame* frame, PictureOrigin origin) {
    PictureColour colour;
    const int matrix = storedEnum(frame->colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED);
    if (knownMatrix(matrix)) {
        colour.matrix = matrix;
    } else {
        const bool hd = frame->width >= 1280 || frame->height > 576;
        colour.matrix = hd && origin == PictureOrigin::File ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    }
    const int range = storedEnum(frame->color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED);
    if (range == AVCOL_RANGE_JPEG || range == AVCOL_RANGE_MPEG) {
        colour.fullRange = range == AVCOL_RANGE_JPEG;
    } else {
        bool jpeg = false;
        plainFormat(frame->format, &jpeg);
        colour.fullRange =
            jpeg || isGrey(av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format)));
    }
    return colour;
}

std::pair<int, int> pictureSizeFor(int width, int height, int sideLimit) {
    const int limit = sideLimit > 0 ? std::min(sideLimit, FrameQueue::kPictureSideBound)
                                    : FrameQueue::kPictureSideBound;
    double scale = 1.0;
    if (width > limit || height > limit) {
        scale = std::min(static_cast<double>(limit) / width, static_cast<double>(limit) / height);
    }
    const double pixels = static_cast<double>(width) * height * scale * scale;
    if (pixels > static_cast<double>(FrameQueue::kPicturePixelBound)) {
        scale *= std::sqrt(static_cast<double>(FrameQueue::kPicturePixelBound) / pixels);
    }
    if (scale >= 1.0) {
        return {width, height};
    }
    return {std::clamp(static_cast<int>(width * scale), 1, limit),
            std::clamp(static_cast<int>(height * scale), 1, limit)};
}

int pictureRotation(const AVStream* video, const AVFrame* first) {
    const int tagged = video ? streamRotation(video) : -1;
    if (tagged >= 0) {
        return tagged;
    }
    const AVFrameSideData* side =
        first ? av_frame_get_side_data(first, AV_FRAME_DATA_DISPLAYMATRIX) : nullptr;
    return side ? std::max(0, matrixRotation(side->data, side->size)) : 0;
}

const int kPictureFormat = AV_PIX_FMT_BGRA;

PictureScaler::~PictureScaler() {
    sws_freeContext(_sws);
}

bool PictureScaler::convert(const AVFrame* frame, Picture& picture) {
    bool jpeg = false;
    const Key key{frame->width, frame->height, plainFormat(frame->format, &jpeg), picture.width,
                  picture.height};
    if (!_sws || !(key == _key)) {
        sws_freeContext(_sws);
        const bool scaled = key.dstWidth != key.width || key.dstHeight != key.height;
        _sws = makeScaler(key.width, key.height, key.format, key.dstWidth, key.dstHeight,
                          kPictureFormat, scaled ? SWS_BICUBIC : SWS_BILINEAR, _threads);
        if (!_sws) {
            return false;
        }
        _key = key;
        _colourKnown = false;
    }
    const PictureColour colour = pictureColour(frame, _origin);
    if (!_colourKnown || !(colour == _colour)) {
        int* inverse = nullptr;
        int* table = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(_sws, &inverse, &srcRange, &table, &dstRange, &brightness,
                                     &contrast, &saturation) >= 0) {
            sws_setColorspaceDetails(_sws, sws_getCoefficients(colour.matrix),
                                     colour.fullRange ? 1 : 0, table, dstRange, brightness,
                                     contrast, saturation);
        }
        _colour = colour;
        _colourKnown = true;
    }
    if (!scaleFrame(_sws, frame, picture.data, picture.stride)) {
        return false;
    }
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    picture.opaque = desc && !(desc->flags & AV_PIX_FMT_FLAG_ALPHA);
    return true;
}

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
