// The trail's one draw: frames as faded textured quads, sorted far to near, seen through the
// camera; only what can change the picture is drawn.
#include "app/render/TrailPaint.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/Trail.h"
#include "core/TrailDraw.h"
#include "platform/CameraGL.h"

namespace corvinel {

namespace {
// The program a frame drawn as its picture alone is drawn with (opaque, at full strength):
// what the fixed-function texture environment computes, a plain texture read, which the
// software driver runs on its fast path where the fixed-function read (a projective one)
// keeps it off. One a context, made on first use; 0 where it cannot be made, and the frame
// is drawn by the texture environment then. (Only this one: on that path Mesa 22 gives a
// picture's colours with alpha one, what a keyed frame drawn whole needs, red for blue.)
GLuint pictureProgram() {
    static std::mutex lock;
    static std::unordered_map<QOpenGLContext*, GLuint> programs;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    std::lock_guard hold(lock);
    const auto found = programs.find(context);
    if (found != programs.end()) {
        return found->second;
    }
    QOpenGLFunctions* gl = context->functions();
    auto shader = [gl](GLenum type, const char* source) {
        const GLuint s = gl->glCreateShader(type);
        gl->glShaderSource(s, 1, &source, nullptr);
        gl->glCompileShader(s);
        return s;
    };
    const GLuint vertex = shader(GL_VERTEX_SHADER,
                                 "varying vec2 texel;\n"
                                 "void main() {\n"
                                 "    texel = gl_MultiTexCoord0.xy;\n"
                                 "    gl_Position = ftransform();\n"
                                 "}\n");
    const GLuint fragment = shader(GL_FRAGMENT_SHADER,
                                   "uniform sampler2D picture;\n"
                                   "varying vec2 texel;\n"
                                   "void main() { gl_FragColor = texture2D(picture, texel); }\n");
    GLuint program = gl->glCreateProgram();
    gl->glAttachShader(program, vertex);
    gl->glAttachShader(program, fragment);
    gl->glLinkProgram(program);
    gl->glDeleteShader(vertex);
    gl->glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    gl->glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        gl->glDeleteProgram(program);
        program = 0;
    }
    programs.emplace(context, program);
    // The program goes with the context; only the entry is left to forget.
    QObject::connect(context, &QOpenGLContext::aboutToBeDestroyed, [context] {
        std::lock_guard forget(lock);
        programs.erase(context);
    });
    return program;
}

double projectedFrameDepth(int index, bool spinning) {
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glPushMatrix();
    transformTrailFrame(index, spinning);
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble x = 0, y = 0, z = 0;
    gluProject(0, 0, 0, model, projection, viewport, &x, &y, &z);
    glPopMatrix();
    return z;
}
}  // namespace

void transformTrailFrame(int index, bool spinning) {
    glTranslated(0, 0, static_cast<double>(-index) / 5.0);
    if (spinning) {
        glRotated(index * 5.0, 0, 0, 1);
    }
}

