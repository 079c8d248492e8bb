// What tests, benchmarks and the pictures tool reach inside the renderer that the program
// itself does not: the display link driven by hand, the view lock, the GL context and the
// render on the display thread, the request flags, the trail as it stands, and the switches
// that only a test or a benchmark sets. The renderer's one friend; header only, so that any
// program that links the app layer may use it.
//
// Threads: as the renderer's own members (see TrailRenderer.h); onDisplayThread() runs its
// function on the display thread under the view lock with the GL context current.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "app/render/TrailRenderer.h"

namespace corvinel {

class RendererHooks {
public:
    // Null until the set-up has succeeded.
    static DisplayLink* displayLink(TrailRenderer& r) { return r._displayLink.get(); }
    static TextureContext* textureContext(TrailRenderer& r) {
        return r._ready.load() ? r._textureContext.get() : nullptr;
    }

    // fn under the view lock, on the calling thread.
    template <typename Fn>
    static auto locked(TrailRenderer& r, Fn fn) {
        std::lock_guard lock(r._lock);
        return fn();
    }
    // fn on the display thread between two ticks, under the view lock, with the GL context
    // current, waited for (DisplayLink::run: false when the link is not running, or when a
    // timeout is given and passes first; fn then still runs later, so what it reaches must
    // outlive it).
    static bool onDisplayThread(TrailRenderer& r, const std::function<void()>& fn,
                                int timeoutMs = -1) {
        return r._displayLink && r._displayLink->run(
                                     [&r, fn] {
                                         std::lock_guard lock(r._lock);
                                         r.makeCurrent();
                                         fn();
                                     },
                                     timeoutMs);
    }
    // Within onDisplayThread: a render with the host time t, not presented.
    static void renderForTime(TrailRenderer& r, const TimeStamp& t) { r.renderForTime(t, false); }

    static bool needToRender(const TrailRenderer& r) { return r._needToRender.load(); }
    static void setNeedToRender(TrailRenderer& r) { r._needToRender.store(true); }
    static bool needToFlush(const TrailRenderer& r) { return r._needToFlush.load(); }
    static double zooming(const TrailRenderer& r) { return r._zooming.load(); }
    static bool hasHint(TrailRenderer& r) {
        return locked(r, [&r] { return !r._hintImage.isNull(); });
    }
    // A feedback note is to be drawn, or is drawn and has not faded out yet.
    static bool hasNote(TrailRenderer& r) {
        return locked(r, [&r] { return !r._noteImage.isNull(); });
    }

    // The trail's frames (view lock taken here): how many, their sequence numbers and their
    // places in the movie (seconds, -1 for live video), newest first.
    static size_t trailSize(TrailRenderer& r) {
        return locked(r, [&r] { return r._trail.size(); });
    }
    static std::vector<int64_t> trailSequences(TrailRenderer& r) {
        return locked(r, [&r] {
            std::vector<int64_t> sequences;
            for (const auto& frame : r._trail) {
                sequences.push_back(frame->sequence);
            }
            return sequences;
        });
    }
    // The frames themselves, held (newest first).
    static std::vector<FrameTextureRef> trailFrames(TrailRenderer& r) {
        return locked(
            r, [&r] { return std::vector<FrameTextureRef>(r._trail.begin(), r._trail.end()); });
    }
    static std::vector<double> trailPositions(TrailRenderer& r) {
        return locked(r, [&r] {
            std::vector<double> positions;
            for (const auto& frame : r._trail) {
                positions.push_back(frame->position);
            }
            return positions;
        });
    }
    // Within onDisplayThread: fn with each frame of the trail, newest first (the textures can
    // be read back).
    static void forEachTrailFrame(TrailRenderer& r,
                                  const std::function<void(const FrameTexture&)>& fn) {
        for (const auto& frame : r._trail) {
            fn(*frame);
        }
    }

    // The most memory the viewer's pictures may take, in place of a quarter of the machine's.
    static void setTrailBudget(TrailRenderer& r, size_t bytes) {
        locked(r, [&r, bytes] {
            r._budget = bytes;
            r._trail.setBudget(bytes);
        });
    }
    // Every frame drawn, blended, with the depth test on a cleared buffer, as if nothing could
    // be left out. The picture must not change.
    static void setExhaustive(TrailRenderer& r, bool on) { r._exhaustive.store(on); }
    // Every draw into the framebuffer with a depth buffer, as those that test depth go: the
    // driver's sampling then takes the same path whatever the draw leaves out.
    static void setAlwaysThroughDepth(TrailRenderer& r, bool on) {
        r._alwaysThroughDepth.store(on);
    }
    // Off, the pictures uploaded from then on carry no mipmaps however long the trail.
    static void setMipmaps(TrailRenderer& r, bool on) { r._mipmaps.store(on); }
    // Called after each presentation on the display thread, view lock held, with the newest
    // frame of the trail (null when empty). Set before the set-up.
    static void setPresentedHook(TrailRenderer& r,
                                 std::function<void(const FrameTexture* newest)> hook) {
        r._presented = std::move(hook);
    }
};

}  // namespace corvinel
