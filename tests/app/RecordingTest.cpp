// A recording of the real window's view under Xvfb, with a stand-in camera (FFmpeg's lavfi
// device) that shows red and blue halves: the file has the pictures and the length recorded,
// its first picture is what the view showed, and a failure part way (a file size limit
// standing for a full disk) stops it by itself and keeps what was written, playable. A movie
// playing with its sound into a null sink of the test's own is recorded with that sound, in
// step with its pictures.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "RecordedFile.h"
#include "app/control/SourceControl.h"
#include "app/export/RecordControl.h"
#include "app/export/Recording.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/store/CameraSettings.h"
#include "app/store/PreferenceStores.h"
#include "app/store/SoundPreferences.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "sources/Movie.h"
#include "support/ReadBack.h"
#include "support/RendererHooks.h"
#include "support/SoundRecorder.h"

namespace corvinel {
namespace {

// Red left half, blue right half: mirrored in the view, blue on the left.
constexpr const char* kCamera =
    "lavfi:color=c=red:size=320x240:rate=30,drawbox=x=iw/2:y=0:w=iw/2:h=ih:color=blue:t=fill";

void expectNear(Rgba got, Rgba want, const char* where) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(got[k], want[k], 24) << where << " channel " << k;
    }
}

class RecordingView : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("CORVINEL_CAPTURE", kCamera, 1);
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
        view->stores().setCameraSettings(
            std::make_shared<CameraSettings>(dir.filePath(QStringLiteral("camera.conf"))));
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        view->live(nullptr);
        ASSERT_NE(view->sources().liveVideo(), nullptr);
        ASSERT_TRUE(
            pumpUntil([&] { return !RendererHooks::trailSequences(*view->renderer()).empty(); }));
    }
    void TearDown() override {
        window.reset();
        unsetenv("CORVINEL_CAPTURE");
    }
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            QTest::qWait(5);
        }
        return true;
    }
    std::string target(const char* name) {
        return dir.filePath(QString::fromLatin1(name)).toStdString();
    }

    QTemporaryDir dir;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

TEST_F(RecordingView, TheFileHasThePicturesAndTheLengthRecordedAndBeginsWithTheView) {
    const ReadBack shown = renderAndRead(*view->renderer(), view->width(), view->height());
    const Rgba viewLeft = shown.at(shown.width / 3, shown.height / 2);
    const Rgba viewRight = shown.at(shown.width - 1 - shown.width / 3, shown.height / 2);
    expectNear(viewLeft, {0, 0, 255, 255}, "the view's left");  // mirrored

    Recording recording(*view->renderer(), {target("view.mp4"), 320, 240, 30});
    QString error;
    ASSERT_TRUE(recording.start(&error)) << error.toStdString();
    ASSERT_TRUE(pumpUntil([&] { return recording.elapsed() >= 2.0; }));
    bool kept = true;
    ASSERT_TRUE(recording.stop(&error, &kept)) << error.toStdString();
    EXPECT_FALSE(kept);
    const double recorded = static_cast<double>(recording.written() + recording.dropped()) / 30;

    const RecordedFile found = readRecordedFile(target("view.mp4"));
    ASSERT_TRUE(found.opened);
    EXPECT_EQ(found.width, 320);
    EXPECT_EQ(found.height, 240);
    EXPECT_EQ(found.pictures, recording.written());
    EXPECT_GE(found.pictures, 30) << "dropped " << recording.dropped();
    EXPECT_NEAR(found.end, recorded, 0.1);
    EXPECT_NEAR(found.end, 2.0, 0.3);
    expectNear(found.left, viewLeft, "the recording's left");
    expectNear(found.right, viewRight, "the recording's right");
    // Only the file: no temporary one beside it.
    EXPECT_EQ(
        QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden).size(),
        0);
}

