// The timeline under the view, driven by the mouse as a user drives it: a clip whose pictures
// show their own numbers, played into the real window, clicked and dragged along its timeline
// with synthetic mouse input, and the trail's textures read back to see which pictures it
// holds, newest first. Also its marks of a section, its state without a movie, and View ▸
// Timeline kept for the next run.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QAction>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/control/Scrub.h"
#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/store/PreferenceStores.h"
#include "app/store/SettingsFile.h"
#include "app/store/ViewPreferences.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "app/view/Timeline.h"
#include "sources/Movie.h"
#include "support/Clips.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

constexpr int kPictures = 200;  // 8 s
constexpr int kKeyInterval = 50;
constexpr int kLength = 4;

std::string describe(const std::vector<int>& numbers) {
    std::ostringstream out;
    for (int n : numbers) {
        out << n << ' ';
    }
    return out.str();
}

// The trail that ends at picture n, newest first, as far back as the movie's start.
std::vector<int> trailAt(int n) {
    std::vector<int> want;
    for (int i = n; i > n - kLength && i >= 0; --i) {
        want.push_back(i);
    }
    return want;
}

class TimelineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir();
        clip = dir->filePath(QStringLiteral("numbered.mp4")).toStdString();
        made = clips::makeNumberedClip(clip, kPictures, kKeyInterval);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(made) << "ffmpeg could not make the numbered clip";
        ASSERT_NO_FATAL_FAILURE(makeWindow());
    }
    void TearDown() override { window.reset(); }

    // A window as a run makes it, its stores on the test's own settings file.
    void makeWindow() {
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
        view->stores().setSettingsFile(std::make_shared<SettingsFile>(settings()));
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        ASSERT_TRUE(view->renderer()->ready());
        timeline = window->timeline();
        ASSERT_TRUE(timeline);
    }
    static QString settings() { return dir->filePath(QStringLiteral("corvinel.conf")); }

    QAction* item(const char* name) {
        auto* action = window->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_TRUE(action) << name;
        return action;
    }

    void open() {
        ASSERT_TRUE(view->sources().openMovie(QString::fromStdString(clip)))
            << view->failures().last().toStdString();
        view->renderer()->changeLook([&](TrailLook& look) { look.length = kLength; });
        // The window fitted to the movie (as wide as its menus), then made wide enough for a
        // few pixels a picture.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return timeline->isEnabled() &&
                       !window->findChild<QObject*>(QStringLiteral("fitAnimation"));
            },
            20000));
        window->resize(1200, window->height());
        ASSERT_TRUE(QTest::qWaitFor([&] { return timeline->bar().width() > 4 * kPictures; }, 20000))
            << timeline->bar().width();
    }

    // The numbers the trail's pictures show, newest first, read from their textures.
    std::vector<int> trail() {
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
                    numbers.push_back(clips::numberInRow(
                        pixels.data() + static_cast<size_t>(t.height() / 2) * t.width() * 4,
                        t.width()));
                });
            },
            20000));
        return numbers;
    }
    bool waitFor(const std::function<bool(const std::vector<int>&)>& done, std::string* got) {
        std::vector<int> numbers;
        const bool reached = QTest::qWaitFor(
            [&] {
                numbers = trail();
                return done(numbers);
            },
            20000);
        *got = describe(numbers);
        return reached;
    }
    void expectTrail(const std::vector<int>& want) {
        std::string got;
        EXPECT_TRUE(waitFor([&](const std::vector<int>& t) { return t == want; }, &got))
            << "trail " << got << "instead of " << describe(want);
    }
    void expectFront(int n) {
        std::string got;
        EXPECT_TRUE(
            waitFor([&](const std::vector<int>& t) { return !t.empty() && t[0] == n; }, &got))
            << "trail " << got << "without " << n << " in front";
    }

    // The point over the middle of picture n's stretch of the bar, worked out from the bar's
    // ends alone.
    QPoint over(int n) const {
        const QRectF bar = timeline->bar();
        const double x = bar.left() + bar.width() * (n + 0.5) / kPictures;
        return {static_cast<int>(std::lround(x)), timeline->height() / 2};
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline std::string clip;
    static inline bool made = false;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
    Timeline* timeline = nullptr;
};

