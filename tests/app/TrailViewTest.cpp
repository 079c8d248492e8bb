// The trail view under Xvfb: the display tick by hand, and the renderer by pixel read-back.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <dlfcn.h>

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/render/TrailPaint.h"
#include "app/render/TrailRenderer.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "support/Clips.h"
#include "support/ReadBack.h"
#include "support/RendererHooks.h"

namespace {
// Run once, on the display thread, by the next glFlush.
std::function<void()> gAtFlush;
}  // namespace

// The renderer's glFlush comes here first, so that a test can act at the moment a render has
// drawn everything it read but has not yet returned.
extern "C" void glFlush() {
    static const auto real = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "glFlush"));
    if (auto hook = std::exchange(gAtFlush, nullptr)) {
        hook();
    }
    if (real) {
        real();
    }
}

namespace corvinel {
namespace {

class TrailView : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<MyView>();
        view->failures().setQuiet(true);
        view->resize(160, 120);
        QSignalSpy ready(view.get(), &MyView::openGLInitialized);
        view->show();
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        ASSERT_TRUE(view->renderer()->ready());
        link().setManual(true);
        setLook([&](TrailLook& look) { look.source = {160, 120}; });
        producer = view->renderer()->frameQueue().attach(FrameProducer::Timing::AtOnce);
        tick();  // present whatever the set-up left to draw
    }
    void TearDown() override {
        producer.reset();
        view.reset();
    }

    DisplayLink& link() { return *RendererHooks::displayLink(*view->renderer()); }
    void setLook(const std::function<void(TrailLook&)>& change) {
        view->renderer()->changeLook(change);
    }

    // A picture painted by fill(x, y) -> colour, rows top first; marked opaque, as a source
    // would mark it, when every alpha is 255.
    template <typename Fill>
    void deliver(int64_t sequence, Fill fill, int w = 16, int h = 12) {
        PicturePtr pic = producer->acquire(w, h);
        bool opaque = true;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Rgba c = fill(x, y);
                putColour(pic->data + y * pic->stride + x * 4, c);
                opaque = opaque && c[3] == 255;
            }
        }
        pic->sequence = sequence;
        pic->opaque = opaque;
        ASSERT_TRUE(producer->deliver(std::move(pic)));
    }
    void deliverSolid(int64_t sequence, Rgba c) {
        deliver(sequence, [c](int, int) { return c; });
    }
    void tick() { ASSERT_TRUE(link().tick(TimeStamp::current(), 20000)); }
    void deliverAndTick(int64_t sequence, Rgba c = {255, 255, 255, 255}) {
        deliverSolid(sequence, c);
        tick();
    }

    // Renders on the display thread and reads the back buffer; rows bottom first.
    ReadBack render() { return renderAndRead(*view->renderer(), 160, 120); }
    static void expectNear(Rgba got, Rgba want, int tolerance = 3) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(got[k], want[k], tolerance) << "channel " << k;
        }
    }

    std::unique_ptr<MyView> view;
    FrameProducerRef producer;
};

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

TEST_F(TrailView, EmptyTrailClearsToTransparentBlackAndStillCounts) {
    view->renderer()->setHint(QImage());  // the clear alone, without the empty view's hint
    const int renders = view->renderer()->renderRate().count();
    const auto px = render();
    for (auto [x, y] : {std::pair{0, 0}, {80, 60}, {159, 119}}) {
        expectNear(px.at(x, y), {0, 0, 0, 0}, 0);
    }
    EXPECT_TRUE(RendererHooks::needToFlush(*view->renderer()));
    EXPECT_EQ(view->renderer()->renderRate().count(), std::min(renders + 1, FrameRate::kMaxCount));
}

// Light grey pixels, as the hint's text is.
int greyPixels(const ReadBack& px) {
    int grey = 0;
    for (int y = 0; y < px.height; ++y) {
        for (int x = 0; x < px.width; ++x) {
            const Rgba c = px.at(x, y);
            grey += std::min({c[0], c[1], c[2]}) > 64;
        }
    }
    return grey;
}

