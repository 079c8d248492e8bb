// The display side of the frame exchange: pictures taken from the frame queue are uploaded
// into pooled GL textures of the same size and handed out as reference-counted FrameTextures.
//
// Threads: copyImageForTime, task and the destructor only on the thread whose GL context is
// current (the display thread); textureBytes from any thread; a FrameTexture may be released
// on any thread. The pool has a mutex of its own, held only briefly: never together with the
// frame queue's, never across a GL call.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/HostClock.h"
#include "platform/FrameQueue.h"

namespace corvinel {

class TexturePool;

// One uploaded frame. Destroying it (on any thread) returns its texture to the pool; the
// pool deletes textures only in TextureContext::task(), on the GL thread.
class FrameTexture {
public:
    FrameTexture(std::shared_ptr<TexturePool> pool, GLuint name, int width, int height,
                 int levels = 1);
    ~FrameTexture();
    FrameTexture(const FrameTexture&) = delete;
    FrameTexture& operator=(const FrameTexture&) = delete;

    GLenum target() const { return GL_TEXTURE_2D; }
    GLuint name() const { return _name; }
    // Texture coordinates of the visible picture's corners, turned by its rotation.
    void getCleanTexCoords(float lowerLeft[2], float lowerRight[2], float upperRight[2],
                           float upperLeft[2]) const;
    int width() const { return _width; }
    int height() const { return _height; }
    // Its mipmap levels: 1 for the picture alone, else a whole chain down to 1x1, sampled
    // trilinearly where it is drawn smaller than it is.
    int levels() const { return _levels; }
    size_t bytes() const { return textureBytes(_width, _height, _levels); }
    // What a texture of that size takes with that many levels.
    static size_t textureBytes(int width, int height, int levels);
    // The levels of a whole chain for a picture of that size (1920x1080: 11).
    static int chainLevels(int width, int height);

    double pts = 0;
    int64_t sequence = 0;
    int64_t number = -1;  // in the movie, as the picture's
    uint64_t originHost = 0;
    int rotation = 0;      // degrees clockwise, as the picture's
    bool opaque = false;   // every texel's alpha is one
    bool keyed = false;    // alpha 0 marks the background; the colours are whole (Picture)
    double position = -1;  // seconds into the movie, as the picture's
    Picture::Place place = Picture::Place::Front;

private:
    std::shared_ptr<TexturePool> _pool;
    GLuint _name;
    int _width;
    int _height;
    int _levels;
};
using FrameTextureRef = std::shared_ptr<FrameTexture>;

class TextureContext {
public:
    // Call with the GL context current; reads GL_MAX_TEXTURE_SIZE and tells the queue.
    explicit TextureContext(FrameQueue& queue);
    // For tests that need no GL: a given texture size limit, no uploads possible.
    TextureContext(FrameQueue& queue, int maxTextureSize);
    ~TextureContext();
    TextureContext(const TextureContext&) = delete;
    TextureContext& operator=(const TextureContext&) = delete;

    FrameQueue& queue() { return _queue; }
    // The queue's newest due picture, uploaded. 0 on success (out may still be null when
    // nothing was due); non-zero when the texture could not be made, the picture then being
    // dropped.
    int copyImageForTime(const TimeStamp& t, FrameTextureRef* out);
    // One picture uploaded, as copyImageForTime does; the picture stays the caller's. The
    // texture has the picture's levels: its mipmap chain when the producer made one
    // (FrameQueue::setMipmaps), else the picture alone. Nothing is halved here.
    int upload(const Picture& picture, FrameTextureRef* out);
    // Housekeeping after a presentation: deletes textures beyond what the pool keeps.
    void task();

    int maxTextureSize() const { return _maxTextureSize; }
    // Textures currently alive (in use or pooled), for tests and budgets.
    size_t textureBytes() const;

private:
    FrameQueue& _queue;
    std::shared_ptr<TexturePool> _pool;
    const int _maxTextureSize;
    const bool _gl;
};

}  // namespace corvinel
