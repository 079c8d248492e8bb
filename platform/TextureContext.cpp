#include "platform/TextureContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace corvinel {

namespace {
constexpr int kRowAlign = 64;
constexpr size_t kFreePicturesKept = 8;
constexpr size_t kFreeTexturesKept = 4;
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
}  // namespace

Picture::Picture(int w, int h) : width(w), height(h) {
    stride = (w * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
    data =
        static_cast<uint8_t*>(std::aligned_alloc(kRowAlign, std::max<size_t>(bytes(), kRowAlign)));
    if (!data) {
        throw std::bad_alloc();
    }
}

Picture::~Picture() {
    std::free(data);
}

// Texture names no longer in use, by size, waiting to be reused or deleted on the GL thread.
class TexturePool {
public:
    struct Free {
        GLuint name;
        int width;
        int height;
    };

    void give(GLuint name, int w, int h) {
        std::lock_guard lock(_mutex);
        _free.push_back({name, w, h});
        _liveBytes -= static_cast<size_t>(w) * h * 4;
        _pooledBytes += static_cast<size_t>(w) * h * 4;
    }
    // A pooled name of that size, or 0.
    GLuint take(int w, int h) {
        std::lock_guard lock(_mutex);
        for (auto it = _free.begin(); it != _free.end(); ++it) {
            if (it->width == w && it->height == h) {
                const GLuint name = it->name;
                _free.erase(it);
                _pooledBytes -= static_cast<size_t>(w) * h * 4;
                _liveBytes += static_cast<size_t>(w) * h * 4;
                return name;
            }
        }
        return 0;
    }
    void madeLive(int w, int h) {
        std::lock_guard lock(_mutex);
        _liveBytes += static_cast<size_t>(w) * h * 4;
    }
    // A live name of that size was deleted.
    void forget(int w, int h) {
        std::lock_guard lock(_mutex);
        _liveBytes -= static_cast<size_t>(w) * h * 4;
    }
    // Names to delete so that at most `keep` stay pooled, newest kept.
    std::vector<GLuint> trim(size_t keep) {
        std::lock_guard lock(_mutex);
        std::vector<GLuint> names;
        while (_free.size() > keep) {
            names.push_back(_free.front().name);
            _pooledBytes -= static_cast<size_t>(_free.front().width) * _free.front().height * 4;
            _free.erase(_free.begin());
        }
        return names;
    }
    size_t bytes() const {
        std::lock_guard lock(_mutex);
        return _liveBytes + _pooledBytes;
    }

private:
    mutable std::mutex _mutex;
    std::vector<Free> _free;
    size_t _liveBytes = 0;
    size_t _pooledBytes = 0;
};

FrameTexture::FrameTexture(std::shared_ptr<TexturePool> pool, GLuint name, int width, int height)
    : _pool(std::move(pool)), _name(name), _width(width), _height(height) {}

FrameTexture::~FrameTexture() {
    _pool->give(_name, _width, _height);
}

void FrameTexture::getCleanTexCoords(float lowerLeft[2], float lowerRight[2], float upperRight[2],
                                     float upperLeft[2]) const {
    // Rows are uploaded top first, so t = 0 is the picture's top edge.
    lowerLeft[0] = 0, lowerLeft[1] = 1;
    lowerRight[0] = 1, lowerRight[1] = 1;
    upperRight[0] = 1, upperRight[1] = 0;
    upperLeft[0] = 0, upperLeft[1] = 0;
}

// ---- FrameProducer

FrameProducer::FrameProducer(TextureContext* context, Timing timing, int capacity)
    : _context(context), _timing(timing), _capacity(std::max(1, capacity)) {}

FrameProducer::~FrameProducer() {
    detach();
    _context->detachProducer(this);
}

PicturePtr FrameProducer::acquire(int width, int height) {
    {
        std::lock_guard lock(_context->_mutex);
        auto& free = _context->_freePictures;
        for (auto it = free.begin(); it != free.end(); ++it) {
            if ((*it)->width == width && (*it)->height == height) {
                PicturePtr p = std::move(*it);
                free.erase(it);
                return p;
            }
        }
    }
    return std::make_unique<Picture>(width, height);
}

bool FrameProducer::deliver(PicturePtr picture) {
    std::unique_lock lock(_context->_mutex);
    if (_timing == Timing::AtOnce) {
        if (_detached) {
            return false;
        }
        for (auto& old : _queue) {
            _context->recycleLocked(std::move(old));
        }
        _queue.clear();
        _queue.push_back(std::move(picture));
        return true;
    }
    const auto room = [&] { return _detached || static_cast<int>(_queue.size()) < _capacity; };
    if (!room()) {
        ++_context->_waitingDeliveries;
        _context->_space.wait(lock, room);
        --_context->_waitingDeliveries;
    }
    if (_detached) {
        return false;
    }
    if (!_anchored) {
        _anchored = true;
        _anchorHost = HostClock::now();
        _anchorPts = picture->pts;
    }
    _queue.push_back(std::move(picture));
    return true;
}

uint64_t FrameProducer::dueLocked(double pts) const {
    if (_timing == Timing::AtOnce) {
        return 0;
    }
    if (!_anchored) {
        return kNever;
    }
    const double ahead = pts - _anchorPts;  // seconds of media past the anchor
    if (ahead <= 0) {
        return 0;
    }
    if (!(_rate > 0)) {
        return kNever;
    }
    const double ticks = ahead / _rate * HostClock::frequency();
    if (ticks >= static_cast<double>(kNever - _anchorHost)) {
        return kNever;
    }
    return _anchorHost + static_cast<uint64_t>(ticks);
}

void FrameProducer::setRate(double rate) {
    std::lock_guard lock(_context->_mutex);
    if (!std::isfinite(rate) || rate < 0) {
        rate = 0;
    }
    if (_anchored) {
        const uint64_t now = HostClock::now();
        if (_rate > 0 && now > _anchorHost) {
            _anchorPts += static_cast<double>(now - _anchorHost) / HostClock::frequency() * _rate;
        }
        _anchorHost = now;
    }
    _rate = rate;
}

double FrameProducer::rate() const {
    std::lock_guard lock(_context->_mutex);
    return _rate;
}

void FrameProducer::detach() {
    std::vector<PicturePtr> dropped;
    {
        std::lock_guard lock(_context->_mutex);
        _detached = true;
        dropped.swap(_queue);
    }
    _context->_space.notify_all();
}

bool FrameProducer::detached() const {
    std::lock_guard lock(_context->_mutex);
    return _detached;
}

int FrameProducer::queued() const {
    std::lock_guard lock(_context->_mutex);
    return static_cast<int>(_queue.size());
}

int FrameProducer::maxTextureSize() const {
    return _context->maxTextureSize();
}

// ---- TextureContext

namespace {
int queryMaxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size > 0 ? size : 2048;
}
}  // namespace

