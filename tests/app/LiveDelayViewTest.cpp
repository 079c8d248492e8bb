// The camera's delay in the real window under Xvfb, with a stand-in camera (FFmpeg's lavfi
// device): the key and the Delay items, the trail's front the delay behind the camera and
// made again at once on a change, and the info panel's time and delay.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/store/CameraSettings.h"
#include "app/store/PreferenceStores.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "sources/LiveVideo.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

constexpr const char* kCamera = "lavfi:testsrc2=size=320x240:rate=30";
constexpr double kRate = 30;

class LiveDelayView : public ::testing::Test {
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
        // The keys are the window's shortcuts: it must be the active one.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        RendererHooks::displayLink(*view->renderer())->setManual(true);
    }
    void TearDown() override {
        window.reset();
        unsetenv("CORVINEL_CAPTURE");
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
    std::vector<int64_t> trail() { return RendererHooks::trailSequences(*view->renderer()); }
    // How far the trail's front is behind the camera, in seconds of its pictures.
    double behind() {
        const std::vector<int64_t> t = trail();
        LiveVideo* live = view->sources().liveVideo();
        return t.empty() || !live
                   ? -1
                   : static_cast<double>(live->frameNumber() - 1 - t.front()) / kRate;
    }
    // The trail's frames follow on one from the next, newest first.
    static bool consecutive(const std::vector<int64_t>& t) {
        for (size_t i = 1; i < t.size(); ++i) {
            if (t[i] != t[i - 1] - 1) {
                return false;
            }
        }
        return !t.empty();
    }
    QAction* item(const char* name) {
        return window->findChild<QAction*>(QString::fromLatin1(name));
    }

    QTemporaryDir dir;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

TEST_F(LiveDelayView, TheKeyAndTheItemsSetTheDelayTheTrailFollowsAtOnce) {
    view->renderer()->changeLook([](TrailLook& look) { look.length = 5; });
    view->live(nullptr);
    ASSERT_NE(view->sources().liveVideo(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return trail().size() >= 5; }));
    EXPECT_TRUE(item("actionDelayOff")->isChecked());

    // The key: off to one second. Nothing is held yet, so the view waits for its pictures,
    // then keeps a second behind the camera.
    const auto delayed = std::chrono::steady_clock::now();
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->sources().delay(), 1);
    EXPECT_TRUE(item("actionDelay1")->isChecked());
    EXPECT_FALSE(item("actionDelayOff")->isChecked());
    EXPECT_EQ(view->sources().liveVideo()->delay(), 1);
    ASSERT_TRUE(pumpUntil([&] { return behind() > 0.9; }));
    for (int i = 0; i < 10; ++i) {
        const int64_t front = trail().front();
        ASSERT_TRUE(pumpUntil([&] { return trail().front() != front; }));
        EXPECT_NEAR(behind(), 1.0, 5 / kRate);
    }

    // The info panel: the time of the picture in front and the delay.
    view->showInfo(nullptr);
    auto* position = view->interfaceItems().positionField.data();
    ASSERT_NE(position, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return position->text().endsWith(QStringLiteral(", 1 s late")); }))
        << position->text().toStdString();
    EXPECT_EQ(position->text().size(), QStringLiteral("14:03:12.40, 1 s late").size());

    // Again: two seconds, shown at once from what is held (once two seconds are), the trail
    // made again behind it.
    ASSERT_TRUE(pumpUntil([&] {
        return std::chrono::steady_clock::now() - delayed > std::chrono::milliseconds(2300);
    }));
    view->renderer()->changeLook([](TrailLook& look) { look.length = 8; });
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(item("actionDelay2")->isChecked());
    const auto changed = std::chrono::steady_clock::now();
    ASSERT_TRUE(pumpUntil([&] { return behind() > 1.9 && trail().size() == 8; }));
    EXPECT_LT(std::chrono::steady_clock::now() - changed, std::chrono::milliseconds(500));
    EXPECT_TRUE(consecutive(trail()));

    // Off from the menu: the newest picture at once, with the trail before it.
    item("actionDelayOff")->trigger();
    EXPECT_TRUE(item("actionDelayOff")->isChecked());
    ASSERT_TRUE(pumpUntil([&] { return behind() >= 0 && behind() < 0.2; }));
    EXPECT_TRUE(consecutive(trail()));
    EXPECT_EQ(view->sources().liveVideo()->delayBytes(), 0u);
    EXPECT_TRUE(view->failures().last().isEmpty()) << view->failures().last().toStdString();
}

// The delay set is the next camera's too; the key goes round to off after the longest.
TEST_F(LiveDelayView, TheDelayStaysForTheNextCameraAndTheKeyGoesRound) {
    item("actionDelay30")->trigger();
    view->live(nullptr);
    ASSERT_NE(view->sources().liveVideo(), nullptr);
    EXPECT_EQ(view->sources().liveVideo()->delay(), 30);
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->sources().delay(), 0);
    EXPECT_EQ(view->sources().liveVideo()->delay(), 0);
    EXPECT_TRUE(item("actionDelayOff")->isChecked());
    EXPECT_FALSE(item("actionDelay30")->isChecked());
}

}  // namespace
}  // namespace corvinel
