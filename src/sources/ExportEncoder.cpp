/*
 * Encodes BGRA pictures and planar float sound into an H.264 and AAC MP4, on one thread fed
 * through a bounded queue. create opens the temporary file, the encoders and the muxer on the
 * calling thread and starts the encoder thread last, so that thread finds everything ready. run
 * then takes items in order and passes them to encodePicture or takeSound; both lead to drain,
 * where packets reach the muxer. finish closes the queue, joins the thread and renames the file
 * over the target, while a failure or a cancel aborts the queue, which callers see as a refused
 * push. The FFmpeg objects have no lock: other threads touch them only before the thread starts or
 * after it is joined.
 */
#include "sources/ExportEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "core/BoundedQueue.h"
#include "core/StageTimer.h"
#include "core/Translate.h"
#include "sources/ExportTarget.h"
#include "sources/LocalFile.h"
#include "sources/Scaler.h"

namespace corvinel {

namespace {
// Bounds the memory that waits: a 1920×1080 picture is 1920 * 1080 * 4 = 8,294,400 bytes, so three
// of them take about 25 MB.
constexpr size_t kPicturesQueued = 3;

std::string writeError(int code) {
    return code == AVERROR(ENOSPC) ? translate("Export", "the disk is full") : avError(code);
}

// Holds a picture or sound, and a non-null samples is what marks sound. Nothing here frees the
// frame, so whoever ends up with the item must: run after encoding, ~Impl for what was never
// taken, writeSound when the push is refused.
struct Item {
    std::vector<uint8_t> pixels;  // a picture, tightly packed
    bool bottomFirst = false;     // its rows as GL reads them
    AVFrame* samples = nullptr;   // or sound
    int64_t index = -1;           // the picture's place at the rate; -1: after the one before
};
// The pictures fill the queue; the sound beside them never waits (the decoder that writes it
// is no more than a few pictures ahead of the renderer).
struct PicturesOnly {
    size_t operator()(const Item& item) const { return item.samples ? 0 : 1; }
};
using Items = BoundedQueue<Item, PicturesOnly>;
}  // namespace

// Owns the FFmpeg objects through raw pointers that release frees. The two streams are the
// exception: they belong to output and go with it.
struct ExportEncoder::Impl {
    Settings settings;
    std::string target;
    PartFile part;
    std::string name;  // the target's, for messages
    AVFormatContext* output = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    // Without a header there is nothing playable to keep, so finish asks this before it saves a
    // failed recording.
    bool headerWritten = false;

    // Encoder thread.
    SwsContext* sws = nullptr;
    // Added to by the encoder thread without a lock, so it is settled only once that thread is
    // joined.
    Timing timing;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    AVAudioFifo* fifo = nullptr;
    // fifoStart plus the fifo's size is the place where the next sample is expected; takeSound
    // measures gaps and overlaps from there.
    int64_t fifoStart = 0;  // sample place of the fifo's first sample
    // One past the last picture's pts: the lowest the next picture may take, and at the finish the
    // point where the sound must end.
    int64_t nextPts = 0;

    std::thread thread;
    std::atomic<int64_t> written{0};
    // What waits for the encoder thread, in order: closed when no more comes, aborted on a
    // cancel or a failure.
    Items items{kPicturesQueued};
    mutable std::mutex mutex;
    // Pixel buffers run has finished with, handed out again by pictureBuffer to save an allocation
    // for each picture.
    std::vector<std::vector<uint8_t>> spare;  // mutex
    // Set only after the trailer is written and the file closed without error; finish takes false
    // as a failure or a cancel.
    bool done = false;                        // mutex: the thread has finished its work
    std::string failure;                      // mutex

