// Opening a movie: the file's check, the demuxer, the streams, the decoder and its first
// picture, on the thread that asks (the probe's).
#include "sources/Movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/Translate.h"
#include "sources/MovieDecoder.h"
#include "sources/QuietLog.h"

namespace corvinel {

namespace {

// Packets read while probing for the first picture before the video counts as undecodable.
constexpr int kProbePackets = 2000;
// FFmpeg's frame threads beyond this bring latency and memory, hardly speed.
constexpr unsigned kMaxDecoderThreads = 8;
// Each frame thread holds a picture of its own, and its own copies of the decoder's tables:
// for large pictures, fewer threads, so that their pictures stay within this (at least one
// thread; 1080p gets eight, 4K four, which still decode it at three times its rate on a busy
// machine; 16000 x 16000 gets one).
constexpr int64_t kDecoderBytes = int64_t(160) << 20;

std::string failure(const std::string& name, const std::string& reason) {
    return fill(translate("Movie", "Could not open \u201c%1\u201d: %2."), {name, reason});
}

// Why a path cannot be a movie before FFmpeg sees it, or empty when it may be one.
std::string checkFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return translate("Movie", "it does not exist");
        }
        return fill(translate("Movie", "it cannot be read (%1)"), {std::strerror(errno)});
    }
    if (S_ISDIR(st.st_mode)) {
        return translate("Movie", "it is a folder, not a movie file");
    }
    // Pipes and devices could block the open forever.
    if (!S_ISREG(st.st_mode)) {
        return translate("Movie", "it is not a regular file");
    }
    // Without blocking: the name may lead to a pipe by now (LocalFile looks again).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return fill(translate("Movie", "it cannot be read (%1)"), {std::strerror(errno)});
    }
    ::close(fd);
    if (st.st_size == 0) {
        return translate("Movie", "it is empty");
    }
    return {};
}

// Display size: the coded size with the sample aspect ratio applied to the width.
SizeF displaySize(int width, int height, AVRational sar) {
    double w = width;
    if (sar.num > 0 && sar.den > 0) {
        w = std::round(width * static_cast<double>(sar.num) / sar.den);
    }
    return {static_cast<float>(w), static_cast<float>(height)};
}

}  // namespace

std::unique_ptr<Movie> Movie::open(const std::string& path, std::string* error,
                                   const std::atomic<bool>* cancel, double recordedRate) {
    std::string name = std::filesystem::path(path).filename().string();
    if (name.empty()) {
        name = path;
    }
    auto fail = [&](const std::string& reason) {
        if (error) {
            *error = failure(name, reason);
        }
        return nullptr;
    };
    if (path.empty()) {
        return fail(translate("Movie", "no file was named"));
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        return fail(
            fill(translate("Movie", "its location could not be resolved (%1)"), {ec.message()}));
    }
    const std::string absoluteName = absolute.lexically_normal().string();
    std::optional<ImageSequence> sequence;
    if (std::filesystem::is_directory(absoluteName, ec)) {
        std::string why;
        sequence = findImageSequenceIn(absoluteName, &why);
        if (!sequence) {
            return fail(why);
        }
    } else if (std::string reason = checkFile(absoluteName); !reason.empty()) {
        return fail(reason);
    } else {
        sequence = findImageSequence(absoluteName);
    }
    if (!(recordedRate == 0 ||
          (recordedRate >= kLeastRecordedRate && recordedRate <= kMostRecordedRate))) {
        return fail(translate("Movie", "its rate is not one a movie can be recorded at"));
    }
    std::unique_ptr<Movie> movie(new Movie());
    // A folder's sequence is called by its first picture; a picture, by itself.
    movie->_decoder->name = sequence && std::filesystem::is_directory(absoluteName, ec)
                                ? sequence->nameOf(sequence->first)
                                : name;
    movie->_decoder->cancel = cancel;
    movie->_decoder->recordedRate = recordedRate;
    std::string reason =
        sequence ? movie->_decoder->probeSequence(*sequence) : movie->_decoder->probe(absoluteName);
    movie->_decoder->cancel = nullptr;
    if (cancel && cancel->load()) {
        // What a demuxer cut short made of it is no answer.
        reason = translate("Movie", "its opening was given up");
    }
    if (!reason.empty()) {
        return fail(reason);
    }
    if (error) {
        error->clear();
    }
    return movie;
}

