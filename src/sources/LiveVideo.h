// Live video from a capture device (a V4L2 camera, or the stand-in camera named by
// CORVINEL_CAPTURE as FORMAT:URL) in one of its modes, decoded, converted to BGRA at the
// mode's size and delivered for display at once, or a set delay after it was captured: the
// packets then wait in a delay line as the camera delivered them (MJPEG or H.264, or raw
// pictures in the camera's own pixel format), within a memory budget, and each is decoded
// and handed over when its time comes.
//
// Threads:
// - main thread: initWithVisualContext, taskGrabber (and the timer that calls it), size,
//   device, mode, the failed signal, the destructor.
// - the reader thread ("live-reader"): reads packets from the device (the device can block,
//   the main thread must not), numbers them and paces a device that runs ahead of real time
//   to its frame rate. The format context is the reader's alone once it has started.
// - the decoder thread ("live-decoder"): decodes what the reader brought in (a compressed
//   mode's MJPEG or H.264 too), converts it and hands it to the frame queue, so that a busy
//   main thread delays no picture and a slow decode never stalls the device. While a delay
//   is set it takes each packet into the delay line at once, and decodes it when its time
//   comes, or from the key frame before when a change of delay makes the trail again.
// The packets go from the reader to the decoder through `_packets`, a bounded queue of its own
// (closed after the reader's last packet, aborted on tear-down); `_skipToKey` is the reader's.
// `_mutex` guards `_readerError` and `_decoderDone`; `_stop` is atomic and is also signalled
// through `_wake` (the reader's waits). `_decodeMutex` guards the decoder, the scaler and
// `_inFlight`: the decoder thread holds it for each packet, handleData for its own; it is taken
// before
// `_mutex` where both are held (a delayed picture waiting for its time).
// `_frameNumber` is atomic. The delay asked for, its trail length and budget, and what the
// decoder reports back (the delay in use, the bytes held) are atomics; the delay line and
// the delay in use are the decoder thread's alone, and a bound to tell waits in `_boundNotice`
// (under `_mutex`) for the main thread's timer, which emits delayBounded.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/BoundedQueue.h"
#include "core/CaptureMode.h"
#include "core/DelayLine.h"
#include "core/Size.h"
#include "platform/FrameQueue.h"
#include "sources/PictureKeyer.h"
#include "sources/Scaler.h"

class QTimer;
struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;

namespace corvinel {

class LiveVideo : public QObject {
    Q_OBJECT

public:
    // The size asked of a device whose modes are not known.
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    // The delay a source starts with, before its first picture (see setDelay).
    struct DelaySettings {
        double seconds = 0;
        uint32_t trailLength = 1;
        size_t budget = size_t(256) << 20;  // the bytes the delay line may hold
    };
    // A running live source from the device in that mode (null: the device's own, at
    // 640×480 where it can be asked), or null with *error naming the device and the reason.
    // With a null queue the capture still runs, but its pictures go nowhere.
    static std::unique_ptr<LiveVideo> initWithVisualContext(FrameQueue* queue,
                                                            const CaptureDevice& device,
                                                            const CaptureMode* mode,
                                                            std::string* error,
                                                            const DelaySettings& delay);
    static std::unique_ptr<LiveVideo> initWithVisualContext(FrameQueue* queue,
                                                            const CaptureDevice& device,
                                                            const CaptureMode* mode,
                                                            std::string* error) {
        return initWithVisualContext(queue, device, mode, error, DelaySettings());
    }
    // The same from the first device there is, in its best mode.
    static std::unique_ptr<LiveVideo> initWithVisualContext(FrameQueue* queue, std::string* error);
    ~LiveVideo() override;
    // The size of the pictures it delivers: the mode's, within the display's texture limit.
    SizeF size() const { return _size; }
    const CaptureDevice& device() const { return _device; }
    const std::optional<CaptureMode>& mode() const { return _mode; }

    // Above 1, the trail keeps behind the newest picture only those whose number (as read
    // from the device, dropped ones counted) is a multiple of it: they are never replaced
    // before the display takes them. Main thread.
    void setStride(int stride) {
        if (_producer) {
            _producer->setStride(stride);
        }
    }

    // Notices when the device has gone and everything it delivered has been handed on, and
    // ends the source. Creates the 1/60 s timer that calls it on first use.
    void taskGrabber();
    // Decodes one packet of the device's stream (time in the stream's time base) and hands
    // its picture over at once. 0, or the decoder's negative error code. Any thread.
    int handleData(const uint8_t* data, int length, int64_t time);

    // Frames taken in so far: read from the device or handed to handleData. A frame that is
    // dropped or fails to decode still uses up its number. Any thread.
    int64_t frameNumber() const { return _frameNumber.load(); }