    // abort joins the thread first, so the queue and the encoders have no other user here. It
    // releases only while the temporary file exists, hence the second call; release does nothing
    // to what is already freed.
    ~Impl() {
        abort();
        for (Item& item : items.drain()) {
            av_frame_free(&item.samples);
        }
        release();
    }
    // May be called repeatedly, as each pointer it frees is nulled. The encoder thread must not be
    // running. The file is closed before its context is freed, because avformat_free_context does
    // not close it; pb is already null when run has closed it.
    void release() {
        sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&picture);
        av_packet_free(&packet);
        if (fifo) {
            av_audio_fifo_free(fifo);
            fifo = nullptr;
        }
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (output) {
            if (output->pb) {
                avio_closep(&output->pb);
            }
            avformat_free_context(output);
            output = nullptr;
        }
    }
    // Aborting the queue comes before the join, or the thread could wait in pop for ever. After a
    // successful rename the part's path is empty, so the finished file is left alone. It joins the
    // encoder thread and so must not be called from it.
    void abort() {
        items.abort();
        if (thread.joinable()) {
            thread.join();
        }
        if (!part.path().empty()) {
            release();
            part.remove();
        }
    }
    // Called on the encoder thread. The first reason is kept, since later errors tend to follow
    // from it. Aborting the queue makes further pushes fail, and finish then reports the reason;
    // the thread itself is not joined here.
    void fail(const std::string& reason) {
        {
            std::lock_guard lock(mutex);
            if (failure.empty()) {
                failure = fill(translate("Export", "Could not write \u201c%1\u201d: %2."),
                               {name, reason});
            }
        }
        items.abort();
    }
    std::string open();
    void run();
    bool encodePicture(const std::vector<uint8_t>& pixels, bool bottomFirst, int64_t index);
    bool takeSound(AVFrame* samples);
    bool encodeSound(bool last);
    bool addSilence(int64_t count);
    bool drain(AVCodecContext* codec, AVStream* stream, const AVFrame* frame);
};