std::vector<std::string> Movie::fileExtensions() {
    // Movie containers and the demuxer that reads each. FFmpeg's own extension lists are no
    // guide: they name sound, picture and text formats too, and leave out some of these.
    static const struct {
        const char* demuxer;
        const char* extensions[5];
    } kContainers[] = {
        {"mov", {"mp4", "m4v", "mov", "3gp", "3g2"}},
        {"matroska", {"mkv", "webm"}},
        {"avi", {"avi"}},
        {"mpeg", {"mpg", "mpeg", "vob"}},
        {"mpegts", {"ts", "m2ts", "mts"}},
        {"asf", {"wmv", "asf"}},
        {"flv", {"flv"}},
        {"ogg", {"ogv"}},
        {"mxf", {"mxf"}},
        {"dv", {"dv"}},
        {"rm", {"rm", "rmvb"}},
        {"nut", {"nut"}},
        {"ivf", {"ivf"}},
        {"yuv4mpegpipe", {"y4m"}},
        {"gif", {"gif"}},
    };
    std::vector<std::string> extensions;
    for (const auto& container : kContainers) {
        if (!av_find_input_format(container.demuxer)) {
            continue;
        }
        for (const char* extension : container.extensions) {
            if (extension) {
                extensions.emplace_back(extension);
            }
        }
    }
    return extensions;
}

std::unique_ptr<Movie> Movie::openMemory(const uint8_t* data, size_t size, const std::string& name,
                                         std::string* error) {
    return openMemory({MemoryFile{data, size}}, name, error);
}

std::unique_ptr<Movie> Movie::openMemory(const std::vector<MemoryFile>& files,
                                         const std::string& name, std::string* error,
                                         const std::atomic<bool>* cancel) {
    std::unique_ptr<Movie> movie(new Movie());
    movie->_decoder->name = name;
    movie->_decoder->memoryFiles = files;
    movie->_decoder->cancel = cancel;
    std::string reason = movie->_decoder->probeMemory();
    movie->_decoder->cancel = nullptr;
    if (cancel && cancel->load()) {
        reason = translate("Movie", "its opening was given up");
    }
    if (!reason.empty()) {
        if (error) {
            *error = failure(name, reason);
        }
        return nullptr;
    }
    if (error) {
        error->clear();
    }
    return movie;
}

std::string MovieDecoder::probe(const std::string& absolute) {
    std::string reason;
    input = LocalFile::open(absolute, &reason, stopped());
    if (!input) {
        return reason;
    }
    format = input->format();
    this->absolute = absolute;
    return settle(probeStreams());
}

std::string MovieDecoder::probeSequence(const ImageSequence& run) {
    pictures = run;
    // What the demuxer and the decoder say of a picture they cannot read is told in the
    // program's words, or the picture is skipped as a broken one in a movie is.
    QuietLog quiet;
    std::string reason;
    input = openInput(&reason);
    if (!input) {
        return reason;
    }
    format = input->format();
    absolute = run.pathOf(run.first);
    return settle(probeStreams());
}

std::unique_ptr<LocalFile> MovieDecoder::openInput(std::string* reason) {
    if (pictures) {
        return LocalFile::openSequence(
            *pictures, recordedRate > 0 ? recordedRate : Movie::kSequenceRate, reason, stopped());
    }
    return memoryFiles.empty() ? LocalFile::open(absolute, reason, stopped())
                               : LocalFile::openMemory(memoryFiles, reason, stopped());
}

void MovieDecoder::applyRecordedRate(AVStream* video) {
    if (!pictures) {
        stretchToRecordedRate(format, video, recordedRate);  // a sequence is read at it already
    }
}

std::string MovieDecoder::probeMemory() {
    std::string reason;
    input = LocalFile::openMemory(memoryFiles, &reason, stopped());
    if (!input) {
        return reason;
    }
    format = input->format();
    return settle(probeStreams());
}

std::string MovieDecoder::settle(std::string reason) {
    if (reason.empty()) {
        input->probed();
    } else if (!input->refusal().empty()) {
        reason = input->refusal();
    }
    return reason;
}

bool MovieDecoder::reopen() {
    std::string reason;
    std::unique_ptr<LocalFile> fresh = openInput(&reason);
    if (!fresh || avformat_find_stream_info(fresh->format(), nullptr) < 0 ||
        static_cast<unsigned>(stream) >= fresh->format()->nb_streams ||
        fresh->format()->streams[stream]->codecpar->codec_id != codec->codec_id) {
        return false;
    }
    fresh->probed();
    input = std::move(fresh);
    format = input->format();
    applyRecordedRate(format->streams[stream]);
    discardOtherStreams();
    return true;
}

void MovieDecoder::discardOtherStreams() {
    const int soundStream = sound ? sound->stream() : -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != stream && static_cast<int>(i) != soundStream) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
}