// A click goes to the picture under the pointer, the trail made again behind it; the bar's
// ends are the movie's first and last pictures, and a movie that played plays on.
TEST_F(TimelineTest, AClickGoesToThePictureUnderThePointer) {
    ASSERT_NO_FATAL_FAILURE(open());
    item("actionPlayPause")->trigger();
    ASSERT_TRUE(view->sources().paused());
    // Over a picture's stretch, and at the timeline's very ends (-1 and kPictures).
    const struct {
        int over;
        int picture;
    } clicks[] = {{130, 130}, {57, 57}, {1, 1}, {-1, 0}, {kPictures, kPictures - 1}, {162, 162}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.picture);
        const int y = timeline->height() / 2;
        const QPoint at = c.over < 0            ? QPoint(0, y)
                          : c.over >= kPictures ? QPoint(timeline->width() - 1, y)
                                                : over(c.over);
        QTest::mouseClick(timeline, Qt::LeftButton, Qt::NoModifier, at);
        expectTrail(trailAt(c.picture));
        EXPECT_TRUE(view->sources().paused());
    }
    // While playing: there, and playing on from there.
    item("actionPlayPause")->trigger();
    QTest::mouseClick(timeline, Qt::LeftButton, Qt::NoModifier, over(40));
    std::string got;
    EXPECT_TRUE(waitFor(
        [](const std::vector<int>& t) {
            return t.size() == kLength && t[0] > 40 && t[0] < 150 && t[kLength - 1] >= 40;
        },
        &got))
        << "trail " << got;
    EXPECT_FALSE(view->sources().paused());
    // Another button does nothing.
    item("actionPlayPause")->trigger();
    const std::vector<int> before = trail();
    QTest::mouseClick(timeline, Qt::RightButton, Qt::NoModifier, over(10));
    QTest::qWait(200);
    EXPECT_EQ(trail(), before);
}

// A drag: the picture under the pointer follows it (the movie paused meanwhile, across key
// frames and back among the pictures just decoded), and the trail is whole where it ends; a
// movie that played plays on after.
TEST_F(TimelineTest, ADragScrubsAndTheTrailFollowsWhereItEnds) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_FALSE(view->sources().paused());
    QTest::mousePress(timeline, Qt::LeftButton, Qt::NoModifier, over(20));
    EXPECT_TRUE(view->sources().paused()) << "the movie pauses for the drag";
    expectFront(20);
    for (int n : {21, 60, 140, 138, 110, 190}) {
        SCOPED_TRACE(n);
        QTest::mouseMove(timeline, over(n));
        expectFront(n);
        EXPECT_TRUE(view->sources().paused());
    }
    // Moves faster than the pictures can come: the last one wins.
    for (int n = 30; n <= 90; n += 3) {
        QTest::mouseMove(timeline, over(n));
    }
    QTest::mouseRelease(timeline, Qt::LeftButton, Qt::NoModifier, over(90));
    // Played on from there once it was shown.
    std::string got;
    EXPECT_TRUE(waitFor(
        [](const std::vector<int>& t) {
            return t.size() == kLength && t[kLength - 1] >= 87 && t[0] < 190;
        },
        &got))
        << "trail " << got;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !view->sources().paused() && !timeline->scrub().active(); }, 20000));

    // Paused, the drag ends with the whole trail behind its last place, and stays paused.
    item("actionPlayPause")->trigger();
    QTest::mousePress(timeline, Qt::LeftButton, Qt::NoModifier, over(150));
    QTest::mouseMove(timeline, over(70));
    QTest::mouseRelease(timeline, Qt::LeftButton, Qt::NoModifier, over(75));
    expectTrail(trailAt(75));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timeline->scrub().active(); }, 20000));
    EXPECT_TRUE(view->sources().paused());
}

// Without a movie it is disabled, drawn so, and a click does nothing; once a movie plays it
// is enabled, and live video (a stand-in camera) disables it again.
TEST_F(TimelineTest, DisabledWithoutAMovie) {
    EXPECT_TRUE(timeline->isVisible());
    EXPECT_FALSE(timeline->isEnabled());
    EXPECT_EQ(timeline->accessibleName(), QStringLiteral("Timeline"));
    QTest::mouseClick(timeline, Qt::LeftButton, Qt::NoModifier, over(100));
    EXPECT_FALSE(timeline->scrub().active());
    EXPECT_EQ(view->sources().movie(), nullptr);
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(timeline->isEnabled());

    setenv("CORVINEL_CAPTURE", "lavfi:testsrc2=size=320x240:rate=30", 1);
    view->sources().live();
    unsetenv("CORVINEL_CAPTURE");
    ASSERT_NE(view->sources().liveVideo(), nullptr) << view->failures().last().toStdString();
    EXPECT_EQ(view->sources().movie(), nullptr);
    EXPECT_FALSE(timeline->isEnabled());
    QTest::mouseClick(timeline, Qt::LeftButton, Qt::NoModifier, over(100));
    EXPECT_FALSE(timeline->scrub().active());
}

