/*
 * Draws a movie's trail off screen, picture by picture, and hands the pictures to an encoder that
 * writes the file. start() checks the request, opens the decoder, makes the OpenGL context and
 * passes it to a render thread. The two threads then meet through three promises: `_handed` (the
 * context is yours), `_setUp` (what OpenGL can do) and `_go` (the encoder exists, or give up).
 * render() loops over decode, upload, paint, read back and encode, then ends the decoder before
 * the encoder. Progress and cancelling pass through atomics; the outcome is guarded by `_mutex`
 * and announced by `_finished`. The promises can be fulfilled only once, so an export object is
 * started once.
 */
#include "app/export/MovieExport.h"

#include <GL/gl.h>

#include <QCoreApplication>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <vector>

#include "app/render/TrailPaint.h"
#include "app/render/TrailRenderer.h"
#include "core/HostClock.h"
#include "core/StageTimer.h"
#include "core/Trail.h"
#include "core/Translate.h"
#include "platform/FrameQueue.h"
#include "platform/GLSurface.h"
#include "platform/OffscreenFramebuffer.h"
#include "platform/TextureContext.h"
#include "sources/ExportDecoder.h"
#include "sources/ExportEncoder.h"
#include "sources/ExportTarget.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

namespace corvinel {

namespace {
// The nearest whole number, raised to the next even one and at least 2: 853.3 gives 854, and 0
// gives 2.
int even(double v) {
    const int n = static_cast<int>(std::lround(v));
    return std::max(2, n + (n & 1));
}
QString fromUtf8(const std::string& s) {
    return QString::fromStdString(s);
}
// The part after the last slash, for messages: "/tmp/a.mp4" gives "a.mp4".
QString targetName(const std::string& target) {
    return QFile::decodeName(QByteArray::fromStdString(target)).section(QLatin1Char('/'), -1);
}
}  // namespace

MovieExport::MovieExport(ExportRequest request) : _request(std::move(request)) {}

// Cancels so that the wait for the thread is short, and frees the encoder and the decoder only
// after the join, because render() uses both.
MovieExport::~MovieExport() {
    cancel();
    if (_thread.joinable()) {
        _thread.join();
    }
    _encoder.reset();
    _decoder.reset();
}

// The viewpoint for a share of the way from 0 to 1, each component on a straight line: a longitude
// going from 10 to 50 is 20 at a share of 0.25.
Orientation MovieExport::poseAt(const ExportRequest& request, double share) {
    if (!request.glide) {
        return request.from;
    }
    // The number of pictures is reckoned beforehand. Should more come, the share passes 1 and the
    // pose holds at the end of the glide.
    const double f = std::clamp(share, 0.0, 1.0);
    const Orientation& a = request.from;
    const Orientation& b = request.to;
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f,
            a.longitude + (b.longitude - a.longitude) * f,
            a.latitude + (b.latitude - a.latitude) * f};
}

