// The live command on a real window under Xvfb, with a stand-in camera (FFmpeg's lavfi
// device): one source at a time, mirrored drawing by pixel read-back, the hand-over to a
// movie and back, a camera that is missing or goes away, and the camera submenu with a
// stand-in that offers two modes, the window fitted to each.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/store/CameraSettings.h"
#include "app/store/PreferenceStores.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "core/Camera.h"
#include "sources/LiveVideo.h"
#include "support/ReadBack.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

constexpr Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255},
    kWhite{255, 255, 255, 255};

// Red left half, blue right half.
constexpr const char* kCamera =
    "lavfi:color=c=red:size=640x480:rate=30,drawbox=x=iw/2:y=0:w=iw/2:h=ih:color=blue:t=fill";

// The same halves at 640×480 and at 1280×720: two modes of one stand-in camera.
constexpr const char* kTwoModes =
    "lavfi:color=c=red:size=640x480:rate=30,drawbox=x=iw/2:y=0:w=iw/2:h=ih:color=blue:t=fill"
    "||color=c=red:size=1280x720:rate=30,drawbox=x=iw/2:y=0:w=iw/2:h=ih:color=blue:t=fill";
constexpr const char* kSmallMode = "640x480@30/1:yuv420p";
constexpr const char* kLargeMode = "1280x720@30/1:yuv420p";

