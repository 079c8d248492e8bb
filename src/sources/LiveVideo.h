// Live video from a capture device (a V4L2 camera, or the stand-in camera named by
// CORVINEL_CAPTURE as FORMAT:URL) in one of its modes, decoded, converted to RGBA at the
// mode's size and delivered for display at once.
//
// Threads:
// - main thread: initWithVisualContext, taskGrabber (and the timer that calls it), size,
//   device, mode, the failed signal, the destructor.
// - the reader thread ("live-reader"): reads packets from the device (the device can block,
//   the main thread must not), numbers them and paces a device that runs ahead of real time
//   to its frame rate. The format context is the reader's alone once it has started.
// - the decoder thread ("live-decoder"): decodes what the reader brought in (a compressed
//   mode's MJPEG or H.264 too), converts it and hands it to the frame queue, so that a busy
//   main thread delays no picture and a slow decode never stalls the device.
// The packets go from the reader to the decoder through `_packets`, a bounded queue of its own
// (closed after the reader's last packet, aborted on tear-down); `_skipToKey` is the reader's.
// `_mutex` guards `_readerError` and `_decoderDone`; `_stop` is atomic and is also signalled
// through `_wake` (the reader's waits). `_decodeMutex` guards the decoder, the scaler and
// `_inFlight`: the decoder thread holds it for each packet, handleData for its own.
// `_frameNumber` is atomic.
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

    // A running live source from the device in that mode (null: the device's own, at
    // 640×480 where it can be asked), or null with *error naming the device and the reason.
    // With a null queue the capture still runs, but its pictures go nowhere.
    static std::unique_ptr<LiveVideo> initWithVisualContext(FrameQueue* queue,
                                                            const CaptureDevice& device,
                                                            const CaptureMode* mode,
                                                            std::string* error);
    // The same from the first device there is, in its best mode.
    static std::unique_ptr<LiveVideo> initWithVisualContext(FrameQueue* queue, std::string* error);
    ~LiveVideo() override;
    // The size of the pictures it delivers: the mode's, within the display's texture limit.
    SizeF size() const { return _size; }
    const CaptureDevice& device() const { return _device; }
    const std::optional<CaptureMode>& mode() const { return _mode; }

    // Notices when the device has gone and everything it delivered has been handed on, and
    // ends the source. Creates the 1/60 s timer that calls it on first use.
    void taskGrabber();
    // Decodes one packet of the device's stream (time in the stream's time base) and hands
    // its picture over at once. 0, or the decoder's negative error code. Any thread.
    int handleData(const uint8_t* data, int length, int64_t time);

    // Frames taken in so far: read from the device or handed to handleData. A frame that is
    // dropped or fails to decode still uses up its number. Any thread.
    int64_t frameNumber() const { return _frameNumber.load(); }

    // Keys the moving parts into each picture's alpha as it is converted (on the capture
    // decoder's thread); null for none. Any thread.
    void setKeyer(std::shared_ptr<PictureKeyer> keyer);

signals:
    // The camera stopped delivering or went away; the source is dead. Emitted once.
    void failed(const QString& message);

private:
    LiveVideo();
    bool start(FrameQueue* queue, const CaptureDevice& device, const CaptureMode* mode,
               std::string* error);
    void readLoop();
    void decodeLoop();
    void queuePacket(AVPacket* packet);
    int decode(AVPacket* packet, int64_t number, uint64_t originHost);
    void handOver(AVFrame* frame);
    void stopThreads();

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
    struct Packet {
        AVPacket* packet;
        int64_t number;
        uint64_t originHost;
    };
    using Packets = BoundedQueue<Packet>;
    Packets _packets;
    bool _skipToKey = false;    // packets were dropped from an inter-frame stream
    std::string _readerError;   // _mutex
    bool _decoderDone = false;  // _mutex; the reader is done and all it brought is handed on
};

}  // namespace corvinel
