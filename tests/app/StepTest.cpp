// Steps, jumps and the start, frame by frame: a clip whose pictures show their own numbers,
// played into the window, driven by its keys and its Playback menu, and the trail's textures
// read back to see which pictures it holds, newest first.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "sources/Movie.h"
#include "support/Clips.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

constexpr int kPictures = 200;  // 8 s
constexpr int kLength = 5;

std::string describe(const std::vector<int>& numbers) {
    std::ostringstream out;
    for (int n : numbers) {
        out << n << ' ';
    }
    return out.str();
}

class Step : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir();
        clip = dir->filePath(QStringLiteral("numbered.mp4")).toStdString();
        made = clips::makeNumberedClip(clip, kPictures, 25);
        // The same pictures as numbered files, frame_0000.png to frame_0199.png.
        QDir(dir->path()).mkdir(QStringLiteral("seq"));
        pictures = dir->filePath(QStringLiteral("seq/frame_%04d.png")).toStdString();
        const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + clip +
                                    "' -start_number 0 '" + pictures + "'";
        made = made && std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(made) << "ffmpeg could not make the numbered clip";
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        ASSERT_TRUE(view->renderer()->ready());
    }
    void TearDown() override { window.reset(); }

    QAction* item(const char* name) {
        auto* action = window->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_TRUE(action) << name;
        return action;
    }

    // The numbers the trail's pictures show, newest first, read from their textures; their
    // time stamps, newest first, in *stamps.
    std::vector<int> trail(std::vector<double>* stamps = nullptr) {
        std::vector<int> numbers;
        TrailRenderer& renderer = *view->renderer();
        EXPECT_TRUE(RendererHooks::displayLink(renderer)->run(
            [&] {
                RendererHooks::forEachTrailFrame(renderer, [&](const FrameTexture& t) {
                    std::vector<unsigned char> pixels(static_cast<size_t>(t.width()) * t.height() *
                                                      4);
                    glBindTexture(GL_TEXTURE_2D, t.name());
                    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                    glBindTexture(GL_TEXTURE_2D, 0);
                    const int n = clips::numberInRow(
                        pixels.data() + static_cast<size_t>(t.height() / 2) * t.width() * 4,
                        t.width());
                    // The picture's place in the movie says the same.
                    EXPECT_EQ(std::lround(t.position * clips::kNumberedRate), n);
                    numbers.push_back(n);
                    if (stamps) {
                        stamps->push_back(t.pts);
                    }
                });
            },
            20000));
        return numbers;
    }

    // Waits for the trail to hold exactly these pictures, newest first.
    // Time stamps only ever grow, across steps back, jumps and loops: down the trail from
    // its newest, and from one trail shown to the next.
    void expectTrail(const std::vector<int>& want) {
        std::vector<int> got;
        std::vector<double> stamps;
        const bool reached = QTest::qWaitFor(
            [&] {
                stamps.clear();
                got = trail(&stamps);
                // A trail made again, not the one before that showed the same.
                return got == want && !stamps.empty() && stamps.front() > lastFront;
            },
            20000);
        EXPECT_TRUE(reached) << "trail " << describe(got) << "instead of " << describe(want)
                             << "(or its newest stamped no later than the last one shown)";
        for (size_t i = 1; i < stamps.size(); ++i) {
            EXPECT_LT(stamps[i], stamps[i - 1]) << "trail " << describe(got);
        }
        if (!stamps.empty()) {
            lastFront = stamps.front();
        }
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view, k, modifiers);
    }

    // Opens the clip (or another file), pauses it from the menu and goes to the start with
    // Home.
    void openPaused(const std::string& file = clip) {
        ASSERT_TRUE(view->sources().openMovie(QString::fromStdString(file)))
            << view->failures().last().toStdString();
        view->renderer()->changeLook([&](TrailLook& look) { look.length = kLength; });
        item("actionPlayPause")->trigger();
        ASSERT_EQ(view->sources().movie()->rate(), 0.0f);
        key(Qt::Key_Home);
        expectTrail({0});
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline std::string clip;
    static inline std::string pictures;  // the pattern of the same pictures as files
    static inline bool made = false;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
    double lastFront = -1e300;
};

TEST_F(Step, StepsAndJumpsShowTheFramesBehind) {
    ASSERT_NO_FATAL_FAILURE(openPaused());
    // A jump from the menu: the picture at 5 s, the trail behind it as if played there.
    item("actionJumpForward")->trigger();
    expectTrail({125, 124, 123, 122, 121});
    // Right while paused steps on, one picture at a time, as it plays.
    for (int i = 1; i <= 3; ++i) {
        key(Qt::Key_Right);
        expectTrail({125 + i, 124 + i, 123 + i, 122 + i, 121 + i});
    }
    // Left while paused steps back: the pictures before come back behind.
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    expectTrail({126, 125, 124, 123, 122});
    // From the menu as well.
    item("actionStepForward")->trigger();
    expectTrail({127, 126, 125, 124, 123});
    item("actionStepBack")->trigger();
    expectTrail({126, 125, 124, 123, 122});
    item("actionJumpBack")->trigger();  // 5 s back from 5.04 s: only the start is behind
    expectTrail({1, 0});
    EXPECT_EQ(view->sources().movie()->rate(), 0.0f) << "a jump keeps the pause";
    key(Qt::Key_Home);
    expectTrail({0});
    item("actionGoToStart")->trigger();
    expectTrail({0});
}