// Runs on the caller's thread and waits there until the render thread has set up OpenGL. On false,
// `error` (which must not be null) holds the message, and no render thread is left running.
bool MovieExport::start(QString* error) {
    // For reasons that do not name the file. What the decoder and the encoder say about themselves
    // is passed on as it is.
    auto refuse = [&](const std::string& why) {
        *error = QCoreApplication::translate("Export", "Could not write \u201c%1\u201d: %2.")
                     .arg(targetName(_request.target), fromUtf8(why));
        return false;
    };
    // Told before the movie is even opened: the same file at both ends would be lost.
    if (std::string taken = targetRefusal(_request.target, _request.movie); !taken.empty()) {
        return refuse(taken);
    }
    std::string why;
    _decoder = ExportDecoder::open(_request.movie, &why, _request.recordedRate);
    if (!_decoder) {
        *error = fromUtf8(why);
        return false;
    }
    _decoder->setKeyer(_request.keyer);
    _decoder->setMipmaps(_request.look.length > 1);  // as the view's
    _decoder->setSpeed(_request.speed);
    const ExportDecoder::Info& info = _decoder->info();
    // Either end may be missing: the start is then 0, and the end the movie's duration, or
    // infinity when that is not known.
    if (_request.fromTime || _request.toTime) {
        const double end = info.duration > 0 ? info.duration : HUGE_VAL;
        const std::string refused =
            _decoder->setRange(_request.fromTime.value_or(0), _request.toTime.value_or(end));
        if (!refused.empty()) {
            _partRefused = true;
            *error = fromUtf8(refused);
            return false;
        }
    }
    // Without a size of its own, the request gets the movie's natural one.
    if (_request.width > 0 && _request.height > 0) {
        _width = even(_request.width);
        _height = even(_request.height);
    } else {
        _width = even(info.natural.width);
        _height = even(info.natural.height);
    }
    // 300 frames in 2 passes make 600 pictures. Zero passes count as one.
    _total = info.frames * std::max(1, _request.passes);
    // Checked against the encoder's own limits first, before any OpenGL is made; the check with
    // the driver's limit follows further down.
    if (std::string tooLarge = ExportEncoder::sizeRefusal(_width, _height); !tooLarge.empty()) {
        return refuse(tooLarge);
    }

    // Qt wants an off-screen surface created on the main thread; the render thread only makes the
    // context current on it.
    _surface = std::make_unique<QOffscreenSurface>();
    _surface->setFormat(GLSurface::surfaceFormat());
    _surface->create();
    if (!_surface->isValid()) {
        return refuse(translate("Export", "OpenGL has no off-screen surface here"));
    }

    // The context is made here, on the thread that talks to the display server, as the view's
    // is, and handed to the render thread once Qt knows that thread. That thread sets up its
    // framebuffer, or says why not and how large OpenGL draws, before anything is written.
    _context = std::make_unique<QOpenGLContext>();
    _context->setFormat(GLSurface::surfaceFormat());
    const bool made = _context->create();
    // Local, though the thread holds it by reference. That works because start() does not go on
    // until the set-up arrives, which the thread sends after it is done with this promise.
    std::promise<QThread*> known;
    std::future<QThread*> renderThread = known.get_future();
    std::future<void> handed = _handed.get_future();
    std::future<GLSetUp> setUp = _setUp.get_future();
    _thread = std::thread([this, &known, handed = std::move(handed)]() mutable {
        known.set_value(QThread::currentThread());
        // Until this returns, `_context` still belongs to the thread in start().
        handed.wait();
        render();
    });
    if (made) {
        // Qt lets only the thread that owns a context give it away, so the other thread first had
        // to say who it is.
        _context->moveToThread(renderThread.get());
    } else {
        renderThread.wait();
        // A null context is how render() learns that none could be made; it reports that through
        // the set-up like its other failures.
        _context.reset();
    }
    _handed.set_value();
    // Blocks until the render thread has tried its framebuffers. render() fulfils this promise on
    // success and failure alike.
    const GLSetUp gl = setUp.get();
    std::string refused;
    if (!gl.failure.isEmpty()) {
        refused = gl.failure.toStdString();
    } else {
        refused = ExportEncoder::sizeRefusal(_width, _height, gl.largestSide);
    }
    if (refused.empty()) {
        ExportEncoder::Settings settings;
        settings.width = _width;
        settings.height = _height;
        // Every picture kept: at another speed they come that much closer together or
        // farther apart.
        const AVRational rate =
            av_mul_q(AVRational{info.rateNum, info.rateDen}, av_d2q(_request.speed, 1 << 16));
        // 30000/1001 pictures a second at double speed become 60000/1001, at half speed
        // 15000/1001.
        settings.rateNum = rate.num;
        settings.rateDen = rate.den;
        settings.sampleRate = info.sampleRate;
        settings.channels = info.channels;
        settings.source = _request.movie;
        // Made only now that the size is known to suit OpenGL, so a refusal leaves nothing
        // written.
        _encoder = ExportEncoder::create(_request.target, settings, &why);
    }
    if (!_encoder) {
        // The render thread waits for this answer; without it the join would not return.
        _go.set_value(false);
        _thread.join();
        if (!refused.empty()) {
            return refuse(refused);
        }
        *error = fromUtf8(why);
        return false;
    }
    // Both this and `_encoder` are set before the go-ahead, which is what makes the encoder
    // visible to the render thread.
    _started = HostClock::now();
    _go.set_value(true);
    return true;
}

