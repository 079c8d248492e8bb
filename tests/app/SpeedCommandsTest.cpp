// The movie's speed in the real window: the Speed submenu's items and the [ and ] keys reach
// the playing movie, a paused one plays on at the speed chosen, a new movie starts at normal
// speed, the info panel says the speed, and the window's pictures keep to it.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "core/HostClock.h"
#include "sources/Movie.h"
#include "support/Clips.h"

namespace corvinel {
namespace {

// The items of the Speed submenu and the speed each stands for.
const std::pair<const char*, double> kItems[] = {
    {"actionSpeedSixteenth", 1.0 / 16}, {"actionSpeedEighth", 1.0 / 8},
    {"actionSpeedQuarter", 1.0 / 4},    {"actionSpeedHalf", 1.0 / 2},
    {"actionSpeedNormal", 1.0},         {"actionSpeedDouble", 2.0},
    {"actionSpeedQuadruple", 4.0}};

class SpeedCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir();
        clip = dir->filePath(QStringLiteral("numbered.mp4")).toStdString();
        made = clips::makeNumberedClip(clip, 250, 25);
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
    void key(Qt::Key k) { QTest::keyClick(view, k); }

    // The speed, the movie's rate (0 while paused), and the one item marked.
    void expectSpeed(double speed, bool paused = false) {
        EXPECT_EQ(view->sources().speed(), speed);
        ASSERT_TRUE(view->sources().movie());
        EXPECT_EQ(view->sources().movie()->rate(), paused ? 0.0f : static_cast<float>(speed));
        for (const auto& [name, s] : kItems) {
            EXPECT_EQ(item(name)->isChecked(), s == speed) << name;
        }
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline std::string clip;
    static inline bool made = false;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

TEST_F(SpeedCommands, TheMenuAndTheKeysSetTheSpeed) {
    for (const auto& [name, speed] : kItems) {
        EXPECT_FALSE(item(name)->isEnabled()) << name << " without a movie";
    }
    EXPECT_FALSE(item("actionFaster")->isEnabled());
    ASSERT_TRUE(view->sources().openMovie(QString::fromStdString(clip)));
    EXPECT_TRUE(item("actionFaster")->isEnabled());
    expectSpeed(1.0);

    // Each item, from the menu.
    for (const auto& [name, speed] : kItems) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(item(name)->isEnabled());
        item(name)->trigger();
        expectSpeed(speed);
    }
    // The keys step from there, and stop at the ends.
    key(Qt::Key_BracketRight);
    expectSpeed(4.0);
    for (double speed : {2.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.0625}) {
        key(Qt::Key_BracketLeft);
        expectSpeed(speed);
    }
    key(Qt::Key_BracketRight);
    expectSpeed(0.125);
    item("actionFaster")->trigger();
    expectSpeed(0.25);
    item("actionSlower")->trigger();
    expectSpeed(0.125);
    item("actionSpeedNormal")->trigger();
    expectSpeed(1.0);

    // Paused, the speed is what it plays on at.
    key(Qt::Key_Space);
    key(Qt::Key_BracketRight);
    expectSpeed(2.0, true);
    key(Qt::Key_Space);
    expectSpeed(2.0);

    // The speed goes with the movie.
    ASSERT_TRUE(view->sources().openMovie(QString::fromStdString(clip)));
    expectSpeed(1.0);
}

TEST_F(SpeedCommands, AtAQuarterTheWindowsPicturesComeAtAQuarterOfTheirPaceAndThePanelSaysSo) {
    ASSERT_TRUE(view->sources().openMovie(QString::fromStdString(clip)));
    item("actionSpeedQuarter")->trigger();
    TrailRenderer& renderer = *view->renderer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.frontPosition() >= 0; }, 20000));
    const auto hostSeconds = [] {
        return static_cast<double>(HostClock::now()) / HostClock::frequency();
    };
    // The pace over two seconds of host time, whatever the pictures shown in between.
    const double from = renderer.frontPosition();
    const double start = hostSeconds();
    QTest::qWait(2000);
    const double to = renderer.frontPosition();
    const double pace = (to - from) / (hostSeconds() - start);
    EXPECT_NEAR(pace, 0.25, 0.05) << "seconds of the movie a second";

    window->findChild<QAction*>(QStringLiteral("actionShowInfo"))->trigger();
    auto* field = window->infoPanel()->findChild<QLineEdit*>(QStringLiteral("positionField"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return field->text().endsWith(QStringLiteral(" / 00:00:10.00 at 1/4\u00d7")); },
        20000))
        << field->text().toStdString();
}

}  // namespace
}  // namespace corvinel
