// A movie's background, estimated from the movie itself: the per-pixel median of pictures
// spread evenly over it (or over a stretch of it), each found by a seek of a decoder of its
// own, as an export decodes the file a second time, so that the movie on screen is not
// touched. The pictures are converted by the view's rules (sources/Scaler) at the size the
// view's are, so that the background lines up with them pixel for pixel.
//
// Threads: construction and the destructor (which cancels and joins) on the caller's thread
// (the main thread in the viewer); the estimate on a thread of its own, which calls `done`
// there at its end; the reads from any thread. `_mutex` guards the result.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/MovingParts.h"

namespace corvinel {

class BackgroundFinder {
public:
    struct Request {
        std::string path;
        double recordedRate = 0;  // as Movie::open takes it
        // The display's texture limit, as the view's pictures are sized (pictureSizeFor);
        // 0 for none.
        int maxPictureSize = 0;
        // The stretch of the movie the pictures are spread over, in seconds from its first
        // picture; `to` below 0 is the movie's end. A section of the movie, once there is one,
        // narrows it.
        double from = 0;
        double to = -1;
        int threads = 4;  // for the median
    };

    // Starts at once.
    explicit BackgroundFinder(Request request, std::function<void()> done = {});
    ~BackgroundFinder();
    BackgroundFinder(const BackgroundFinder&) = delete;
    BackgroundFinder& operator=(const BackgroundFinder&) = delete;

    bool finished() const { return _finished.load(std::memory_order_acquire); }
    // Null until it is ready, and after a failure.
    std::shared_ptr<const Background> background() const;
    // Why there is none, once finished without one.
    std::string error() const;
    const Request& request() const { return _request; }

    // The same estimate on the calling thread; null with *error saying why. Ends soon, with
    // none, once `cancel` is set.
    static std::shared_ptr<const Background> find(const Request& request, std::string* error,
                                                  const std::atomic<bool>* cancel = nullptr);

private:
    const Request _request;
    std::atomic<bool> _cancel{false};
    std::atomic<bool> _finished{false};
    mutable std::mutex _mutex;
    std::shared_ptr<const Background> _background;  // _mutex
    std::string _error;                             // _mutex
    std::thread _thread;
};

}  // namespace corvinel