class LiveView : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("CORVINEL_CAPTURE", kCamera, 1);
        settingsFile = dir.filePath(QStringLiteral("camera.conf"));
        ASSERT_NO_FATAL_FAILURE(makeWindow());
    }
    void TearDown() override {
        window.reset();
        unsetenv("CORVINEL_CAPTURE");
    }

    // A window as a new run makes it, keeping the camera settings in the test's own file.
    void makeWindow() {
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
        view->stores().setCameraSettings(std::make_shared<CameraSettings>(settingsFile));
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        ASSERT_TRUE(view->renderer()->ready());
        RendererHooks::displayLink(*view->renderer())->setManual(true);
    }
    void restart() {
        window.reset();
        ASSERT_NO_FATAL_FAILURE(makeWindow());
    }

    void tick() {
        ASSERT_TRUE(
            RendererHooks::displayLink(*view->renderer())->tick(TimeStamp::current(), 20000));
    }
    // Runs the event loop and the display tick until done() or the time is up.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            QTest::qWait(5);
            RendererHooks::displayLink(*view->renderer())->tick(TimeStamp::current(), 20000);
        }
        return true;
    }
    // Waits until the newest frame in the trail is one that arrived after this call.
    bool newFrame() {
        const std::vector<int64_t> before = RendererHooks::trailSequences(*view->renderer());
        const int64_t last = before.empty() ? -1 : before.front();
        return pumpUntil([&] {
            const std::vector<int64_t> now = RendererHooks::trailSequences(*view->renderer());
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

    // Opens File ▸ Camera as the user would, which lists what is there now, and closes it.
    QList<QAction*> cameraMenu() {
        auto* menu = window->findChild<QMenu*>(QStringLiteral("menuCamera"));
        EXPECT_TRUE(menu);
        if (!menu) {
            return {};
        }
        menu->popup(window->geometry().center());
        const QList<QAction*> items = menu->actions();
        menu->hide();
        return items;
    }
    static QAction* itemNamed(const QList<QAction*>& items, const QString& prefix) {
        for (QAction* item : items) {
            if (item->text().startsWith(prefix)) {
                return item;
            }
        }
        return nullptr;
    }
    QAction* mirrorItem() { return window->findChild<QAction*>(QStringLiteral("actionMirror")); }
    // Threads of live capture in this process, by the names they give themselves.
    static int captureThreads() {
        int count = 0;
        for (const QString& task :
             QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (comm.open(QIODevice::ReadOnly)) {
                const QByteArray name = comm.readAll().trimmed();
                count += name == "live-reader" || name == "live-decoder";
            }
        }
        return count;
    }
    QVariant kept(const char* key) {
        return QSettings(settingsFile, QSettings::IniFormat).value(key);
    }

    QTemporaryDir dir;
    QString settingsFile;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

TEST_F(LiveView, LiveTwiceKeepsOneSourceAndLeavesWindowAndCameraAlone) {
    window->setWindowTitle(QStringLiteral("before"));
    const QSize size = window->size();
    // Turned, so that a camera put back home would show.
    view->renderer()->moveCamera(
        [](Camera& camera) { camera.rotateX(20, 5, TimeStamp::current()); });
    const Camera camera = view->renderer()->camera();

    view->live(nullptr);
    LiveVideo* first = view->sources().liveVideo();
    ASSERT_NE(first, nullptr);
    view->live(nullptr);
    EXPECT_EQ(view->sources().liveVideo(), first);

    EXPECT_TRUE(view->renderer()->look().mirrored);
    EXPECT_EQ(view->renderer()->look().source.width, 640);
    EXPECT_EQ(view->renderer()->look().source.height, 480);
    // Once its pictures are shown, whatever live video would do to the window has been done.
    ASSERT_TRUE(newFrame());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("before"));
    EXPECT_EQ(window->size(), size);
    const Camera now = view->renderer()->camera();
    EXPECT_EQ(now.start(), camera.start());
    EXPECT_EQ(now.end(), camera.end());
    EXPECT_EQ(now.startTime(), camera.startTime());
    EXPECT_EQ(now.endTime(), camera.endTime());
}

TEST_F(LiveView, LiveFramesAreDrawnMirrored) {
    view->live(nullptr);
    ASSERT_TRUE(view->sources().liveVideo());
    ASSERT_TRUE(newFrame());
    const auto [left, right] = leftAndRight();
    expectNear(left, kBlue, "left");
    expectNear(right, kRed, "right");
}

TEST_F(LiveView, OpeningAMovieStopsTheCaptureAndShowsItUnmirrored) {
    const QString movie = makeMovie();
    view->live(nullptr);
    QPointer<LiveVideo> live = view->sources().liveVideo();
    ASSERT_TRUE(live);
    ASSERT_TRUE(newFrame());

    ASSERT_TRUE(view->sources().openMovie(movie)) << view->failures().last().toStdString();
    EXPECT_TRUE(live.isNull());
    EXPECT_FALSE(view->renderer()->look().mirrored);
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
    ASSERT_TRUE(view->sources().openMovie(makeMovie())) << view->failures().last().toStdString();
    const auto* movie = view->sources().movie();
    const SizeF size = view->renderer()->look().source;
    ASSERT_TRUE(newFrame());

    setenv("CORVINEL_CAPTURE", "v4l2:/dev/video-none", 1);
    view->live(nullptr);
    EXPECT_EQ(view->sources().liveVideo(), nullptr);
    EXPECT_EQ(view->sources().movie(), movie);
    EXPECT_FALSE(view->renderer()->look().mirrored);
    EXPECT_EQ(view->renderer()->look().source.width, size.width);
    EXPECT_EQ(view->renderer()->look().source.height, size.height);
    EXPECT_TRUE(view->failures().last().contains("/dev/video-none"))
        << view->failures().last().toStdString();
    // Still playing: new movie frames keep arriving.
    EXPECT_TRUE(newFrame());
}

TEST_F(LiveView, ACameraThatGoesAwayIsDroppedReportedAndCanBeChosenAgain) {
    setenv("CORVINEL_CAPTURE", "lavfi:testsrc2=size=640x480:rate=30:duration=0.2", 1);
    view->live(nullptr);
    ASSERT_TRUE(view->sources().liveVideo());
    ASSERT_TRUE(newFrame());
    ASSERT_TRUE(pumpUntil([&] { return view->sources().liveVideo() == nullptr; }));
    EXPECT_TRUE(view->failures().last().contains("testsrc2"))
        << view->failures().last().toStdString();
    EXPECT_GE(RendererHooks::trailSize(*view->renderer()), 1u);  // its last frame stays

    setenv("CORVINEL_CAPTURE", kCamera, 1);
    view->live(nullptr);
    EXPECT_TRUE(view->sources().liveVideo());
}

TEST_F(LiveView, TheCameraMenuListsTheCamerasThereWhenItOpens) {
    const QString standIn = QStringLiteral("Stand-in camera (lavfi)");
    unsetenv("CORVINEL_CAPTURE");
    EXPECT_FALSE(itemNamed(cameraMenu(), standIn));

    // Plugged in since: the next opening lists it, marked as the one live video would use,
    // with its modes, the best of them marked.
    setenv("CORVINEL_CAPTURE", kTwoModes, 1);
    QList<QAction*> items = cameraMenu();
    QAction* device = itemNamed(items, standIn);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isChecked());
    QAction* small = itemNamed(items, QStringLiteral("640\u00d7480, 30 fps"));
    QAction* large = itemNamed(items, QStringLiteral("1280\u00d7720, 30 fps"));
    ASSERT_TRUE(small);
    ASSERT_TRUE(large);
    EXPECT_TRUE(small->isChecked());
    EXPECT_FALSE(large->isChecked());
    EXPECT_TRUE(mirrorItem()->isChecked());
    EXPECT_TRUE(items.contains(mirrorItem()));

    view->live(nullptr);
    ASSERT_TRUE(view->sources().liveVideo());
    EXPECT_EQ(view->renderer()->look().source, (SizeF{640, 480}));
    items = cameraMenu();
    EXPECT_TRUE(itemNamed(items, standIn)->isChecked());
    EXPECT_TRUE(itemNamed(items, QStringLiteral("640\u00d7480"))->isChecked());
    // Nothing was chosen, so nothing is kept.
    EXPECT_FALSE(kept("Camera/Device").isValid());
}

TEST_F(LiveView, ChoosingAModeWhileLiveSwitchesToItWithOneCapture) {
    setenv("CORVINEL_CAPTURE", kTwoModes, 1);
    view->live(nullptr);
    QPointer<LiveVideo> first = view->sources().liveVideo();
    ASSERT_TRUE(first);
    ASSERT_TRUE(newFrame());
    const int threads = captureThreads();
    EXPECT_EQ(threads, 2);

    const QList<QAction*> items = cameraMenu();
    QAction* large = itemNamed(items, QStringLiteral("1280\u00d7720"));
    ASSERT_TRUE(large);
    large->trigger();
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(view->sources().liveVideo());
    EXPECT_EQ(view->sources().liveVideo()->size(), (SizeF{1280, 720}));
    EXPECT_EQ(view->renderer()->look().source, (SizeF{1280, 720}));
    EXPECT_EQ(captureThreads(), threads);
    EXPECT_TRUE(large->isChecked());
    EXPECT_FALSE(itemNamed(items, QStringLiteral("640\u00d7480"))->isChecked());
    EXPECT_EQ(kept("Camera/Device").toString(), kTwoModes);
    EXPECT_EQ(kept("Camera/Mode").toString(), kLargeMode);

    // The new mode's pictures are drawn, still mirrored.
    ASSERT_TRUE(newFrame());
    const auto [left, right] = leftAndRight();
    expectNear(left, kBlue, "left");
    expectNear(right, kRed, "right");

    // Choosing the mode in use again changes nothing.
    QPointer<LiveVideo> second = view->sources().liveVideo();
    large->trigger();
    EXPECT_EQ(view->sources().liveVideo(), second.data());
    EXPECT_TRUE(large->isChecked());
}

TEST_F(LiveView, TheChosenModeSurvivesARestart) {
    setenv("CORVINEL_CAPTURE", kTwoModes, 1);
    // Chosen while a movie plays: the camera becomes the source at once.
    ASSERT_TRUE(view->sources().openMovie(makeMovie())) << view->failures().last().toStdString();
    QAction* large = itemNamed(cameraMenu(), QStringLiteral("1280\u00d7720"));
    ASSERT_TRUE(large);
    large->trigger();
    ASSERT_TRUE(view->sources().liveVideo());
    EXPECT_EQ(view->sources().movie(), nullptr);
    EXPECT_EQ(view->sources().liveVideo()->size(), (SizeF{1280, 720}));

    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(itemNamed(cameraMenu(), QStringLiteral("1280\u00d7720"))->isChecked());
    view->live(nullptr);
    ASSERT_TRUE(view->sources().liveVideo());
    ASSERT_TRUE(view->sources().liveVideo()->mode());
    EXPECT_EQ(view->sources().liveVideo()->mode()->key(), kLargeMode);
    EXPECT_EQ(view->renderer()->look().source, (SizeF{1280, 720}));
    EXPECT_TRUE(newFrame());
}

TEST_F(LiveView, AKeptCameraThatIsGoneFallsBackWithOneLine) {
    {
        CameraSettings settings(settingsFile);
        settings.setChoice("lavfi:the-camera-unplugged", kLargeMode);
    }
    setenv("CORVINEL_CAPTURE", kTwoModes, 1);
    testing::internal::CaptureStderr();
    view->live(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(view->sources().liveVideo());
    EXPECT_EQ(view->sources().liveVideo()->device().id, kTwoModes);
    ASSERT_TRUE(view->sources().liveVideo()->mode());
    EXPECT_EQ(view->sources().liveVideo()->mode()->key(), kSmallMode);  // the default's best
    int lines = 0, naming = 0;
    for (const QString& line : QString::fromStdString(err).split('\n', Qt::SkipEmptyParts)) {
        ++lines;
        naming += line.contains(QLatin1String("lavfi:the-camera-unplugged"));
    }
    EXPECT_EQ(lines, 1) << err;
    EXPECT_EQ(naming, 1) << err;
    // Kept for when it comes back.
    EXPECT_EQ(kept("Camera/Device").toString(), QStringLiteral("lavfi:the-camera-unplugged"));
    EXPECT_TRUE(newFrame());
}

TEST_F(LiveView, AModeThatCannotStartLeavesThePreviousOneRunning) {
    // Two inputs of the stand-in that are files: the one not in use goes before it is chosen.
    const QString small = dir.filePath(QStringLiteral("small.mkv"));
    const QString large = dir.filePath(QStringLiteral("large.mkv"));
    for (const auto& [path, size] : {std::pair{small, "160x120"}, {large, "320x240"}}) {
        const QString command =
            QStringLiteral(
                "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                "'color=c=red:size=%2:rate=30:duration=30,drawbox=x=iw/2:y=0:w=iw/2:h=ih:"
                "color=blue:t=fill' -c:v mjpeg -q:v 5 '%1'")
                .arg(path, QLatin1String(size));
        ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0) << command.toStdString();
    }
    const std::string capture = ("matroska:" + small + "||" + large).toStdString();
    setenv("CORVINEL_CAPTURE", capture.c_str(), 1);
    view->live(nullptr);
    ASSERT_TRUE(view->sources().liveVideo());
    EXPECT_EQ(view->sources().liveVideo()->size(), (SizeF{320, 240}));  // the nearer to 640×480
    const QList<QAction*> items = cameraMenu();
    QAction* smaller = itemNamed(items, QStringLiteral("160\u00d7120"));
    ASSERT_TRUE(smaller);

    ASSERT_TRUE(QFile::remove(small));
    smaller->trigger();
    EXPECT_TRUE(view->failures().last().contains(QStringLiteral("small.mkv")))
        << view->failures().last().toStdString();
    ASSERT_TRUE(view->sources().liveVideo());
    EXPECT_EQ(view->sources().liveVideo()->size(), (SizeF{320, 240}));
    EXPECT_EQ(view->renderer()->look().source, (SizeF{320, 240}));
    EXPECT_FALSE(smaller->isChecked());
    EXPECT_TRUE(itemNamed(items, QStringLiteral("320\u00d7240"))->isChecked());
    EXPECT_FALSE(kept("Camera/Mode").isValid());
    EXPECT_TRUE(newFrame());
}

TEST_F(LiveView, AChosenCameraThatGoesAwayIsReportedAndStaysChosen) {
    const char* capture =
        "lavfi:testsrc2=size=640x480:rate=30||testsrc2=size=320x240:rate=30:duration=0.5";
    setenv("CORVINEL_CAPTURE", capture, 1);
    view->live(nullptr);
    ASSERT_TRUE(view->sources().liveVideo());
    QAction* ending = itemNamed(cameraMenu(), QStringLiteral("320\u00d7240"));
    ASSERT_TRUE(ending);
    ending->trigger();
    ASSERT_TRUE(view->sources().liveVideo());
    EXPECT_EQ(view->sources().liveVideo()->size(), (SizeF{320, 240}));
    ASSERT_TRUE(newFrame());

    ASSERT_TRUE(pumpUntil([&] { return view->sources().liveVideo() == nullptr; }));
    EXPECT_TRUE(view->failures().last().contains(QStringLiteral("duration=0.5 (lavfi) stopped")))
        << view->failures().last().toStdString();
    EXPECT_GE(RendererHooks::trailSize(*view->renderer()), 1u);
    EXPECT_EQ(kept("Camera/Mode").toString(), QStringLiteral("320x240@30/1:yuv420p"));
}

TEST_F(LiveView, MirrorChangesTheDrawingAndIsKept) {
    view->live(nullptr);
    ASSERT_TRUE(view->sources().liveVideo());
    ASSERT_TRUE(newFrame());
    ASSERT_TRUE(mirrorItem()->isChecked());

    mirrorItem()->trigger();
    EXPECT_FALSE(mirrorItem()->isChecked());
    EXPECT_FALSE(view->renderer()->look().mirrored);
    auto [left, right] = leftAndRight();
    expectNear(left, kRed, "left, unmirrored");
    expectNear(right, kBlue, "right, unmirrored");
    EXPECT_EQ(kept("Camera/Mirror").toString(), QStringLiteral("false"));

    // A new run keeps it off, for live video only: a movie was never mirrored.
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_FALSE(mirrorItem()->isChecked());
    view->live(nullptr);
    ASSERT_TRUE(view->sources().liveVideo());
    ASSERT_TRUE(newFrame());
    std::tie(left, right) = leftAndRight();
    expectNear(left, kRed, "left after a restart");
    expectNear(right, kBlue, "right after a restart");

    mirrorItem()->trigger();
    EXPECT_TRUE(mirrorItem()->isChecked());
    std::tie(left, right) = leftAndRight();
    expectNear(left, kBlue, "left, mirrored again");
    expectNear(right, kRed, "right, mirrored again");
    EXPECT_EQ(kept("Camera/Mirror").toString(), QStringLiteral("true"));
}

// A mode of another size fits the window to its pictures, as opening a movie does, in either
// direction; the camera is left where the user put it.
TEST_F(LiveView, AModeOfAnotherSizeFitsTheWindowToIt) {
    setenv("CORVINEL_CAPTURE", kTwoModes, 1);
    view->live(nullptr);
    ASSERT_TRUE(view->sources().liveVideo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->size() == QSize(640, 480); }, 20000))
        << view->width() << "x" << view->height();
    view->renderer()->moveCamera(
        [](Camera& camera) { camera.rotateX(20, 5, TimeStamp::current()); });
    const Camera camera = view->renderer()->camera();

    const struct {
        const char* mode;
        QSize size;
    } modes[] = {{"1280\u00d7720", {1280, 720}}, {"640\u00d7480", {640, 480}}};
    for (const auto& m : modes) {
        const QSize size = m.size;
        SCOPED_TRACE(m.mode);
        QAction* item = itemNamed(cameraMenu(), QString::fromUtf8(m.mode));
        ASSERT_TRUE(item);
        item->trigger();
        ASSERT_TRUE(view->sources().liveVideo());
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->size() == size; }, 20000))
            << view->width() << "x" << view->height();
        EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("actionNormalSize"))->isChecked());
    }
    EXPECT_EQ(view->renderer()->camera().end(), camera.end());
}

}  // namespace
}  // namespace corvinel
