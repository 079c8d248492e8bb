// The trail's stride through the real window: clips whose pictures show their own numbers,
// played, stepped and jumped in with View ▸ Stride and its keys, and the trail's textures read
// back to see which pictures it holds, newest first.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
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

constexpr int kPictures = 200;      // 8 s at 25 a second
constexpr int kFastPictures = 480;  // 2 s at 240 a second: most are passed over on screen
constexpr int kFastRate = 240;

std::string describe(const std::vector<int>& numbers) {
    std::ostringstream out;
    for (int n : numbers) {
        out << n << ' ';
    }
    return out.str();
}

class Stride : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir();
        clip = dir->filePath(QStringLiteral("numbered.mp4")).toStdString();
        fastClip = dir->filePath(QStringLiteral("fast.mp4")).toStdString();
        made = clips::makeNumberedClip(clip, kPictures, 25) &&
               clips::makeNumberedClip(fastClip, kFastPictures, 50, kFastRate);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(made) << "ffmpeg could not make the numbered clips";
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        ASSERT_TRUE(view->renderer()->ready());
    }
    void TearDown() override { window.reset(); }

    QAction* strideItem(int stride) {
        for (QAction* action : window->findChildren<QAction*>()) {
            if (action->isCheckable() && action->data().toInt() == stride &&
                action->parent() == window->findChild<QObject*>(QStringLiteral("menuStride"))) {
                return action;
            }
        }
        ADD_FAILURE() << "no Stride item for " << stride;
        return nullptr;
    }

    // The numbers the trail's pictures show, newest first, read from their textures; each
    // picture's number as the trail knows it says the same.
    std::vector<int> trail(int rate) {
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
                    EXPECT_EQ(t.number, n);
                    EXPECT_EQ(std::lround(t.position * rate), n);
                    numbers.push_back(n);
                });
            },
            20000));
        return numbers;
    }

    void expectTrail(const std::vector<int>& want) {
        std::vector<int> got;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                got = trail(clips::kNumberedRate);
                return got == want;
            },
            20000))
            << "trail " << describe(got) << "instead of " << describe(want);
    }

    void open(const std::string& file, uint32_t length) {
        ASSERT_TRUE(view->sources().openMovie(QString::fromStdString(file)))
            << view->failures().last().toStdString();
        view->renderer()->changeLook([length](TrailLook& look) { look.length = length; });
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline std::string clip;
    static inline std::string fastClip;
    static inline bool made = false;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

// At 240 pictures a second most pictures never reach the screen, yet every one on the stride
// stays in the trail: behind the newest, the multiples of ten before it, none left out.
TEST_F(Stride, PlayingKeepsEveryPictureOnTheStrideBehindTheNewest) {
    constexpr int kLength = 8;
    constexpr int kStep = 10;
    ASSERT_NO_FATAL_FAILURE(open(fastClip, kLength));
    strideItem(kStep)->trigger();
    EXPECT_TRUE(strideItem(kStep)->isChecked());
    EXPECT_FALSE(strideItem(1)->isChecked());
    // Once a picture has come in after the change, what was kept before it is on the stride.
    std::vector<int> before;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<int> now = trail(kFastRate);
            if (before.empty()) {
                before = now;
            }
            return !now.empty() && !before.empty() && now.front() != before.front();
        },
        20000));
    int full = 0;
    int fronts = 0;
    int lastFront = -1;
    for (int sample = 0; sample < 400 && full < 12; ++sample) {
        QTest::qWait(20);
        const std::vector<int> got = trail(kFastRate);
        ASSERT_LE(got.size(), static_cast<size_t>(kLength)) << describe(got);
        if (got.size() < 2) {
            continue;
        }
        // Round the loop: before picture 0 comes the last multiple of ten of the pass.
        const int front = got.front();
        int expected = (front + kFastPictures - 1) / kStep * kStep % kFastPictures;
        for (size_t i = 1; i < got.size(); ++i) {
            ASSERT_EQ(got[i], expected) << "trail " << describe(got);
            expected = (expected + kFastPictures - kStep) % kFastPictures;
        }
        full += got.size() == static_cast<size_t>(kLength);
        fronts += front != lastFront;
        lastFront = front;
    }
    EXPECT_GE(full, 12) << "the trail never filled";
    EXPECT_GT(fronts, 5) << "the movie did not play";
}

