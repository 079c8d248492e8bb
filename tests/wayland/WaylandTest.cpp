// The program on a Wayland desktop, started from its own main under a compositor of the
// test's own (weston, headless): the window opens, draws the movie's first picture, is titled
// by the file (in the title bar Qt draws as well as for the compositor) and fitted to the
// movie's size without a place of its own choosing; SIGTERM, which a compositor with no
// keyboard stands in for a quit with, ends it with status 0; the compositor's end ends it with
// status 1 and one line.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "wayland/Weston.h"

#ifndef CORVINEL_EXECUTABLE
#error "CORVINEL_EXECUTABLE names the program under test"
#endif

namespace corvinel::wayland {
namespace {

constexpr auto kWait = std::chrono::seconds(30);
constexpr QRgb kRed = 0xC02040;
constexpr char kAppId[] = "org.corvinel.Corvinel";

// The fraction of the pixels in `area` within a tolerance of `colour`.
double share(const QImage& shot, const QRect& area, QRgb colour) {
    if (shot.isNull() || area.isEmpty()) {
        return 0;
    }
    const QRect inside = area.intersected(shot.rect());
    int64_t near = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            near += std::abs(qRed(p) - qRed(colour)) <= 24 &&
                    std::abs(qGreen(p) - qGreen(colour)) <= 24 &&
                    std::abs(qBlue(p) - qBlue(colour)) <= 24;
        }
    }
    return static_cast<double>(near) / (static_cast<double>(area.width()) * area.height());
}

class OnWayland : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(weston.start()) << weston.why();
    }

    // A red movie of that size, without sound.
    std::string movie(const char* name, const char* size) {
        const std::string path = folder.filePath(QString::fromLatin1(name)).toStdString();
        ChildProcess ffmpeg;
        EXPECT_TRUE(
            ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                    std::string("color=c=0xC02040:rate=30:size=") + size, "-t", "4",
                                    "-c:v", "libx264", "-pix_fmt", "yuv420p", path}));
        EXPECT_TRUE(ffmpeg.waitForFinished(std::chrono::seconds(60)));
        EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.errorOutput();
        return path;
    }

    void launch(ChildProcess& process, const std::vector<std::string>& args) {
        ASSERT_TRUE(process.start(CORVINEL_EXECUTABLE, args, weston.clientEnvironment()))
            << process.why();
    }

    // Waits for the window of `process` to be titled `title` and to hold its view, and
    // returns it.
    std::optional<Toplevel> waitForTitle(ChildProcess& process, const std::string& title) {
        std::optional<Toplevel> window;
        process.waitFor(
            [&] {
                window = weston.toplevelOf(process.pid());
                return window && window->title == title && !window->view.isEmpty();
            },
            kWait);
        return window;
    }

    // Waits until the window's view shows the red movie, and returns that screenshot.
    QImage waitForRed(ChildProcess& process, const Toplevel& window) {
        QImage shot;
        process.waitFor(
            [&] {
                shot = weston.screenshot();
                return share(shot, window.view, kRed) > 0.9;
            },
            kWait);
        return shot;
    }

    QTemporaryDir folder;
    Weston weston;
};

// The title goes to the compositor and into the title bar Qt draws on the window. A movie of
// the window's own size, handed over once the window is drawn, leaves nothing different in
// that bar but the title, so the bar must differ from what it was.
TEST_F(OnWayland, AMoviePlaysTitlesTheWindowAndSigtermQuitsWithStatusZero) {
    const std::string red = movie("red.mp4", "640x480");
    ChildProcess viewer;
    launch(viewer, {});
    const std::optional<Toplevel> empty = waitForTitle(viewer, "Corvinel");
    ASSERT_TRUE(empty && empty->title == "Corvinel") << viewer.errorOutput();
    EXPECT_EQ(empty->appId, kAppId);
    ASSERT_FALSE(empty->view.isEmpty()) << weston.sceneGraph() << viewer.errorOutput();
    const QRect titleBar(empty->frame.left(), empty->frame.top(), empty->frame.width(),
                         empty->view.top() - empty->frame.top());
    // Drawn once two screenshots a moment apart agree (the compositor fades a new window in).
    QImage before;
    ASSERT_TRUE(viewer.waitFor(
        [&] {
            const QImage a = weston.screenshot().copy(titleBar);
            viewer.waitFor([] { return false; }, std::chrono::milliseconds(200));
            before = weston.screenshot().copy(titleBar);
            return !a.isNull() && a == before;
        },
        kWait));

    // Opened as the desktop does while it runs: a second launch hands the file over.
    ChildProcess second;
    launch(second, {red});
    ASSERT_TRUE(second.waitForFinished(kWait));
    EXPECT_EQ(second.exitCode(), 0) << second.errorOutput();
    const std::optional<Toplevel> playing = waitForTitle(viewer, "red.mp4");
    ASSERT_TRUE(playing && playing->title == "red.mp4") << viewer.errorOutput();
    const QImage after = waitForRed(viewer, *playing);
    ASSERT_GT(share(after, playing->view, kRed), 0.9) << "the movie's picture is not drawn";
    ASSERT_EQ(playing->frame, empty->frame);
    // The bar is drawn apart from the view, and may come a little after the movie's picture.
    const auto titleChanged = [&] {
        const QImage now = weston.screenshot();
        return !now.isNull() && now.copy(titleBar) != before;
    };
    EXPECT_TRUE(after.copy(titleBar) != before || viewer.waitFor(titleChanged, kWait))
        << "the title bar Qt draws still shows the title from before";

    ASSERT_TRUE(viewer.signal(SIGTERM));
    ASSERT_TRUE(viewer.waitForFinished(kWait));
    EXPECT_TRUE(viewer.exitedNormally());
    EXPECT_EQ(viewer.exitCode(), 0) << viewer.errorOutput();
    EXPECT_EQ(viewer.errorOutput(), "");
}

