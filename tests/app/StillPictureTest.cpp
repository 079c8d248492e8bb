// A still picture opened in the window: it comes in, and then the display takes nothing more
// while nothing changes; a camera move draws it again.
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "sources/Movie.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

TEST(StillPicture, IsTakenInOnceAndDrawnAgainOnlyWhenTheCameraMoves) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("still.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path));

    auto window = std::make_unique<MyWindow>();
    MyView* view = window->view();
    view->failures().setQuiet(true);
    TrailRenderer& renderer = *view->renderer();
    std::atomic<int> presented{0};
    RendererHooks::setPresentedHook(renderer, [&](const FrameTexture*) { ++presented; });
    QSignalSpy ready(view, &MyView::openGLInitialized);
    window->show();
    ASSERT_TRUE(renderer.ready() || ready.wait(20000));
    ASSERT_TRUE(renderer.ready());
    DisplayLink& link = *RendererHooks::displayLink(renderer);
    link.setManual(true);
    const auto tick = [&] { ASSERT_TRUE(link.tick(TimeStamp::current(), 20000)); };

    ASSERT_TRUE(view->sources().openMovie(path));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tick();
            const Movie* movie = view->sources().movie();
            return movie && movie->waitsAsStill() &&
                   !RendererHooks::trailSequences(renderer).empty() &&
                   RendererHooks::trailSequences(renderer).front() == 1;
        },
        20000))
        << "the picture's two passes were not both taken in, or its decoder does not wait";

    // Nothing comes in any more, however long the display ticks.
    const std::vector<int64_t> trail = RendererHooks::trailSequences(renderer);
    const int taken = renderer.frameRate().count();
    for (int i = 0; i < 30; ++i) {
        tick();
    }
    EXPECT_EQ(RendererHooks::trailSequences(renderer), trail);
    EXPECT_EQ(renderer.frameRate().count(), taken);
    EXPECT_FALSE(RendererHooks::needToRender(renderer));

    // A move of the camera is drawn at the next tick.
    const int before = presented.load();
    renderer.moveCamera([](Camera& camera) { camera.rotateX(10, 0, TimeStamp::current()); });
    tick();
    EXPECT_GT(presented.load(), before);
    EXPECT_EQ(RendererHooks::trailSequences(renderer), trail);
}

}  // namespace
}  // namespace corvinel
