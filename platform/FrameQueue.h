// The frame queue between the video sources and the display: decoded pictures in memory,
// the producers that hand them in, and the clock that says when each one is due. No GL
// here; the texture context uploads what the display takes from it.
//
// A clocked producer's pictures are due at
//     anchorHost + (pts - anchorPts) / rate
// on the host clock, anchored at the first picture and re-anchored on every rate change; an
// at-once producer's newest picture is due immediately. A producer given a MediaClock (the
// movie's sound) re-anchors on it whenever that clock runs while the pictures play, so its
// pictures are due when the sound of their time is heard; when the clock stops, the host
// clock goes on from the last anchor. A refresh takes the pictures due up to half a refresh period
// after it (TimeStamp::showsUpTo), so each picture goes out at the refresh nearest its due time.
//
// Threads: producers call from any thread (a movie's decoder thread, the live source's
// decoder thread); the consumer calls (isNewImageAvailable, takePictureForTime, recycle) come
// from any thread, in practice the display thread. The queue's one mutex `_mutex` guards
// every producer's queue, clock and detached flag, the spare pictures and the abort flag;
// `_space` is signalled when a slot frees, a producer detaches, is interrupted or nudged, or
// the queue aborts. The mutex
// is never held while calling out, except into a producer's MediaClock, whose own lock is
// innermost. A producer's own clock (PictureClock) takes the mutex, so it is asked only from
// outside it: by the sound output, under its own locks.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/BoundedQueue.h"
#include "core/HostClock.h"
#include "platform/MediaClock.h"

namespace corvinel {

// What a queue's pictures take in memory, wherever they are (queued, spare, held by a
// source, being uploaded): each picture the queue hands out adds its bytes while it lives.
using PictureAccount = std::atomic<size_t>;

// A picture in memory, four bytes a pixel in the order blue, green, red, alpha (the order in
// which the software driver samples a texture on its fastest path), rows top first, each row
// 64-byte aligned.
struct Picture {
    // Where each channel sits in a pixel's four bytes.
    static constexpr int kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3;

    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
    uint8_t* data = nullptr;
    double pts = 0;        // seconds on the producer's clock; grows across loops
    int64_t sequence = 0;  // the producer's own frame number
    // Its number in the movie, from the movie's first picture (0), or a camera's count of its
    // pictures; -1 when not known. The trail's stride goes by it.
    int64_t number = -1;
    uint64_t originHost = 0;  // when the picture entered the program (capture latency)
    // Degrees clockwise the picture is turned for display (0, 90, 180 or 270): rows stay as
    // stored, and the display turns them when it draws.
    int rotation = 0;
    // Every alpha byte is 255, as the producer knows from its source's format; the display
    // then need not blend it.
    bool opaque = false;
    // The alpha says what moved: the colours are the picture's whole, and alpha 0 marks its
    // background (sources/PictureKeyer). The display may draw it whole all the same.
    bool keyed = false;
    // Seconds into the movie (from its first picture), for the position shown; -1 for live
    // video.
    double position = -1;
    // Where the display puts it: in front of the trail as it plays; in front of a trail
    // cleared first (the newest picture of a trail made again after a seek); or behind the
    // trail's oldest (the pictures before it, newest first).
    enum class Place : uint8_t { Front, Restart, Behind };
    Place place = Place::Front;
    // Shown even when a newer picture is due by then: set by the queue on a picture that
    // restarts the trail or goes behind it, on one a step brought in, and on one whose number
    // is on the producer's stride (it stays in the trail).
    bool neverPassedOver = false;

    // With `chain`, the buffer has room below the picture for its mipmap chain (a third more).
    Picture(int w, int h, bool chain = false);
    // Bytes per row of a picture that wide.
    static size_t strideFor(int width);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    // Everything its buffer takes, the chain's room included.
    size_t bytes() const { return static_cast<size_t>(stride) * height + _chainBytes; }
    // What a picture of that size takes, with room for its chain or not.
    static size_t bytesFor(int width, int height, bool chain);

    // ---- the mipmap chain: the levels below the picture, each halved from the one above it
    // (the rounded mean of each 2x2, an odd last row or column left out) down to 1x1, packed
    // one after the other with rows of width * 4 bytes. Made by the producer on its own
    // thread, once the pixels are final; the display uploads it as it is.
    bool chainRoom() const { return _chainBytes > 0; }
    // Levels made: 1 for the picture alone (a recycled buffer comes back so), else the whole
    // chain's count.
    int levels() const { return _levels; }
    // Halves the picture down to 1x1 into the room made for it; needs chainRoom().
    void makeChain();
    // Level k (1 .. levels() - 1) of the chain, and its size.
    const uint8_t* level(int k) const;
    static int levelSide(int side, int k) { return std::max(1, side >> k); }
    // The levels of a whole chain for a picture of that size (1920x1080: 11).
    static int chainLevels(int width, int height);
    // Bytes of the levels below a picture of that size (about a third of its own).
    static size_t chainBytes(int width, int height);
    // A buffer taken again: whatever chain it had was of the pixels before.
    void forgetChain() { _levels = 1; }

