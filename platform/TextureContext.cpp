#include "platform/TextureContext.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace corvinel {

namespace {
constexpr size_t kFreeTexturesKept = 4;
// Pooled textures beyond the newest stay only while they take less than this.
constexpr size_t kFreeTextureBytes = size_t(128) << 20;
}  // namespace

// Texture names no longer in use, by size and levels, waiting to be reused or deleted on the
// GL thread.
class TexturePool {
public:
    struct Free {
        GLuint name;
        int width;
        int height;
        int levels;
        size_t bytes() const { return FrameTexture::textureBytes(width, height, levels); }
    };

    void give(GLuint name, int w, int h, int levels) {
        std::lock_guard lock(_mutex);
        _free.push_back({name, w, h, levels});
        _liveBytes -= _free.back().bytes();
        _pooledBytes += _free.back().bytes();
    }
    // A pooled name of that size and levels, or 0.
    GLuint take(int w, int h, int levels) {
        std::lock_guard lock(_mutex);
        for (auto it = _free.begin(); it != _free.end(); ++it) {
            if (it->width == w && it->height == h && it->levels == levels) {
                const GLuint name = it->name;
                _pooledBytes -= it->bytes();
                _liveBytes += it->bytes();
                _free.erase(it);
                return name;
            }
        }
        return 0;
    }
    void madeLive(int w, int h, int levels) {
        std::lock_guard lock(_mutex);
        _liveBytes += FrameTexture::textureBytes(w, h, levels);
    }
    // A live name of that size was deleted.
    void forget(int w, int h, int levels) {
        std::lock_guard lock(_mutex);
        _liveBytes -= FrameTexture::textureBytes(w, h, levels);
    }
    // Names to delete so that at most `keep` stay pooled, and beyond the newest no more
    // than `keepBytes`, newest kept.
    std::vector<GLuint> trim(size_t keep, size_t keepBytes) {
        std::lock_guard lock(_mutex);
        std::vector<GLuint> names;
        while (_free.size() > keep || (_free.size() > 1 && _pooledBytes > keepBytes)) {
            names.push_back(_free.front().name);
            _pooledBytes -= _free.front().bytes();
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

FrameTexture::FrameTexture(std::shared_ptr<TexturePool> pool, GLuint name, int width, int height,
                           int levels)
    : _pool(std::move(pool)), _name(name), _width(width), _height(height), _levels(levels) {}

FrameTexture::~FrameTexture() {
    _pool->give(_name, _width, _height, _levels);
}

size_t FrameTexture::textureBytes(int width, int height, int levels) {
    size_t bytes = 0;
    for (int level = 0; level < levels; ++level) {
        bytes += static_cast<size_t>(width) * height * 4;
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    return bytes;
}

int FrameTexture::chainLevels(int width, int height) {
    return Picture::chainLevels(width, height);
}

void FrameTexture::getCleanTexCoords(float lowerLeft[2], float lowerRight[2], float upperRight[2],
                                     float upperLeft[2]) const {
    // Rows are uploaded top first, so t = 0 is the picture's top edge. A picture turned for
    // display is turned here, in the corners it is drawn with: no copy of its pixels.
    // Both lists go clockwise from the upper left: turned by k quarters, the picture's corner i
    // is drawn with the texture's corner i - k.
    static constexpr float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float* const out[4] = {upperLeft, upperRight, lowerRight, lowerLeft};
    const int turns = ((rotation / 90) % 4 + 4) % 4;
    for (int i = 0; i < 4; ++i) {
        out[i][0] = kCorners[(i - turns + 4) % 4][0];
        out[i][1] = kCorners[(i - turns + 4) % 4][1];
    }
}

// ---- TextureContext

namespace {
int queryMaxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size > 0 ? size : 2048;
}
}  // namespace

TextureContext::TextureContext(FrameQueue& queue)
    : _queue(queue),
      _pool(std::make_shared<TexturePool>()),
      _maxTextureSize(queryMaxTextureSize()),
      _gl(true) {
    _queue.setMaxPictureSize(_maxTextureSize);
}

TextureContext::TextureContext(FrameQueue& queue, int maxTextureSize)
    : _queue(queue),
      _pool(std::make_shared<TexturePool>()),
      _maxTextureSize(maxTextureSize),
      _gl(false) {
    _queue.setMaxPictureSize(_maxTextureSize);
}

TextureContext::~TextureContext() {
    if (_gl) {
        std::vector<GLuint> names = _pool->trim(0, 0);
        if (!names.empty()) {
            glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
        }
    }
}

int TextureContext::copyImageForTime(const TimeStamp& t, FrameTextureRef* out) {
    *out = nullptr;
    PicturePtr pic = _queue.takePictureForTime(t);
    if (!pic) {
        return 0;
    }
    const int status = upload(*pic, out);
    _queue.recycle(std::move(pic));
    return status;
}

int TextureContext::upload(const Picture& picture, FrameTextureRef* out) {
    *out = nullptr;
    const Picture* pic = &picture;
    int status = 0;
    if (!_gl || pic->width > _maxTextureSize || pic->height > _maxTextureSize || pic->width <= 0 ||
        pic->height <= 0) {
        status = -1;
    } else {
        while (glGetError() != GL_NO_ERROR) {
        }
        // The chain as the producer made it, if it did: none is made here.
        const int levels = pic->levels();
        GLuint name = _pool->take(pic->width, pic->height, levels);
        const bool fresh = name == 0;
        if (fresh) {
            glGenTextures(1, &name);
        }
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pic->stride / 4);
        if (fresh) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                            levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
            // Unsized, so that the driver keeps the texels in the pictures' own order (BGRA):
            // no swizzle on each upload, and the order its fastest sampling reads.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pic->width, pic->height, 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, pic->data);
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pic->width, pic->height, GL_BGRA,
                            GL_UNSIGNED_BYTE, pic->data);
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        for (int k = 1; k < levels; ++k) {
            const int w = Picture::levelSide(pic->width, k);
            const int h = Picture::levelSide(pic->height, k);
            if (fresh) {
                glTexImage2D(GL_TEXTURE_2D, k, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                             pic->level(k));
            } else {
                glTexSubImage2D(GL_TEXTURE_2D, k, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE,
                                pic->level(k));
            }
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        if (glGetError() != GL_NO_ERROR) {
            glDeleteTextures(1, &name);
            if (!fresh) {
                _pool->forget(pic->width, pic->height, levels);
            }
            status = -2;
        } else {
            if (fresh) {
                _pool->madeLive(pic->width, pic->height, levels);
            }
            auto tex = std::make_shared<FrameTexture>(_pool, name, pic->width, pic->height, levels);
            tex->pts = pic->pts;
            tex->sequence = pic->sequence;
            tex->number = pic->number;
            tex->originHost = pic->originHost;
            tex->rotation = pic->rotation;
            tex->opaque = pic->opaque;
            tex->keyed = pic->keyed;
            tex->position = pic->position;
            tex->place = pic->place;
            *out = std::move(tex);
        }
    }
    return status;
}

void TextureContext::task() {
    if (!_gl) {
        return;
    }
    std::vector<GLuint> names = _pool->trim(kFreeTexturesKept, kFreeTextureBytes);
    if (!names.empty()) {
        glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
    }
}

size_t TextureContext::textureBytes() const {
    return _pool->bytes();
}

}  // namespace corvinel