// The section's ends are marks across the bar in the palette's highlight, the stretch between
// them tinted with it; outside it, above and below the bar, only the window's ground shows.
TEST_F(TimelineTest, TheSectionsMarksInThePalettesHighlight) {
    ASSERT_NO_FATAL_FAILURE(open());
    item("actionPlayPause")->trigger();
    QTest::mouseClick(timeline, Qt::LeftButton, Qt::NoModifier, over(0));
    expectTrail(trailAt(0));
    QPalette palette = timeline->palette();
    const QColor highlight(200, 30, 160);
    const QColor ground(40, 90, 40);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::Window, ground);
    }
    timeline->setPalette(palette);
    const auto grab = [&] { return timeline->grab().toImage(); };
    const double a = 2.0;  // picture 50 to picture 150
    const double b = 6.0;
    const int markA = static_cast<int>(std::lround(timeline->xOf(a)));
    const int markB = static_cast<int>(std::lround(timeline->xOf(b)));
    const int middle = (markA + markB) / 2;
    const int row = static_cast<int>(timeline->bar().top()) - 3;  // just above the bar
    const double ratio = timeline->devicePixelRatioF();
    const auto at = [&](const QImage& image, int x) {
        return image.pixelColor(static_cast<int>(x * ratio), static_cast<int>(row * ratio));
    };
    const auto near = [](const QColor& c, const QColor& want, int tolerance) {
        return std::abs(c.red() - want.red()) <= tolerance &&
               std::abs(c.green() - want.green()) <= tolerance &&
               std::abs(c.blue() - want.blue()) <= tolerance;
    };

    const QImage without = grab();
    for (int x : {markA, middle, markB}) {
        EXPECT_TRUE(near(at(without, x), ground, 2)) << x;
    }
    timeline->setSection(std::pair{a, b});
    const QImage with = grab();
    // A mark two pixels wide covers one pixel whole, wherever it falls.
    const auto markedNear = [&](int x) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (near(at(with, x + dx), highlight, 8)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(markedNear(markA)) << at(with, markA).name().toStdString();
    EXPECT_TRUE(markedNear(markB)) << at(with, markB).name().toStdString();
    // Tinted: between the ground and the highlight.
    const QColor tint = at(with, middle);
    EXPECT_FALSE(near(tint, ground, 2)) << tint.name().toStdString();
    EXPECT_FALSE(near(tint, highlight, 8)) << tint.name().toStdString();
    EXPECT_GT(tint.red(), ground.red());
    EXPECT_GT(tint.blue(), ground.blue());
    for (int x : {markA - 12, markB + 12}) {
        EXPECT_TRUE(near(at(with, x), ground, 2)) << x;
    }
    // Cleared, and one whose end is before its start is not drawn.
    timeline->setSection(std::pair{b, a});
    EXPECT_FALSE(timeline->section());
    EXPECT_TRUE(near(at(grab(), markA), ground, 2));
}

// View ▸ Timeline hides it, the window shrinking by its height so that the view keeps its
// size, and the next run starts without it; shown again, the run after has it again. (Its
// key, under a window manager: tests/wm.)
TEST_F(TimelineTest, ViewTimelineIsKeptForTheNextRun) {
    QAction* shown = item("actionTimeline");
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->isChecked());
    ASSERT_TRUE(timeline->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->size().height() > 0; }, 20000));
    const QSize viewSize = view->size();
    const int windowHeight = window->height();
    const int height = timeline->height();
    shown->trigger();
    EXPECT_FALSE(timeline->isVisible());
    EXPECT_FALSE(shown->isChecked());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->height() == windowHeight - height && view->size() == viewSize; },
        20000))
        << window->height() << " " << view->width() << "x" << view->height();

    ASSERT_NO_FATAL_FAILURE(makeWindow());  // the next run
    shown = item("actionTimeline");
    EXPECT_FALSE(shown->isChecked());
    EXPECT_FALSE(timeline->isVisible());
    shown->trigger();
    EXPECT_TRUE(shown->isChecked());
    EXPECT_TRUE(timeline->isVisible());

    ASSERT_NO_FATAL_FAILURE(makeWindow());  // and the one after
    EXPECT_TRUE(item("actionTimeline")->isChecked());
    EXPECT_TRUE(timeline->isVisible());
}

}  // namespace
}  // namespace corvinel
