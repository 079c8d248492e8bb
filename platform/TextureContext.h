// The frame exchange between the video sources and the display tick.
//
// Producers (a movie's decoder thread, the live source on the main thread) hand in decoded
// RGBA pictures through a FrameProducer. A clocked producer's pictures are due at
//     anchorHost + (pts - anchorPts) / rate
// on the host clock, anchored at the first picture and re-anchored on every rate change; an
// at-once producer's newest picture is due immediately. The display tick asks whether a
// picture is due for an output time and copies the newest due one out as a FrameTexture,
// uploaded into a pooled GL texture of the same size.
//
// Threads: producer calls from any thread; isNewImageAvailable / takePictureForTime from any
// thread; copyImageForTime, task and the destructor only on the thread whose GL context is
// current (the display thread). One internal mutex guards the queues and the pools; it is
// never held while calling out, and never taken with GL calls under it.
#pragma once

#include <GL/gl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/HostClock.h"

namespace corvinel {

// An RGBA picture in memory, rows top first, each row 64-byte aligned.
struct Picture {
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
    uint8_t* data = nullptr;
    double pts = 0;           // seconds on the producer's clock; grows across loops
    int64_t sequence = 0;     // the producer's own frame number
    uint64_t originHost = 0;  // when the picture entered the program (capture latency)

    Picture(int w, int h);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    size_t bytes() const { return static_cast<size_t>(stride) * height; }
};
using PicturePtr = std::unique_ptr<Picture>;

class TexturePool;

// One uploaded frame. Destroying it (on any thread) returns its texture to the pool; the
// pool deletes textures only in TextureContext::task(), on the GL thread.
class FrameTexture {
public:
    FrameTexture(std::shared_ptr<TexturePool> pool, GLuint name, int width, int height);
    ~FrameTexture();
    FrameTexture(const FrameTexture&) = delete;
    FrameTexture& operator=(const FrameTexture&) = delete;

    GLenum target() const { return GL_TEXTURE_2D; }
    GLuint name() const { return _name; }
    // Texture coordinates of the visible picture's corners.
    void getCleanTexCoords(float lowerLeft[2], float lowerRight[2], float upperRight[2],
                           float upperLeft[2]) const;
    int width() const { return _width; }
    int height() const { return _height; }
    size_t bytes() const { return static_cast<size_t>(_width) * _height * 4; }

    double pts = 0;
    int64_t sequence = 0;
    uint64_t originHost = 0;

private:
    std::shared_ptr<TexturePool> _pool;
    GLuint _name;
    int _width;
    int _height;
};
using FrameTextureRef = std::shared_ptr<FrameTexture>;

class TextureContext;

// A source's handle on the exchange. Thread-safe.
class FrameProducer {
public:
    enum class Timing { Clocked, AtOnce };

    // A picture buffer of that size, recycled when one is free.
    PicturePtr acquire(int width, int height);
    // Clocked: waits while the queue is full and returns false once detached (the picture
    // is then dropped). AtOnce: replaces any picture not yet taken; never waits.
    bool deliver(PicturePtr picture);
    // 0 pauses at the position of this moment, 1 is normal speed.
    void setRate(double rate);
    double rate() const;
    // Drops the queued pictures and from now on refuses new ones; wakes a waiting deliver.
    void detach();
    bool detached() const;
    // Queued pictures (not yet taken by the display).
    int queued() const;
    // Pictures larger than this on either side cannot be uploaded; producers scale down.
    int maxTextureSize() const;

    ~FrameProducer();

private:
    friend class TextureContext;
    FrameProducer(TextureContext* context, Timing timing, int capacity);
    // Due time of a picture, under the context's mutex; UINT64_MAX when never.
    uint64_t dueLocked(double pts) const;

    TextureContext* _context;
    const Timing _timing;
    const int _capacity;
    // Guarded by the context's mutex:
    std::vector<PicturePtr> _queue;  // pts order, oldest first
    bool _detached = false;
    bool _anchored = false;
    uint64_t _anchorHost = 0;
    double _anchorPts = 0;
    double _rate = 1.0;
};
using FrameProducerRef = std::shared_ptr<FrameProducer>;

class TextureContext {
public:
    // Call with the GL context current; reads GL_MAX_TEXTURE_SIZE.
    TextureContext();
    // For tests that need no GL: a given texture size limit, no uploads possible.
    explicit TextureContext(int maxTextureSize);
    ~TextureContext();

    // Producer side. Clocked producers keep a few pictures ahead; at-once ones only one.
    FrameProducerRef attach(FrameProducer::Timing timing, int capacity = 3);

    // Consumer side.
    bool isNewImageAvailable(const TimeStamp& t);
    // The newest picture due at t; older due ones are dropped. Null when none is due.
    PicturePtr takePictureForTime(const TimeStamp& t);
    // takePictureForTime, uploaded. 0 on success (out may still be null when nothing was
    // due); non-zero when the texture could not be made. GL thread only.
    int copyImageForTime(const TimeStamp& t, FrameTextureRef* out);
    // Housekeeping after a presentation: deletes textures beyond what the pool keeps.
    void task();
    // Returns a picture's buffer for reuse.
    void recycle(PicturePtr picture);

    int maxTextureSize() const { return _maxTextureSize; }
    // Textures currently alive (in use or pooled), for tests and budgets.
    size_t textureBytes() const;
    // Deliveries waiting for room in a full queue, for tests.
    int waitingDeliveries() const;

private:
    friend class FrameProducer;
    void detachProducer(FrameProducer* producer);
    // recycle() with _mutex held.
    void recycleLocked(PicturePtr picture);

    mutable std::mutex _mutex;
    std::condition_variable _space;  // a queue slot freed, or a producer detached
    std::vector<FrameProducer*> _producers;
    std::vector<PicturePtr> _freePictures;
    int _waitingDeliveries = 0;  // producers inside deliver()'s wait
    std::shared_ptr<TexturePool> _pool;
    const int _maxTextureSize;
    const bool _gl;
};

}  // namespace corvinel
