/*
 * Records the running view by drawing its current picture again off screen at a fixed rate and
 * handing the pixels to an encoder. start makes the surface, the shared context and the encoder on
 * the caller's thread, passes the context to a render thread and waits until that thread reports
 * its set-up. render then works to a timetable counted from one start time, dropping pictures when
 * the drawing or the encoder falls behind. stop wakes and joins the thread before it finishes the
 * file; the counters and flags shared between the threads are atomics.
 */
#include "app/export/Recording.h"

#include <GL/gl.h>

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include "app/render/TrailPaint.h"
#include "app/render/TrailRenderer.h"
#include "core/HostClock.h"
#include "platform/GLSurface.h"
#include "platform/OffscreenFramebuffer.h"
#include "platform/SoundTap.h"
#include "sources/ExportEncoder.h"
#include "sources/RecordingSound.h"

namespace corvinel {

namespace {
QString targetName(const std::string& target) {
    return QString::fromStdString(std::filesystem::path(target).filename().string());
}
}  // namespace

Recording::Recording(TrailRenderer& renderer, Request request)
    : _renderer(renderer), _request(std::move(request)) {}

Recording::~Recording() {
    stop(nullptr);
}

// Gives 0 until the render thread has stored its start time, which it does before start returns
// true. It goes on growing after a failure or a stop.
double Recording::elapsed() const {
    const uint64_t started = _started.load();
    return started ? static_cast<double>(HostClock::now() - started) / HostClock::frequency() : 0.0;
}

bool Recording::start(QString* error) {
    auto refuse = [&](const QString& why) {
        *error = QCoreApplication::translate("Recording", "Could not record \u201c%1\u201d: %2.")
                     .arg(targetName(_request.target), why);
        return false;
    };
    // Checked first, so a size that cannot be encoded is refused before any surface, context or
    // file is made.
    if (std::string tooLarge = ExportEncoder::sizeRefusal(_request.width, _request.height);
        !tooLarge.empty()) {
        return refuse(QString::fromStdString(tooLarge));
    }
    QOpenGLContext* view = _renderer.openGLContext();
    if (!view) {
        return refuse(QCoreApplication::translate("Recording", "the view has no OpenGL"));
    }
    _surface = std::make_unique<QOffscreenSurface>();
    _surface->setFormat(GLSurface::surfaceFormat());
    _surface->create();
    if (!_surface->isValid()) {
        return refuse(
            QCoreApplication::translate("Recording", "OpenGL has no off-screen surface here"));
    }
    // Made here, on the thread that talks to the display server, sharing the view's textures,
    // and handed to the render thread once Qt knows that thread.
    _context = std::make_unique<QOpenGLContext>();
    _context->setFormat(GLSurface::surfaceFormat());
    _context->setShareContext(view);
    // Qt can create a context without the sharing asked for, and shareContext() is then null. The
    // view's textures could not be drawn from such a context, so that counts as a failure too.
    if (!_context->create() || !_context->shareContext()) {
        return refuse(QCoreApplication::translate(
            "Recording", "OpenGL cannot draw the view's pictures off screen"));
    }
    ExportEncoder::Settings settings;
    settings.width = _request.width;
    settings.height = _request.height;
    settings.rateNum = _request.rate;
    settings.rateDen = 1;
    // The encoder has to keep pace with the running view, so speed goes before file size: pictures
    // it has no room for are dropped.
    settings.preset = "ultrafast";
    settings.crf = 20;
    settings.recording = true;
    if (_request.sound) {
        settings.sampleRate = kSoundRate;
        settings.channels = kSoundChannels;
    }
    std::string why;
    _encoder = ExportEncoder::create(_request.target, settings, &why);
    if (!_encoder) {
        *error = QString::fromStdString(why);
        return false;
    }

    if (_request.sound) {
        // Listens from here on, but learns the time its sound counts from only when render calls
        // begin.
        _sound = std::make_unique<RecordingSound>(*_encoder, kSoundRate, kSoundChannels);
        SoundTap::listen(_sound.get());
    }

    std::promise<QThread*> known;
    std::future<QThread*> renderThread = known.get_future();
    std::future<void> handed = _handed.get_future();
    std::future<QString> setUp = _setUp.get_future();
    // The thread tells its QThread first and then waits: a context can be moved only by the thread
    // it belongs to, and must not be made current before that move. `known` is a local taken by
    // reference, which works because start stays here until the set-up is reported.
    _thread = std::thread([this, &known, handed = std::move(handed)]() mutable {
        known.set_value(QThread::currentThread());
        handed.wait();
        render();
    });
    _context->moveToThread(renderThread.get());
    _handed.set_value();
    // Blocks until render reports. On failure the thread is joined and the sound detached before
    // the encoder they write to is destroyed; with _encoder null, a later stop does nothing.
    if (const QString failure = setUp.get(); !failure.isEmpty()) {
        _thread.join();
        SoundTap::listen(nullptr);
        _encoder->cancel();
        _encoder->finish(nullptr);
        _encoder.reset();
        return refuse(failure);
    }
    return true;
}

void Recording::render() {
    // Taken into a local so that the context is destroyed on this thread, where it was current.
    std::unique_ptr<QOpenGLContext> context = std::move(_context);
    if (!context->makeCurrent(_surface.get())) {
        _setUp.set_value(
            QCoreApplication::translate("Recording", "OpenGL could not be set up off screen"));
        return;
    }
    // Each picture drawn into the one its draw needs, as an export's.
    OffscreenFramebuffer flat(false);
    OffscreenFramebuffer deep(true);
    {
        if (!flat.bind(_request.width, _request.height) ||
            !deep.bind(_request.width, _request.height)) {
            flat.release();
            deep.release();
            _setUp.set_value(QCoreApplication::translate(
                                 "Recording", "OpenGL could not make a framebuffer of %1\u00D7%2")
                                 .arg(_request.width)
                                 .arg(_request.height));
            context->doneCurrent();
            return;
        }
        // The clock starts once the set-up is done, so its cost does not make the first picture
        // late. The sound gets the same start, which keeps both on one time line.
        const uint64_t started = HostClock::now();
        _started.store(started);
        if (_sound) {
            _sound->begin(started);
        }
        _setUp.set_value(QString());
        // A BGRA pixel takes 4 bytes, so with this alignment rows follow each other without
        // padding at any width.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        const double period = 1.0 / _request.rate;
        for (int64_t k = 0;; ++k) {
            // Counted from the start and not from the previous picture, so small delays do not add
            // up: at 50 pictures a second, picture 100 is due at 2 s however late 99 was.
            const uint64_t due = started + HostClock::ticks(static_cast<double>(k) * period);
            {
                std::unique_lock lock(_mutex);
                const uint64_t now = HostClock::now();
                if (due > now) {
                    _wake.wait_for(lock, std::chrono::nanoseconds(due - now),
                                   [&] { return _stop.load(); });
                }
            }
            if (_stop.load()) {
                break;
            }
            // Drawn too late for its time: on from the picture due now.
            const double late =
                static_cast<double>(HostClock::now() - due) / HostClock::frequency();
            if (late > period) {
                // With a period of 20 ms and picture 10 late by 70 ms, 70 / 20 rounds down to 3:
                // three are counted as dropped and the picture drawn now is number 13, only 10 ms
                // late.
                const auto skipped = static_cast<int64_t>(std::floor(late / period));
                _dropped.fetch_add(skipped);
                k += skipped;
            }
            const auto drawStart = std::chrono::steady_clock::now();
            std::shared_ptr<const TrailRenderer::Still> still = _renderer.still();
            // A copy, so the recording's own viewport can be set without changing the still shared
            // with the view.
            TrailScene scene = still->scene;
            scene.viewport = {static_cast<float>(_request.width),
                              static_cast<float>(_request.height)};
            paintTrail(scene, [&](bool depth) {
                (depth ? deep : flat).bind(_request.width, _request.height);  // made above
            });
            // Asked before the read-back, so a picture without room costs no copy of its pixels. A
            // full encoder loses this one picture, while a stopped one ends the recording.
            if (!_encoder->roomForPicture()) {
                if (_encoder->stopped()) {
                    _failed.store(true);
                    break;
                }
                _dropped.fetch_add(1);
                continue;
            }
            std::vector<uint8_t> pixels = _encoder->pictureBuffer();
            if (pixels.empty()) {
                _failed.store(true);
                break;
            }
            // Reading into memory waits for the drawing to end, so the time measured below covers
            // it and the still can be let go afterwards.
            glReadPixels(0, 0, _request.width, _request.height, GL_BGRA, GL_UNSIGNED_BYTE,
                         pixels.data());
            still.reset();
            const int64_t drawn = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now() - drawStart)
                                      .count();
            _drawTicks.fetch_add(drawn);
            if (drawn > _longestDraw.load()) {
                _longestDraw.store(drawn);  // the render thread's alone
            }
            // Passes the picture's place in the timetable, not the count written, so that dropped
            // pictures leave a gap and later ones keep their time.
            if (!_encoder->writePictureAt(std::move(pixels), true, k)) {
                _failed.store(true);
                break;
            }
            _written.fetch_add(1);
        }
    }
    // Released while the context is still current, as OpenGL objects can be deleted only then. The
    // file is left for stop to finish, even after a failure.
    flat.release();
    deep.release();
    context->doneCurrent();
}

// Works once: a second call, or one after a start that made no encoder, returns false and leaves
// *error as it was.
bool Recording::stop(QString* error, bool* kept) {
    if (kept) {
        *kept = false;
    }
    if (_stopped || !_encoder) {
        return false;
    }
    _stopped = true;
    {
        // Set under the mutex, so the flag cannot change between the render thread's check of it
        // and its going to sleep, which would lose the wake-up.
        std::lock_guard lock(_mutex);
        _stop.store(true);
    }
    _wake.notify_all();
    if (_sound) {
        SoundTap::listen(nullptr);
    }
    // Joined before finish, because until then the render thread may still be writing a picture to
    // the encoder.
    if (_thread.joinable()) {
        _thread.join();
    }
    std::string why;
    bool keptHere = false;
    const bool ok = _encoder->finish(&why, &keptHere);
    if (kept) {
        *kept = keptHere;
    }
    if (!ok && error) {
        *error = QString::fromStdString(why);
        if (keptHere) {
            *error += QStringLiteral(" ") +
                      QCoreApplication::translate("Recording", "What was recorded before is kept.");
        }
    }
    return ok;
}

}  // namespace corvinel