// Returns an empty string when all is ready, otherwise the reason. It may return half set up,
// leaving the release to ~Impl. Encoders are opened before the header is written, because the
// header needs their parameters.
std::string ExportEncoder::Impl::open() {
    const std::filesystem::path path(target);
    name = path.filename().string();
    // Asked before the temporary file is made, so a refused target leaves nothing on disk.
    if (std::string refused = targetRefusal(target, settings.source); !refused.empty()) {
        return refused;
    }
    if (std::string why = part.create(target); !why.empty()) {
        return why;
    }
    // Ours is held now, so the sweep passes it by.
    removeStaleParts(path.parent_path().string());

    int r = avformat_alloc_output_context2(&output, nullptr, "mp4", nullptr);
    if (r < 0 || !output) {
        return translate("Export", "the MP4 writer could not be set up");
    }
    // Chosen by name because the preset and crf set below are libx264's own options, and another
    // H.264 encoder might not know them.
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) {
        return translate("Export", "this FFmpeg has no H.264 encoder (libx264)");
    }
    video = avcodec_alloc_context3(h264);
    videoStream = avformat_new_stream(output, nullptr);
    if (!video || !videoStream) {
        return translate("Export", "out of memory");
    }
    video->width = settings.width;
    video->height = settings.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, so a pts is simply the picture's number: at 30000/1001 pictures a
    // second a tick lasts 1001/30000 s.
    video->time_base = AVRational{settings.rateDen, settings.rateNum};
    video->framerate = AVRational{settings.rateNum, settings.rateDen};
    video->sample_aspect_ratio = AVRational{1, 1};
    // Also picks the matrix for the conversion at the end of this method. The two must agree: a
    // stream labelled BT.709 but converted with BT.601 coefficients would play with shifted
    // colours.
    const bool hd = settings.height >= 720;
    video->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    video->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    video->color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
    video->color_range = AVCOL_RANGE_MPEG;
    // Zero leaves the number of threads to the encoder; largestAreaInMemory estimates its memory
    // from that choice.
    video->thread_count = 0;
    // MP4 keeps the codec's parameter sets in the file's header and not in the packets. The flag
    // has to be set before the encoder is opened.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) {
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // The rate rounded up to whole pictures: 30000/1001 gives 31000 / 1001 = 30, and 25/1 gives
    // 25.
    if (settings.recording) {
        // A key frame, and so a fragment, every second or so.
        video->gop_size = std::max(1, (settings.rateNum + settings.rateDen - 1) / settings.rateDen);
    }
    av_opt_set(video->priv_data, "preset", settings.preset.c_str(), 0);
    av_opt_set_double(video->priv_data, "crf", settings.crf, 0);
    if ((r = avcodec_open2(video, h264, nullptr)) < 0) {
        return fill(translate("Export", "the H.264 encoder could not be opened (%1)"),
                    {writeError(r)});
    }
    // Copied only after opening, when the encoder has filled in its extradata.
    avcodec_parameters_from_context(videoStream->codecpar, video);
    // Only a wish: avformat_write_header may choose another time base, which is why drain rescales
    // each packet.
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;

    // Without sound audio stays null, which run tests at the end, and writeSound drops what it is
    // given.
    if (settings.sampleRate > 0 && settings.channels > 0) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        audio = aac ? avcodec_alloc_context3(aac) : nullptr;
        audioStream = audio ? avformat_new_stream(output, nullptr) : nullptr;
        if (!audio || !audioStream) {
            return translate("Export", "this FFmpeg has no AAC encoder");
        }
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = settings.sampleRate;
        av_channel_layout_default(&audio->ch_layout, settings.channels);
        // 96 kbit/s for each channel, so stereo gets 192,000 bits a second.
        audio->bit_rate = 96000 * settings.channels;
        audio->time_base = AVRational{1, settings.sampleRate};
        if (output->oformat->flags & AVFMT_GLOBALHEADER) {
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if ((r = avcodec_open2(audio, aac, nullptr)) < 0) {
            return fill(translate("Export", "the AAC encoder could not be opened (%1)"),
                        {writeError(r)});
        }
        avcodec_parameters_from_context(audioStream->codecpar, audio);
        audioStream->time_base = audio->time_base;
        // A starting size only, as av_audio_fifo_write grows the fifo when it must.
        fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, audio->frame_size * 4);
        if (!fifo) {
            return translate("Export", "out of memory");
        }
    }

    // The prefix names the file protocol outright; a relative path with a colon in it could
    // otherwise be read as a protocol's name. The part keeps its own descriptor open beside this
    // one, for its lock.
    if ((r = avio_open(&output->pb, ("file:" + part.path()).c_str(), AVIO_FLAG_WRITE)) < 0) {
        return fill(translate("Export", "its folder cannot be written (%1)"), {writeError(r)});
    }
    AVDictionary* muxing = nullptr;
    if (settings.recording) {
        // empty_moov puts the index's header at the front with no samples in it, frag_keyframe
        // starts a fragment at each key frame, and default_base_moof makes offsets relative to
        // their own fragment.
        av_dict_set(&muxing, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        // Each fragment on disk once written, not held in the writer's buffer: what a failure
        // or a kill keeps is all but the last second.
        output->flush_packets = 1;
    }
    r = avformat_write_header(output, &muxing);
    av_dict_free(&muxing);
    if (r < 0) {
        return fill(translate("Export", "the file could not be begun (%1)"), {writeError(r)});
    }
    headerWritten = true;
    picture = av_frame_alloc();
    packet = av_packet_alloc();
    if (!picture || !packet) {
        return translate("Export", "out of memory");
    }
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = settings.width;
    picture->height = settings.height;
    if (av_frame_get_buffer(picture, 0) < 0) {
        return translate("Export", "out of memory");
    }
    // The size stays the same; only the pixel format changes, with the colour planes halved both
    // ways.
    sws = makeScaler(settings.width, settings.height, AV_PIX_FMT_BGRA, settings.width,
                     settings.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, kScalerThreads);
    if (!sws) {
        return translate("Export", "the pictures could not be converted for H.264");
    }
    int *inv = nullptr, *table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    // The present values are read first so that only the ranges and the output matrix change: full
    // range in (1), limited range out (0), as color_range tells the player.
    if (sws_getColorspaceDetails(sws, &inv, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0) {
        const int* coefficients = sws_getCoefficients(hd ? SWS_CS_ITU709 : SWS_CS_ITU601);
        sws_setColorspaceDetails(sws, inv, 1, coefficients, 0, brightness, contrast, saturation);
    }
    return {};
}

// The encoder thread's whole life. Every return before the last line leaves done false, which
// finish reports as a failure or, when no reason was recorded, as a cancel.
void ExportEncoder::Impl::run() {
    for (;;) {
        Item item;
        const Items::Status taken = items.pop(&item);
        if (taken == Items::Status::Aborted) {
            return;
        }
        if (taken == Items::Status::Closed) {
            break;  // everything given is encoded
        }
        bool ok;
        if (item.samples) {
            ok = takeSound(item.samples);
            av_frame_free(&item.samples);
        } else {
            ok = encodePicture(item.pixels, item.bottomFirst, item.index);
            // The buffer goes back even when encoding failed. The lock covers only this, never the
            // encoding, so pictureBuffer is not held up.
            std::lock_guard lock(mutex);
            spare.push_back(std::move(item.pixels));
        }
        if (!ok) {
            return;
        }
    }
    // The end: what the encoders hold, then the file's index.
    bool flushed;
    {
        StageTimer timer(timing.encode);
        // The order matters: the pictures are all in, so nextPts is final and encodeSound can trim
        // against it; only then is the AAC encoder flushed, after which it takes no more frames.
        flushed = drain(video, videoStream, nullptr);
    }
    if (!flushed || (audio && !encodeSound(true)) ||
        (audio && !drain(audio, audioStream, nullptr))) {
        return;
    }
    int r = av_write_trailer(output);
    if (r < 0) {
        fail(fill(translate("Export", "the file could not be completed (%1)"), {writeError(r)}));
        return;
    }
    // Closed here and not left to release, because the last buffered bytes are written now and a
    // full disk may show only at this point.
    r = avio_closep(&output->pb);
    if (r < 0) {
        fail(fill(translate("Export", "the file could not be completed (%1)"), {writeError(r)}));
        return;
    }
    std::lock_guard lock(mutex);
    done = true;
}

bool ExportEncoder::Impl::encodePicture(const std::vector<uint8_t>& pixels, bool bottomFirst,
                                        int64_t index) {
    // The encoder may still hold references to the earlier picture's buffers; this gives new ones
    // in that case, so its input is not overwritten.
    if (av_frame_make_writable(picture) < 0) {
        fail(translate("Export", "out of memory"));
        return false;
    }
    // Rows bottom first are read from the last up: the turn costs no copy.
    const int row = settings.width * 4;
    // With 4×3 pixels a row is 16 bytes: reading starts at byte 32 and steps by -16, taking the
    // rows at 32, 16 and 0.
    const uint8_t* src = bottomFirst
                             ? pixels.data() + static_cast<size_t>(row) * (settings.height - 1)
                             : pixels.data();
    bool converted;
    {
        StageTimer timer(timing.convert);
        converted = scalePacked(sws, src, bottomFirst ? -row : row, settings.width, settings.height,
                                AV_PIX_FMT_BGRA, picture);
    }
    if (!converted) {
        fail(translate("Export", "a picture could not be converted for H.264"));
        return false;
    }
    // Keeps pts strictly rising. With nextPts at 10, index -1 gives 10, index 14 gives 14 and the
    // picture before shows longer, and a late index 8 is moved up to 10.
    picture->pts = std::max(index, nextPts);
    nextPts = picture->pts + 1;
    bool encoded;
    {
        StageTimer timer(timing.encode);
        encoded = drain(video, videoStream, picture);
    }
    if (!encoded) {
        return false;
    }
    written.fetch_add(1);
    return true;
}

// Sound is placed by its pts: a gap (a pass that ends early) is filled with silence, an
// overlap (the next pass begins before the last one's sound has ended) is cut off.
bool ExportEncoder::Impl::takeSound(AVFrame* samples) {
    const int64_t end = fifoStart + av_audio_fifo_size(fifo);
    // A fiftieth of a second, 960 samples at 48 kHz. Within it the sound is simply appended, so
    // small pts errors neither insert silence nor cut samples.
    const int64_t tolerance = settings.sampleRate / 50;
    int skip = 0;
    // At 48 kHz with end at 48,000, a pts of 50,000 is past 48,960, so 2,000 silent samples are
    // added. Outside a recording one call adds at most ten seconds, 480,000 samples.
    if (samples->pts > end + tolerance) {
        // A recording's holes (a pause) are as long as they were heard.
        const int64_t gap = settings.recording
                                ? samples->pts - end
                                : std::min<int64_t>(samples->pts - end, settings.sampleRate * 10);
        if (!addSilence(gap)) {
            return false;
        }
    } else if (samples->pts < end - tolerance) {
        // With end at 48,000 and 1,024 samples at 47,000, the first 1,000 are skipped and 24 kept.
        // At 46,000 the overlap covers the whole frame and nothing is written.
        skip = static_cast<int>(std::min<int64_t>(end - samples->pts, samples->nb_samples));
    }
    if (skip < samples->nb_samples) {
        std::vector<void*> planes(static_cast<size_t>(settings.channels));
        for (int c = 0; c < settings.channels; ++c) {
            planes[static_cast<size_t>(c)] =
                reinterpret_cast<float*>(samples->extended_data[c]) + skip;
        }
        const int count = samples->nb_samples - skip;
        // A short count and a negative error code both fall below count, so one test catches
        // either.
        if (av_audio_fifo_write(fifo, planes.data(), count) < count) {
            fail(translate("Export", "out of memory"));
            return false;
        }
    }
    return encodeSound(false);
}

// Encoded a second at a time, so that a long one never waits whole in the fifo.
bool ExportEncoder::Impl::addSilence(int64_t count) {
    // One second of zeros serves every channel; the const_cast is sound because the fifo only
    // reads from these planes.
    const std::vector<float> silence(static_cast<size_t>(settings.sampleRate), 0.0f);
    std::vector<void*> planes(static_cast<size_t>(settings.channels),
                              const_cast<float*>(silence.data()));
    while (count > 0) {
        const int part = static_cast<int>(std::min<int64_t>(count, settings.sampleRate));
        if (av_audio_fifo_write(fifo, planes.data(), part) < part) {
            fail(translate("Export", "out of memory"));
            return false;
        }
        count -= part;
        // At 48 kHz, 120,000 samples go in as 48,000, 48,000 and 24,000. The last piece stays in
        // the fifo for the caller to encode. Passing false also keeps this from coming back here
        // when encodeSound(true) is the caller.
        if (count > 0 && !encodeSound(false)) {
            return false;
        }
    }
    return true;
}

bool ExportEncoder::Impl::encodeSound(bool last) {
    // Encoders that take frames of any length report a size of 0; 1024 is used for them.
    const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
    // No sound beyond the last picture's end at the finish.
    if (last) {
        // With nextPts 250 at 25 pictures a second and 48 kHz the pictures end at sample 480,000.
        // If fifoStart is 479,232, 768 samples are kept. Sound already encoded past the end gives
        // 0 and is not taken back.
        const int64_t pictureEnd =
            av_rescale_q(nextPts, video->time_base, AVRational{1, settings.sampleRate});
        const int64_t keep = std::max<int64_t>(0, pictureEnd - fifoStart);
        if (av_audio_fifo_size(fifo) > keep) {
            // Read what is kept, then put it back alone.
            std::vector<std::vector<float>> kept(static_cast<size_t>(settings.channels),
                                                 std::vector<float>(static_cast<size_t>(keep)));
            std::vector<void*> planes;
            for (auto& plane : kept) {
                planes.push_back(plane.data());
            }
            // The fifo gives up samples only from its front, so the tail is cut by reading out the
            // part to keep and refilling. fifoStart stays, as the first sample is the same.
            av_audio_fifo_read(fifo, planes.data(), static_cast<int>(keep));
            av_audio_fifo_reset(fifo);
            av_audio_fifo_write(fifo, planes.data(), static_cast<int>(keep));
        } else if (settings.recording && av_audio_fifo_size(fifo) < keep &&
                   !addSilence(keep - av_audio_fifo_size(fifo))) {
            // A recording that ends paused, or silent: silence to the last picture's end.
            return false;
        }
    }
    // Normally only whole frames are encoded and the rest waits for more sound; a shorter frame is
    // allowed only as the very last.
    while (av_audio_fifo_size(fifo) >= frameSize || (last && av_audio_fifo_size(fifo) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(fifo));
        AVFrame* frame = av_frame_alloc();
        if (!frame) {
            fail(translate("Export", "out of memory"));
            return false;
        }
        // The count, format and layout must be set first: av_frame_get_buffer sizes the planes
        // from them.
        frame->nb_samples = count;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = settings.sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) {
            av_frame_free(&frame);
            fail(translate("Export", "out of memory"));
            return false;
        }
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), count);
        // Stamped from the running count and not from the incoming pts, so the encoded frames
        // follow each other without a break.
        frame->pts = fifoStart;
        fifoStart += count;
        const bool ok = drain(audio, audioStream, frame);
        av_frame_free(&frame);
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Sends a frame (null: the end) and writes every packet the encoder has for the muxer.
bool ExportEncoder::Impl::drain(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
    // Each call reads packets until the encoder wants more input, so it has room for the next
    // frame, and a refusal here counts as a failure. AVERROR_EOF means the end was already sent.
    int r = avcodec_send_frame(codec, frame);
    if (r < 0 && r != AVERROR_EOF) {
        fail(fill(translate("Export", "the encoder failed (%1)"), {writeError(r)}));
        return false;
    }
    for (;;) {
        r = avcodec_receive_packet(codec, packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            return true;
        }
        if (r < 0) {
            fail(fill(translate("Export", "the encoder failed (%1)"), {writeError(r)}));
            return false;
        }
        // From the encoder's ticks to those the muxer settled on: pts 3 at 1/25 becomes 1536 if
        // the stream counts in 1/12800.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes over the packet's data and leaves it blank, so the one packet is reused without an
        // unref. It may hold packets back to order pictures and sound by time.
        r = av_interleaved_write_frame(output, packet);
        if (r < 0) {
            fail(writeError(r));
            return false;
        }
        // The muxer does not always report a write that failed; the file does.
        if (output->pb && output->pb->error < 0) {
            fail(writeError(output->pb->error));
            return false;
        }
    }
}