TEST_F(TrailView, EmptyViewShowsItsHintUntilAPictureArrives) {
    ASSERT_TRUE(RendererHooks::hasHint(*view->renderer()));
    const ReadBack empty = render();
    EXPECT_GT(greyPixels(empty), 40);
    // Light text in the middle, the clear at the corners.
    expectNear(empty.at(0, 0), {0, 0, 0, 0}, 0);
    expectNear(empty.at(159, 119), {0, 0, 0, 0}, 0);

    deliverAndTick(1, kBlue);
    const ReadBack shown = render();
    EXPECT_EQ(greyPixels(shown), 0);
    for (auto [x, y] : {std::pair{80, 60}, {40, 60}, {120, 60}, {80, 50}, {80, 70}}) {
        expectNear(shown.at(x, y), kBlue);
    }
}

TEST_F(TrailView, ChoosingASourceTakesTheHintAwayForGood) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(clips::makeTurnedClip(path.toStdString(), 0));
    ASSERT_TRUE(view->sources().openMovie(path)) << view->failures().last().toStdString();
    EXPECT_FALSE(RendererHooks::hasHint(*view->renderer()));
    // Nor does it come back with a later failure that leaves the source as it was.
    EXPECT_FALSE(view->sources().openMovie(dir.filePath(QStringLiteral("missing.mp4"))));
    EXPECT_FALSE(RendererHooks::hasHint(*view->renderer()));
    view->sources().disposeSource();
    EXPECT_FALSE(RendererHooks::hasHint(*view->renderer()));
}

TEST_F(TrailView, OneFrameAtTheDefaultCameraFillsTheViewOpaque) {
    deliverAndTick(1, kGreen);
    const auto px = render();
    for (auto [x, y] : {std::pair{2, 2}, {80, 60}, {157, 117}, {2, 117}, {157, 2}}) {
        expectNear(px.at(x, y), kGreen);
    }
}

TEST_F(TrailView, TopRowOfAPictureIsDrawnAtTheTopAndFlippingMirrorsIt) {
    // Left half red, right half green, top rows blue.
    deliver(1, [](int x, int y) { return y < 3 ? kBlue : (x < 8 ? kRed : kGreen); });
    tick();
    auto px = render();
    expectNear(px.at(20, 60), kRed);
    expectNear(px.at(140, 60), kGreen);
    expectNear(px.at(80, 115), kBlue);  // read-back rows are bottom first
    setLook([&](TrailLook& look) { look.mirrored = true; });
    px = render();
    expectNear(px.at(20, 60), kGreen);
    expectNear(px.at(140, 60), kRed);
    expectNear(px.at(80, 115), kBlue);
}

TEST_F(TrailView, SeenFromBehindOlderFramesFadeOverTheNewestDrawnFirst) {
    setLook([&](TrailLook& look) { look.length = 3; });
    deliverAndTick(0, kBlue);   // oldest: opacity 1/3
    deliverAndTick(1, kGreen);  // opacity 2/3
    deliverAndTick(2, kRed);    // newest: opaque, farthest from a camera behind the trail
    view->renderer()->moveCamera(
        [](Camera& camera) { camera.rotateX(180, 0, TimeStamp::current()); });
    const auto px = render();
    // Red, then green at 2/3 over it, then blue at 1/3 over that.
    const double r = 255 * (1.0 / 3) * (2.0 / 3), g = 255 * (2.0 / 3) * (2.0 / 3), b = 255 / 3.0;
    expectNear(px.at(80, 60), {int(r + 0.5), int(g + 0.5), int(b + 0.5), px.at(80, 60)[3]}, 4);
}

TEST_F(TrailView, FromTheFrontTheNewestFrameHidesTheOlderOnes) {
    setLook([&](TrailLook& look) { look.length = 6; });
    for (int i = 0; i < 5; ++i) {
        deliverAndTick(i, i == 4 ? kRed : kGreen);
    }
    expectNear(render().at(80, 60), kRed);
}

TEST_F(TrailView, FramePlacementStepsBackAndSpinsOnlyInSpinningMode) {
    for (bool spinning : {false, true}) {
        setLook([&](TrailLook& look) {
            look.mode = spinning ? TrailMode::Spinning : TrailMode::Normal;
        });
        GLdouble m[16];
        const bool spins = view->renderer()->look().spinning();
        RendererHooks::onDisplayThread(*view->renderer(), [&] {
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            transformTrailFrame(3, spins);
            glGetDoublev(GL_MODELVIEW_MATRIX, m);
        });
        const double angle = spinning ? 15.0 * M_PI / 180 : 0.0;
        EXPECT_NEAR(m[0], std::cos(angle), 1e-6);
        EXPECT_NEAR(m[1], std::sin(angle), 1e-6);
        EXPECT_NEAR(m[14], -0.6, 1e-6);
    }
}

