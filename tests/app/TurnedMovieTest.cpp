// Movies tagged to be shown turned (a phone's portrait clip), played into the view and read
// back from GL: their top row is drawn at the top, at the size they are shown.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include "app/render/TrailRenderer.h"
#include "app/view/MyView.h"
#include "sources/Movie.h"
#include "support/Clips.h"
#include "support/ReadBack.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

class TurnedMovie : public ::testing::TestWithParam<int> {};

TEST_P(TurnedMovie, ShowsItsTopRowAtTheTop) {
    const int rotation = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("turned.mp4")).toStdString();
    ASSERT_TRUE(clips::makeTurnedClip(path, rotation));

    auto view = std::make_unique<MyView>();
    view->resize(160, 120);
    QSignalSpy ready(view.get(), &MyView::openGLInitialized);
    view->show();
    ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
    ASSERT_TRUE(view->renderer()->ready());
    TrailRenderer& renderer = *view->renderer();
    RendererHooks::displayLink(renderer)->setManual(true);

    std::string error;
    std::unique_ptr<Movie> movie = Movie::open(path, &error);
    ASSERT_TRUE(movie) << error;
    // As the view opens a movie, without the window fit that would resize this view.
    renderer.changeLook([&](TrailLook& look) { look.source = movie->naturalSize(); });
    movie->attach(renderer.frameQueue());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            EXPECT_TRUE(RendererHooks::displayLink(renderer)->tick(TimeStamp::current(), 20000));
            return RendererHooks::trailSize(renderer) > 0;
        },
        20000));

    // The upright picture is half as wide as tall: at the default camera it fills the view's
    // height, 60 of its 160 pixels across, centred. Read-back rows count from the bottom.
    const int left = 80 - 15, right = 80 + 15, top = 60 + 30, bottom = 60 - 30;
    const struct {
        int x, y;
        Rgba colour;
        const char* name;
    } quadrants[] = {{left, top, {255, 0, 0, 255}, "red top left"},
                     {right, top, {0, 255, 0, 255}, "green top right"},
                     {left, bottom, {0, 0, 255, 255}, "blue bottom left"},
                     {right, bottom, {255, 255, 255, 255}, "white bottom right"}};
    const ReadBack px = renderAndRead(renderer, 160, 120);
    for (const auto& q : quadrants) {
        const Rgba got = px.at(q.x, q.y);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[k], q.colour[k], 12)
                << q.name << ": got " << got[0] << "," << got[1] << "," << got[2];
        }
    }
    // Beside the picture the view stays clear.
    EXPECT_EQ(px.at(30, 60)[3], 0);
    EXPECT_EQ(px.at(130, 60)[3], 0);
    movie.reset();
}

INSTANTIATE_TEST_SUITE_P(Rotations, TurnedMovie, ::testing::Values(0, 90, 180, 270),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "By" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace corvinel
