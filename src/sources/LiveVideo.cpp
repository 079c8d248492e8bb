#include "sources/LiveVideo.h"
#include "sources/QuietLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <QTimer>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "core/HostClock.h"
#include "core/Translate.h"
#include "sources/CaptureDevices.h"
#include "sources/OnDemandLibraries.h"
#include "sources/Scaler.h"

namespace corvinel {

namespace {

// A camera keeps only its newest frames: older ones are dropped when the decoder falls
// behind, rather than building up latency.
constexpr size_t kPacketsKept = 3;
// Packets in the decoder whose pictures have not come out yet (a low-delay decoder keeps
// none; this only bounds the book-keeping).
constexpr size_t kInFlightKept = 16;
// How long the reader sleeps when a non-blocking device has nothing yet.
constexpr auto kDevicePoll = std::chrono::milliseconds(4);
// A paced input that falls this far behind its own clock is re-anchored instead of being
// rushed to catch up.
constexpr uint64_t kLateTicks = 100'000'000;
// A delayed picture is decoded this long before it is due, and handed over when it is.
constexpr uint64_t kDecodeAhead = 12'000'000;
// While delayed, the decoder looks for a change of delay at least this often.
constexpr uint64_t kDelayPoll = 10'000'000;
// The pictures a delayed view has shown are kept as long as the longest delay and a trail
// behind it, so that a change of delay finds them.
constexpr uint64_t kDelayKept = uint64_t((LiveVideo::kLongestDelay + 5) * 1e9);
// What a held packet costs beside its bytes.
constexpr size_t kPacketOverhead = 256;

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

LiveVideo::LiveVideo() : _packets(kPacketsKept), _line(kDelayKept, DelaySettings{}.budget) {}

std::unique_ptr<LiveVideo> LiveVideo::initWithVisualContext(FrameQueue* queue,
                                                            const CaptureDevice& device,
                                                            const CaptureMode* mode,
                                                            std::string* error,
                                                            const DelaySettings& delay) {
    std::string message;
    std::unique_ptr<LiveVideo> live(new LiveVideo());
    if (!live->start(queue, device, mode, delay, &message)) {
        if (error) {
            *error = message;
        }
        return nullptr;  // the half-made source tears itself down
    }
    return live;
}

std::unique_ptr<LiveVideo> LiveVideo::initWithVisualContext(FrameQueue* queue, std::string* error) {
    const std::vector<CaptureDevice> devices = captureDevices();
    if (devices.empty()) {
        return initWithVisualContext(queue, defaultCaptureDevice(), nullptr, error);
    }
    const CaptureChoice choice = chooseCapture(devices, {}, {});
    const CaptureDevice& device = devices[choice.device];
    return initWithVisualContext(queue, device,
                                 choice.mode >= 0 ? &device.modes[choice.mode] : nullptr, error);
}

bool LiveVideo::start(FrameQueue* queue, const CaptureDevice& device, const CaptureMode* mode,
                      const DelaySettings& delay, std::string* error) {
    // A camera that cannot be opened is told in one line, the caller's.
    const QuietLog quiet;

    _device = device;
    if (mode) {
        _mode = *mode;
    }
    if (!device.problem.empty()) {
        *error = device.problem;
        return false;
    }
    // The capture inputs come with libavdevice, loaded on the first use of a camera.
    if (std::string why; !captureInputsRegistered(&why)) {
        *error = why;
        return false;
    }
    struct {
        std::string format, url;
    } input{device.format, mode && !mode->url.empty() ? mode->url : device.url};
    const std::string shown = input.url + " (" + input.format + ")";
    _deviceName = QString::fromStdString(shown);
    auto fail = [&](const std::string& reason) {
        *error = fill(translate("Camera", "Cannot open the camera %1: %2"), {shown, reason});
        return false;
    };

    const AVInputFormat* format = av_find_input_format(input.format.c_str());
    if (!format) {
        return fail(fill(translate("Camera", "this system has no capture input called \"%1\""),
                         {input.format}));
    }
    _format = avformat_alloc_context();
    if (!_format) {
        return fail(translate("Camera", "out of memory"));
    }
    // Lets a blocking read of a network-like input give up when the source is torn down.
    _format->interrupt_callback.callback = [](void* self) -> int {
        return static_cast<LiveVideo*>(self)->_stop.load() ? 1 : 0;
    };
    _format->interrupt_callback.opaque = this;
    AVDictionary* options = nullptr;
    if (input.format == "v4l2") {
        // The mode's size, rate and format; a device whose modes are not known is asked for
        // the size live video has always had.
        av_dict_set(&options, "video_size",
                    mode ? sizeText(mode->width, mode->height).c_str() : "640x480", 0);
        if (mode && mode->rate() > 0) {
            const std::string rate =
                std::to_string(mode->rateNum) + "/" + std::to_string(mode->rateDen);
            av_dict_set(&options, "framerate", rate.c_str(), 0);
        }
        if (mode && !mode->format.empty()) {
            av_dict_set(&options, "input_format", mode->format.c_str(), 0);
        }
    }
    int r = avformat_open_input(&_format, input.url.c_str(), format, &options);
    av_dict_free(&options);
    if (r < 0) {
        return fail(errorText(r));  // avformat_open_input has freed the context
    }

    const AVCodec* codec = nullptr;
    _streamIndex = av_find_best_stream(_format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (_streamIndex < 0) {
        return fail(_streamIndex == AVERROR_DECODER_NOT_FOUND
                        ? translate("Camera", "no decoder for its video")
                        : translate("Camera", "it delivers no video"));
    }
    _codec = avcodec_alloc_context3(codec);
    if (!_codec) {
        return fail(translate("Camera", "out of memory"));
    }
    r = avcodec_parameters_to_context(_codec, _format->streams[_streamIndex]->codecpar);
    if (r >= 0) {
        // One packet in, its picture out: frame threads would add a frame of latency each.
        _codec->thread_count = 1;
        _codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
        _codec->pkt_timebase = _format->streams[_streamIndex]->time_base;
        _timeBase = av_q2d(_codec->pkt_timebase);
        r = avcodec_open2(_codec, codec, nullptr);
    }
    if (r < 0) {
        return fail(fill(translate("Camera", "cannot decode its video (%1)"), {errorText(r)}));
    }
    _frame = av_frame_alloc();
    _scratch = av_packet_alloc();
    if (!_frame || !_scratch) {
        return fail(translate("Camera", "out of memory"));
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(_codec->codec_id);
    _intraOnly = !descriptor || (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    // From here on the reader polls a device that has nothing yet instead of sleeping in it,
    // so that tear-down never waits on a camera that has stalled.
    _format->flags |= AVFMT_FLAG_NONBLOCK;

    // Pictures come at the device's own size (the mode's), scaled down only where the display
    // cannot hold them.
    const AVCodecParameters* stream = _format->streams[_streamIndex]->codecpar;
    int width = stream->width > 0 ? stream->width : (mode ? mode->width : kWidth);
    int height = stream->height > 0 ? stream->height : (mode ? mode->height : kHeight);
    if (queue) {
        _producer = queue->attach(FrameProducer::Timing::AtOnce);
        std::tie(width, height) = pictureSizeFor(width, height, _producer->maxPictureSize());
    }
    _size = {static_cast<float>(width), static_cast<float>(height)};

    // The decoder takes the delay before its first packet.
    _delayBudget.store(delay.budget);
    setDelay(delay.seconds, delay.trailLength);

    // Named from here, so that the names are there as soon as the source is.
    _reader = std::thread([this] { readLoop(); });
    pthread_setname_np(_reader.native_handle(), "live-reader");
    _decoder = std::thread([this] { decodeLoop(); });
    pthread_setname_np(_decoder.native_handle(), "live-decoder");
    taskGrabber();
    return true;
}

LiveVideo::~LiveVideo() {
    if (_timer) {
        _timer->stop();
    }
    stopThreads();
    for (Packet& p : _packets.drain()) {
        av_packet_free(&p.packet);
    }
    for (Packet& p : _line.clear()) {
        av_packet_free(&p.packet);
    }
    if (_producer) {
        _producer->detach();
        _producer.reset();
    }
    av_frame_free(&_frame);
    av_packet_free(&_scratch);
    avcodec_free_context(&_codec);
    avformat_close_input(&_format);
}

void LiveVideo::stopThreads() {
    {
        std::lock_guard lock(_mutex);
        _stop.store(true);
    }
    _wake.notify_all();
    _packets.abort();
    if (_reader.joinable()) {
        _reader.join();
    }
    if (_decoder.joinable()) {
        _decoder.join();
    }
}

// ---- the reader thread

void LiveVideo::readLoop() {
    const AVRational timeBase = _format->streams[_streamIndex]->time_base;
    bool anchored = false;
    uint64_t anchorHost = 0;
    int64_t anchorPts = 0;
    AVPacket* packet = av_packet_alloc();
    std::string error;

    while (packet && !_stop.load()) {
        const int r = av_read_frame(_format, packet);
        if (r == AVERROR(EAGAIN)) {
            std::unique_lock lock(_mutex);
            _wake.wait_for(lock, kDevicePoll, [&] { return _stop.load(); });
            continue;
        }
        if (r == AVERROR_EXIT && _stop.load()) {
            break;
        }
        if (r < 0) {
            error = r == AVERROR_EOF ? translate("Camera", "it stopped delivering video")
                                     : fill(translate("Camera", "it stopped delivering video (%1)"),
                                            {errorText(r)});
            break;
        }
        if (packet->stream_index != _streamIndex) {
            av_packet_unref(packet);
            continue;
        }

        // A generated input (lavfi) runs as fast as it is read; hold each packet to its
        // time, as a camera would deliver it. A real camera is never ahead of its own time
        // stamps by more than its jitter.
        if (packet->pts != AV_NOPTS_VALUE && timeBase.den > 0) {
            const uint64_t now = HostClock::now();
            const double ahead = static_cast<double>(packet->pts - anchorPts) * timeBase.num /
                                 timeBase.den * HostClock::frequency();
            const double due = static_cast<double>(anchorHost) + ahead;
            if (!anchored || due + kLateTicks < static_cast<double>(now) ||
                due > static_cast<double>(now + HostClock::ticks(1.0))) {
                anchored = true;
                anchorHost = now;
                anchorPts = packet->pts;
            } else if (due > static_cast<double>(now)) {
                std::unique_lock lock(_mutex);
                const auto wait = std::chrono::nanoseconds(static_cast<int64_t>(due - now));
                if (_wake.wait_for(lock, wait, [&] { return _stop.load(); })) {
                    break;
                }
            }
        }

        queuePacket(packet);
    }

    av_packet_free(&packet);
    {
        std::lock_guard lock(_mutex);
        _readerError = _stop.load() ? std::string() : error;
    }
    // After the last packet: the decoder hands on what is left, then hears of the end.
    _packets.close();
}

void LiveVideo::queuePacket(AVPacket* packet) {
    // Numbered as it is read: a packet dropped below keeps its number unused, so the numbers
    // still count the device's frames.
    const int64_t number = _frameNumber.fetch_add(1);
    const uint64_t origin = HostClock::now();
    AVPacket* queued = av_packet_alloc();
    if (!queued) {
        av_packet_unref(packet);
        return;
    }
    av_packet_move_ref(queued, packet);
    Packet item{queued, number, origin};
    if (_intraOnly) {
        for (Packet& dropped : _packets.pushEvicting(std::move(item))) {
            av_packet_free(&dropped.packet);
        }
        return;
    }
    // Only this thread adds packets, so a queue found full stays so until it is drained here
    // (the decoder may take one first, which it can still decode).
    if (_packets.size() >= _packets.capacity()) {
        // The packets left behind would refer to pictures that never came: start again at the
        // next key frame.
        for (Packet& dropped : _packets.drain()) {
            av_packet_free(&dropped.packet);
        }
        _skipToKey = true;
    }
    if (_skipToKey && !(queued->flags & AV_PKT_FLAG_KEY)) {
        av_packet_free(&queued);
        return;
    }
    _skipToKey = false;
    if (_packets.tryPush(std::move(item)) != Packets::Status::Done) {
        av_packet_free(&queued);  // stopping
    }
}

// ---- the decoder thread

void LiveVideo::decodeLoop() {
    uint64_t seen = 0;
    bool closed = false;
    const auto finish = [this] {
        std::lock_guard lock(_mutex);
        _decoderDone = true;
    };
    for (;;) {
        const uint64_t generation = _delayGeneration.load();
        if (generation != seen) {
            seen = generation;
            std::lock_guard lock(_decodeMutex);
            changeDelay();
        }

        if (_delayTicks == 0 && _line.empty()) {
            // Live as it comes.
            if (closed) {
                finish();
                return;
            }
            Packet p{};
            const Packets::Status taken = _packets.pop(&p);
            if (taken == Packets::Status::Aborted) {
                return;
            }
            if (taken == Packets::Status::Closed) {
                // The reader closes the queue only after its last packet, so everything the
                // device delivered has been handed on by now.
                finish();
                return;
            }
            {
                std::lock_guard lock(_decodeMutex);
                decode(p.packet, p.number, p.originHost);
            }
            av_packet_free(&p.packet);
            continue;
        }

        // Delayed: take in what the reader brought until the next picture is due.
        const uint64_t now = HostClock::now();
        uint64_t until = now + kDelayPoll;
        if (_line.next() < _line.endNumber()) {
            const uint64_t due = _line.at(_line.next()).origin + _delayTicks;
            until = std::min(until, due > kDecodeAhead ? due - kDecodeAhead : 0);
        }
        if (!closed) {
            Packet p{};
            const auto deadline = std::chrono::steady_clock::now() +
                                  std::chrono::nanoseconds(until > now ? until - now : 0);
            const Packets::Status taken = _packets.pop(&p, deadline);
            if (taken == Packets::Status::Aborted) {
                return;
            }
            if (taken == Packets::Status::Closed) {
                closed = true;
            } else if (taken == Packets::Status::Done) {
                hold(p);
            }
        } else if (_line.next() >= _line.endNumber()) {
            // The camera has gone and all it brought has been shown.
            finish();
            return;
        } else if (!waitUntil(until)) {
            return;
        }
        if (_stop.load()) {
            return;
        }
        std::lock_guard lock(_decodeMutex);
        showDue();
    }
}

bool LiveVideo::waitUntil(uint64_t until) {
    std::unique_lock lock(_mutex);
    for (;;) {
        const uint64_t now = HostClock::now();
        if (_stop.load()) {
            return false;
        }
        if (now >= until) {
            return true;
        }
        _wake.wait_for(lock, std::chrono::nanoseconds(until - now));
    }
}

void LiveVideo::hold(Packet& p) {
    const uint64_t now = HostClock::now();
    _line.setBudget(_delayBudget.load());
    const bool key = _intraOnly || (p.packet->flags & AV_PKT_FLAG_KEY);
    const size_t bytes = static_cast<size_t>(std::max(p.packet->size, 0)) + kPacketOverhead;
    for (Packet& gone : _line.push(p, p.originHost, bytes, key, now)) {
        av_packet_free(&gone.packet);
    }
    p.packet = nullptr;
    if (_line.overran()) {
        _line.clearOverrun();
        boundDelay(now);
    }
    _delayBytes.store(_line.bytes());
    if (_producer) {
        _producer->setSourceBytes(_line.bytes());
    }
}

void LiveVideo::boundDelay(uint64_t now) {
    // What is held now spans the budget; a tenth of it stays behind the picture shown, for
    // a trail made again and for a camera whose pictures grow.
    const double held = static_cast<double>(_line.heldTicks(now)) / HostClock::frequency();
    useBound(HostClock::ticks(std::max(std::floor(held * 0.9 * 10) / 10, 0.1)));
}

void LiveVideo::useBound(uint64_t ticks) {
    if (ticks >= _delayTicks) {
        return;
    }
    _boundTicks = ticks;
    _delayTicks = ticks;
    const double seconds = static_cast<double>(ticks) / HostClock::frequency();
    _delayShown.store(seconds);
    if (_boundTold) {
        return;
    }
    _boundTold = true;
    char held[32];
    char asked[32];
    std::snprintf(held, sizeof held, "%.1f", seconds);
    std::snprintf(asked, sizeof asked, "%g", _delayAsked.load());
    const std::string text = fill(translate("LiveVideo",
                                            "The memory kept for the delay holds %1 s of this "
                                            "camera, not the %2 s asked for: the view shows it "
                                            "%1 s late."),
                                  {held, asked});
    std::lock_guard lock(_mutex);
    _boundNotice = text;
}

void LiveVideo::changeDelay() {
    const double asked = _delayAsked.load();
    _boundTold = false;
    if (!(asked > 0)) {
        // Back to live: the newest picture in front of the trail it had, then as they come.
        if (!_line.empty()) {
            rebuild(_line.endNumber() - 1);
            for (Packet& p : _line.clear()) {
                av_packet_free(&p.packet);
            }
        }
        _delayTicks = 0;
        _boundTicks = 0;
        _delayShown.store(0);
        _delayBytes.store(0);
        if (_producer) {
            _producer->setSourceBytes(0);
        }
        return;
    }
    _delayTicks = HostClock::ticks(asked);
    if (_boundTicks > 0) {
        // Known already not to fit: the longest that does, told for this delay too.
        useBound(_boundTicks);
    }
    _delayShown.store(static_cast<double>(_delayTicks) / HostClock::frequency());
    if (_line.empty()) {
        return;  // from no delay: the pictures are held from now on
    }
    const int64_t front = _line.newestBefore(HostClock::now(), _delayTicks);
    if (front == DelayLine<Packet>::kNone || front == _line.next() - 1) {
        return;  // nothing that old yet (the view holds still), or the same picture in front
    }
    rebuild(front);
    _line.setNext(front + 1);
}

void LiveVideo::rebuild(int64_t front) {
    const uint32_t length = std::max<uint32_t>(_delayLength.load(), 1);
    const int64_t start = _line.rebuildStart(front, length);
    if (start == DelayLine<Packet>::kNone || !_producer) {
        return;
    }
    avcodec_flush_buffers(_codec);
    _inFlight.clear();
    std::vector<PicturePtr> pictures;
    _collect = &pictures;
    const int64_t oldest = front - static_cast<int64_t>(length) + 1;
    _convertFrom = _line.at(std::max(oldest, start)).item.number;
    for (int64_t n = start; n <= front; ++n) {
        const Packet& p = _line.at(n).item;
        decode(p.packet, p.number, p.originHost);
    }
    _collect = nullptr;
    _convertFrom = 0;
    if (pictures.empty()) {
        return;
    }
    _producer->restartTrail(std::move(pictures.back()));
    for (size_t i = pictures.size() - 1; i-- > 0;) {
        _producer->deliverBehind(std::move(pictures[i]));
    }
    _rebuilt = true;
}

void LiveVideo::showDue() {
    while (_line.next() < _line.endNumber()) {
        const uint64_t now = HostClock::now();
        int64_t n = _line.next();
        if (_line.at(n).origin + _delayTicks > now + kDecodeAhead) {
            return;
        }
        // Behind (a busy machine): only the newest picture due is converted.
        const int64_t newest = std::max(n, _line.newestBefore(now + kDecodeAhead, _delayTicks));
        if (_intraOnly) {
            n = newest;
        }
        std::vector<PicturePtr> pictures;
        _collect = &pictures;
        _convertFrom = _line.at(newest).item.number;
        for (; n <= newest; ++n) {
            const Packet& p = _line.at(n).item;
            decode(p.packet, p.number, p.originHost);
        }
        _collect = nullptr;
        _convertFrom = 0;
        _line.setNext(newest + 1);
        if (pictures.empty() || !_producer) {
            continue;
        }
        PicturePtr picture = std::move(pictures.back());
        if (!waitUntil(picture->originHost + _delayTicks)) {
            return;
        }
        // A trail made again still queued would be replaced: it goes first.
        if (_rebuilt && _producer->queued() > 0) {
            continue;
        }
        _rebuilt = false;
        _producer->deliver(std::move(picture));
    }
}

// ---- the main thread

void LiveVideo::taskGrabber() {
    if (!_timer) {
        _timer = new QTimer(this);
        _timer->setTimerType(Qt::PreciseTimer);
        _timer->setInterval(1000 / 60);  // whole milliseconds: 16, never slower than 60 Hz
        connect(_timer, &QTimer::timeout, this, &LiveVideo::taskGrabber);
        _timer->start();
    }
    if (_failed) {
        return;
    }

    bool done = false;
    std::string reason;
    std::string bound;
    {
        std::lock_guard lock(_mutex);
        done = _decoderDone;
        reason = _readerError;
        bound.swap(_boundNotice);
    }
    if (!bound.empty()) {
        emit delayBounded(QString::fromStdString(bound));
    }
    if (done) {
        _failed = true;
        _timer->stop();
        if (reason.empty()) {
            reason = translate("Camera", "it stopped delivering video");
        }
        emit failed(
            tr("The camera %1 stopped: %2").arg(_deviceName, QString::fromStdString(reason)));
    }
}

void LiveVideo::setDelay(double seconds, uint32_t trailLength) {
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    seconds = std::min(seconds, kLongestDelay);
    _delayLength.store(std::max<uint32_t>(trailLength, 1));
    if (seconds == _delayAsked.load()) {
        return;
    }
    _delayAsked.store(seconds);
    _delayGeneration.fetch_add(1);
}

// ---- the decoder, on the decoder thread or for handleData

int LiveVideo::handleData(const uint8_t* data, int length, int64_t time) {
    const int64_t number = _frameNumber.fetch_add(1);
    std::lock_guard lock(_decodeMutex);
    // Not reference-counted: the decoder copies the bytes it keeps.
    av_packet_unref(_scratch);
    _scratch->data = const_cast<uint8_t*>(data);
    _scratch->size = length;
    _scratch->pts = time;
    _scratch->dts = time;
    _scratch->stream_index = _streamIndex;
    const int r = decode(_scratch, number, HostClock::now());
    _scratch->data = nullptr;
    _scratch->size = 0;
    return r;
}

int LiveVideo::decode(AVPacket* packet, int64_t number, uint64_t originHost) {
    _inFlight.push_back({packet->pts, number, originHost});
    if (_inFlight.size() > kInFlightKept) {
        _inFlight.pop_front();
    }
    int r = avcodec_send_packet(_codec, packet);
    while (r == AVERROR(EAGAIN)) {
        // The decoder is full: take its pictures out, then hand the packet in again.
        while (avcodec_receive_frame(_codec, _frame) >= 0) {
            handOver(_frame);
            av_frame_unref(_frame);
        }
        r = avcodec_send_packet(_codec, packet);
    }
    if (r < 0) {
        // This packet's number stays used; its picture never comes.
        if (!_inFlight.empty()) {
            _inFlight.pop_back();
        }
        return r;
    }
    for (;;) {
        r = avcodec_receive_frame(_codec, _frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            return 0;
        }
        if (r < 0) {
            return r;
        }
        handOver(_frame);
        av_frame_unref(_frame);
    }
}

void LiveVideo::handOver(AVFrame* frame) {
    // The packet this picture came from: the one with its time, else the oldest waiting.
    Pending origin{frame->best_effort_timestamp, -1, HostClock::now()};
    for (auto it = _inFlight.begin(); it != _inFlight.end(); ++it) {
        if (it->pts == frame->best_effort_timestamp) {
            origin = *it;
            _inFlight.erase(_inFlight.begin(), it + 1);
            break;
        }
    }
    if (origin.number < 0 && !_inFlight.empty()) {
        origin = _inFlight.front();
        _inFlight.pop_front();
    }
    if (!_producer || frame->width <= 0 || frame->height <= 0) {
        return;  // no frame queue: the capture runs, its pictures go nowhere
    }
    if (_collect && origin.number < _convertFrom) {
        return;  // decoded only for those after it
    }

    const bool chain = _producer->mipmaps();
    PicturePtr picture =
        _producer->acquire(static_cast<int>(_size.width), static_cast<int>(_size.height), chain);
    if (!_scaler.convert(frame, *picture)) {
        return;
    }
    picture->pts = origin.pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(origin.pts) * _timeBase;
    picture->sequence = origin.number;
    picture->number = origin.number;  // the stride counts the camera's pictures
    picture->originHost = origin.originHost;
    if (_keyer) {
        _keyer->key(*picture, picture->pts);
    }
    if (chain) {
        picture->makeChain();  // here, not on the display thread
    }
    if (_collect) {
        _collect->push_back(std::move(picture));
        return;
    }
    // A trail made again still queued would be replaced: it goes first.
    if (_rebuilt && _producer->queued() > 0) {
        return;
    }
    _rebuilt = false;
    _producer->deliver(std::move(picture));
}

void LiveVideo::setKeyer(std::shared_ptr<PictureKeyer> keyer) {
    std::lock_guard lock(_decodeMutex);
    _keyer = std::move(keyer);
}

}  // namespace corvinel