TEST_F(TrailView, ZoomingMovesTheCameraOncePerRenderUpToTheNearLimit) {
    view->renderer()->setZooming(0.15);
    for (int i = 0; i < 10; ++i) {
        render();
    }
    EXPECT_NEAR(view->renderer()->camera().orientationForTime(TimeStamp::current()).z, -2.23, 1e-9);
    for (int i = 0; i < 10; ++i) {
        render();
    }
    EXPECT_NEAR(view->renderer()->camera().orientationForTime(TimeStamp::current()).z, -1.5, 1e-12);
    view->renderer()->setZooming(0);
}

TEST_F(TrailView, WhatTheRendererLeavesOutChangesNoPixel) {
    // Each case is rendered as planned and with every frame drawn, blended and depth tested
    // on a cleared buffer, each time over a back buffer filled with something else.
    const struct {
        const char* name;
        uint32_t length;
        double longitude, latitude, dx, dy, dz;
        bool spinning, flipped, opaque;
        SizeF movie;
    } cases[] = {
        {"head on", 6, 0, 0, 0, 0, 0, false, false, true, {160, 120}},
        {"head on, spinning, flipped", 6, 0, 0, 0, 0, 0, true, true, true, {160, 120}},
        {"square movie, spinning", 6, 0, 0, 0, 0, 0, true, false, true, {120, 120}},
        {"one frame, head on", 1, 0, 0, 0, 0, 0, false, false, true, {160, 120}},
        {"one frame, orbited", 1, 30, 10, 0, 0, 0, false, false, true, {160, 120}},
        {"orbited", 6, 30, 10, 0, 0, 0, false, false, true, {160, 120}},
        {"orbited, spinning, translucent", 6, 30, 10, 0, 0, 0, true, false, false, {160, 120}},
        {"panned and zoomed out", 6, 0, 0, 0.8, 0.4, -3, true, false, true, {160, 120}},
        {"nearest the camera may come", 6, 0, 0, 0.3, 0, 5, false, false, true, {160, 120}},
        {"from behind", 6, 180, 0, 0, 0, 0, false, false, true, {160, 120}},
        {"from behind, past the eye", 21, 180, 0, 0, 0, 0, true, false, true, {160, 120}},
        {"edge on", 6, 90, 0, 0, 0, 0, false, false, true, {160, 120}},
        {"eye among the frames", 6, 100, 0, 0, 0, 0, false, false, true, {160, 120}},
        {"far away", 6, 0, 0, 0, 0, -400, false, false, true, {160, 120}},
    };
    int64_t sequence = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->renderer()->resetCamera();
        setLook([&](TrailLook& look) {
            look = {c.length, c.spinning ? TrailMode::Spinning : TrailMode::Normal, c.flipped,
                    c.movie};
        });
        for (uint32_t i = 0; i < c.length; ++i) {
            const int k = static_cast<int>(sequence);
            deliver(sequence++, [k, &c](int x, int y) {
                return Rgba{(x * 16 + k * 40) % 256, (y * 21 + k * 30) % 256,
                            (x * y * 7 + k * 50) % 256, c.opaque ? 255 : (x * 13 + y * 9) % 256};
            });
            tick();
        }
        view->renderer()->moveCamera([&](Camera& camera) {
            const TimeStamp now = TimeStamp::current();
            camera.panX(c.dx, c.dy, c.dz, now);
            camera.rotateX(c.longitude, c.latitude, now);
        });
        // Both through the framebuffer with depth, so that the driver samples the pictures
        // the same way (without depth it takes another path, which rounds a little apart).
        RendererHooks::setAlwaysThroughDepth(*view->renderer(), true);
        std::vector<uint8_t> pictures[2];
        for (const bool exhaustive : {false, true}) {
            RendererHooks::onDisplayThread(*view->renderer(), [] {
                glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
                glClearDepth(0);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                glClearDepth(1);
            });
            RendererHooks::setExhaustive(*view->renderer(), exhaustive);
            pictures[exhaustive] = render().pixels;
        }
        RendererHooks::setExhaustive(*view->renderer(), false);
        RendererHooks::setAlwaysThroughDepth(*view->renderer(), false);
        size_t differing = 0;
        for (size_t p = 0; p + 3 < pictures[0].size(); p += 4) {
            differing += !std::equal(&pictures[0][p], &pictures[0][p] + 4, &pictures[1][p]);
        }
        EXPECT_EQ(differing, 0u);
        // And as the view draws it, straight into its window where it can: the same picture
        // but for the driver's rounding between texels.
        const std::vector<uint8_t> direct = render().pixels;
        int worst = 0;
        for (size_t p = 0; p < direct.size(); ++p) {
            worst = std::max(worst, std::abs(direct[p] - pictures[0][p]));
        }
        EXPECT_LE(worst, 3);
    }
}

