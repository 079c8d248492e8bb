// Pictures of the view: the trail as it stands, drawn again into a framebuffer object of the
// size asked for, on the display thread between two ticks.
#include <GL/gl.h>

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <cstring>
#include <memory>

#include "app/render/TrailPaint.h"
#include "app/render/TrailRenderer.h"

namespace corvinel {

namespace {
// Beyond what any OpenGL here draws into; asked before the memory for the picture is.
constexpr int kMaxStillSide = 16384;
}  // namespace

std::shared_ptr<const TrailRenderer::Still> TrailRenderer::still() {
    auto still = std::make_shared<Still>();
    std::lock_guard lock(_lock);
    const Orientation pose = std::atomic_load(&_camera)->orientationForTime(TimeStamp::current());
    still->scene = trailScene(_trail, look(), pose, surfaceSize());
    still->held.assign(_trail.begin(), _trail.end());
    return still;
}

QImage TrailRenderer::renderStill(std::shared_ptr<const Still> still, int width, int height,
                                  QString* error) {
    // Shared with the job: a display thread that answers too late still writes into it.
    struct Job {
        std::shared_ptr<const Still> still;
        QImage image;
        QString reason;
    };
    auto job = std::make_shared<Job>();
    job->still = std::move(still);
    if (width < 1 || height < 1) {
        job->reason = tr("the view has no size yet");
    } else if (width > kMaxStillSide || height > kMaxStillSide) {
        job->reason = tr("%1\u00D7%2 is larger than a picture can be here (at most "
                         "%3 pixels a side)")
                          .arg(width)
                          .arg(height)
                          .arg(kMaxStillSide);
    } else if (!ready() || !_displayLink) {
        job->reason = tr("the display is not running");
    } else {
        job->image = QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
        if (job->image.isNull()) {
            job->reason =
                tr("there is not enough memory for a picture of %1\u00D7%2").arg(width).arg(height);
        }
    }
    if (job->reason.isEmpty()) {
        const bool ran = _displayLink->run(
            [this, job, width, height] {
                std::lock_guard lock(_lock);
                makeCurrent();
                GLint largest = 0;
                glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
                if (largest > 0 && (width > largest || height > largest)) {
                    job->reason = tr("OpenGL draws at most %1 pixels a side here").arg(largest);
                    return;
                }
                QOpenGLFramebufferObject target(width, height,
                                                QOpenGLFramebufferObject::CombinedDepthStencil,
                                                GL_TEXTURE_2D, GL_RGBA8);
                if (!target.isValid() || !target.bind()) {
                    job->reason = tr("OpenGL could not make a framebuffer of %1\u00D7%2")
                                      .arg(width)
                                      .arg(height);
                    return;
                }
                TrailScene scene = job->still->scene;
                scene.viewport = {static_cast<float>(width), static_cast<float>(height)};
                paintTrail(scene);
                glPixelStorei(GL_PACK_ALIGNMENT, 4);
                glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, job->image.bits());
                QOpenGLFramebufferObject::bindDefault();
                // The next tick draws the view again in full.
                _needToRender.store(true);
            },
            30000);
        if (!ran) {
            if (error) {
                *error = tr("the display did not answer in time");
            }
            return {};
        }
    }
    if (!job->reason.isEmpty()) {
        if (error) {
            *error = job->reason;
        }
        return {};
    }
    // GL's rows come bottom first.
    return job->image.mirrored(false, true);
}

}  // namespace corvinel