ExportEncoder::ExportEncoder() : _impl(std::make_unique<Impl>()) {}

int64_t ExportEncoder::largestAreaInMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // libx264's own count of its threads: one and a half for each processor it may run on.
    cpu_set_t cpus;
    // One processor is assumed when the affinity cannot be read.
    const int processors = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    const int64_t threads = std::clamp(processors * 3 / 2, 1, 128);
    // Eight processors make 12 threads and 270 bytes a pixel; with 16 GiB, half the memory then
    // allows about 31.8 million pixels.
    const int64_t perPixel = 150 + 10 * threads;
    if (pages <= 0 || pageSize <= 0) {
        // With the memory unknown, 1 GiB is taken as the budget.
        return (int64_t{1} << 30) / perPixel;
    }
    return static_cast<int64_t>(pages) * pageSize / 2 / perPixel;
}

std::string ExportEncoder::sizeRefusal(int width, int height, int largestSide) {
    const std::string size = std::to_string(width) + "\u00D7" + std::to_string(height);
    // Odd sides get their own message, even when the size is also too large; sides below 2 fall
    // through to the message about the range.
    if (width >= 2 && height >= 2 && (width % 2 || height % 2)) {
        return fill(translate("Export",
                              "the size %1 is not one H.264 can be written at: its sides are even"),
                    {size});
    }
    const int side = std::min(largestSide, kLargestSide);
    const int64_t inMemory = largestAreaInMemory();
    const int64_t area = std::min(kLargestArea, inMemory);
    if (width >= 2 && height >= 2 && width <= side && height <= side &&
        int64_t{width} * height <= area) {
        return {};
    }
    char millions[32];
    // Rounded down so that the message never promises too much: 3,976,821 pixels are told as 3.9
    // million, where plain formatting would say 4.0.
    std::snprintf(millions, sizeof millions, "%.1f", std::floor(area / 1e5) / 10);
    return fill(
        translate("Export",
                  "the size %1 is more than can be exported here: from 2 to %2 pixels a side (%3) "
                  "and at most %4 million pixels in all (%5)"),
        {size, std::to_string(side),
         side < kLargestSide ? translate("Export", "OpenGL's limit here")
                             : translate("Export", "libx264's limit"),
         millions,
         inMemory < kLargestArea
             ? translate("Export", "for this machine's memory")
             : fill(translate("Export", "libavcodec's limit, %1\u00D7%2"),
                    {std::to_string(kLargestSide), std::to_string(kLargestArea / kLargestSide)})});
}