    // Set by the queue that handed the picture out; the bytes leave it with the picture.
    std::shared_ptr<PictureAccount> account;

private:
    size_t _chainBytes = 0;
    int _levels = 1;
};
using PicturePtr = std::unique_ptr<Picture>;

class FrameQueue;

// A source's handle on the queue. Thread-safe. Its clock is where its pictures stand, which
// the movie's sound output lines up with.
class FrameProducer final : public PictureClock {
public:
    enum class Timing { Clocked, AtOnce };

    // A picture buffer of that size, recycled when one is free; not marked opaque. With
    // `chain`, it has room for its mipmap chain, which the producer makes (Picture::makeChain).
    PicturePtr acquire(int width, int height, bool chain = false);
    // Whether the display wants the pictures' mipmap chains now (FrameQueue::setMipmaps): a
    // producer that can make them acquires its buffers with room and makes them.
    bool mipmaps() const;
    // Clocked: waits while the queue is full and returns false once detached (the picture
    // is then dropped). AtOnce: replaces any picture not yet taken; never waits. A nudge()
    // while it waits calls `onNudge` (when given) on the waiting thread, outside the queue's
    // mutex, and the wait goes on.
    bool deliver(PicturePtr picture, const std::function<void()>& onNudge = {});
    // Any thread: wakes a delivery that waits for room, to call its onNudge (the movie's sound
    // handed on at a new speed while the pictures queued at the speed before are still ahead).
    void nudge();
    // 0 pauses at the position of this moment, 1 is normal speed, another rate that speed.
    void setRate(double rate);
    double rate() const;
    // How many pictures a clocked producer keeps queued ahead (at least one); more wakes a
    // delivery waiting for room. Faster speeds want more to stay as far ahead in host time.
    void setCapacity(int capacity);
    // Whether a picture of that pts, not yet delivered, would be passed over by now: the one
    // `next` seconds of media after it is due already (the decoder is behind, or the speed is
    // higher than the display shows). Never while paused or before the first picture.
    bool late(double pts, double next) const;
    // Where this producer's clock stands, in media time, at host time `host`; false before
    // its first picture. Takes the queue's mutex.
    bool mediaTimeAt(uint64_t host, double* media) const override;
    // Follows `clock` while it runs and the pictures play; null keeps the host clock alone.
    // The clock runs at the producer's rate (the sound stretched to it), or not at all. The clock
    // must outlive its use here: replace it (with null) before it goes.
    void setClock(const MediaClock* clock);
    // Drops the queued pictures and from now on refuses new ones; wakes a waiting deliver.
    void detach();
    // Above 1, the pictures delivered from now on whose number is a multiple of it stay in
    // the trail behind the newest: they are never passed over (an at-once producer keeps a
    // few of them queued beside its newest picture).
    void setStride(int stride);
    int stride() const;

    // ---- stepping and seeking (clocked producers)
    // Paused: the next picture not yet due becomes due now and the clock stands at it. When
    // none is queued yet, the next one delivered does. True, with its pts and its position,
    // when one was there.
    bool step(double* pts, double* position = nullptr);
    // Drops the queued pictures, wakes a waiting deliver, and refuses pictures (deliver returns
    // false) until resume(): the producer is about to seek.
    void interrupt();
    void resume();
    bool interrupted() const;
    // A trail made again (after a seek): `newest` replaces whatever is queued and restarts the
    // trail; the clock stands at it now, so that later pictures follow at the rate, and any
    // pending steps are forgotten. Then deliverBehind hands in the pictures before it, newest
    // first, which go behind the trail's oldest. Neither waits for room; false once detached
    // or interrupted.
    bool restartTrail(PicturePtr newest);
    bool deliverBehind(PicturePtr older);
    // Queued pictures (not yet taken by the display).
    int queued() const;
    // Pictures larger than this on either side cannot be shown; producers scale down (the
    // sources' pictureSizeFor).
    int maxPictureSize() const;
    // Pictures queued ahead: the capacity, or fewer when pictures of that size (with their
    // chains or not) would take more than FrameQueue::kAheadBytes (never fewer than one).
    int capacityFor(int width, int height, bool chain = false) const;
    // How many pictures a second the source gives at speed 1 (a movie's frame rate); 0 when
    // it does not say. The pictures queued ahead then cover no more than
    // FrameQueue::kAheadSeconds of them, and the spare buffers kept for them no more than
    // FrameQueue::kSpareSeconds, at the producer's speed.
    void setPictureRate(double perSecond);
    // Memory the source holds for its pictures beyond the queue's (a decoder's own frames),
    // counted in the queue's heldBytes while the producer is attached.
    void setSourceBytes(size_t bytes);