TEST_F(Stride, StepsJumpsAndAChangeWhilePausedMakeTheTrailOnTheStride) {
    ASSERT_NO_FATAL_FAILURE(open(clip, 5));
    window->findChild<QAction*>(QStringLiteral("actionPlayPause"))->trigger();
    ASSERT_EQ(view->sources().movie()->rate(), 0.0f);
    QTest::keyClick(view, Qt::Key_Home);
    expectTrail({0});
    // } from every picture: 2, 3, 4, 5, then 10.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(view, Qt::Key_BraceRight, Qt::ShiftModifier);
    }
    EXPECT_EQ(view->sources().stride(), 10);
    EXPECT_TRUE(strideItem(10)->isChecked());

    // A jump to 5 s: the picture there, and behind it those on multiples of ten before it.
    window->findChild<QAction*>(QStringLiteral("actionJumpForward"))->trigger();
    expectTrail({125, 120, 110, 100, 90});
    // Again, round the end, and back.
    window->findChild<QAction*>(QStringLiteral("actionJumpForward"))->trigger();
    expectTrail({50, 40, 30, 20, 10});
    window->findChild<QAction*>(QStringLiteral("actionJumpBack"))->trigger();
    expectTrail({125, 120, 110, 100, 90});
    QTest::keyClick(view, Qt::Key_Left);
    expectTrail({124, 120, 110, 100, 90});
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Left);
    expectTrail({120, 110, 100, 90, 80});
    QTest::keyClick(view, Qt::Key_Right);
    expectTrail({121, 120, 110, 100, 90});
    // A step on passes by a picture off the stride, and keeps one on it.
    QTest::keyClick(view, Qt::Key_Right);
    expectTrail({122, 120, 110, 100, 90});

    // Paused, a new stride makes the trail again behind the same picture.
    QTest::keyClick(view, Qt::Key_BraceRight, Qt::ShiftModifier);
    expectTrail({122, 120, 100, 80, 60});
    QTest::keyClick(view, Qt::Key_BraceLeft, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_BraceLeft, Qt::ShiftModifier);
    EXPECT_EQ(view->sources().stride(), 5);
    expectTrail({122, 120, 115, 110, 105});
    strideItem(20)->trigger();
    expectTrail({122, 120, 100, 80, 60});

    // Near the start only what lies before the place; before the first picture, the last
    // with the end behind it.
    QTest::keyClick(view, Qt::Key_Home);
    expectTrail({0});
    QTest::keyClick(view, Qt::Key_Left);
    expectTrail({199, 180, 160, 140, 120});

    auto* count = window->infoPanel()->findChild<QLineEdit*>(QStringLiteral("quickTimeCountField"));
    ASSERT_TRUE(count);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return count->text() == QStringLiteral("x5, every 20th"); }, 20000))
        << count->text().toStdString();

    // A new movie starts at every picture.
    ASSERT_NO_FATAL_FAILURE(open(clip, 5));
    EXPECT_EQ(view->sources().stride(), 1);
    EXPECT_TRUE(strideItem(1)->isChecked());
    EXPECT_EQ(view->renderer()->look().stride, 1);
}

TEST_F(Stride, TheItemsNeedASource) {
    EXPECT_FALSE(strideItem(10)->isEnabled());
    strideItem(10)->trigger();
    EXPECT_EQ(view->sources().stride(), 1);
    ASSERT_NO_FATAL_FAILURE(open(clip, 5));
    EXPECT_TRUE(strideItem(10)->isEnabled());
    view->sources().disposeSource();
    EXPECT_FALSE(strideItem(10)->isEnabled());
}

}  // namespace
}  // namespace corvinel
