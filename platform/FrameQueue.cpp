/*
 * Carries pictures from producers to the display and keeps spent buffers for reuse. A producer
 * acquires a buffer, fills it and delivers it; the display takes the newest picture due at an
 * output time and recycles it. Clocked producers turn a picture's pts into a host time through an
 * anchor, which pairs a media time with a host time, and a rate. This state sits behind the
 * queue's one mutex, and the methods whose names end in Locked expect it held. The queue must
 * outlive its producers, whose destructor calls back into it.
 */
#include "platform/FrameQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "core/Stride.h"

namespace corvinel {

namespace {
constexpr int kRowAlign = 64;
// The upper bound on spare buffers, and the number allowed when a producer has not told its
// picture rate or none is attached.
constexpr size_t kFreePicturesKept = 8;
// The pictures on the stride an at-once producer keeps queued beside its newest one.
constexpr size_t kStridePicturesAtOnce = 4;
// The due time of a picture whose moment is not known: its producer has no anchor yet, or is
// paused.
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
}  // namespace

size_t Picture::strideFor(int width) {
    // Four bytes a texel, rounded up to the alignment: a width of 17 needs 68 bytes and gets a
    // stride of 128. A negative width counts as 0.
    return (static_cast<size_t>(std::max(width, 0)) * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
}

namespace {
// One level of the chain from the one above it: each texel the rounded mean of the 2x2 above
// (of the row or column alone where that side is 1); an odd last row or column is left out,
// as the level's size is the floor of half. Two channels at a time, each in 16 bits of a
// word (four texels' sums of a channel reach 1020).
void halve(const uint8_t* from, int width, int height, size_t stride, uint8_t* to) {
    const int w = std::max(1, width / 2);
    const int h = std::max(1, height / 2);
    // Offsets of the right texel (in texels) and of the row below (in bytes): none where that
    // side is 1.
    const size_t right = width > 1 ? 1 : 0;
    const size_t below = height > 1 ? stride : 0;
    // Adding 2 to each lane before the division by 4 rounds to nearest: texels 1, 2, 2, 2 sum to
    // 7, and 9 >> 2 gives 2 where 7 >> 2 would give 1.
    constexpr uint32_t kLanes = 0x00FF00FF, kHalf = 0x00020002;
    for (int y = 0; y < h; ++y) {
        const uint8_t* top = from + 2 * below * static_cast<size_t>(y);
        const uint8_t* bottom = top + below;
        uint8_t* out = to + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
        for (size_t x = 0; x < static_cast<size_t>(w); ++x) {
            uint32_t t[4];
            std::memcpy(&t[0], top + 8 * x, 4);
            std::memcpy(&t[1], top + 4 * (2 * x + right), 4);
            std::memcpy(&t[2], bottom + 8 * x, 4);
            std::memcpy(&t[3], bottom + 4 * (2 * x + right), 4);
            uint32_t even = kHalf, odd = kHalf;
            for (const uint32_t texel : t) {
                even += texel & kLanes;
                odd += (texel >> 8) & kLanes;
            }
            // The shift drops the upper lane's two low bits into the top of the lower lane; the
            // mask clears them, so the channels do not mix.
            const uint32_t mean = ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
            std::memcpy(out + 4 * x, &mean, 4);
        }
    }
}
}  // namespace

// Counts the picture itself as level 0: 5x3 goes through sides 5, 2 and 1 and has 3 levels. A 1x1
// picture has 1.
int Picture::chainLevels(int width, int height) {
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side /= 2) {
        ++levels;
    }
    return levels;
}

// The levels below the picture, packed with no padding between rows: 4x2 has 2x1 and 1x1 under it,
// 12 bytes.
size_t Picture::chainBytes(int width, int height) {
    size_t bytes = 0;
    for (int k = 1; k < chainLevels(width, height); ++k) {
        bytes += static_cast<size_t>(levelSide(width, k)) *
                 static_cast<size_t>(levelSide(height, k)) * 4;
    }
    return bytes;
}

// One buffer holds the padded rows first and the packed chain right after them, the layout that
// level() and makeChain() walk.
size_t Picture::bytesFor(int width, int height, bool chain) {
    return strideFor(width) * static_cast<size_t>(std::max(height, 0)) +
           (chain ? chainBytes(width, height) : 0);
}

// For k of 1 or more. Level 0 is data itself; a k of 0 would give the address of level 1.
const uint8_t* Picture::level(int k) const {
    const uint8_t* at = data + static_cast<size_t>(stride) * height;
    for (int j = 1; j < k; ++j) {
        at += static_cast<size_t>(levelSide(width, j)) * static_cast<size_t>(levelSide(height, j)) *
              4;
    }
    return at;
}

// Builds each level from the one just written, so the picture's pixels must be complete before the
// call. Only the first step reads padded rows; after it the stride is the level's width times 4.
// Without room for a chain this does nothing.
void Picture::makeChain() {
    if (!chainRoom()) {
        return;
    }
    const int levels = chainLevels(width, height);
    const uint8_t* above = data;
    size_t aboveStride = static_cast<size_t>(stride);
    uint8_t* to = data + static_cast<size_t>(stride) * height;
    for (int k = 1; k < levels; ++k) {
        halve(above, levelSide(width, k - 1), levelSide(height, k - 1), aboveStride, to);
        above = to;
        aboveStride = static_cast<size_t>(levelSide(width, k)) * 4;
        to += aboveStride * static_cast<size_t>(levelSide(height, k));
    }
    // Set last, once every level has its texels.
    _levels = levels;
}

Picture::Picture(int w, int h, bool chain) : width(w), height(h) {
    stride = static_cast<int>(strideFor(w));
    _chainBytes = chain && w > 0 && h > 0 ? chainBytes(w, h) : 0;
    // aligned_alloc wants a whole number of alignments.
    const size_t allocated =
        (std::max<size_t>(bytes(), kRowAlign) + kRowAlign - 1) / kRowAlign * kRowAlign;
    // Even an empty picture asks for 64 bytes, so a null result means that the allocation failed.
    data = static_cast<uint8_t*>(std::aligned_alloc(kRowAlign, allocated));
    if (!data) {
        throw std::bad_alloc();
    }
}

Picture::~Picture() {
    // acquire() added this count when it made the picture. Recycling does not touch it, so spares
    // still count as held.
    if (account) {
        account->fetch_sub(bytes(), std::memory_order_relaxed);
    }
    std::free(data);
}

// ---- FrameProducer

FrameProducer::FrameProducer(FrameQueue* queue, Timing timing, int capacity)
    : _queue(queue), _timing(timing), _capacity(std::max(1, capacity)) {}

FrameProducer::~FrameProducer() {
    // Ends a waiting delivery and drops the queued pictures. The queue's plain pointer to this
    // producer must then go too, or the next take would follow it after the destructor.
    detach();
    _queue->detachProducer(this);
}

bool FrameProducer::mipmaps() const {
    return _queue->mipmaps();
}

PicturePtr FrameProducer::acquire(int width, int height, bool chain) {
    // The flag is compared with chainRoom() below, so a chain that cannot exist must not be asked
    // for, or no spare would match.
    chain = chain && Picture::chainBytes(width, height) > 0;  // a 1x1 picture has none
    // Spares of another size are not asked for again once the size has changed: freed, after
    // the lock.
    std::vector<PicturePtr> otherSizes;
    {
        std::lock_guard lock(_queue->_mutex);
        auto& free = _queue->_freePictures;
        PicturePtr found;
        for (auto it = free.begin(); it != free.end();) {
            // The first match is taken and further matches stay as spares. One of the right size
            // but with other chain room counts as another size.
            if ((*it)->width == width && (*it)->height == height && (*it)->chainRoom() == chain) {
                if (!found) {
                    found = std::move(*it);
                    it = free.erase(it);
                    continue;
                }
            } else {
                otherSizes.push_back(std::move(*it));
                it = free.erase(it);
                continue;
            }
            ++it;
        }
        if (found) {
            // The fields a former user may have set go back to their defaults. The pts and the
            // pixels keep their old values, so the producer writes both before it delivers.
            found->rotation = 0;  // a recycled buffer comes back upright
            found->opaque = false;
            found->keyed = false;
            found->position = -1;
            found->place = Picture::Place::Front;
            found->neverPassedOver = false;
            found->number = -1;
            found->forgetChain();
            return found;
        }
    }
    // Freed before the new picture is allocated, so that buffers of both sizes are not held at
    // once.
    otherSizes.clear();
    auto picture = std::make_unique<Picture>(width, height, chain);
    picture->account = _queue->_account;
    picture->account->fetch_add(picture->bytes(), std::memory_order_relaxed);
    return picture;
}

int FrameProducer::capacityFor(int width, int height, bool chain) const {
    std::lock_guard lock(_queue->_mutex);
    return capacityLocked(width, height, chain);
}

// The smallest of three limits: the producer's own capacity, the pictures that fit in kAheadBytes,
// and those that play in kAheadSeconds when the rate is known. With limits of 6, 4 and 3 the
// answer is 3.
int FrameProducer::capacityLocked(int width, int height, bool chain) const {
    const size_t bytes = Picture::bytesFor(width, std::max(height, 1), chain);
    const size_t fit = FrameQueue::kAheadBytes / std::max<size_t>(bytes, 1);
    // At least 1 even for a picture larger than the whole byte budget, or deliver() would wait for
    // room that never comes. Clamped before the cast, so a huge quotient cannot overflow the int.
    int capacity = static_cast<int>(std::clamp<size_t>(fit, 1, static_cast<size_t>(_capacity)));
    if (const int inTime = picturesInLocked(FrameQueue::kAheadSeconds); inTime > 0) {
        capacity = std::min(capacity, inTime);
    }
    return capacity;
}

int FrameProducer::picturesInLocked(double seconds) const {
    if (!(_pictureRate > 0)) {
        // 0 stands for a rate not known: capacityLocked() then sets no limit by time, and
        // recycleLocked() falls back to its fixed number.
        return 0;
    }
    // Fast play needs more pictures for the same time, while slow play and a pause count as normal
    // speed. Half a second at 25 pictures a second is 13, and at rate 2 it is 25.
    const double pictures = std::ceil(seconds * _pictureRate * std::max(1.0, _rate));
    return static_cast<int>(std::clamp(pictures, 1.0, 1e6));
}

void FrameProducer::setPictureRate(double perSecond) {
    {
        std::lock_guard lock(_queue->_mutex);
        _pictureRate = std::isfinite(perSecond) && perSecond > 0 ? perSecond : 0;
    }
    _queue->_space.notifyAll();
}

void FrameProducer::setCapacity(int capacity) {
    {
        std::lock_guard lock(_queue->_mutex);
        // An at-once producer stays at the capacity of 1 that attach() gave it.
        if (_timing == Timing::AtOnce) {
            return;
        }
        _capacity = std::max(1, capacity);
    }
    _queue->_space.notifyAll();
}

// Judged by the moment next seconds of media after pts, not by pts itself, so a picture is not
// late while that moment is still ahead. False while paused, interrupted or without an anchor,
// when no moment can be missed.
bool FrameProducer::late(double pts, double next) const {
    std::lock_guard lock(_queue->_mutex);
    if (_timing != Timing::Clocked || !_anchored || !(_rate > 0) || _interrupted) {
        return false;
    }
    const uint64_t due = dueLocked(pts + next);
    // A time at or before the anchor is due at 0 and so counts as late.
    return due != kNever && due < HostClock::now();
}

void FrameProducer::setSourceBytes(size_t bytes) {
    std::lock_guard lock(_queue->_mutex);
    _sourceBytes = bytes;
}

void FrameProducer::setStride(int stride) {
    std::lock_guard lock(_queue->_mutex);
    // A stride of 1 turns the marking in deliver() off.
    _stride = std::max(1, stride);
}

int FrameProducer::stride() const {
    std::lock_guard lock(_queue->_mutex);
    return _stride;
}

void FrameProducer::nudge() {
    {
        std::lock_guard lock(_queue->_mutex);
        // A count rather than a flag, so deliver() can tell a new nudge from one it has already
        // answered.
        ++_nudges;
    }
    _queue->_space.notifyAll();
}

// Queues the picture, and for a clocked producer waits until there is room. On false the picture
// was not queued and is freed, and the producer has been detached or interrupted.
bool FrameProducer::deliver(PicturePtr picture, const std::function<void()>& onNudge) {
    std::unique_lock lock(_queue->_mutex);
    if (_stride > 1 && onStride(picture->number, _stride)) {
        picture->neverPassedOver = true;
    }
    if (_timing == Timing::AtOnce) {
        if (_detached) {
            return false;
        }
        // The newest picture replaces the one not yet taken, unless that one stays in the
        // trail; the oldest of those go beyond a few.
        std::vector<PicturePtr> kept;
        for (auto& old : _pictures) {
            if (old->neverPassedOver) {
                kept.push_back(std::move(old));
            } else {
                // Goes to the spares without an entry in passedOver(), which lists only what a
                // take left behind.
                _queue->recycleLocked(std::move(old));
            }
        }
        while (kept.size() >= kStridePicturesAtOnce) {
            _queue->recycleLocked(std::move(kept.front()));
            kept.erase(kept.begin());
        }
        _pictures = std::move(kept);
        _pictures.push_back(std::move(picture));
        return true;
    }
    const int capacity = capacityLocked(picture->width, picture->height, picture->chainRoom());
    const auto room = [&] {
        return _detached || _interrupted || static_cast<int>(_pictures.size()) < capacity;
    };
    // A nudge while waiting is answered without the lock, and the wait goes on.
    uint64_t nudges = _nudges;
    while (true) {
        // Wakes for room, a detach, an interrupt or a fresh nudge. Room is looked at first, so a
        // nudge that comes together with it is not answered.
        _queue->_space.wait(lock, [&] { return room() || (onNudge && _nudges != nudges); });
        if (room()) {
            break;
        }
        // Noted before the lock is given up, so a nudge that arrives during onNudge() brings
        // another call. Several that come before one call are answered together.
        nudges = _nudges;
        lock.unlock();
        onNudge();
        lock.lock();
    }
    // The wait also ends for these two, and then nothing may be queued, even if there is room.
    if (_detached || _interrupted) {
        return false;
    }
    if (_pendingSteps > 0 && _anchored && _rate == 0) {
        // A step asked for before this picture was there.
        --_pendingSteps;
        // With the anchor at its pts the picture is due at once, even though the rate is 0. The
        // max keeps media time from going back when the picture is older than the anchor.
        _anchorPts = std::max(_anchorPts, picture->pts);
        _anchorHost = HostClock::now();
        picture->neverPassedOver = true;
    }
    // The first picture starts the clock: it is due now, and later ones are timed from its pts.
    if (!_anchored) {
        _anchored = true;
        _anchorHost = HostClock::now();
        _anchorPts = picture->pts;
    }
    _pictures.push_back(std::move(picture));
    return true;
}

// The host time at which a picture is to show. 0 means at once, and kNever means that it has to
// wait for an anchor or a rate.
uint64_t FrameProducer::dueLocked(double pts) const {
    if (_timing == Timing::AtOnce) {
        return 0;
    }
    if (!_anchored) {
        return kNever;
    }
    const double ahead = pts - _anchorPts;  // seconds of media past the anchor
    // Tested before the rate, so a picture the anchor has reached shows even while paused; step()
    // relies on this.
    if (ahead <= 0) {
        return 0;
    }
    if (!(_rate > 0)) {
        return kNever;
    }
    // With the anchor at 10 s and a rate of 2, a pts of 10.5 s is due a quarter of a second after
    // _anchorHost.
    const double ticks = ahead / _rate * HostClock::frequency();
    // A tiny rate or a distant pts gives more ticks than fit before the end of the range. Casting
    // or adding them would give a false time, perhaps an early one.
    if (ticks >= static_cast<double>(kNever - _anchorHost)) {
        return kNever;
    }
    return _anchorHost + static_cast<uint64_t>(ticks);
}

// Sets the anchor to what the media clock says for this host time, so pictures follow that clock
// and do not drift from it. When the clock has no answer, the last anchor runs on. While paused
// nothing changes, which keeps the anchor where step() put it.
void FrameProducer::followClockLocked(uint64_t host) {
    double media = 0;
    if (_clock && _rate > 0 && _clock->mediaTimeAt(host, &media)) {
        _anchored = true;
        _anchorHost = host;
        _anchorPts = media;
    }
}

void FrameProducer::setClock(const MediaClock* clock) {
    std::lock_guard lock(_queue->_mutex);
    // Only the pointer is kept, and later takes and rate changes read through it, so the clock
    // must live until another call replaces it or the producer is gone.
    _clock = clock;
}

void FrameProducer::setRate(double rate) {
    std::lock_guard lock(_queue->_mutex);
    if (!std::isfinite(rate) || rate < 0) {
        // A rate that is negative or not finite means a pause.
        rate = 0;
    }
    const uint64_t now = HostClock::now();
    // Where the sound is heard now is where the pictures pause or change speed.
    followClockLocked(now);
    // Moves the anchor to the present under the old rate, so that the new one applies only from
    // now on. An anchor of 10 s set two seconds ago at rate 1.5 becomes 13 s now.
    if (_anchored) {
        // Signed: an anchor taken from the media clock may be for an output time just ahead.
        if (_rate > 0) {
            _anchorPts += static_cast<double>(static_cast<int64_t>(now - _anchorHost)) /
                          HostClock::frequency() * _rate;
        }
        // Moved after a pause too, or the time spent paused would count as played at the new rate.
        _anchorHost = now;
    }
    _rate = rate;
}

// Extends the anchor's line to either side: a host time before the anchor gives an earlier media
// time, and a pause gives the anchor's own. Without an anchor it returns false and leaves *media
// alone.
bool FrameProducer::mediaTimeAt(uint64_t host, double* media) const {
    std::lock_guard lock(_queue->_mutex);
    if (!_anchored) {
        return false;
    }
    *media = _anchorPts + static_cast<double>(static_cast<int64_t>(host - _anchorHost)) /
                              HostClock::frequency() * _rate;
    return true;
}

double FrameProducer::rate() const {
    std::lock_guard lock(_queue->_mutex);
    return _rate;
}

// Final for this producer: a waiting delivery returns false, and so does each later one. The
// pictures are swapped out so that their buffers are freed after the lock.
void FrameProducer::detach() {
    std::vector<PicturePtr> dropped;
    {
        std::lock_guard lock(_queue->_mutex);
        _detached = true;
        dropped.swap(_pictures);
    }
    _queue->_space.notifyAll();
}

// Shows the next picture of a paused movie by moving the anchor to the first queued pts past it.
// False means that no such picture is there yet: the step is then counted for deliver() to carry
// out, and pts and position are left alone.
bool FrameProducer::step(double* pts, double* position) {
    std::lock_guard lock(_queue->_mutex);
    if (!_anchored) {
        ++_pendingSteps;
        return false;
    }
    for (auto& p : _pictures) {
        if (p->pts > _anchorPts) {
            _anchorPts = p->pts;
            _anchorHost = HostClock::now();
            // Without this mark, a later picture due at the same take would replace the one
            // stepped to.
            p->neverPassedOver = true;
            if (pts) {
                *pts = p->pts;
            }
            if (position) {
                *position = p->position;
            }
            return true;
        }
    }
    ++_pendingSteps;
    return false;
}

// Unlike detach() this can be undone: a clocked producer's deliveries return false until resume(),
// and the queued pictures are offered to the spares. Steps still pending are forgotten.
void FrameProducer::interrupt() {
    std::vector<PicturePtr> dropped;
    {
        std::lock_guard lock(_queue->_mutex);
        _interrupted = true;
        _pendingSteps = 0;
        dropped.swap(_pictures);
        for (auto& p : dropped) {
            _queue->recycleLocked(std::move(p));
        }
    }
    _queue->_space.notifyAll();
}

void FrameProducer::resume() {
    std::lock_guard lock(_queue->_mutex);
    _interrupted = false;
}

bool FrameProducer::interrupted() const {
    std::lock_guard lock(_queue->_mutex);
    return _interrupted;
}

// Empties the queue and starts again from one picture, which becomes the anchor and is due at
// once. Neither this nor deliverBehind() waits for room, so the queue can grow past its capacity;
// deliver() then waits until it has shrunk below it.
bool FrameProducer::restartTrail(PicturePtr newest) {
    std::lock_guard lock(_queue->_mutex);
    if (_detached || _interrupted) {
        return false;
    }
    for (auto& p : _pictures) {
        _queue->recycleLocked(std::move(p));
    }
    _pictures.clear();
    newest->place = Picture::Place::Restart;
    newest->neverPassedOver = true;
    _anchored = true;
    _anchorHost = HostClock::now();
    _anchorPts = newest->pts;
    // Steps asked for before the restart must not move the new anchor.
    _pendingSteps = 0;
    _pictures.push_back(std::move(newest));
    return true;
}

// Adds an older picture to the trail that restartTrail() began. If its pts is not past the anchor
// it is due at once, and its mark lets takes hand it out on its own.
bool FrameProducer::deliverBehind(PicturePtr older) {
    std::lock_guard lock(_queue->_mutex);
    if (_detached || _interrupted) {
        return false;
    }
    older->place = Picture::Place::Behind;
    older->neverPassedOver = true;
    // After the trail's pictures still queued, before any that play on from it.
    auto at = _pictures.begin();
    // With Restart, Behind, Front queued, the new picture becomes the third and the Front one
    // stays last.
    while (at != _pictures.end() && (*at)->place != Picture::Place::Front) {
        ++at;
    }
    _pictures.insert(at, std::move(older));
    return true;
}

int FrameProducer::queued() const {
    std::lock_guard lock(_queue->_mutex);
    return static_cast<int>(_pictures.size());
}

int FrameProducer::maxPictureSize() const {
    return _queue->maxPictureSize();
}

// ---- FrameQueue

FrameQueue::FrameQueue(int maxPictureSize)
    : _maxPictureSize(std::min(maxPictureSize, kPictureSideBound)) {}

FrameQueue::~FrameQueue() = default;

FrameProducerRef FrameQueue::attach(FrameProducer::Timing timing, int capacity) {
    FrameProducerRef p(
        new FrameProducer(this, timing, timing == FrameProducer::Timing::AtOnce ? 1 : capacity));
    std::lock_guard lock(_mutex);
    // After abort() a new producer starts detached, so its first delivery returns false instead of
    // waiting.
    p->_detached = _aborted;
    // A plain pointer: the caller's reference owns the producer, whose destructor takes it off
    // this list.
    _producers.push_back(p.get());
    return p;
}

void FrameQueue::detachProducer(FrameProducer* producer) {
    std::lock_guard lock(_mutex);
    std::erase(_producers, producer);
}

// Detaches every producer at once, which ends their waits. The pictures are gathered first and
// freed after the lock.
void FrameQueue::abort() {
    std::vector<PicturePtr> dropped;
    {
        std::lock_guard lock(_mutex);
        _aborted = true;
        for (FrameProducer* p : _producers) {
            p->_detached = true;
            for (auto& picture : p->_pictures) {
                dropped.push_back(std::move(picture));
            }
            p->_pictures.clear();
        }
    }
    _space.notifyAll();
}

bool FrameQueue::isNewImageAvailable(const TimeStamp& t) {
    std::lock_guard lock(_mutex);
    for (FrameProducer* p : _producers) {
        // More than a query: this moves the producer's anchor to the media clock's time for this
        // output.
        p->followClockLocked(t.hostTime);
        // The front alone decides, since takePictureForTime() takes nothing from a queue whose
        // front is not due.
        if (!p->_pictures.empty() && p->dueLocked(p->_pictures.front()->pts) <= t.showsUpTo()) {
            return true;
        }
    }
    return false;
}

// Takes from each producer the newest picture it has due, then returns the one due last among
// them, or null when none is due. The caller owns it and hands it back through recycle().
PicturePtr FrameQueue::takePictureForTime(const TimeStamp& t) {
    PicturePtr newest;
    uint64_t newestDue = 0;
    bool freed = false;
    {
        std::lock_guard lock(_mutex);
        for (FrameProducer* p : _producers) {
            p->followClockLocked(t.hostTime);
            auto& q = p->_pictures;
            const uint64_t upTo = t.showsUpTo();
            size_t due = 0;
            // With A, B, C and D all due and C marked, the first take returns B and passes A over,
            // the second returns C alone, and the third returns D.
            while (due < q.size() && p->dueLocked(q[due]->pts) <= upTo) {
                // One never passed over is taken on its own, after the newest of those
                // before it.
                if (q[due]->neverPassedOver) {
                    due += due == 0 ? 1 : 0;
                    break;
                }
                ++due;
            }
            if (due == 0) {
                continue;
            }
            // Read before the next line moves the picture out and leaves a null pointer in its
            // place.
            const uint64_t when = p->dueLocked(q[due - 1]->pts);
            PicturePtr candidate = std::move(q[due - 1]);
            for (size_t i = 0; i + 1 < due; ++i) {
                passOverLocked(std::move(q[i]));
            }
            q.erase(q.begin(), q.begin() + static_cast<long>(due));
            freed = true;
            // Between producers the later due time wins, and on a tie the producer attached later.
            // An at-once picture has a due time of 0, so it gives way to a clocked one due after
            // its anchor.
            if (!newest || when >= newestDue) {
                if (newest) {
                    passOverLocked(std::move(newest));
                }
                newest = std::move(candidate);
                newestDue = when;
            } else {
                passOverLocked(std::move(candidate));
            }
        }
    }
    // Waiting deliveries are woken only when a queue has shrunk, and after the lock, so that they
    // can take it straight away.
    if (freed) {
        _space.notifyAll();
    }
    return newest;
}

int FrameQueue::waitingDeliveries() const {
    std::lock_guard lock(_mutex);
    return _space.waiting();
}

// The numbers of the latest pictures that takes left unshown, oldest first. A picture whose
// producer set no number appears as -1.
std::vector<int64_t> FrameQueue::passedOver() const {
    std::lock_guard lock(_mutex);
    return {_passedOver.begin(), _passedOver.end()};
}

void FrameQueue::passOverLocked(PicturePtr picture) {
    _passedOver.push_back(picture->number);
    if (_passedOver.size() > kPassedOverKept) {
        _passedOver.pop_front();
    }
    recycleLocked(std::move(picture));
}

void FrameQueue::recycle(PicturePtr picture) {
    if (!picture) {
        return;
    }
    std::lock_guard lock(_mutex);
    recycleLocked(std::move(picture));
}

// Keeps the buffer as a spare if both the count and the bytes allow it. Otherwise it is freed as
// the parameter goes, which also takes it off the account.
void FrameQueue::recycleLocked(PicturePtr picture) {
    // As many as the producers' pictures of a tenth of a second, when they all say their rate.
    size_t kept = 0;
    for (const FrameProducer* p : _producers) {
        // Producers at 25 and 24 pictures a second, at normal speed, need 3 each, so 6 spares may
        // stay.
        const int inTime = p->picturesInLocked(kSpareSeconds);
        // One producer without a known rate makes the sum meaningless, so the fixed number is used
        // for all.
        if (inTime == 0) {
            kept = kFreePicturesKept;
            break;
        }
        kept += static_cast<size_t>(inTime);
    }
    if (_producers.empty()) {
        kept = kFreePicturesKept;
    }
    if (!picture || _freePictures.size() >= std::min(kept, kFreePicturesKept)) {
        return;
    }
    size_t spare = picture->bytes();
    for (const PicturePtr& p : _freePictures) {
        spare += p->bytes();
    }
    // One spare is kept whatever its size: a decoder of large pictures then reuses it.
    if (_freePictures.empty() || spare <= kSpareBytes) {
        _freePictures.push_back(std::move(picture));
    }
}

size_t FrameQueue::heldBytes() const {
    // Covers the acquired pictures from allocation until they are freed, whether queued, spare or
    // in the display's hands. The bytes that producers report for their sources are added below.
    size_t bytes = _account->load(std::memory_order_relaxed);
    std::lock_guard lock(_mutex);
    for (const FrameProducer* p : _producers) {
        bytes += p->_sourceBytes;
    }
    return bytes;
}

// These bytes are part of heldBytes() already, so the two must not be added together.
size_t FrameQueue::spareBytes() const {
    std::lock_guard lock(_mutex);
    size_t bytes = 0;
    for (const PicturePtr& p : _freePictures) {
        bytes += p->bytes();
    }
    return bytes;
}

}  // namespace corvinel
