// Live video from the default camera (or the input named by CORVINEL_CAPTURE as
// FORMAT:URL), decoded, scaled to 640×480 RGBA and delivered for display at once.
//
// Threads:
// - main thread: initWithVisualContext, taskGrabber (and the timer that calls it),
//   handleData, size, the failed signal, the destructor. The decoder, the scaler, the
//   producer and the frame numbering are used on the main thread only.
// - the reader thread: reads packets from the device (the device can block, the main
//   thread must not) and paces a device that runs ahead of real time to its frame rate.
//   The format context is the reader's alone once it has started.
// `_mutex` guards `_packets`, `_readerDone` and `_readerError`, the hand-over between the
// two; `_stop` is atomic and is also signalled through `_wake`.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/Size.h"
#include "platform/FrameQueue.h"

class QTimer;
struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;

namespace corvinel {

class LiveVideo : public QObject {
    Q_OBJECT

public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    // A running live source, or null with *error naming the device and the reason. With a
    // null queue the capture still runs, but its pictures go nowhere.
    static std::unique_ptr<LiveVideo> initWithVisualContext(FrameQueue* queue, std::string* error);
    ~LiveVideo() override;
    SizeF size() const { return _size; }

    // Gives the capture time: decodes what the reader has brought in, and ends the source
    // when the device has gone. Creates the 1/60 s timer that calls it on first use.
    void taskGrabber();
    // Decodes one packet of the device's stream (time in the stream's time base) and hands
    // its picture over at once. 0, or the decoder's negative error code.
    int handleData(const uint8_t* data, int length, int64_t time);

    // Frames handed to the decoder so far.
    int64_t frameNumber() const { return _frameNumber; }

signals:
    // The camera stopped delivering or went away; the source is dead. Emitted once.
    void failed(const QString& message);

private:
    LiveVideo() = default;
    bool start(FrameQueue* queue, std::string* error);
    void readLoop();
    int decode(AVPacket* packet, uint64_t originHost);
    void handOver(AVFrame* frame);
    void stopReader();

    struct Pending {
        int64_t pts;
        int64_t number;
        uint64_t originHost;
    };

    SizeF _size{kWidth, kHeight};
    QString _deviceName;         // "URL (FORMAT)", for messages
    FrameProducerRef _producer;  // null when there is no frame queue
    QTimer* _timer = nullptr;    // child of this object
    bool _failed = false;

    AVFormatContext* _format = nullptr;  // the reader's once it runs
    int _streamIndex = -1;
    double _timeBase = 0;  // seconds per unit of the stream's times
    AVCodecContext* _codec = nullptr;
    AVFrame* _frame = nullptr;
    AVPacket* _scratch = nullptr;  // wraps handleData's bytes
    SwsContext* _sws = nullptr;
    int64_t _frameNumber = 0;
    std::deque<Pending> _inFlight;  // packets sent to the decoder, not yet out of it

    std::thread _reader;
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    std::condition_variable _wake;
    struct Packet {
        AVPacket* packet;
        uint64_t originHost;
    };
    std::deque<Packet> _packets;  // _mutex
    bool _readerDone = false;     // _mutex
    std::string _readerError;     // _mutex
};

}  // namespace corvinel