    // ---- delayed live (main thread, unless said)
    // The longest delay there is; while a delay is set, the pictures shown are kept this
    // long too (within the budget), so that a change of delay shows at once.
    static constexpr double kLongestDelay = 30;
    // Shows each picture `seconds` after it was captured (0: as it comes). The change takes
    // effect at once: the picture due under the new delay comes in front of a trail made
    // again of up to trailLength pictures held. A delay longer than what is held holds the
    // view still until its pictures are due; from no delay, nothing is held yet.
    void setDelay(double seconds, uint32_t trailLength);
    double delay() const { return _delayAsked.load(); }
    // The delay the pictures are shown at: the one asked for, or the longest that the budget
    // holds of this camera when it holds less (delayBounded says so once). Any thread; it
    // follows setDelay once the decoder has taken the change.
    double delayShown() const { return _delayShown.load(); }
    // The bytes it holds now. Any thread.
    size_t delayBytes() const { return _delayBytes.load(); }
    // Keys the moving parts into each picture's alpha as it is converted (on the capture
    // decoder's thread); null for none. Any thread.
    void setKeyer(std::shared_ptr<PictureKeyer> keyer);

signals:
    // The camera stopped delivering or went away; the source is dead. Emitted once, after a
    // delayed view has shown what was held.
    void failed(const QString& message);
    // The budget cannot hold the delay asked for; the message says which delay is used.
    // Once for each delay asked for.
    void delayBounded(const QString& message);

private:
    struct Packet {
        AVPacket* packet;
        int64_t number;
        uint64_t originHost;
    };

    LiveVideo();
    bool start(FrameQueue* queue, const CaptureDevice& device, const CaptureMode* mode,
               const DelaySettings& delay, std::string* error);
    void readLoop();
    void decodeLoop();
    void queuePacket(AVPacket* packet);
    int decode(AVPacket* packet, int64_t number, uint64_t originHost);
    void handOver(AVFrame* frame);
    void stopThreads();
    // The delay line's part of the decoder thread.
    void changeDelay();
    void hold(Packet& packet);
    void showDue();
    // Decodes the held pictures up to `front` from the key frame before the trail's oldest,
    // and hands in `front` before a trail made again of those before it.
    void rebuild(int64_t front);
    // The budget let a picture go before it was shown: the delay becomes what it holds.
    void boundDelay(uint64_t now);
    // The delay in use becomes `ticks` when that is shorter, told once for the delay asked.
    void useBound(uint64_t ticks);
    // Waits until host time `until`, or until stopping (then false).
    bool waitUntil(uint64_t until);

    struct Pending {
        int64_t pts;
        int64_t number;
        uint64_t originHost;
    };

    CaptureDevice _device;
    std::optional<CaptureMode> _mode;
    SizeF _size{kWidth, kHeight};
    QString _deviceName;         // "URL (FORMAT)", for messages
    FrameProducerRef _producer;  // null when there is no frame queue
    QTimer* _timer = nullptr;    // child of this object
    bool _failed = false;

    AVFormatContext* _format = nullptr;  // the reader's once it runs
    int _streamIndex = -1;
    double _timeBase = 0;    // seconds per unit of the stream's times
    bool _intraOnly = true;  // every packet decodes on its own, so any may be dropped
    std::atomic<int64_t> _frameNumber{0};

    std::mutex _decodeMutex;
    AVCodecContext* _codec = nullptr;                  // _decodeMutex
    AVFrame* _frame = nullptr;                         // _decodeMutex
    AVPacket* _scratch = nullptr;                      // _decodeMutex; wraps handleData's bytes
    PictureScaler _scaler{1, PictureOrigin::Capture};  // _decodeMutex
    std::shared_ptr<PictureKeyer> _keyer;              // _decodeMutex
    std::deque<Pending> _inFlight;  // _decodeMutex; sent to the decoder, not yet out of it

    std::thread _reader;
    std::thread _decoder;
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    std::condition_variable _wake;
    using Packets = BoundedQueue<Packet>;
    Packets _packets;
    bool _skipToKey = false;    // packets were dropped from an inter-frame stream
    std::string _readerError;   // _mutex
    bool _decoderDone = false;  // _mutex; the reader is done and all it brought is handed on

    // ---- the delay
    std::atomic<double> _delayAsked{0};
    std::atomic<uint32_t> _delayLength{1};
    std::atomic<uint64_t> _delayGeneration{0};  // counts setDelay's changes
    std::atomic<size_t> _delayBudget{DelaySettings{}.budget};
    std::atomic<double> _delayShown{0};
    std::atomic<size_t> _delayBytes{0};
    std::string _boundNotice;  // _mutex; a bound the main thread is to tell
    // The decoder thread's:
    DelayLine<Packet> _line;
    uint64_t _delayTicks = 0;  // the delay in use
    uint64_t _boundTicks = 0;  // the longest delay the budget was found to hold; 0: unknown
    bool _boundTold = false;   // for the delay asked for now
    bool _rebuilt = false;     // _decodeMutex; a trail made again may be queued still
    // _decodeMutex: where the pictures decoded go; null: delivered at once. Pictures of
    // frames numbered below _convertFrom are decoded but not converted.
    std::vector<PicturePtr>* _collect = nullptr;
    int64_t _convertFrom = 0;
};

}  // namespace corvinel