TEST_F(TrailView, OlderFramesDrawnSmallComeCloserToASupersampledPictureAndTheNewestStaysExact) {
    // A fine checkerboard over a gradient, drawn two and a half times smaller than it is: the
    // picture alone aliases there, its mipmaps much less. The reference is the same frame
    // drawn from the picture alone at four times the size, each 4x4 block averaged.
    constexpr int kW = 128, kH = 96;
    PicturePtr pic = producer->acquire(kW, kH, true);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = pic->data + y * pic->stride + x * 4;
            const bool white = (x + y) % 2 == 0;
            p[0] = white ? 255 : 0;
            p[1] = static_cast<uint8_t>(white ? 255 - x : x);
            p[2] = static_cast<uint8_t>(white ? 200 : y * 2);
            p[3] = 255;
        }
    }
    pic->opaque = true;
    TextureContext* textures = RendererHooks::textureContext(*view->renderer());
    FrameTextureRef alone, mipmapped;
    ASSERT_TRUE(RendererHooks::onDisplayThread(*view->renderer(), [&] {
        textures->upload(*pic, &alone);
        pic->makeChain();  // as the source makes it for a long trail
        textures->upload(*pic, &mipmapped);
    }));
    view->renderer()->frameQueue().recycle(std::move(pic));
    ASSERT_TRUE(alone && mipmapped);
    EXPECT_EQ(alone->levels(), 1);
    EXPECT_EQ(mipmapped->levels(), 8);  // 128x96 down to 1x1

    Orientation far = Camera::kDefaultPose;
    far.z -= 8;
    // The frame in front (index 0), or an older one behind nothing (index 1 of 2).
    auto picture = [&](const FrameTextureRef& frame, bool older, int scale) {
        auto still = std::make_shared<TrailRenderer::Still>();
        still->scene.frames = older ? std::vector<const FrameTexture*>{nullptr, frame.get()}
                                    : std::vector<const FrameTexture*>{frame.get()};
        still->scene.pose = far;
        still->scene.viewport = {160.0f * scale, 120.0f * scale};
        still->scene.aspect = float(kW) / float(kH);
        still->held = {frame};
        QString error;
        const QImage image = view->renderer()->renderStill(still, 160 * scale, 120 * scale, &error);
        EXPECT_FALSE(image.isNull()) << error.toStdString();
        return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    };
    // Mean difference per channel from the 4x4 average of the reference, over the pixels
    // inside the frame (those whose 16 samples all have some alpha).
    auto error = [](const QImage& got, const QImage& reference) {
        double sum = 0;
        int pixels = 0;
        for (int y = 0; y < got.height(); ++y) {
            for (int x = 0; x < got.width(); ++x) {
                auto sample = [&](int k, int c) {
                    return reference.constScanLine(y * 4 + k / 4)[(x * 4 + k % 4) * 4 + c];
                };
                bool inside = true;
                for (int k = 0; k < 16; ++k) {
                    inside = inside && sample(k, 3) > 0;
                }
                if (!inside) {
                    continue;
                }
                ++pixels;
                for (int c = 0; c < 4; ++c) {
                    int total = 0;
                    for (int k = 0; k < 16; ++k) {
                        total += sample(k, c);
                    }
                    sum += std::abs(got.constScanLine(y)[x * 4 + c] - total / 16.0);
                }
            }
        }
        EXPECT_GT(pixels, 1000);  // the frame is a fair part of the view
        return sum / (std::max(pixels, 1) * 4.0);
    };
    const QImage reference = picture(alone, true, 4);
    const double aliased = error(picture(alone, true, 1), reference);
    const double filtered = error(picture(mipmapped, true, 1), reference);
    EXPECT_GT(aliased, 4.0);  // the pattern is there, drawn small enough to alias
    EXPECT_LT(filtered, aliased * 0.5) << "picture alone " << aliased << ", mipmapped " << filtered;

    // In front it is drawn from the picture alone, its mipmaps there or not.
    const QImage front = picture(alone, false, 1);
    EXPECT_EQ(front, picture(mipmapped, false, 1));
}