ExportEncoder::~ExportEncoder() {
    _impl->abort();
}

std::unique_ptr<ExportEncoder> ExportEncoder::create(const std::string& target,
                                                     const Settings& settings, std::string* error) {
    std::unique_ptr<ExportEncoder> encoder(new ExportEncoder());
    Impl& d = *encoder->_impl;
    d.settings = settings;
    d.target = target;
    // The size and rate are checked before open, which divides by rateDen.
    std::string reason = sizeRefusal(settings.width, settings.height);
    if (reason.empty() && (settings.rateNum <= 0 || settings.rateDen <= 0)) {
        reason = translate("Export", "the frame rate is unknown");
    }
    if (reason.empty()) {
        reason = d.open();
    }
    if (!reason.empty()) {
        if (error) {
            *error = fill(translate("Export", "Could not write \u201c%1\u201d: %2."),
                          {std::filesystem::path(target).filename().string(), reason});
        }
        return nullptr;  // the destructor takes the temporary file away
    }
    // Started last, with all that run uses in place. The captured reference stays valid when the
    // caller moves the returned pointer, because Impl lives on the heap.
    d.thread = std::thread([&d] { d.run(); });
    return encoder;
}

std::vector<uint8_t> ExportEncoder::pictureBuffer() {
    Impl& d = *_impl;
    std::vector<uint8_t> buffer;
    // Waits before taking a buffer, so memory does not grow while the encoder is behind.
    if (d.items.waitForRoom() != Items::Status::Done) {
        return {};
    }
    {
        std::lock_guard lock(d.mutex);
        if (!d.spare.empty()) {
            buffer = std::move(d.spare.back());
            d.spare.pop_back();
        }
    }
    // A reused buffer already has this size; only a new one is allocated and zeroed.
    buffer.resize(static_cast<size_t>(d.settings.width) * d.settings.height * 4);
    return buffer;
}

