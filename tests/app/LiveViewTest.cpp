// The live command on a real window under Xvfb, with a stand-in camera (FFmpeg's lavfi
// device): one source at a time, mirrored drawing by pixel read-back, the hand-over to a
// movie and back, and a camera that is missing or goes away.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/MyView.h"
#include "app/MyWindow.h"
#include "app/TrailRenderer.h"
#include "core/Camera.h"
#include "sources/LiveVideo.h"
#include "support/ReadBack.h"

namespace corvinel {
namespace {

constexpr Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255},
    kWhite{255, 255, 255, 255};

// Red left half, blue right half.
constexpr const char* kCamera =
    "lavfi:color=c=red:size=640x480:rate=30,drawbox=x=iw/2:y=0:w=iw/2:h=ih:color=blue:t=fill";

class LiveView : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("CORVINEL_CAPTURE", kCamera, 1);
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->setQuietFailures(true);
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(view->openGLReady() || ready.wait(20000));
        ASSERT_TRUE(view->openGLReady());
        view->renderer()->displayLink()->setManual(true);
    }
    void TearDown() override {
        window.reset();
        unsetenv("CORVINEL_CAPTURE");
    }

    void tick() { ASSERT_TRUE(view->renderer()->displayLink()->tick(TimeStamp::current(), 20000)); }
    // Runs the event loop and the display tick until done() or the time is up.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            QTest::qWait(5);
            view->renderer()->displayLink()->tick(TimeStamp::current(), 20000);
        }
        return true;
    }
    // Waits until the newest frame in the trail is one that arrived after this call.
    bool newFrame() {
        const std::vector<int64_t> before = view->renderer()->trailSequences();
        const int64_t last = before.empty() ? -1 : before.front();
        return pumpUntil([&] {
            const std::vector<int64_t> now = view->renderer()->trailSequences();
            return !now.empty() && (now.front() != last || before.empty());
        });
    }

    // The colours a third of the way in from the left and from the right, mid-height.
    std::pair<Rgba, Rgba> leftAndRight() {
        const ReadBack px = renderAndRead(*view->renderer(), view->width(), view->height());
        return {px.at(px.width / 3, px.height / 2),
                px.at(px.width - 1 - px.width / 3, px.height / 2)};
    }
    static void expectNear(Rgba got, Rgba want, const char* where) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[k], want[k], 16) << where << " channel " << k;
        }
    }

    // A two-second movie with a green left half and a white right half. std::system rather
    // than QProcess: it spawns without fork(), which the thread sanitizer cannot follow.
    QString makeMovie() {
        const QString path = dir.filePath(QStringLiteral("halves.mp4"));
        const QString command = QStringLiteral(
                                    "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                    "'color=c=lime:size=160x120:rate=30:duration=2,"
                                    "drawbox=x=iw/2:y=0:w=iw/2:h=ih:color=white:t=fill' "
                                    "-c:v mpeg4 -q:v 2 -pix_fmt yuv420p '%1'")
                                    .arg(path);
        EXPECT_EQ(std::system(command.toLocal8Bit().constData()), 0) << command.toStdString();
        return path;
    }

    QTemporaryDir dir;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

TEST_F(LiveView, LiveTwiceKeepsOneSourceAndLeavesWindowAndCameraAlone) {
    window->setWindowTitle(QStringLiteral("before"));
    const QSize size = window->size();
    const std::shared_ptr<Camera> camera = view->renderer()->camera();

    view->live(nullptr);
    LiveVideo* first = view->liveVideo();
    ASSERT_NE(first, nullptr);
    view->live(nullptr);
    EXPECT_EQ(view->liveVideo(), first);

    EXPECT_TRUE(view->renderer()->flipped());
    EXPECT_EQ(view->renderer()->movieSize().width, 640);
    EXPECT_EQ(view->renderer()->movieSize().height, 480);
    QTest::qWait(50);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("before"));
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(view->renderer()->camera(), camera);
}

TEST_F(LiveView, LiveFramesAreDrawnMirrored) {
    view->live(nullptr);
    ASSERT_TRUE(view->liveVideo());
    ASSERT_TRUE(newFrame());
    const auto [left, right] = leftAndRight();
    expectNear(left, kBlue, "left");
    expectNear(right, kRed, "right");
}

TEST_F(LiveView, OpeningAMovieStopsTheCaptureAndShowsItUnmirrored) {
    const QString movie = makeMovie();
    view->live(nullptr);
    QPointer<LiveVideo> live = view->liveVideo();
    ASSERT_TRUE(live);
    ASSERT_TRUE(newFrame());

    ASSERT_TRUE(view->openMovie(movie)) << view->lastFailure().toStdString();
    EXPECT_TRUE(live.isNull());
    EXPECT_FALSE(view->renderer()->flipped());
    ASSERT_TRUE(newFrame());
    // The live frame aged out (trail length 1) and no live picture comes after it.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(40);
        tick();
        const auto [left, right] = leftAndRight();
        expectNear(left, kGreen, "left");
        expectNear(right, kWhite, "right");
    }
}

TEST_F(LiveView, AMissingCameraKeepsThePlayingMovieAndSaysWhy) {
    ASSERT_TRUE(view->openMovie(makeMovie())) << view->lastFailure().toStdString();
    const auto* movie = view->movie();
    const SizeF size = view->renderer()->movieSize();
    ASSERT_TRUE(newFrame());

    setenv("CORVINEL_CAPTURE", "v4l2:/dev/video-none", 1);
    view->live(nullptr);
    EXPECT_EQ(view->liveVideo(), nullptr);
    EXPECT_EQ(view->movie(), movie);
    EXPECT_FALSE(view->renderer()->flipped());
    EXPECT_EQ(view->renderer()->movieSize().width, size.width);
    EXPECT_EQ(view->renderer()->movieSize().height, size.height);
    EXPECT_TRUE(view->lastFailure().contains("/dev/video-none"))
        << view->lastFailure().toStdString();
    // Still playing: new movie frames keep arriving.
    EXPECT_TRUE(newFrame());
}

TEST_F(LiveView, ACameraThatGoesAwayIsDroppedReportedAndCanBeChosenAgain) {
    setenv("CORVINEL_CAPTURE", "lavfi:testsrc2=size=640x480:rate=30:duration=0.2", 1);
    view->live(nullptr);
    ASSERT_TRUE(view->liveVideo());
    ASSERT_TRUE(newFrame());
    ASSERT_TRUE(pumpUntil([&] { return view->liveVideo() == nullptr; }));
    EXPECT_TRUE(view->lastFailure().contains("testsrc2")) << view->lastFailure().toStdString();
    EXPECT_GE(view->renderer()->trailSize(), 1u);  // its last frame stays

    setenv("CORVINEL_CAPTURE", kCamera, 1);
    view->live(nullptr);
    EXPECT_TRUE(view->liveVideo());
}

}  // namespace
}  // namespace corvinel