// The chains are the sources' to make, on their own threads: the display asks for them while
// the trail is longer than one frame and uploads the levels a picture carries, halving none.
TEST_F(TrailView, ATrailLongerThanOneFrameAsksForMipmapsAndUploadsTheChainsItIsGiven) {
    FrameQueue& queue = view->renderer()->frameQueue();
    deliverAndTick(0, kGreen);
    EXPECT_FALSE(queue.mipmaps());
    setLook([&](TrailLook& look) { look.length = 3; });
    deliverAndTick(1, kGreen);  // a picture without its chain
    EXPECT_TRUE(producer->mipmaps());
    PicturePtr pic = producer->acquire(16, 12, true);
    std::memset(pic->data, 0x80, pic->bytes());
    pic->makeChain();
    ASSERT_TRUE(producer->deliver(std::move(pic)));
    tick();
    const auto frames = RendererHooks::trailFrames(*view->renderer());
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0]->levels(), 5);  // 16x12 down to 1x1
    EXPECT_EQ(frames[0]->bytes(), size_t(16 * 12 + 8 * 6 + 4 * 3 + 2 * 1 + 1) * 4);
    EXPECT_EQ(frames[1]->levels(), 1);
    EXPECT_EQ(frames[1]->bytes(), 16 * 12 * 4u);

    setLook([&](TrailLook& look) { look.length = 1; });
    deliverAndTick(3, kGreen);
    EXPECT_FALSE(queue.mipmaps());
}

TEST_F(TrailView, TickWithLengthOneReplacesTheFrame) {
    deliverAndTick(1);
    deliverAndTick(2);
    EXPECT_EQ(RendererHooks::trailSequences(*view->renderer()), std::vector<int64_t>{2});
}

TEST_F(TrailView, TickGrowsTheTrailToItsLengthAndALowerLengthWaitsForTheNextImage) {
    setLook([&](TrailLook& look) { look.length = 11; });
    for (int i = 0; i < 14; ++i) {
        deliverAndTick(i);
        EXPECT_EQ(RendererHooks::trailSize(*view->renderer()), std::min<size_t>(i + 1, 11));
    }
    EXPECT_EQ(RendererHooks::trailSequences(*view->renderer()).front(), 13);
    EXPECT_EQ(RendererHooks::trailSequences(*view->renderer()).back(), 3);

    setLook([&](TrailLook& look) { look.length = 21; });
    for (int i = 14; i < 40; ++i) {
        deliverAndTick(i);
    }
    ASSERT_EQ(RendererHooks::trailSize(*view->renderer()), 21u);
    setLook([&](TrailLook& look) { look.length = 16; });
    tick();
    EXPECT_EQ(RendererHooks::trailSize(*view->renderer()), 21u);
    deliverAndTick(40);
    EXPECT_EQ(RendererHooks::trailSize(*view->renderer()), 16u);
}

TEST_F(TrailView, TrailStaysWithinItsMemoryBudget) {
    const size_t frameBytes = 16 * 12 * 4;
    // Three frames, and the picture buffer kept for the next delivery.
    RendererHooks::setTrailBudget(*view->renderer(), 4 * frameBytes);
    setLook([&](TrailLook& look) { look.length = 11; });
    for (int i = 0; i < 6; ++i) {
        deliverAndTick(i);
    }
    EXPECT_EQ(RendererHooks::trailSequences(*view->renderer()), (std::vector<int64_t>{5, 4, 3}));
}

// One budget for all: what the source's decoder holds beside the trail comes out of it.
TEST_F(TrailView, TrailYieldsToWhatTheSourceHoldsWithinTheOneBudget) {
    const size_t frameBytes = 16 * 12 * 4;
    RendererHooks::setTrailBudget(*view->renderer(), 4 * frameBytes);
    setLook([&](TrailLook& look) { look.length = 11; });
    producer->setSourceBytes(4 * frameBytes);
    for (int i = 0; i < 6; ++i) {
        deliverAndTick(i);
    }
    EXPECT_EQ(RendererHooks::trailSequences(*view->renderer()), (std::vector<int64_t>{5}));
    producer->setSourceBytes(0);
    RendererHooks::setTrailBudget(*view->renderer(), 100 * frameBytes);
    for (int i = 6; i < 12; ++i) {
        deliverAndTick(i);
    }
    EXPECT_EQ(RendererHooks::trailSize(*view->renderer()), 7u);
}

