// The window under a window manager, which adds a frame (a title bar the window is moved by)
// and places windows itself: the whole frame stays on the screen after a launch with a file
// and after each size command.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "Desktop.h"
#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/store/PreferenceStores.h"
#include "app/store/SettingsFile.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "app/view/Timeline.h"
#include "support/WindowManager.h"

namespace corvinel {
namespace {

class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        movie = sampleMovie();
        ASSERT_FALSE(movie.isEmpty()) << "ffmpeg could not make the movie";
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
    }
    void TearDown() override { window.reset(); }

    // Launched as main() does: shown, then handed the file.
    void launchWithTheMovie() {
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        window->openFile(QFile::encodeName(movie));
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->sources().movie() != nullptr; }, 20000))
            << view->failures().last().toStdString();
    }

    // The frame the window manager drew, once the window has come to rest: the fit's
    // animation over, the window manager decorating it, and the server agreeing with Qt.
    QRect restingFrame() {
        QRect frame;
        const bool rests = QTest::qWaitFor(
            [&] {
                frame = windowManager().frameOf(window.get());
                return !window->findChild<QPropertyAnimation*>(QStringLiteral("fitAnimation")) &&
                       frame != window->geometry() && frame == window->frameGeometry();
            },
            20000);
        EXPECT_TRUE(rests) << "server " << describe(frame) << ", Qt "
                           << describe(window->frameGeometry());
        return frame;
    }

    static std::string describe(const QRect& r) {
        return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
               std::to_string(r.x()) + "+" + std::to_string(r.y());
    }

    QRect available() const { return window->screen()->availableGeometry(); }

    QString movie;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

TEST_F(Placement, LaunchedWithAFileTheWholeFrameIsOnTheScreen) {
    launchWithTheMovie();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->size() == QSize(640, 480); }, 20000))
        << view->width() << "x" << view->height();
    const QRect frame = restingFrame();
    EXPECT_TRUE(available().contains(frame)) << describe(frame) << " on " << describe(available());
    // The title bar is there, above the client area.
    EXPECT_LT(frame.top(), window->geometry().top());
}

TEST_F(Placement, AfterEachSizeCommandTheWholeFrameIsOnTheScreen) {
    launchWithTheMovie();
    const struct {
        const char* item;
        QSize view;  // empty: as large as the screen allows
    } commands[] = {
        {"actionDoubleSize", {1280, 960}}, {"actionHalfSize", {320, 240}},
        {"actionFillScreen", {}},          {"actionNormalSize", {640, 480}},
        {"actionFillScreen", {}},          {"actionHalfSize", {320, 240}},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.item);
        auto* item = window->findChild<QAction*>(QLatin1String(c.item));
        ASSERT_NE(item, nullptr);
        item->trigger();
        if (!c.view.isEmpty()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->size() == c.view; }, 20000))
                << view->width() << "x" << view->height();
        }
        const QRect frame = restingFrame();
        EXPECT_TRUE(available().contains(frame))
            << describe(frame) << " on " << describe(available());
        if (c.view.isEmpty()) {
            EXPECT_EQ(frame.height(), available().height()) << describe(frame);
        }
    }
}

// The timeline under the view is the window's, as its menu bar is: a normal-size window shows
// the movie at its natural size above it, Ctrl+T hides and shows it with the view's size kept,
// and the other sizes count it too.
TEST_F(Placement, TheTimelineLeavesTheMovieItsNaturalSize) {
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    view->stores().setSettingsFile(
        std::make_shared<SettingsFile>(settings.filePath(QStringLiteral("corvinel.conf"))));
    launchWithTheMovie();
    Timeline* timeline = window->timeline();
    ASSERT_TRUE(timeline->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
    const auto viewIs = [&](QSize size) {
        return QTest::qWaitFor(
            [&] {
                return !window->findChild<QPropertyAnimation*>(QStringLiteral("fitAnimation")) &&
                       view->size() == size;
            },
            20000);
    };
    const auto under = [&] {
        // Right under the view, as wide as it, inside the window.
        return timeline->isVisible() && timeline->y() == view->y() + view->height() &&
               timeline->width() == view->width() &&
               timeline->mapTo(window.get(), QPoint(0, timeline->height())).y() <= window->height();
    };
    ASSERT_TRUE(viewIs({640, 480})) << view->width() << "x" << view->height();
    EXPECT_TRUE(under());

    const struct {
        QKeyCombination key;
        QSize view;
        bool timeline;
    } steps[] = {
        {Qt::CTRL | Qt::Key_T, {640, 480}, false}, {Qt::CTRL | Qt::Key_3, {1280, 960}, false},
        {Qt::CTRL | Qt::Key_T, {1280, 960}, true}, {Qt::CTRL | Qt::Key_1, {320, 240}, true},
        {Qt::CTRL | Qt::Key_2, {640, 480}, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(QKeySequence(s.key).toString().toStdString());
        QTest::keyClick(window.get(), s.key.key(), s.key.keyboardModifiers());
        EXPECT_TRUE(viewIs(s.view)) << view->width() << "x" << view->height();
        EXPECT_EQ(timeline->isVisible(), s.timeline);
        if (s.timeline) {
            EXPECT_TRUE(under());
        }
        const QRect frame = restingFrame();
        EXPECT_TRUE(available().contains(frame))
            << describe(frame) << " on " << describe(available());
    }
}

}  // namespace
}  // namespace corvinel