void paintTrail(const TrailScene& scene, const TrailTarget& bindTarget) {
    const SizeF size = scene.viewport;
    const int w = static_cast<int>(size.width);
    const int h = static_cast<int>(size.height);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(30.0, h > 0 ? static_cast<double>(w) / static_cast<double>(h) : 1.0, 1.0,
                   1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    lookAt(scene.pose);

    const bool spinning = scene.spinning;
    const int n = static_cast<int>(scene.frames.size());
    std::vector<SortedFrame> sorted(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        sorted[static_cast<size_t>(i)] = {scene.frames[static_cast<size_t>(i)], i,
                                          projectedFrameDepth(i, spinning)};
    }
    std::sort(sorted.begin(), sorted.end(), [](const SortedFrame& a, const SortedFrame& b) {
        return CompareFrameDepths(a, b) < 0;
    });

    // A keyed frame is drawn whole (its alpha passed over) unless the moving parts are shown,
    // and the front one then too unless it is to be keyed as well.
    auto drawnWhole = [&](const FrameTexture* frame, int index) {
        return frame->keyed && (!scene.movingParts || (index == 0 && !scene.keyFront));
    };
    auto drawnOpaque = [&](const FrameTexture* frame, int index) {
        return frame->opaque || drawnWhole(frame, index);
    };

    const bool flipped = scene.flipped;
    const float aspect = scene.aspect;
    auto placeFrame = [&](int index) {
        if (flipped) {
            glScalef(-1, 1, 1);
        }
        transformTrailFrame(index, spinning);
        glScalef(aspect, 1, 1);
    };

    // Only what can change the picture is drawn: see TrailDraw.h.
    const bool exhaustive = scene.exhaustive;
    TrailDrawPlan plan;
    if (exhaustive) {
        plan.drawn.assign(static_cast<size_t>(n), true);
    } else {
        GLdouble look[16], projection[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, look);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        std::vector<int> order(static_cast<size_t>(n));
        std::vector<FrameCorners> corners(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            order[static_cast<size_t>(i)] = sorted[static_cast<size_t>(i)].index;
            GLdouble model[16];
            glPushMatrix();
            placeFrame(i);
            glGetDoublev(GL_MODELVIEW_MATRIX, model);
            glPopMatrix();
            corners[static_cast<size_t>(i)] = frameCorners(model, projection);
        }
        const bool newestOpaque =
            n > 0 && scene.frames.front() &&
            drawnOpaque(static_cast<const FrameTexture*>(scene.frames.front()), 0);
        plan = planTrailDraw(order, corners, eyeHeight(look), 1.0 / 5, newestOpaque, size.width,
                             size.height);
    }

    // The newest frame opaque and drawn last in the painter's order is what every pixel it
    // covers shows, whatever lies behind it: drawn first, its depth keeps the older frames
    // from those pixels, which spares shading and blending them there (most of the work when
    // the view is wider than the picture, the trail showing beside it). The pixels are the
    // same as drawn in order.
    size_t newestLast = sorted.size();
    for (size_t k = 0; k < sorted.size(); ++k) {
        if (sorted[k].frame && plan.drawn[k]) {
            newestLast = sorted[k].index == 0 ? k : sorted.size();
        }
    }
    // With nothing else drawn (a trail of one, or the older frames all left out) there is
    // nothing for its depth to keep out, and clearing and writing it would be all the work.
    bool othersDrawn = false;
    for (size_t k = 0; k < sorted.size(); ++k) {
        othersDrawn = othersDrawn || (k != newestLast && sorted[k].frame && plan.drawn[k]);
    }
    const bool newestFirstWanted =
        !exhaustive && !plan.depthTest && newestLast < sorted.size() && othersDrawn &&
        drawnOpaque(static_cast<const FrameTexture*>(sorted[newestLast].frame), 0);
    if (bindTarget) {
        bindTarget(plan.depthTest || newestFirstWanted);
    }

    // The colour is cleared even when the newest frame covers the viewport (plan.clear): while
    // the window is being resized the drawable can lag the viewport, and what lies outside it
    // would show whatever the buffer last held.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | (plan.depthTest ? GL_DEPTH_BUFFER_BIT : 0));
    if (plan.depthTest) {
        glEnable(GL_DEPTH_TEST);
    }
    // Colour as source-over with the frame's fade; alpha as premultiplied coverage (a frame
    // of alpha a over the clear leaves a, not a squared), which is what a picture of the view
    // needs to composite over something else.
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    GLint depthBits = 0;
    if (newestFirstWanted) {
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    }
    const bool newestFirst = depthBits > 0;
    if (newestFirst) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
    }
    for (size_t step = 0; step < sorted.size(); ++step) {
        // With the newest first: it, then the others in order.
        const size_t k = !newestFirst ? step : step == 0 ? newestLast : step - (step <= newestLast);
        const SortedFrame& record = sorted[k];
        const FrameTexture* frame = static_cast<const FrameTexture*>(record.frame);
        if (newestFirst && step == 1) {
            // Behind it, and not in each other's way.
            glDepthFunc(GL_LESS);
            glDepthMask(GL_FALSE);
        }
        if (!frame || !plan.drawn[k]) {
            continue;
        }
        float ll[2], lr[2], ur[2], ul[2];
        const GLenum target = frame->target();
        frame->getCleanTexCoords(ll, lr, ur, ul);
        glPushMatrix();
        placeFrame(record.index);
        const float alpha = 1.0f - static_cast<float>(record.index) / static_cast<float>(n);
        glColor4f(1, 1, 1, alpha);
        // At full opacity the colour multiplies by one, and over opaque texels blending
        // gives the texel itself: both are work on every pixel that cannot change it.
        const bool full = alpha == 1.0f && !exhaustive;
        if (drawnWhole(frame, record.index)) {
            // The colour as ever, the alpha the fade's alone.
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, full ? GL_REPLACE : GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
        } else {
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, full ? GL_REPLACE : GL_MODULATE);
        }
        GLuint program = 0;
        if (full && drawnOpaque(frame, record.index)) {
            glDisable(GL_BLEND);
            if (!drawnWhole(frame, record.index) && target == GL_TEXTURE_2D) {
                program = pictureProgram();
            }
        } else {
            glEnable(GL_BLEND);
        }
        gl->glUseProgram(program);
        glEnable(target);
        glBindTexture(target, frame->name());
        // The newest frame is drawn from its picture alone, as bilinear as ever however small
        // it is drawn (and so on the driver's fast path, which takes no mipmaps); the older ones
        // are sampled trilinearly from their mipmaps where they are drawn smaller than their
        // pictures.
        const bool pictureAlone = record.index == 0 && frame->levels() > 1;
        if (pictureAlone) {
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
        glBegin(GL_QUADS);
        glTexCoord2fv(ll);
        glVertex2f(-1, -1);
        glTexCoord2fv(ul);
        glVertex2f(-1, 1);
        glTexCoord2fv(ur);
        glVertex2f(1, 1);
        glTexCoord2fv(lr);
        glVertex2f(1, -1);
        glEnd();
        if (pictureAlone) {
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        }
        glDisable(target);
        gl->glUseProgram(0);
        glPopMatrix();
    }

    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}

}  // namespace corvinel
