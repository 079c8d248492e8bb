// Render time per frame of the trail at several lengths in a 1008x756 view, beside the floor:
// the same textured quads drawn with no depth projection and no sort.
#include <GL/gl.h>
#include <GL/glu.h>

#include <sys/resource.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/render/TrailPaint.h"
#include "app/render/TrailRenderer.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "tests/support/RendererHooks.h"

using namespace corvinel;

namespace {

// 1008 by 756 is 4:3, the shape of the 640 by 480 pictures fed below, so both renderers fill the
// view alike. The second table uses a larger view.
constexpr int kWidth = 1008, kHeight = 756;

// User and system time of the whole process, all threads together, so only the difference of two
// readings says anything, and work on other threads counts in it.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The steady clock has an arbitrary zero but never steps back: subtract two readings, never use
// one alone.
double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The floor: what any renderer of this trail has to do, and nothing more.
void drawFloor(const std::vector<FrameTextureRef>& frames, float aspect) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0, 0, -3.73);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const int n = static_cast<int>(frames.size());
    // Drawn from the last frame to the first, which is the farthest to the nearest, so blending
    // comes out right without a sort.
    for (int i = n - 1; i >= 0; --i) {
        glPushMatrix();
        glTranslated(0, 0, -i / 5.0);
        glScalef(aspect, 1, 1);
        // Frame 0 is solid and the rest fade linearly: of 11 frames the last has alpha 1 - 10/11,
        // about 0.09. It never reaches 0, so every quad is really blended.
        glColor4f(1, 1, 1, 1.0f - float(i) / float(n));
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, frames[i]->name());
        glBegin(GL_QUADS);
        // The texture's t runs downward: t = 1 goes to the bottom edge, so the picture's first row
        // lands at the top.
        glTexCoord2f(0, 1);
        glVertex2f(-1, -1);
        glTexCoord2f(0, 0);
        glVertex2f(-1, 1);
        glTexCoord2f(1, 0);
        glVertex2f(1, 1);
        glTexCoord2f(1, 1);
        glVertex2f(1, -1);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glPopMatrix();
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glFlush();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MyView view;
    view.failures().setQuiet(true);
    view.resize(kWidth, kHeight);
    QSignalSpy ready(&view, &MyView::openGLInitialized);
    view.show();
    // ready() is asked first because the signal may already have come during show(); waiting for
    // it then would run the full 10 s and fail.
    if (!view.renderer()->ready() && !ready.wait(10000)) {
        std::fprintf(stderr, "bench_render: OpenGL could not be set up\n");
        return 1;
    }
    TrailRenderer& renderer = *view.renderer();
    DisplayLink* link = RendererHooks::displayLink(renderer);
    link->setManual(true);
    renderer.changeLook([&](TrailLook& look) { look.source = {640, 480}; });
    auto producer = renderer.frameQueue().attach(FrameProducer::Timing::AtOnce);
    auto feed = [&](int64_t n) {
        PicturePtr pic = producer->acquire(640, 480);
        // One value for every byte, from 40 to 239: picture 0 gets 40, 199 gets 239, 200 gets 40
        // again. Neighbours in the trail thus differ.
        std::memset(pic->data, static_cast<int>(40 + n % 200), pic->bytes());
        pic->sequence = n;
        producer->deliver(std::move(pic));
    };

    // At least 1, since the times are divided by it; an argument that is no number reads as 0 and
    // becomes 1.
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    std::printf("%-8s %14s %14s %8s\n", "length", "render ms", "floor ms", "ratio");
    int64_t sequence = 0;
    for (int length : {1, 11, 51, 101}) {
        renderer.changeLook([&](TrailLook& look) { look.length = static_cast<uint32_t>(length); });
        for (int i = 0; i < length; ++i) {
            feed(sequence++);
            // One tick for each picture, so that the trail grows by one at a time to its full
            // length before anything is timed.
            link->tick(TimeStamp::current());
        }
        // The floor draws its own copies of textures of the same size.
        std::vector<FrameTextureRef> floorFrames;
        RendererHooks::onDisplayThread(renderer, [&] {
            for (int i = 0; i < length; ++i) {
                // Fed and copied within one call on the display thread, so that each copy follows
                // its own picture directly.
                feed(sequence++);
                FrameTextureRef t;
                RendererHooks::textureContext(renderer)->copyImageForTime(TimeStamp::current(), &t);
                floorFrames.push_back(t);
            }
        });
        // Starts above any real time, so the first round always replaces it.
        double best[2] = {1e9, 1e9};
        for (int round = 0; round < 5; ++round) {
            // The two take turns within each round, so a slow spell of the machine falls on both;
            // the least of the five rounds is kept.
            for (int which = 0; which < 2; ++which) {
                double elapsed = 0;
                RendererHooks::onDisplayThread(renderer, [&] {
                    // Waits out GPU work left from before, which would otherwise be charged to the
                    // first render.
                    glFinish();
                    const double start = seconds();
                    for (int i = 0; i < iterations; ++i) {
                        if (which == 0) {
                            RendererHooks::renderForTime(renderer, TimeStamp::current());
                        } else {
                            drawFloor(floorFrames, 640.0f / 480.0f);
                        }
                        // Inside the timing: without it only the issuing of commands would be
                        // measured, not the drawing.
                        glFinish();
                    }
                    elapsed = (seconds() - start) / iterations;
                });
                best[which] = std::min(best[which], elapsed);
            }
        }
        // The textures are let go on the display thread, where they were made, before the vector
        // itself ends on this one.
        RendererHooks::onDisplayThread(renderer, [&] { floorFrames.clear(); });
        std::printf("%-8d %14.3f %14.3f %8.3f\n", length, best[0] * 1e3, best[1] * 1e3,
                    best[0] / best[1]);
    }

    // A long trail of 1080p pictures seen from the side, as the README's pictures show it:
    // most frames are drawn a quarter of their size or less. Its pictures drawn alone, as
    // before mipmaps, beside the same pictures with their mipmaps sampled trilinearly.
    view.resize(1920, 1080);
    // Waits for the renderer's surface, not just the widget, to grow: the scenes below take their
    // viewport from it.
    if (!QTest::qWaitFor([&] { return renderer.surfaceSize().width >= 1920; }, 5000)) {
        std::fprintf(stderr, "bench_render: the view did not grow to 1920x1080\n");
        return 1;
    }
    // At 4 bytes a pixel a picture is about 8.3 MB, so a set of 51 is some 423 MB, and both sets
    // are held at once.
    constexpr int kSideLength = 51, kW = 1920, kH = 1080;
    std::vector<FrameTextureRef> side[2];
    auto* textures = RendererHooks::textureContext(renderer);
    for (int mipmapped = 0; mipmapped < 2; ++mipmapped) {
        RendererHooks::onDisplayThread(renderer, [&] {
            for (int i = 0; i < kSideLength; ++i) {
                PicturePtr pic = producer->acquire(kW, kH, mipmapped != 0);
                for (int y = 0; y < kH; ++y) {
                    // Rows are stepped by the stride, which may be more than kW * 4 bytes.
                    uint8_t* row = pic->data + static_cast<size_t>(y) * pic->stride;
                    for (int x = 0; x < kW; ++x) {
                        // The casts wrap at 256, and i shifts the pattern, so each picture has
                        // fine detail and differs from the next.
                        row[x * 4] = static_cast<uint8_t>(x + i * 7);
                        row[x * 4 + 1] = static_cast<uint8_t>(y * 3);
                        row[x * 4 + 2] = static_cast<uint8_t>((x ^ y) + i);
                        row[x * 4 + 3] = 255;
                    }
                }
                // True because every fourth byte above is 255; change the two together.
                pic->opaque = true;
                pic->makeChain();  // as the decoder makes it
                FrameTextureRef t;
                textures->upload(*pic, &t);
                side[mipmapped].push_back(t);
            }
        });
    }
    Orientation pose = Camera::kDefaultPose;
    pose.x = -1.3;
    pose.z += -7;
    pose.longitude = -35;
    pose.latitude = 12;
    std::printf("\ntrail %d of %dx%d pictures from the side in a %dx%d view (best of 5 rounds):\n",
                kSideLength, kW, kH, view.width(), view.height());
    std::printf("%-22s %12s %14s\n", "", "render ms", "cpu ms/render");
    for (const bool spinning : {false, true}) {
        double best[2][2] = {{1e9, 1e9}, {1e9, 1e9}};  // [mipmapped][wall, cpu]
        for (int round = 0; round < 5; ++round) {
            for (int mipmapped = 0; mipmapped < 2; ++mipmapped) {
                TrailScene scene;
                for (const auto& t : side[mipmapped]) {
                    // Plain pointers: the vectors in side own the textures and must outlast the
                    // scene.
                    scene.frames.push_back(t.get());
                }
                scene.pose = pose;
                scene.viewport = renderer.surfaceSize();
                scene.aspect = float(kW) / float(kH);
                scene.spinning = spinning;
                double wall = 0, cpu = 0;
                RendererHooks::onDisplayThread(renderer, [&] {
                    glFinish();
                    const double start = seconds(), cpuStart = cpuSeconds();
                    // A quarter of the iterations, plus one so that it is never 0: 40 gives 11.
                    // Both divisions below must use the same count.
                    for (int i = 0; i < iterations / 4 + 1; ++i) {
                        paintTrail(scene);
                        glFinish();
                    }
                    wall = (seconds() - start) / (iterations / 4 + 1);
                    cpu = (cpuSeconds() - cpuStart) / (iterations / 4 + 1);
                });
                // Wall and CPU minima are kept apart and may come from different rounds.
                best[mipmapped][0] = std::min(best[mipmapped][0], wall);
                best[mipmapped][1] = std::min(best[mipmapped][1], cpu);
            }
        }
        for (int mipmapped = 0; mipmapped < 2; ++mipmapped) {
            std::printf("%-22s %12.2f %14.2f\n",
                        (std::string(spinning ? "spinning, " : "normal, ") +
                         (mipmapped ? "mipmapped" : "pictures alone"))
                            .c_str(),
                        best[mipmapped][0] * 1e3, best[mipmapped][1] * 1e3);
        }
        // Mipmapped over alone, so below 1 the mipmaps win: 2 ms against 3 ms prints 0.67. The aim
        // is only printed and does not change the exit status.
        std::printf("%-22s %12.2f %14.2f   (aim: cpu at most 0.75)\n", "  ratio",
                    best[1][0] / best[0][0], best[1][1] / best[0][1]);
    }
    RendererHooks::onDisplayThread(renderer, [&] {
        side[0].clear();
        side[1].clear();
    });
    // feed() works through this producer and must not be called from here on.
    producer.reset();
    return 0;
}