bool ExportEncoder::writePicture(std::vector<uint8_t> pixels, bool bottomFirst) {
    return writePictureAt(std::move(pixels), bottomFirst, -1);
}

bool ExportEncoder::writePictureAt(std::vector<uint8_t> pixels, bool bottomFirst, int64_t index) {
    Impl& d = *_impl;
    // encodePicture reads exactly this many bytes unchecked. The empty buffer that pictureBuffer
    // gives after a stop is refused here too.
    if (pixels.size() != static_cast<size_t>(d.settings.width) * d.settings.height * 4) {
        return false;
    }
    return d.items.push(Item{std::move(pixels), bottomFirst, nullptr, index}) ==
           Items::Status::Done;
}

bool ExportEncoder::roomForPicture() const {
    return _impl->items.hasRoom(1);
}

bool ExportEncoder::stopped() const {
    return _impl->items.aborted();
}

bool ExportEncoder::writeSound(const AVFrame* samples) {
    Impl& d = *_impl;
    // Reported as taken, so a decoder need not know that the export has no sound.
    if (d.settings.sampleRate <= 0 || d.settings.channels <= 0) {
        return true;
    }
    // For reference-counted frames this adds a reference and copies no samples, so the caller may
    // free its frame but must not write into its buffers.
    AVFrame* copy = av_frame_clone(samples);
    if (!copy) {
        return false;
    }
    const Items::Status status = d.items.push(Item{{}, false, copy});
    if (status != Items::Status::Done) {
        av_frame_free(&copy);
    }
    // After the finish began, sound that comes late is dropped without stopping the decoder.
    return status != Items::Status::Aborted;
}

