// The display thread, a producer thread and the main thread all at once, for a few seconds.
// Meant above all for the ThreadSanitizer build.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cstring>
#include <thread>

#include "app/render/TrailRenderer.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

// Runs a feeder thread that delivers small pictures at roughly display pace while the main thread
// cycles through camera, look, zoom and redraw calls on the same renderer. The two threads share
// the stop flag, the delivery count and the frame queue's producer. The loop ends on elapsed time
// and full rate meters, after which the feeder is joined before the producer is released.
TEST(Stress, DisplayProducerAndMainThreadTogether) {
    MyView view;
    view.failures().setQuiet(true);
    view.resize(320, 240);
    QSignalSpy ready(&view, &MyView::openGLInitialized);
    view.show();
    ASSERT_TRUE(view.renderer()->ready() || ready.wait(20000));
    ASSERT_TRUE(view.renderer()->ready());
    view.renderer()->changeLook([&](TrailLook& look) { look.source = {64, 48}; });

    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    auto producer = view.renderer()->frameQueue().attach(FrameProducer::Timing::AtOnce);
    std::thread feeder([&] {
        int64_t n = 0;
        while (!stop.load()) {
            PicturePtr pic = producer->acquire(64, 48);
            // The fill value is cut to one byte, so it wraps: picture 1 is filled with 7, picture
            // 37 with 259 - 256 = 3.
            std::memset(pic->data, static_cast<int>(n * 7), pic->bytes());
            pic->sequence = n++;
            producer->deliver(std::move(pic));
            delivered.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
    });

    // Three seconds at the least, and on until the display has taken and drawn a full meter of
    // frames, however slowly a busy machine runs the threads; a stalled display fails.
    const auto enough = [&] {
        return delivered.load() > 60 &&
               view.renderer()->frameRate().count() == FrameRate::kMaxCount &&
               view.renderer()->renderRate().count() == FrameRate::kMaxCount;
    };
    QElapsedTimer clock;
    clock.start();
    int round = 0;
    while (clock.elapsed() < 3000 || (!enough() && clock.elapsed() < 60000)) {
        // The increment happens here, so the cases below see a round one higher than the one that
        // chose them.
        switch (round++ % 6) {
            case 0:
                view.renderer()->resetCamera();
                break;
            case 1:
                // Lengths stay within 1 to 41: round 2 gives 11, round 8 gives 41, round 14 gives
                // 1 + 70 % 41 = 30 + 1 = 31.
                view.renderer()->changeLook(
                    [&](TrailLook& look) { look.length = 1 + (round * 5) % 41; });
                break;
            case 2:
                view.renderer()->setZooming(round % 4 == 0 ? -0.15 : 0.15);
                break;
            case 3:
                view.renderer()->moveCamera(
                    [](Camera& camera) { camera.animateTo(Camera(), 0.2); });
                break;
            case 4:
                view.renderer()->setZooming(0);
                view.renderer()->changeLook([&](TrailLook& look) {
                    look.mode = (round % 2 == 0) ? TrailMode::Spinning : TrailMode::Normal;
                });
                break;
            case 5:
                view.renderer()->redraw();
                break;
        }
        // Waiting this way keeps the main thread's event loop running between the calls.
        QTest::qWait(5);
        // 41 is the longest length set above. The check must not be fatal: returning here would
        // destroy the feeder while still joinable, which terminates the program.
        EXPECT_LE(RendererHooks::trailSize(*view.renderer()), 41u);
    }
    // The feeder uses the producer and these locals by reference, so it has to finish before the
    // reset.
    stop = true;
    feeder.join();
    producer.reset();

    EXPECT_TRUE(enough()) << delivered.load() << " delivered, "
                          << view.renderer()->frameRate().count() << " taken, "
                          << view.renderer()->renderRate().count() << " drawn";
    EXPECT_GE(RendererHooks::trailSize(*view.renderer()), 1u);
}

}  // namespace
}  // namespace corvinel