// A client cannot place its window on Wayland; the fit to a movie's size must not wait for a
// place, and the view gets the movie's size all the same.
TEST_F(OnWayland, TheWindowFitsTheMoviesSize) {
    const std::string red = movie("small.mp4", "400x300");
    ChildProcess viewer;
    launch(viewer, {red});
    std::optional<Toplevel> window;
    const bool fitted = viewer.waitFor(
        [&] {
            window = weston.toplevelOf(viewer.pid());
            return window && window->title == "small.mp4" && window->view.size() == QSize(400, 300);
        },
        kWait);
    EXPECT_TRUE(fitted) << (window ? window->view.width() : 0) << "x"
                        << (window ? window->view.height() : 0) << "; " << viewer.errorOutput();
    ASSERT_TRUE(window);
    EXPECT_GT(share(waitForRed(viewer, *window), window->view, kRed), 0.9);
    ASSERT_TRUE(viewer.signal(SIGTERM));
    ASSERT_TRUE(viewer.waitForFinished(kWait));
    EXPECT_EQ(viewer.exitCode(), 0) << viewer.errorOutput();
}

// The compositor goes away under a playing movie: status 1 and the one line of any lost
// display, without Qt's own.
TEST_F(OnWayland, TheCompositorsEndEndsTheViewerWithStatusOneAndOneLine) {
    const std::string red = movie("red.mp4", "640x480");
    ChildProcess viewer;
    launch(viewer, {red});
    const std::optional<Toplevel> window = waitForTitle(viewer, "red.mp4");
    ASSERT_TRUE(window && window->title == "red.mp4") << viewer.errorOutput();
    ASSERT_GT(share(waitForRed(viewer, *window), window->view, kRed), 0.9);
    viewer.readAvailable();
    viewer.clearErrorOutput();
    weston.kill();
    ASSERT_TRUE(viewer.waitForFinished(kWait));
    EXPECT_TRUE(viewer.exitedNormally());
    EXPECT_EQ(viewer.exitCode(), 1) << viewer.errorOutput();
    EXPECT_EQ(viewer.errorOutput(), "corvinel: the connection to the display was lost\n");
}

// A movie larger than the output: the window the fit asks for is as large as the output
// allows, and the compositor, which places windows itself, is asked to maximise it rather
// than left to place a window of that size anywhere; the whole window is on the output and
// the view shows the movie over most of it. A smaller movie after it gets a normal window.
TEST_F(OnWayland, AMovieLargerThanTheOutputGetsAWindowOnTheOutput) {
    const std::string red = movie("large.mp4", "1920x1080");
    ChildProcess viewer;
    launch(viewer, {red});
    const QRect output(0, 0, 1280, 800);
    std::optional<Toplevel> window;
    const bool fitted = viewer.waitFor(
        [&] {
            window = weston.toplevelOf(viewer.pid());
            return window && window->title == "large.mp4" && window->view.width() > 1000;
        },
        kWait);
    ASSERT_TRUE(fitted && window) << weston.sceneGraph() << viewer.errorOutput();
    // Settled: the same frame a moment later.
    viewer.waitFor([] { return false; }, std::chrono::milliseconds(500));
    window = weston.toplevelOf(viewer.pid());
    ASSERT_TRUE(window);
    const auto describe = [](const QRect& r) {
        return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
               std::to_string(r.x()) + "+" + std::to_string(r.y());
    };
    EXPECT_TRUE(output.contains(window->frame))
        << describe(window->frame) << "; " << weston.sceneGraph();
    EXPECT_TRUE(output.contains(window->view)) << describe(window->view);
    EXPECT_GT(share(waitForRed(viewer, *window), window->view.intersected(output), kRed), 0.9);

    // A small movie handed over next makes it a normal window again, fitted to that movie.
    const std::string small = movie("small.mp4", "400x300");
    ChildProcess second;
    launch(second, {small});
    ASSERT_TRUE(second.waitForFinished(kWait));
    EXPECT_TRUE(viewer.waitFor(
        [&] {
            window = weston.toplevelOf(viewer.pid());
            return window && window->title == "small.mp4" && window->view.size() == QSize(400, 300);
        },
        kWait))
        << (window ? describe(window->view) : std::string()) << "; " << viewer.errorOutput();
    ASSERT_TRUE(viewer.signal(SIGTERM));
    ASSERT_TRUE(viewer.waitForFinished(kWait));
    EXPECT_EQ(viewer.exitCode(), 0) << viewer.errorOutput();
}

}  // namespace
}  // namespace corvinel::wayland