// Call it after the last picture; it blocks until the encoder thread has ended.
bool ExportEncoder::finish(std::string* error, bool* kept) {
    Impl& d = *_impl;
    if (kept) {
        *kept = false;
    }
    // Closing lets the thread work through what still waits, where aborting would drop it.
    d.items.close();
    if (d.thread.joinable()) {
        d.thread.join();
    }
    std::string reason;
    {
        std::lock_guard lock(d.mutex);
        if (!d.done) {
            reason =
                d.failure.empty()
                    ? fill(translate("Export", "Could not write \u201c%1\u201d: it was cancelled."),
                           {d.name})
                    : d.failure;
        }
    }
    if (reason.empty()) {
        // The file is closed before it is renamed, while the part still holds its lock.
        d.release();
        // Asked again: what is at the target now may not be what was there at the start.
        if (std::string refused = targetRefusal(d.target, d.settings.source); !refused.empty()) {
            reason =
                fill(translate("Export", "Could not write \u201c%1\u201d: %2."), {d.name, refused});
        } else if (const int code = d.part.putInPlace(d.target); code != 0) {
            reason =
                fill(translate("Export",
                               "Could not write \u201c%1\u201d: it could not take its place (%2)."),
                     {d.name, std::strerror(code)});
        }
    }
    if (!reason.empty()) {
        // A recording that failed part way keeps its complete fragments where it was to go.
        bool keep = false;
        // Holds for a cancelled recording as well as a failed one, provided the header and at
        // least one picture went through.
        if (d.settings.recording && d.headerWritten && d.written.load() > 0 &&
            !d.part.path().empty()) {
            // No trailer is written on this path: the fragments already in the file play without
            // one.
            d.release();
            keep = targetRefusal(d.target, d.settings.source).empty() &&
                   d.part.putInPlace(d.target) == 0;
        }
        if (!keep) {
            d.abort();
        }
        if (kept) {
            *kept = keep;
        }
        if (error) {
            *error = reason;
        }
        return false;
    }
    return true;
}

void ExportEncoder::cancel() {
    // Does not wait: the thread stops once it is done with the item in hand, and joining it is
    // left to finish or the destructor.
    _impl->items.abort();
}

ExportEncoder::Timing ExportEncoder::timing() const {
    return _impl->timing;
}

int64_t ExportEncoder::picturesWritten() const {
    return _impl->written.load();
}

}  // namespace corvinel