TEST_F(Step, AcrossTheLoopPoint) {
    ASSERT_NO_FATAL_FAILURE(openPaused());
    // Before the first picture comes the last, the movie's end behind it.
    key(Qt::Key_Left);
    expectTrail({199, 198, 197, 196, 195});
    key(Qt::Key_Right);
    expectTrail({0, 199, 198, 197, 196});
    key(Qt::Key_Right);
    expectTrail({1, 0, 199, 198, 197});
    key(Qt::Key_Left);
    expectTrail({0});
    // 60 s back from the start of an 8 s movie goes round it: to 4 s.
    key(Qt::Key_Left, Qt::ShiftModifier);
    expectTrail({100, 99, 98, 97, 96});
    item("actionJumpFarForward")->trigger();  // 64 s on: round to the start
    expectTrail({0});
    // A step back pressed while the way to the start is still being decoded counts from the
    // start, and so goes round to the end as well.
    key(Qt::Key_Right);
    expectTrail({1, 0});
    key(Qt::Key_Home);
    key(Qt::Key_Left);
    expectTrail({199, 198, 197, 196, 195});
}

// An image sequence steps, jumps and loops as the movie of the same pictures does.
TEST_F(Step, AnImageSequenceStepsAndJumpsAsAMovieDoes) {
    ASSERT_NO_FATAL_FAILURE(
        openPaused(dir->filePath(QStringLiteral("seq/frame_0100.png")).toStdString()));
    ASSERT_TRUE(view->sources().movie()->isSequence());
    item("actionJumpForward")->trigger();
    expectTrail({125, 124, 123, 122, 121});
    key(Qt::Key_Right);
    expectTrail({126, 125, 124, 123, 122});
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    expectTrail({124, 123, 122, 121, 120});
    key(Qt::Key_Home);
    expectTrail({0});
    key(Qt::Key_Left);
    expectTrail({199, 198, 197, 196, 195});
    key(Qt::Key_Right);
    expectTrail({0, 199, 198, 197, 196});
}

TEST_F(Step, JumpsWhilePlayingGoOnPlaying) {
    ASSERT_NO_FATAL_FAILURE(openPaused());
    key(Qt::Key_Space);
    ASSERT_EQ(view->sources().movie()->rate(), 1.0f);
    // Right while playing jumps 5 s on; the movie plays on from there, the trail growing
    // behind the new place.
    key(Qt::Key_Right);
    std::vector<int> got;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            got = trail();
            return got.size() == kLength && got.front() >= 125 && got.front() < 175;
        },
        20000))
        << describe(got);
    // In order, but for any picture a busy machine's display passed over as late.
    const std::vector<int64_t> late = view->renderer()->frameQueue().passedOver();
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_TRUE(clips::missingAsLate(
            got[i - 1], got[i], [](int n) { return n - 1; }, late))
            << describe(got);
    }
    EXPECT_EQ(view->sources().movie()->rate(), 1.0f);
}

TEST_F(Step, PositionInTheInfoPanel) {
    ASSERT_NO_FATAL_FAILURE(openPaused());
    item("actionJumpForward")->trigger();
    expectTrail({125, 124, 123, 122, 121});
    auto* field = window->infoPanel()->findChild<QLineEdit*>(QStringLiteral("positionField"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return field->text() == QStringLiteral("00:00:05.00 / 00:00:08.00 at 1\u00d7"); },
        20000))
        << field->text().toStdString();
}

TEST_F(Step, PlaybackItemsNeedAMovie) {
    for (const char* name :
         {"actionPlayPause", "actionStepForward", "actionStepBack", "actionJumpForward",
          "actionJumpBack", "actionJumpFarForward", "actionJumpFarBack", "actionGoToStart"}) {
        EXPECT_FALSE(item(name)->isEnabled()) << name;
    }
    ASSERT_TRUE(view->sources().openMovie(QString::fromStdString(clip)));
    EXPECT_TRUE(item("actionStepBack")->isEnabled());
    view->sources().disposeSource();
    EXPECT_FALSE(item("actionStepBack")->isEnabled());
    EXPECT_TRUE(item("actionFullScreen")->isEnabled());
}

}  // namespace
}  // namespace corvinel