// What follows the open, for a file and for memory alike.
std::string MovieDecoder::probeStreams() {
    int r = avformat_find_stream_info(format, nullptr);
    if (r < 0) {
        return fill(translate("Movie", "its streams could not be read (%1)"), {avError(r)});
    }
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream >= 0 && (format->streams[stream]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        stream = -1;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* s = format->streams[i];
            if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                stream = static_cast<int>(i);
                decoder = avcodec_find_decoder(s->codecpar->codec_id);
                break;
            }
        }
    }
    if (stream == AVERROR_DECODER_NOT_FOUND) {
        return translate("Movie", "there is no decoder for its video");
    }
    if (stream < 0) {
        return translate("Movie", "it contains no video stream");
    }
    AVStream* video = format->streams[stream];
    if (!decoder) {
        return fill(translate("Movie", "there is no decoder for its video (%1)"),
                    {avcodec_get_name(video->codecpar->codec_id)});
    }
    applyRecordedRate(video);
    // Sound recorded with pictures at another rate would no longer match them.
    if (recordedRate <= 0 || pictures) {
        sound = MovieSound::probe(format, stream);
    }
    discardOtherStreams();

    codec = avcodec_alloc_context3(decoder);
    if (!codec || avcodec_parameters_to_context(codec, video->codecpar) < 0) {
        return translate("Movie", "its video decoder could not be set up");
    }
    codec->pkt_timebase = video->time_base;
    // Four bytes a pixel: what most formats take at most, and what the picture will.
    const int64_t frameBytes = std::max<int64_t>(
        int64_t(std::max(video->codecpar->width, 1)) * std::max(video->codecpar->height, 1) * 4, 1);
    const int64_t threads =
        std::min<int64_t>(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDecoderThreads),
                          std::max<int64_t>(kDecoderBytes / frameBytes, 1));
    codec->thread_count = static_cast<int>(threads);
    // One picture a thread, and the one this side holds.
    decoderBytes = static_cast<size_t>(frameBytes * (threads + 1));
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    r = avcodec_open2(codec, decoder, nullptr);
    if (r < 0) {
        return fill(translate("Movie", "its video decoder could not be opened (%1)"), {avError(r)});
    }

    timeBase = video->time_base;
    startTimestamp = video->start_time;
    if (video->duration > 0 && video->duration != AV_NOPTS_VALUE) {
        duration = video->duration * av_q2d(video->time_base);
    } else if (format->duration > 0 && format->duration != AV_NOPTS_VALUE) {
        duration = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    AVRational fps = video->avg_frame_rate;
    if (fps.num <= 0 || fps.den <= 0) {
        fps = video->r_frame_rate;
    }
    if (fps.num > 0 && fps.den > 0) {
        nominalDuration = av_q2d(av_inv_q(fps));
    }
    if (pictures) {
        // The demuxer's own count may run past a gap; the run ends at it.
        duration = static_cast<double>(pictures->length()) * nominalDuration;
    }
    natural = displaySize(video->codecpar->width, video->codecpar->height,
                          av_guess_sample_aspect_ratio(format, video, nullptr));

    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!packet || !frame) {
        return translate("Movie", "out of memory");
    }
    r = decodeFirst();
    if (r < 0) {
        return fill(translate("Movie", "its video could not be decoded (%1)"), {avError(r)});
    }
    if (!sws_isSupportedInput(static_cast<AVPixelFormat>(frame->format))) {
        return translate("Movie", "its pictures are in a format that cannot be shown");
    }
    if (natural.width <= 0 || natural.height <= 0) {
        natural = displaySize(frame->width, frame->height, frame->sample_aspect_ratio);
    }
    rotation = pictureRotation(video, frame);
    if (rotation == 90 || rotation == 270) {
        std::swap(natural.width, natural.height);
    }
    return {};
}

// Decodes until the first picture, which stays in `frame` for the decoder thread.
int MovieDecoder::decodeFirst() {
    int lastError = AVERROR_INVALIDDATA;
    bool draining = false;
    for (int n = 0; n < kProbePackets; ++n) {
        const int got = avcodec_receive_frame(codec, frame);
        if (got == 0) {
            pending = true;
            return 0;
        }
        if (got == AVERROR_EOF) {
            return lastError;
        }
        if (got != AVERROR(EAGAIN)) {
            lastError = got;
        }
        if (draining) {
            continue;
        }
        const int r = av_read_frame(format, packet);
        if (r < 0) {
            // End of file: drain what the frame threads still hold.
            avcodec_send_packet(codec, nullptr);
            draining = true;
            continue;
        }
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(codec, packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                lastError = sent;
            }
        } else if (sound && packet->stream_index == sound->stream()) {
            sound->keep(packet);
        }
        av_packet_unref(packet);
    }
    return lastError;
}

}  // namespace corvinel