TextureContext::TextureContext()
    : _pool(std::make_shared<TexturePool>()), _maxTextureSize(queryMaxTextureSize()), _gl(true) {}

TextureContext::TextureContext(int maxTextureSize)
    : _pool(std::make_shared<TexturePool>()), _maxTextureSize(maxTextureSize), _gl(false) {}

TextureContext::~TextureContext() {
    if (_gl) {
        std::vector<GLuint> names = _pool->trim(0);
        if (!names.empty()) {
            glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
        }
    }
}

FrameProducerRef TextureContext::attach(FrameProducer::Timing timing, int capacity) {
    FrameProducerRef p(
        new FrameProducer(this, timing, timing == FrameProducer::Timing::AtOnce ? 1 : capacity));
    std::lock_guard lock(_mutex);
    _producers.push_back(p.get());
    return p;
}

void TextureContext::detachProducer(FrameProducer* producer) {
    std::lock_guard lock(_mutex);
    std::erase(_producers, producer);
}

bool TextureContext::isNewImageAvailable(const TimeStamp& t) {
    std::lock_guard lock(_mutex);
    for (FrameProducer* p : _producers) {
        if (!p->_queue.empty() && p->dueLocked(p->_queue.front()->pts) <= t.hostTime) {
            return true;
        }
    }
    return false;
}

PicturePtr TextureContext::takePictureForTime(const TimeStamp& t) {
    PicturePtr newest;
    uint64_t newestDue = 0;
    bool freed = false;
    {
        std::lock_guard lock(_mutex);
        for (FrameProducer* p : _producers) {
            auto& q = p->_queue;
            size_t due = 0;
            while (due < q.size() && p->dueLocked(q[due]->pts) <= t.hostTime) {
                ++due;
            }
            if (due == 0) {
                continue;
            }
            const uint64_t when = p->dueLocked(q[due - 1]->pts);
            PicturePtr candidate = std::move(q[due - 1]);
            for (size_t i = 0; i + 1 < due; ++i) {
                recycleLocked(std::move(q[i]));
            }
            q.erase(q.begin(), q.begin() + static_cast<long>(due));
            freed = true;
            if (!newest || when >= newestDue) {
                recycleLocked(std::move(newest));
                newest = std::move(candidate);
                newestDue = when;
            } else {
                recycleLocked(std::move(candidate));
            }
        }
    }
    if (freed) {
        _space.notify_all();
    }
    return newest;
}

int TextureContext::copyImageForTime(const TimeStamp& t, FrameTextureRef* out) {
    *out = nullptr;
    PicturePtr pic = takePictureForTime(t);
    if (!pic) {
        return 0;
    }
    int status = 0;
    if (!_gl || pic->width > _maxTextureSize || pic->height > _maxTextureSize || pic->width <= 0 ||
        pic->height <= 0) {
        status = -1;
    } else {
        while (glGetError() != GL_NO_ERROR) {
        }
        GLuint name = _pool->take(pic->width, pic->height);
        const bool fresh = name == 0;
        if (fresh) {
            glGenTextures(1, &name);
        }
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pic->stride / 4);
        if (fresh) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pic->width, pic->height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, pic->data);
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pic->width, pic->height, GL_RGBA,
                            GL_UNSIGNED_BYTE, pic->data);
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (glGetError() != GL_NO_ERROR) {
            glDeleteTextures(1, &name);
            if (!fresh) {
                _pool->forget(pic->width, pic->height);
            }
            status = -2;
        } else {
            if (fresh) {
                _pool->madeLive(pic->width, pic->height);
            }
            auto tex = std::make_shared<FrameTexture>(_pool, name, pic->width, pic->height);
            tex->pts = pic->pts;
            tex->sequence = pic->sequence;
            tex->originHost = pic->originHost;
            *out = std::move(tex);
        }
    }
    recycle(std::move(pic));
    return status;
}

void TextureContext::task() {
    if (!_gl) {
        return;
    }
    std::vector<GLuint> names = _pool->trim(kFreeTexturesKept);
    if (!names.empty()) {
        glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
    }
}

void TextureContext::recycle(PicturePtr picture) {
    if (!picture) {
        return;
    }
    std::lock_guard lock(_mutex);
    recycleLocked(std::move(picture));
}

void TextureContext::recycleLocked(PicturePtr picture) {
    if (picture && _freePictures.size() < kFreePicturesKept) {
        _freePictures.push_back(std::move(picture));
    }
}

int TextureContext::waitingDeliveries() const {
    std::lock_guard lock(_mutex);
    return _waitingDeliveries;
}

size_t TextureContext::textureBytes() const {
    return _pool->bytes();
}

}  // namespace corvinel