TEST_F(TrailView, APictureTooLargeForATextureIsDroppedAndTheViewGoesOn) {
    // Only that picture is lost: the trail keeps what it had, at the default length too.
    const struct {
        uint32_t length;
        std::vector<int64_t> after;
    } cases[] = {{3, {3, 1}}, {1, {3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        setLook([&](TrailLook& look) { look.length = c.length; });
        deliverAndTick(1);
        const int tooWide = RendererHooks::textureContext(*view->renderer())->maxTextureSize() + 1;
        deliver(
            2, [](int, int) { return kRed; }, tooWide, 1);
        tick();
        EXPECT_EQ(RendererHooks::trailSequences(*view->renderer()), std::vector<int64_t>{1});
        deliverAndTick(3);
        EXPECT_EQ(RendererHooks::trailSequences(*view->renderer()), c.after);
    }
}

TEST_F(TrailView, IdleTickRendersNothingAndTakesNoLock) {
    tick();  // present anything pending
    const int renders = view->renderer()->renderRate().count();
    const uint64_t ticks = link().ticks();
    RendererHooks::locked(*view->renderer(), [&] {
        // Were the tick to wait for the lock, it would not finish while we hold it.
        EXPECT_TRUE(link().tick(TimeStamp::current(), 2000));
    });
    EXPECT_EQ(link().ticks(), ticks + 1);
    EXPECT_EQ(view->renderer()->renderRate().count(), renders);
}

TEST_F(TrailView, MovingCameraRendersAndPresentsOnEveryTick) {
    tick();
    view->renderer()->moveCamera([](Camera& camera) { camera.animateTo(Camera(), 60.0); });
    const int before = view->renderer()->renderRate().count();
    for (int i = 0; i < 5; ++i) {
        tick();
        EXPECT_FALSE(RendererHooks::needToFlush(*view->renderer()));
    }
    EXPECT_EQ(view->renderer()->renderRate().count(), std::min(before + 5, FrameRate::kMaxCount));
}

TEST_F(TrailView, RedrawRequestRendersAndPresentsAtOnce) {
    tick();
    const int before = view->renderer()->renderRate().count();
    ASSERT_LT(before, FrameRate::kMaxCount);
    // A hand-driven link only keeps the wake-up: this one runs, its refreshes a second
    // apart. The window's own redraws may add renders of their own while the test waits.
    link().setRefreshRate(1);
    link().setManual(false);
    view->renderer()->redraw();
    QTRY_VERIFY_WITH_TIMEOUT(view->renderer()->renderRate().count() > before, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!RendererHooks::needToFlush(*view->renderer()), 2000);
}

TEST_F(TrailView, ARequestMadeWhileARenderFinishesGetsARenderOfItsOwn) {
    deliverAndTick(1);
    ASSERT_FALSE(RendererHooks::needToRender(*view->renderer()));
    // A command or a resize that comes once the render has read the view's state: that
    // render cannot show it, so it must not count as done.
    gAtFlush = [this] { RendererHooks::setNeedToRender(*view->renderer()); };
    RendererHooks::setNeedToRender(*view->renderer());
    tick();
    EXPECT_FALSE(gAtFlush);
    EXPECT_TRUE(RendererHooks::needToRender(*view->renderer()));
    const int renders = view->renderer()->renderRate().count();
    tick();
    EXPECT_EQ(view->renderer()->renderRate().count(), std::min(renders + 1, FrameRate::kMaxCount));
    EXPECT_FALSE(RendererHooks::needToRender(*view->renderer()));
}

TEST_F(TrailView, CameraResetGivesADefaultCameraAndAsksForARender) {
    view->renderer()->moveCamera(
        [](Camera& camera) { camera.panX(1, 1, -5, TimeStamp::current()); });
    tick();
    view->renderer()->resetCamera();
    EXPECT_TRUE(RendererHooks::needToRender(*view->renderer()));
    EXPECT_EQ(view->renderer()->camera().orientationForTime(TimeStamp::current()),
              Camera::kDefaultPose);
}

}  // namespace
}  // namespace corvinel