    ~FrameProducer() override;

private:
    friend class FrameQueue;
    FrameProducer(FrameQueue* queue, Timing timing, int capacity);
    int capacityLocked(int width, int height, bool chain) const;
    // Pictures this producer gives in `seconds` of host time at its speed; 0 when its rate is
    // not known.
    int picturesInLocked(double seconds) const;
    // Due time of a picture, under the queue's mutex; UINT64_MAX when never.
    uint64_t dueLocked(double pts) const;
    // Re-anchors on the media clock, when there is one and it runs, for host time `host`.
    void followClockLocked(uint64_t host);

    FrameQueue* _queue;
    const Timing _timing;
    int _capacity;  // guarded by the queue's mutex
    // Guarded by the queue's mutex:
    std::vector<PicturePtr> _pictures;  // pts order, oldest first
    bool _detached = false;
    bool _anchored = false;
    uint64_t _anchorHost = 0;
    double _anchorPts = 0;
    double _rate = 1.0;
    const MediaClock* _clock = nullptr;
    size_t _sourceBytes = 0;
    double _pictureRate = 0;
    int _stride = 1;
    int _pendingSteps = 0;
    bool _interrupted = false;
    uint64_t _nudges = 0;
};
using FrameProducerRef = std::shared_ptr<FrameProducer>;

class FrameQueue {
public:
    // The longest side a picture gets, whatever the texture limit: a larger one costs far more
    // memory than any screen shows (16000 x 16000 is a gigabyte).
    static constexpr int kPictureSideBound = 8192;
    // And no more pixels than a 4K picture has (33 MB at four bytes a pixel): beyond that the
    // decoder's own pictures are already large (two of 768 MB for 16000 x 16000), and the queue's,
    // the spares and the textures beside them would take gigabytes.
    static constexpr int64_t kPicturePixelBound = int64_t(3840) * 2160;
    // What a producer's queued pictures, and the spare buffers, may take each: three 4K
    // pictures ahead, and as many spares.
    static constexpr size_t kAheadBytes = size_t(128) << 20;
    static constexpr size_t kSpareBytes = size_t(128) << 20;
    // And by time, for a producer that says its rate: half a second of its pictures ahead at
    // most, and spares for a tenth of a second of them (those that come back at once when
    // the display passes pictures over), never fewer than one of each.
    static constexpr double kAheadSeconds = 0.5;
    static constexpr double kSpareSeconds = 0.1;

    // maxPictureSize: the largest side a picture may have (the display's texture limit; no
    // more than kPictureSideBound is used).
    explicit FrameQueue(int maxPictureSize);
    ~FrameQueue();
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // Producer side. Clocked producers keep a few pictures ahead; at-once ones only one.
    // Producers of an aborted queue are born detached. The queue must outlive them.
    FrameProducerRef attach(FrameProducer::Timing timing, int capacity = 3);

    // Consumer side.
    bool isNewImageAvailable(const TimeStamp& t);
    // The newest picture due at t; older due ones are dropped. Null when none is due.
    PicturePtr takePictureForTime(const TimeStamp& t);
    // Returns a picture's buffer for reuse.
    void recycle(PicturePtr picture);

    // Detaches every producer, present and future: nothing waits on the queue any more.
    void abort();
    // Deliveries waiting for room in a full queue, for tests.
    int waitingDeliveries() const;
    // The numbers (Picture::number) of the latest pictures the display passed over, a newer
    // one being due by the time it came to them, oldest first: for tests to tell a picture
    // lost as late on a busy machine from one that never came.
    std::vector<int64_t> passedOver() const;
    static constexpr size_t kPassedOverKept = 512;

    int maxPictureSize() const { return _maxPictureSize.load(std::memory_order_relaxed); }
    void setMaxPictureSize(int size) {
        _maxPictureSize.store(std::min(size, kPictureSideBound), std::memory_order_relaxed);
    }
    // Every byte the queue's pictures take (queued, spare, or out with a source or the
    // display) and what the producers' sources said they hold beside them. Any thread.
    size_t heldBytes() const;
    // The spare buffers kept for reuse, for tests.
    size_t spareBytes() const;
    // Any thread: whether the display draws the pictures from mipmaps (a trail longer than
    // one frame draws most of them smaller than they are). The producers that can make the
    // chains then do, each on its own thread, so that the display only uploads them. Off at
    // first.
    void setMipmaps(bool on) { _mipmaps.store(on, std::memory_order_relaxed); }
    bool mipmaps() const { return _mipmaps.load(std::memory_order_relaxed); }

private:
    friend class FrameProducer;
    void detachProducer(FrameProducer* producer);
    void recycleLocked(PicturePtr picture);
    // A due picture taken away unshown.
    void passOverLocked(PicturePtr picture);

    mutable std::mutex _mutex;
    // A queue slot freed, a producer detached or was interrupted, or an abort; counts the
    // deliveries waiting for room.
    CountedCondition _space;
    std::vector<FrameProducer*> _producers;
    std::vector<PicturePtr> _freePictures;
    std::deque<int64_t> _passedOver;
    std::shared_ptr<PictureAccount> _account = std::make_shared<PictureAccount>(0);
    bool _aborted = false;
    std::atomic<int> _maxPictureSize;
    std::atomic<bool> _mipmaps{false};
};

}  // namespace corvinel