TEST_F(RecordingView, AFailurePartWayStopsItAndKeepsWhatWasWritten) {
    // A camera whose pictures move, so that the file grows.
    setenv("CORVINEL_CAPTURE", "lavfi:testsrc2=size=640x480:rate=30", 1);
    view->sources().disposeSource();
    view->live(nullptr);
    ASSERT_NE(view->sources().liveVideo(), nullptr);
    Recording recording(*view->renderer(), {target("full.mp4"), 640, 480, 30});
    QString error;
    ASSERT_TRUE(recording.start(&error)) << error.toStdString();
    // After the file is begun: a file may grow to 300 kB from here on, a few seconds of this.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    limited.rlim_cur = 300 << 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool stoppedByItself = pumpUntil([&] { return recording.failed(); }, 30000);
    bool kept = false;
    const bool ok = recording.stop(&error, &kept);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(stoppedByItself);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(error.contains(QStringLiteral("full.mp4"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("kept"))) << error.toStdString();
    const RecordedFile found = readRecordedFile(target("full.mp4"));
    ASSERT_TRUE(found.opened);
    EXPECT_GE(found.pictures, 1);
}

// File ▸ Record and Ctrl+R in the real window: enabled with live video, the time in the info
// panel while it runs, the file in the recordings' folder once it ends, and the end with the
// live source.
TEST_F(RecordingView, TheKeyStartsAndEndsARecordingOfTheLiveView) {
    QStandardPaths::setTestModeEnabled(true);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
    auto* item = window->findChild<QAction*>(QStringLiteral("actionRecord"));
    auto* control = window->findChild<RecordControl*>();
    ASSERT_TRUE(item && control);
    EXPECT_TRUE(item->isEnabled());
    QDir folder(RecordControl::folder());
    const QStringList before = folder.entryList({QStringLiteral("Corvinel *.mp4")});

    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(control->recording()) << view->failures().last().toStdString();
    EXPECT_TRUE(item->isChecked());
    view->showInfo(nullptr);
    auto* position = view->interfaceItems().positionField.data();
    ASSERT_TRUE(pumpUntil([&] {
        return position->text().contains(QStringLiteral("recording 00:00:01"));
    })) << position->text().toStdString();
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(control->recording());
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(view->failures().last().isEmpty()) << view->failures().last().toStdString();

    QStringList made = folder.entryList({QStringLiteral("Corvinel *.mp4")});
    for (const QString& old : before) {
        made.removeAll(old);
    }
    ASSERT_EQ(made.size(), 1);
    const RecordedFile found = readRecordedFile(folder.filePath(made.first()).toStdString());
    EXPECT_TRUE(folder.remove(made.first()));
    ASSERT_TRUE(found.opened);
    EXPECT_EQ(found.width, 1280);
    EXPECT_EQ(found.height, 720);
    EXPECT_GE(found.end, 1.0);
    EXPECT_GE(found.pictures, 15);

    // Recording ends with the live source, and needs one to begin.
    item->trigger();
    ASSERT_TRUE(control->recording());
    view->sources().disposeSource();
    EXPECT_FALSE(control->recording());
    EXPECT_FALSE(item->isEnabled());
    made = folder.entryList({QStringLiteral("Corvinel *.mp4")});
    for (const QString& old : before) {
        made.removeAll(old);
    }
    for (const QString& name : made) {
        folder.remove(name);
    }
    EXPECT_EQ(made.size(), 1);

    // A window closed while it records ends the recording first, the file complete.
    view->live(nullptr);
    item->trigger();
    ASSERT_TRUE(control->recording());
    ASSERT_TRUE(pumpUntil([&] { return control->elapsedText().endsWith(QStringLiteral("01")); }));
    window.reset();
    made = folder.entryList({QStringLiteral("Corvinel *.mp4")});
    for (const QString& old : before) {
        made.removeAll(old);
    }
    ASSERT_EQ(made.size(), 1);
    const RecordedFile closed = readRecordedFile(folder.filePath(made.first()).toStdString());
    folder.remove(made.first());
    EXPECT_TRUE(closed.opened);
    EXPECT_GE(closed.end, 1.0);
    QStandardPaths::setTestModeEnabled(false);
}

// The tone clip (a loud tone and a white picture at every whole second) played into the
// window, its trail one picture long so that the view shows the picture in front alone.
class SoundRecordingOfAMovie : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!fixtures::soundServerAvailable(&why)) {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(dir.isValid());
        sink.emplace();
        ASSERT_TRUE(sink->ok());
        ASSERT_TRUE(fixtures::makeToneMovie(movie.toStdString(), 4));
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
        // Heard, whatever the machine's own preferences say.
        view->stores().setSoundPreferences(
            std::make_shared<SoundPreferences>(dir.filePath(QStringLiteral("sound.conf"))));
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        view->renderer()->changeLook([](TrailLook& look) { look.length = 1; });
        ASSERT_TRUE(view->sources().openMovie(movie)) << view->failures().last().toStdString();
        ASSERT_TRUE(view->sources().movie()->hasSound());
        QTRY_VERIFY_WITH_TIMEOUT(fixtures::sinkInputOn(sink->name()).found, 5000);
    }
    void TearDown() override {
        window.reset();
        sink.reset();
    }

    // 4.5 s of the view recorded with its sound; *recorded: the seconds the pictures span.
    RecordedFile record(double* recorded) {
        const std::string target = dir.filePath(QStringLiteral("movie.mp4")).toStdString();
        Recording::Request request{target, 320, 240, 30};
        request.sound = true;
        Recording recording(*view->renderer(), request);
        QString error;
        EXPECT_TRUE(recording.start(&error)) << error.toStdString();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (recording.elapsed() < 4.5 && std::chrono::steady_clock::now() < end) {
            QTest::qWait(5);
        }
        EXPECT_GE(recording.elapsed(), 4.5);
        EXPECT_TRUE(recording.stop(&error)) << error.toStdString();
        *recorded = static_cast<double>(recording.written() + recording.dropped()) / 30;
        return readRecordedFile(target);
    }

    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("tones.mov"));
    std::optional<fixtures::NullSink> sink;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

