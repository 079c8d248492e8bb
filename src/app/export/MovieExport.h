// An export of the trail as a movie: the movie file decoded once more (ExportDecoder), every
// one of its pictures pushed through a trail of its own and drawn off screen with the view's
// draw (paintTrail) into a framebuffer object, read back and encoded (ExportEncoder). The
// view on screen is not touched and plays on.
//
// Threads:
// - main thread: construction, start (the off-screen surface is made there), result, the
//   destructor (which cancels and joins);
// - any thread: progress, finished, cancel;
// - the export's render thread: its own GL context on the off-screen surface, the trail's
//   textures, the uploads, the draws and the read-backs; it also finishes the file;
// - the decoder's and the encoder's threads beneath (see their headers).
// The progress figures are atomics; `_mutex` guards the result.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/render/TrailScene.h"
#include "core/Camera.h"

class QOffscreenSurface;
class QOpenGLContext;

namespace corvinel {

class ExportDecoder;
class ExportEncoder;
class PictureKeyer;

struct ExportRequest {
    std::string movie;        // the file to decode
    double recordedRate = 0;  // the rate it was recorded at, as Movie::open takes it
    std::string target;       // the MP4 to write
    // The output's size in pixels (rounded up to even); 0 × 0: the movie's natural size.
    int width = 0;
    int height = 0;
    // The trail's length, mode and mirroring; the aspect is the movie's own, whatever the
    // look's source says.
    TrailLook look;
    // Keys the moving parts into the pictures (look.movingParts then shows them); null for
    // none.
    std::shared_ptr<PictureKeyer> keyer;
    int passes = 1;
    // The speed the movie written plays at (one of kSpeeds): every picture kept, at that many
    // times the movie's frame rate, the trail moving on by one at each; the sound stretched
    // to match with its pitch kept, and left out where it does not play (soundPlaysAt).
    double speed = 1;
    // Only the part from `fromTime` to `toTime` seconds into the movie (its start, its end
    // when not given), its sound cut at the same places.
    std::optional<double> fromTime;
    std::optional<double> toTime;
    // The camera, held still at `from`, or gliding from `from` to `to` over the whole export.
    Orientation from = Camera::kDefaultPose;
    Orientation to = Camera::kDefaultPose;
    bool glide = false;
    // Tests: every frame drawn as if nothing could be left out (TrailScene::exhaustive).
    bool exhaustive = false;
};

class MovieExport {
public:
    explicit MovieExport(ExportRequest request);
    ~MovieExport();
    MovieExport(const MovieExport&) = delete;
    MovieExport& operator=(const MovieExport&) = delete;

    // Opens the movie and the output and starts the threads. False, with *error naming the
    // file and saying why, when the export cannot begin (nothing is left on disk then): the
    // target is the movie itself or no regular file (targetRefusal), the size is more than
    // the encoder, OpenGL or memory allow here (ExportEncoder::sizeRefusal, which says the
    // sizes that are), or a part cannot be opened.
    bool start(QString* error);
    // The start was refused because the part asked for is not within the movie.
    bool partRefused() const { return _partRefused; }

    struct Progress {
        int64_t done = 0;         // pictures written
        int64_t total = 0;        // pictures expected (0 when the movie does not tell)
        double rate = 0;          // pictures per second so far
        double secondsLeft = -1;  // -1 while unknown
    };
    Progress progress() const;
    // The output's size, known once started.
    int width() const { return _width; }
    int height() const { return _height; }
    // How the export's trail looks (its length, mode, stride), as asked.
    const TrailLook& look() const { return _request.look; }
    // The speed the movie written plays at, as asked.
    double speed() const { return _request.speed; }
    // True once the render thread has ended, the file complete or not.
    bool finished() const { return _finished.load(std::memory_order_acquire); }
    // Stops soon: nothing is left on disk, and an earlier file at the target stays as it was.
    void cancel();
    // cancel() was called: an end without the file is what was asked for, not a failure.
    bool cancelled() const { return _cancelled.load(); }
    // Main thread, once finished(): waits for the threads, then true when the file is
    // complete; otherwise *error names the file and the reason.
    bool result(QString* error);

    // Seconds of wall time each stage of the export took, summed over its pictures, each on
    // the thread that runs it (the stages overlap: the slowest sets the pace). The render is
    // the draw handed to OpenGL and the wait for what the driver still draws of it once the
    // next picture is uploaded. The waits are the render thread's for the decoder and for the
    // encoder. For the benchmarks; known once finished().
    struct Stages {
        double decode = 0;
        double convert = 0;  // to BGRA, on the decoder thread
        double upload = 0;
        double render = 0;
        double readBack = 0;
        double encodeConvert = 0;  // to yuv420p, on the encoder thread
        double encode = 0;
        double waitDecoder = 0;
        double waitEncoder = 0;
    };
    Stages stages() const;

    // The glide's pose at a share 0..1 of the export.
    static Orientation poseAt(const ExportRequest& request, double share);

private:
    void render();

    ExportRequest _request;
    std::unique_ptr<QOffscreenSurface> _surface;
    std::unique_ptr<ExportDecoder> _decoder;
    std::unique_ptr<ExportEncoder> _encoder;
    int _width = 0;
    int _height = 0;
    int64_t _total = 0;
    bool _partRefused = false;
    uint64_t _started = 0;  // host time
    // What the render thread found of OpenGL before the encoder is made: why it cannot draw,
    // or the largest side it draws.
    struct GLSetUp {
        QString failure;
        int largestSide = 0;
    };
    std::unique_ptr<QOpenGLContext> _context;  // made by start, used and freed by render
    std::promise<void> _handed;                // the context is the render thread's now
    std::promise<GLSetUp> _setUp;              // render thread → start
    std::promise<bool> _go;                    // start → render thread: the encoder is made
    std::thread _thread;
    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _finished{false};
    std::atomic<int64_t> _done{0};
    Stages _stages;  // the render thread's, read once it has finished
    std::mutex _mutex;
    QString _error;    // _mutex
    bool _ok = false;  // _mutex
};

}  // namespace corvinel
