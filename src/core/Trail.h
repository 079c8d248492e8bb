// Small rules of the frame trail that need neither Qt nor GL.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "core/Stride.h"

namespace corvinel {

// One trail frame as the renderer sorts it.
struct SortedFrame {
    const void* frame = nullptr;  // not owned
    int32_t index = 0;
    double depth = 0;
};

// Farther (greater window depth) first.
inline int CompareFrameDepths(const SortedFrame& a, const SortedFrame& b) {
    if (b.depth > a.depth) {
        return 1;
    }
    if (a.depth > b.depth) {
        return -1;
    }
    return 0;
}

// Width over height of the source's frames; square while either side is zero or unknown.
inline float frameAspect(float width, float height) {
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
        return 1.0f;
    }
    return width / height;
}

// The trail length after a change by step: at least 1, no upper bound.
inline uint32_t changedLength(uint32_t length, int32_t step) {
    const int64_t s = static_cast<int64_t>(static_cast<int32_t>(length)) + step;
    return s > 0 ? static_cast<uint32_t>(s) : 1u;
}

// The trail's frames, newest first, held within a length and a memory budget. Frame is a
// pointer-like handle (a shared pointer to a texture) whose target has bytes() and a
// `number` (its number in the movie, -1 when it has none) for the stride. Frames are
// only added once they exist, so a frame that could not be made costs the trail nothing;
// trimming happens as a frame is added, which is why a shorter length waits for the next
// frame. Not thread-safe: its owner locks.
template <class Frame>
class FrameTrail {
public:
    explicit FrameTrail(size_t budget) : _budget(budget) {}

    // Adds the newest frame, then lets go of the oldest ones beyond the length and, whatever
    // the length, beyond the budget. The newest frame always stays. Above stride 1, the frame
    // that was the newest stays behind it only when its number is on the stride.
    void push(Frame frame, uint32_t length, int stride = 1) {
        if (stride > 1 && !_frames.empty() && !onStride(_frames.front()->number, stride)) {
            _bytes -= _frames.front()->bytes();
            _frames.pop_front();
        }
        _bytes += frame->bytes();
        _frames.push_front(std::move(frame));
        const size_t keep = length < 1 ? 1 : length;
        while (_frames.size() > keep || (_frames.size() > 1 && _bytes > _budget)) {
            _bytes -= _frames.back()->bytes();
            _frames.pop_back();
        }
    }
    // Adds a frame behind the oldest one, when the length and the budget leave room for it
    // (a trail made again after a seek, newest first); false when they do not.
    bool pushBack(Frame frame, uint32_t length) {
        const size_t keep = length < 1 ? 1 : length;
        if (_frames.size() >= keep || (!_frames.empty() && _bytes + frame->bytes() > _budget)) {
            return false;
        }
        _bytes += frame->bytes();
        _frames.push_back(std::move(frame));
        return true;
    }
    // Lets go at once of the frames behind the newest that are not on a new stride.
    void keepStride(int stride) {
        if (stride <= 1 || _frames.size() < 2) {
            return;
        }
        for (auto it = _frames.begin() + 1; it != _frames.end();) {
            if (onStride((*it)->number, stride)) {
                ++it;
            } else {
                _bytes -= (*it)->bytes();
                it = _frames.erase(it);
            }
        }
    }
    void clear() {
        _frames.clear();
        _bytes = 0;
    }

    size_t size() const { return _frames.size(); }
    bool empty() const { return _frames.empty(); }
    // 0 is the newest.
    const Frame& operator[](size_t index) const { return _frames[index]; }
    const Frame& front() const { return _frames.front(); }
    auto begin() const { return _frames.begin(); }
    auto end() const { return _frames.end(); }

    size_t bytes() const { return _bytes; }
    size_t budget() const { return _budget; }
    // Takes effect as the next frame is added.
    void setBudget(size_t bytes) { _budget = bytes; }

private:
    std::deque<Frame> _frames;
    size_t _bytes = 0;
    size_t _budget;
};

}  // namespace corvinel