TEST_F(SoundRecordingOfAMovie, HasTheSoundHeardInStepWithItsPictures) {
    double recorded = 0;
    const RecordedFile found = record(&recorded);
    ASSERT_TRUE(found.opened);
    ASSERT_TRUE(found.sound);
    EXPECT_EQ(found.soundRate, Recording::kSoundRate);
    EXPECT_EQ(found.soundChannels, Recording::kSoundChannels);
    EXPECT_NEAR(found.end, recorded, 0.1);
    EXPECT_NEAR(found.soundEnd, found.end, 0.1);

    // Each white picture with the tone's onset of its second, loosely: the pictures are
    // placed at the recording's pace and the sound by when it was heard.
    constexpr int kRate = Recording::kSoundRate;
    const std::vector<size_t> tones =
        fixtures::onsets(found.soundFrames, 0.4f, static_cast<size_t>(kRate / 100));
    std::vector<double> heard;
    for (size_t onset : tones) {
        heard.push_back(found.soundStart + static_cast<double>(onset) / kRate);
    }
    // The white pictures that begin a showing (a white picture held over two recorded ones
    // counts once). One the recording starts on began before it, and so did its tone: it is
    // passed over, as are the pictures after it in the same showing.
    std::vector<double> white;
    double startedOn = -1;
    for (double at : found.brightAt) {
        if (at < 0.1 || (startedOn >= 0 && at - startedOn < 0.5)) {
            startedOn = at;
        } else if (white.empty() || at - white.back() > 0.5) {
            white.push_back(at);
        }
    }
    std::ostringstream seen;
    seen << "tones at";
    for (double t : heard) {
        seen << ' ' << t;
    }
    seen << ", white pictures at";
    for (double t : white) {
        seen << ' ' << t;
    }
    // Four whole seconds at the least pass in 4.5, so four tones, but for one that a machine
    // too busy for the sound (the server running dry) may lose at the start. A white picture
    // is shown for 40 ms, and a recording on a busy machine may drop the one picture that had
    // it (it counts those), so two of them at the least.
    ASSERT_GE(heard.size(), 3u) << seen.str();
    ASSERT_GE(white.size(), 2u) << seen.str();
    for (double picture : white) {
        double nearest = 1e9;
        for (double tone : heard) {
            nearest = std::abs(tone - picture) < std::abs(nearest) ? tone - picture : nearest;
        }
        EXPECT_LT(std::abs(nearest), 0.1) << "a white picture at " << picture << "; " << seen.str();
    }
}

// Muted, the sound is heard as silence, and so recorded: the file still has its sound, as
// long as its pictures.
TEST_F(SoundRecordingOfAMovie, IsSilentWhileMuted) {
    view->sources().setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(fixtures::sinkInputOn(sink->name()).muted, 5000);
    double recorded = 0;
    const RecordedFile found = record(&recorded);
    ASSERT_TRUE(found.opened);
    ASSERT_TRUE(found.sound);
    EXPECT_NEAR(found.soundEnd, found.end, 0.1);
    ASSERT_FALSE(found.soundFrames.empty());
    float loudest = 0;
    for (float x : found.soundFrames) {
        loudest = std::max(loudest, std::abs(x));
    }
    EXPECT_LT(loudest, 0.02f);
}

// File ▸ Record while the movie plays: enabled, its recording has the sound, and it ends
// with the movie.
TEST_F(SoundRecordingOfAMovie, TheMenuRecordsTheMovieWithItsSoundUntilItGoes) {
    QStandardPaths::setTestModeEnabled(true);
    auto* item = window->findChild<QAction*>(QStringLiteral("actionRecord"));
    auto* control = window->findChild<RecordControl*>();
    ASSERT_TRUE(item && control);
    EXPECT_TRUE(item->isEnabled());
    QDir folder(RecordControl::folder());
    const QStringList before = folder.entryList({QStringLiteral("Corvinel *.mp4")});
    item->trigger();
    ASSERT_TRUE(control->recording()) << view->failures().last().toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(control->elapsedText().endsWith(QStringLiteral("01")), 20000);
    view->sources().disposeSource();
    EXPECT_FALSE(control->recording());
    EXPECT_TRUE(view->failures().last().isEmpty()) << view->failures().last().toStdString();
    QStringList made = folder.entryList({QStringLiteral("Corvinel *.mp4")});
    for (const QString& old : before) {
        made.removeAll(old);
    }
    ASSERT_EQ(made.size(), 1);
    const RecordedFile found = readRecordedFile(folder.filePath(made.first()).toStdString());
    EXPECT_TRUE(folder.remove(made.first()));
    QStandardPaths::setTestModeEnabled(false);
    ASSERT_TRUE(found.opened);
    EXPECT_TRUE(found.sound);
    EXPECT_GE(found.end, 1.0);
    EXPECT_NEAR(found.soundEnd, found.end, 0.1);
}

}  // namespace
}  // namespace corvinel