// The render thread's whole life: set-up, the loop over the pictures, and the end of the file.
// What belongs to OpenGL stays in the inner block, so it is gone before the wait for the decoder
// and the encoder.
void MovieExport::render() {
    QString failure;
    {
        // Taken over so that the context is destroyed on this thread, and, being declared first,
        // after the other objects of the block.
        std::unique_ptr<QOpenGLContext> made = std::move(_context);
        FrameQueue queue(2048);
        std::unique_ptr<TextureContext> textures;
        // Each picture drawn into the one its draw needs (without depth where it can: see
        // OffscreenFramebuffer).
        OffscreenFramebuffer flat(false);
        OffscreenFramebuffer deep(true);
        GLSetUp setUp;
        if (!made || !made->makeCurrent(_surface.get())) {
            setUp.failure =
                QCoreApplication::translate("Export", "OpenGL could not be set up off screen");
            // The hint is added only when neither X11 nor Wayland is announced in the environment.
            if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
                setUp.failure += QCoreApplication::translate(
                    "Export", " (there is no display: run it under xvfb-run)");
            }
        } else {
            // The framebuffer's colour is a texture, drawn through a viewport of its size.
            GLint limits[4] = {};
            glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limits[0]);
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limits[1]);
            // Writes two numbers, width and height, into the last two places. A limit the driver
            // leaves at 0 is passed over below.
            glGetIntegerv(GL_MAX_VIEWPORT_DIMS, &limits[2]);
            setUp.largestSide = ExportEncoder::kLargestSide;
            for (const GLint limit : limits) {
                if (limit > 0) {
                    setUp.largestSide = std::min<int>(setUp.largestSide, limit);
                }
            }
            // A size beyond the limit is not tried; start() refuses it from `largestSide` with a
            // message of its own.
            if (_width <= setUp.largestSide && _height <= setUp.largestSide) {
                // Both are made now, although a picture may need just one, so that a failure is
                // known before the file is created.
                if (!flat.bind(_width, _height) || !deep.bind(_width, _height)) {
                    setUp.failure =
                        QCoreApplication::translate(
                            "Export", "OpenGL could not make a framebuffer of %1\u00D7%2")
                            .arg(_width)
                            .arg(_height);
                }
            }
        }
        _setUp.set_value(setUp);
        const bool go = _go.get_future().get();
        if (go) {
            textures = std::make_unique<TextureContext>(queue);
            ExportEncoder* encoder = _encoder.get();
            // The sound goes from the decoder straight to the encoder, without passing through
            // this loop, which fetches only the pictures.
            _decoder->start(_request.passes, textures->maxTextureSize(),
                            [encoder](AVFrame* samples) { return encoder->writeSound(samples); });
            const ExportDecoder::Info& info = _decoder->info();
            TrailLook look = _request.look;
            look.source = info.natural;
            // Held within the same memory as the view's trail.
            FrameTrail<FrameTextureRef> trail(TrailRenderer::defaultTrailBudget());
            // Four bytes a pixel make every row a multiple of 4, so the rows come back without
            // padding.
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            // One picture ahead: the next picture is taken and uploaded while the driver
            // still draws the one before, and only then is that one read back.
            auto uploadNext = [&](FrameTextureRef* texture) {
                PicturePtr picture;
                {
                    StageTimer timer(_stages.waitDecoder);
                    picture = _decoder->next();
                }
                // No more pictures, by the end of the movie, an error or a cancel; which one it
                // was is sorted out after the loop.
                if (!picture) {
                    return false;
                }
                int uploaded;
                {
                    StageTimer timer(_stages.upload);
                    uploaded = textures->upload(*picture, texture);
                }
                if (uploaded != 0 || !*texture) {
                    // A filled `failure` tells this end apart from the movie's own.
                    failure = QCoreApplication::translate(
                                  "Export", "OpenGL could not take a picture of %1\u00D7%2")
                                  .arg(picture->width)
                                  .arg(picture->height);
                    return false;
                }
                // Given back only after the upload and the message above, which still read from
                // it.
                _decoder->recycle(std::move(picture));
                return true;
            };
            FrameTextureRef texture;
            // `more` speaks of the picture already in `texture`, so the last one is still drawn
            // and written after the decoder has run out.
            bool more = !_cancelled.load() && uploadNext(&texture);
            for (int64_t k = 0; more; ++k) {
                trail.push(std::move(texture), look.length, look.stride);
                // With 600 pictures the last, k = 599, has a share of exactly 1. At least 1 here
                // keeps a single picture from dividing by zero.
                const int64_t last = std::max<int64_t>(1, _total - 1);
                TrailScene scene =
                    trailScene(trail, look,
                               poseAt(_request, static_cast<double>(k) / static_cast<double>(last)),
                               {static_cast<float>(_width), static_cast<float>(_height)});
                scene.exhaustive = _request.exhaustive;
                {
                    StageTimer timer(_stages.render);
                    // paintTrail decides whether the scene needs depth and has the matching
                    // framebuffer bound through this callback.
                    paintTrail(scene, [&](bool depth) {
                        (depth ? deep : flat).bind(_width, _height);  // made at the set-up
                    });
                    // Sets the driver to work on this picture while the next one is fetched and
                    // uploaded.
                    glFlush();
                }
                more = !_cancelled.load() && uploadNext(&texture);
                std::vector<uint8_t> pixels;
                {
                    StageTimer timer(_stages.waitEncoder);
                    pixels = _encoder->pictureBuffer();
                }
                if (pixels.empty()) {
                    break;  // the encoder says why
                }
                {
                    // What the driver still draws of it, apart from the read-back itself.
                    StageTimer timer(_stages.render);
                    glFinish();
                }
                {
                    StageTimer timer(_stages.readBack);
                    glReadPixels(0, 0, _width, _height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
                }
                if (!_encoder->writePicture(std::move(pixels), true)) {
                    break;
                }
                textures->task();
                // Counted once the encoder has accepted the picture; progress() reads it from
                // another thread.
                _done.store(k + 1);
            }
            // The textures are let go while the context is still current and before TextureContext
            // itself goes.
            texture.reset();
            trail.clear();
            textures->task();
        }
        // When the context could not be made current, there is nothing in it to release.
        if (made && QOpenGLContext::currentContext() == made.get()) {
            flat.release();
            deep.release();
        }
        textures.reset();
        if (made) {
            made->doneCurrent();
        }
        // Nothing was decoded or encoded, there is no encoder to end, and `_finished` stays false.
        if (!go) {
            return;  // start() says why
        }
    }
    // The decoder's thread is done before the encoder ends: it hands the encoder its sound.
    _decoder->finish();
    std::string why;
    bool ok = false;
    // The order decides which reason is told: a cancel first, as it may make the other parts fail
    // too, then OpenGL, then the decoder. Only when none of these applies is the file completed.
    if (_cancelled.load()) {
        _encoder->cancel();
        _encoder->finish(&why);
        // Whatever the encoder says after being cancelled is only a consequence, and would hide
        // the real reason in `_error`.
        why.clear();
        failure = QCoreApplication::translate("Export", "it was cancelled");
    } else if (!failure.isEmpty()) {
        _encoder->cancel();
        _encoder->finish(&why);
        why.clear();
    } else if (std::string decoding = _decoder->error(); !decoding.empty()) {
        _encoder->cancel();
        _encoder->finish(&why);
        why = decoding;
    } else {
        ok = _encoder->finish(&why);
    }
    {
        std::lock_guard lock(_mutex);
        _ok = ok;
        // `why` is a finished message from the decoder or the encoder, while `failure` is a bare
        // reason that gets the file's name put around it.
        if (!why.empty()) {
            _error = fromUtf8(why);
        } else if (!failure.isEmpty()) {
            _error = QCoreApplication::translate("Export", "Could not write \u201c%1\u201d: %2.")
                         .arg(targetName(_request.target), failure);
        }
    }
    // Last of all, with release order, after the outcome and the stage times are in place.
    _finished.store(true, std::memory_order_release);
}

// Can be asked at any time while the export runs. After 150 pictures of 600 in 5 seconds it gives
// a rate of 30 and 15 seconds left.
MovieExport::Progress MovieExport::progress() const {
    Progress p;
    p.done = _done.load();
    // Grows with the count when more pictures come than were reckoned, so the time left does not
    // turn negative.
    p.total = std::max(_total, p.done);
    const double seconds =
        _started ? static_cast<double>(HostClock::now() - _started) / HostClock::frequency() : 0.0;
    if (seconds > 0) {
        p.rate = static_cast<double>(p.done) / seconds;
    }
    // Without a rate or a known number of pictures, no estimate is set.
    if (p.rate > 0 && _total > 0) {
        p.secondsLeft = static_cast<double>(p.total - p.done) / p.rate;
    }
    return p;
}

// Asks and returns without waiting. The flag is set before the decoder and the encoder are told,
// so that when they stop early render() already takes it for a cancel and not for an error.
void MovieExport::cancel() {
    _cancelled.store(true);
    if (_decoder) {
        _decoder->cancel();
    }
    if (_encoder) {
        _encoder->cancel();
    }
}

MovieExport::Stages MovieExport::stages() const {
    Stages stages;
    // The render thread writes `_stages` without a lock, so until it has finished the caller gets
    // an empty set.
    if (!finished()) {
        return stages;
    }
    stages = _stages;
    if (_decoder) {
        stages.decode = _decoder->timing().decode;
        stages.convert = _decoder->timing().convert;
    }
    if (_encoder) {
        stages.encodeConvert = _encoder->timing().convert;
        stages.encode = _encoder->timing().encode;
    }
    return stages;
}

// Waits for the render thread if it still runs. It can be asked again, since the thread is joined
// only once; `error` may be null and is left alone on success.
bool MovieExport::result(QString* error) {
    if (_thread.joinable()) {
        _thread.join();
    }
    std::lock_guard lock(_mutex);
    if (!_ok && error) {
        *error = _error;
    }
    return _ok;
}

}  // namespace corvinel
