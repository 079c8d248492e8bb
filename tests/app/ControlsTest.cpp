// The controls on a real window under Xvfb: mode and size commands, the key table, mouse
// navigation, the viewpoint presets and the info panel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/store/PreferenceStores.h"
#include "app/store/PresetStore.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "core/Camera.h"
#include "core/KeyMap.h"
#include "sources/Movie.h"
#include "support/Pose.h"
#include "support/RendererHooks.h"
#include "support/ViewHooks.h"

namespace corvinel {
namespace {

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        presetFile = dir.filePath(QStringLiteral("presets.conf"));
        open();
    }
    void TearDown() override { window.reset(); }

    // A window and its view on the preset file; a second call is a restart.
    void open() {
        window.reset();
        window = std::make_unique<MyWindow>(nullptr, [this] { return infoTime; });
        view = window->view();
        view->failures().setQuiet(true);
        view->stores().setPresetStore(std::make_shared<PresetStore>(presetFile));
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        ASSERT_TRUE(view->renderer()->ready());
        // The display ticks only when told, so a render request stays visible.
        link().setManual(true);
        tick();
    }

    // A menu item of the window's interface.
    QAction* action(const char* name) const {
        auto* item = window->findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }

    DisplayLink& link() { return *RendererHooks::displayLink(*view->renderer()); }
    void tick() { ASSERT_TRUE(link().tick(TimeStamp::current(), 20000)); }

    // Clears the render request with one tick, so that the next one can be seen.
    void settle() {
        tick();
        ASSERT_FALSE(RendererHooks::needToRender(*view->renderer()));
    }

    Orientation pose() {
        return view->renderer()->camera().orientationForTime(TimeStamp::current());
    }
    // The pose the camera is at or is gliding to.
    Orientation target() { return view->renderer()->camera().end(); }
    uint64_t glideTicks() {
        const Camera camera = view->renderer()->camera();
        return camera.endTime() - camera.startTime();
    }
    void rotateBy(double dlon, double dlat) {
        view->renderer()->moveCamera(
            [&](Camera& camera) { camera.rotateX(dlon, dlat, TimeStamp::current()); });
    }

    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return view->keyDown(&event);
    }

    void mouseTo(QPointF global, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                 QEvent::Type type = QEvent::MouseMove) {
        const QPointF local = view->mapFromGlobal(global);
        const Qt::MouseButton button =
            type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButton(buttons.toInt());
        QMouseEvent event(type, local, global, button, buttons, modifiers);
        QApplication::sendEvent(view, &event);
    }

    std::vector<QAction*> sizeItems() const {
        return {view->interfaceItems().halfSizeItem, view->interfaceItems().normalSizeItem,
                view->interfaceItems().doubleSizeItem, view->interfaceItems().fillScreenItem};
    }
    std::vector<QAction*> modeItems() const {
        return {view->interfaceItems().normalModeItem, view->interfaceItems().stackedModeItem,
                view->interfaceItems().spinningModeItem};
    }
    static std::vector<bool> marks(const std::vector<QAction*>& items) {
        std::vector<bool> m;
        for (QAction* item : items) {
            m.push_back(item->isChecked());
        }
        return m;
    }
    static std::vector<bool> only(size_t index, size_t count) {
        std::vector<bool> m(count, false);
        m[index] = true;
        return m;
    }

    // A tick of the display, and the refresh of the info panel it asks for, by the view's
    // clock as it stands.
    void tickAndRefresh() {
        tick();
        QCoreApplication::sendPostedEvents();
    }
    // The next refresh after the half-second limit. The refreshes that ticks so far have
    // asked for run first, so that none of them takes this one's turn.
    void refreshInfo() {
        QCoreApplication::sendPostedEvents();
        infoTime += HostClock::ticks(InfoRefreshLimiter::kPeriodSeconds) + 1;
        tickAndRefresh();
    }

    QTemporaryDir dir;
    QString presetFile;
    // What the view's clock says: the info panel refreshes by it.
    uint64_t infoTime = HostClock::now();
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

TEST_F(Controls, ModesAreARadioGroupAndNormalResetsTheCamera) {
    const auto items = modeItems();
    ASSERT_EQ(marks(items), only(0, 3));
    rotateBy(30, 10);

    items[1]->trigger();
    items[1]->trigger();  // choosing the chosen one again keeps it on

    items[1]->trigger();
    EXPECT_EQ(marks(items), only(1, 3));
    EXPECT_FALSE(view->renderer()->look().spinning());
    EXPECT_NEAR(pose().longitude, 30, 1e-9);  // stacked keeps the user's viewpoint

    settle();
    items[2]->trigger();
    EXPECT_EQ(marks(items), only(2, 3));
    EXPECT_TRUE(view->renderer()->look().spinning());
    EXPECT_TRUE(RendererHooks::needToRender(
        *view->renderer()));  // spinning shows at once, even on a still picture
    EXPECT_NEAR(pose().longitude, 30, 1e-9);

    items[0]->trigger();
    EXPECT_EQ(marks(items), only(0, 3));
    EXPECT_FALSE(view->renderer()->look().spinning());
    expectPose(pose(), Camera::kDefaultPose);
    EXPECT_FALSE(view->renderer()->camera().isAnimatedForTime(TimeStamp::current()));  // a snap
}

TEST_F(Controls, LengthStepsByFiveAndStaysAtLeastOne) {
    view->increaseLength(nullptr);
    view->increaseLength(nullptr);
    view->increaseLength(nullptr);
    std::vector<uint32_t> seen{view->renderer()->look().length};
    for (int i = 0; i < 4; ++i) {
        view->decreaseLength(nullptr);
        seen.push_back(view->renderer()->look().length);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{16, 11, 6, 1, 1}));
}

TEST_F(Controls, KeyTableHandlesItsKeysAndAsksForARenderForEveryKey) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool handled;
    } cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, true},     {Qt::Key_Space, Qt::NoModifier, true},
        {Qt::Key_Comma, Qt::NoModifier, true},      {Qt::Key_Period, Qt::NoModifier, true},
        {Qt::Key_Up, Qt::NoModifier, true},         {Qt::Key_Down, Qt::NoModifier, true},
        {Qt::Key_Q, Qt::NoModifier, true},  // an empty preset is still handled
        {Qt::Key_Q, Qt::ShiftModifier, false},      {Qt::Key_5, Qt::NoModifier, false},
        {Qt::Key_Left, Qt::NoModifier, true},       {Qt::Key_Home, Qt::NoModifier, true},
        {Qt::Key_Left, Qt::ControlModifier, false}, {Qt::Key_Return, Qt::NoModifier, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key);
        settle();
        EXPECT_EQ(press(c.key, c.modifiers), c.handled);
        EXPECT_TRUE(RendererHooks::needToRender(*view->renderer()));
        view->renderer()->setZooming(0);
    }
    // A modifier pressed alone has no character: nothing happens, not even a render.
    settle();
    EXPECT_FALSE(press(Qt::Key_Shift, Qt::ShiftModifier));
    EXPECT_FALSE(RendererHooks::needToRender(*view->renderer()));
}

TEST_F(Controls, UnhandledKeysChangeNothingButTheRenderRequest) {
    rotateBy(12, 3);
    const Orientation before = target();
    const uint64_t start = view->renderer()->camera().startTime();
    for (auto [key, modifiers] :
         {std::pair{Qt::Key_A, Qt::ShiftModifier}, std::pair{Qt::Key_7, Qt::NoModifier}}) {
        settle();
        const uint64_t offered = ViewHooks::keyDowns(*view);
        QTest::keyClick(view, key, modifiers);
        EXPECT_TRUE(RendererHooks::needToRender(*view->renderer()));
        // Declined by the view, the press travels on to the window, which must not offer it
        // again.
        EXPECT_EQ(ViewHooks::keyDowns(*view), offered + 1);
    }
    expectPose(target(), before);
    EXPECT_EQ(view->renderer()->camera().startTime(), start);
    EXPECT_EQ(view->renderer()->look().length, 1u);
    EXPECT_EQ(RendererHooks::zooming(*view->renderer()), 0.0);
    EXPECT_FALSE(QSettings(presetFile, QSettings::IniFormat).contains("Preset-A"));
}

TEST_F(Controls, KeysDriveLengthAndZoomThroughTheWindow) {
    QTest::keyClick(view, Qt::Key_Period);
    QTest::keyClick(view, Qt::Key_Period);
    EXPECT_EQ(view->renderer()->look().length, 11u);
    QTest::keyClick(view, Qt::Key_Comma);
    EXPECT_EQ(view->renderer()->look().length, 6u);

    QTest::keyPress(view, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(RendererHooks::zooming(*view->renderer()), 0.15);
    // A held key repeats as release/press pairs flagged auto-repeat: the zoom goes on.
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(view, &repeatUp);
    EXPECT_DOUBLE_EQ(RendererHooks::zooming(*view->renderer()), 0.15);
    QTest::keyRelease(view, Qt::Key_Up);
    EXPECT_EQ(RendererHooks::zooming(*view->renderer()), 0.0);

    QTest::keyPress(view, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(RendererHooks::zooming(*view->renderer()), -0.15);
    QTest::keyRelease(view, Qt::Key_X);  // releasing any key stops the zoom
    EXPECT_EQ(RendererHooks::zooming(*view->renderer()), 0.0);
}

TEST_F(Controls, SpaceWithoutAMovieIsHandledAndDoesNothing) {
    ASSERT_EQ(view->sources().movie(), nullptr);
    EXPECT_TRUE(press(Qt::Key_Space));
    EXPECT_EQ(view->sources().movie(), nullptr);
}

TEST_F(Controls, SpacePausesAndPlaysTheMovie) {
    // std::system spawns without fork(), which the thread sanitizer cannot follow.
    const QString path = dir.filePath(QStringLiteral("tiny.mp4"));
    const QString command = QStringLiteral(
                                "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                "color=c=blue:size=32x24:rate=10:duration=1 -c:v mpeg4 '%1'")
                                .arg(path);
    ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0);
    ASSERT_TRUE(view->sources().openMovie(path)) << view->failures().last().toStdString();
    ASSERT_NE(view->sources().movie(), nullptr);
    EXPECT_EQ(view->sources().movie()->rate(), 1.0f);
    for (float want : {0.0f, 1.0f, 0.0f}) {
        EXPECT_TRUE(press(Qt::Key_Space));
        EXPECT_EQ(view->sources().movie()->rate(), want);
    }
    // Any other speed counts as playing: space pauses it.
    view->sources().movie()->setRate(2.0f);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(view->sources().movie()->rate(), 0.0f);
}

TEST_F(Controls, EscapeGlidesHomeOverOneOrFiveSeconds) {
    for (auto [modifiers, seconds] :
         {std::pair{Qt::NoModifier, 1.0}, std::pair{Qt::AltModifier, 5.0},
          std::pair{Qt::ShiftModifier, 5.0}}) {
        rotateBy(40, -20);
        QTest::keyClick(view, Qt::Key_Escape, modifiers);
        EXPECT_EQ(glideTicks(), HostClock::ticks(seconds));
        expectPose(target(), Camera::kDefaultPose);
        EXPECT_TRUE(view->renderer()->camera().isAnimatedForTime(TimeStamp::current()));
        view->renderer()->resetCamera();
    }
}

TEST_F(Controls, PresetStoredAndRecalledAlsoAfterARestart) {
    rotateBy(25, -7);
    const Orientation kept = pose();
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    QTest::keyClick(view, Qt::Key_A, all);
    {
        // Written by the store's own thread, soon.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QSettings(presetFile, QSettings::IniFormat).contains("Preset-a"); },
            20000));
        QSettings written(presetFile, QSettings::IniFormat);
        const auto decoded = PresetStore::decode(written.value("Preset-a").toByteArray());
        ASSERT_TRUE(decoded.has_value());
        expectPose(decoded->orientationForTime(TimeStamp::current()), kept);
    }

    view->renderer()->resetCamera();
    QTest::keyClick(view, Qt::Key_A);
    expectPose(target(), kept);
    EXPECT_EQ(glideTicks(), HostClock::ticks(1.0));

    open();  // a new window and store on the same preferences
    expectPose(pose(), Camera::kDefaultPose);
    QTest::keyClick(view, Qt::Key_A, Qt::AltModifier);
    expectPose(target(), kept);
    EXPECT_EQ(glideTicks(), HostClock::ticks(5.0));
}

// A preferences file that cannot be written: the viewpoint is still recalled in this run, and
// the failure is reported, naming the file and why.
TEST_F(Controls, PresetThatCannotBeKeptSaysSo) {
    struct Case {
        const char* what;
        QString file;
        const char* reason;
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.conf")));
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Both fail for root too, which a read-only folder would not.
    const Case cases[] = {
        {"the file is a folder", dir.filePath(QStringLiteral("folder.conf")), "is a folder"},
        {"its folder is a file", dir.filePath(QStringLiteral("plain/presets.conf")),
         "is not a folder"},
    };
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->stores().setPresetStore(std::make_shared<PresetStore>(c.file));
        rotateBy(10, 3);
        const Orientation kept = pose();
        QTest::keyClick(view, Qt::Key_F, all);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view->failures().last().contains(QFileInfo(c.file).fileName()); }, 20000))
            << view->failures().last().toStdString();
        EXPECT_TRUE(view->failures().last().contains(QLatin1String(c.reason)))
            << view->failures().last().toStdString();
        view->renderer()->resetCamera();
        QTest::keyClick(view, Qt::Key_F);
        expectPose(target(), kept);
    }
}

// Stores go in order and never wait for the file: while another process holds the
// preferences' lock, the window goes on and the stores are written once the lock is free.
TEST_F(Controls, PresetsAreWrittenInOrderWithoutHoldingUpTheWindow) {
    QLockFile held(presetFile + QStringLiteral(".lock"));
    ASSERT_TRUE(held.lock());
    // Should the store wait for the lock on this thread, this frees it after a while, and
    // says so; the test then fails instead of hanging.
    std::mutex m;
    std::condition_variable cv;
    bool returned = false;
    bool freedByWatchdog = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return returned; })) {
            freedByWatchdog = true;
            held.unlock();
        }
    });
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    std::vector<Orientation> kept;
    for (int k = 0; k < 3; ++k) {  // the same key three times: the last one counts
        rotateBy(7, 2);
        kept.push_back(pose());
        QTest::keyClick(view, Qt::Key_G, all);
    }
    rotateBy(4, 4);
    kept.push_back(pose());
    QTest::keyClick(view, Qt::Key_H, all);
    {
        std::lock_guard lock(m);
        returned = true;
    }
    cv.notify_all();
    watchdog.join();
    EXPECT_FALSE(freedByWatchdog) << "a store waited for the preferences file";
    if (!freedByWatchdog) {
        held.unlock();
    }
    auto keptIn = [&](const char* key) {
        return PresetStore::decode(
            QSettings(presetFile, QSettings::IniFormat).value(key).toByteArray());
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return keptIn("Preset-h").has_value(); }, 20000));
    ASSERT_TRUE(keptIn("Preset-g").has_value());
    expectPose(keptIn("Preset-g")->orientationForTime(TimeStamp::current()), kept.at(2));
    expectPose(keptIn("Preset-h")->orientationForTime(TimeStamp::current()), kept.at(3));
}

TEST_F(Controls, PresetThatDoesNotDecodeIsAnEmptyPreset) {
    {
        QSettings settings(presetFile, QSettings::IniFormat);
        settings.setValue("Preset-b", "not an archive");
        settings.setValue("Preset-c", R"({"X":1,"Y":2,"Z":-3,"Longitude":4})");
        settings.setValue("Preset-d", R"({"X":"1","Y":2,"Z":-3,"Longitude":4,"Latitude":5})");
        settings.setValue("Preset-e", R"([1,2,3,4,5])");
        // Decodes, but no view shows anything from there.
        settings.setValue("Preset-f",
                          R"({"X":1e308,"Y":-1e308,"Z":-3,"Longitude":4,"Latitude":5})");
    }
    view->stores().setPresetStore(std::make_shared<PresetStore>(presetFile));
    rotateBy(5, 5);
    const Orientation before = target();
    const uint64_t end = view->renderer()->camera().endTime();
    for (int key : {Qt::Key_B, Qt::Key_C, Qt::Key_D, Qt::Key_E, Qt::Key_F}) {
        settle();
        EXPECT_TRUE(press(key)) << key;
        EXPECT_TRUE(RendererHooks::needToRender(*view->renderer()));
    }
    expectPose(target(), before);
    EXPECT_EQ(view->renderer()->camera().endTime(), end);
}

TEST_F(Controls, MenuShortcutsAreTakenBeforeTheView) {
    // Ctrl+I is the info command's; the view alone would recall the preset on i.
    rotateBy(10, 10);
    const Orientation kept = pose();
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    QTest::keyClick(view, Qt::Key_I, all);
    view->renderer()->resetCamera();

    QSignalSpy info(action("actionShowInfo"), &QAction::triggered);
    QSignalSpy lengthen(action("actionIncreaseLength"), &QAction::triggered);
    QTest::keyClick(view, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_BracketRight, Qt::ControlModifier);
    EXPECT_EQ(info.count(), 1);
    EXPECT_TRUE(view->interfaceItems().infoPanel->isVisible());
    EXPECT_EQ(lengthen.count(), 1);
    EXPECT_EQ(view->renderer()->look().length, 6u);
    expectPose(target(), Camera::kDefaultPose);  // the view never saw Ctrl+I

    QTest::keyClick(view, Qt::Key_I);  // without Ctrl the letter is the view's
    expectPose(target(), kept);
    EXPECT_EQ(info.count(), 1);
}

TEST_F(Controls, ControlMoveOrbitsAndDragPans) {
    const QPointF origin = view->mapToGlobal(QPointF(100, 100));
    // Orbit: Control without a button, deltas between successive positions.
    mouseTo(origin, Qt::NoButton, Qt::ControlModifier);
    expectPose(pose(), Camera::kDefaultPose);  // the first position has nothing to differ from
    mouseTo(origin + QPointF(10, -5), Qt::NoButton, Qt::ControlModifier);
    mouseTo(origin + QPointF(25, -5), Qt::NoButton, Qt::ControlModifier);
    EXPECT_NEAR(pose().longitude, 25 * 0.2, 1e-9);
    EXPECT_NEAR(pose().latitude, -5 * 0.2, 1e-9);
    EXPECT_NEAR(pose().x, 0, 1e-12);

    // Control also orbits while a button is held, instead of panning.
    mouseTo(origin + QPointF(35, -5), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_NEAR(pose().longitude, 35 * 0.2, 1e-9);
    EXPECT_NEAR(pose().x, 0, 1e-12);

    // A plain move only asks for a render.
    settle();
    QTest::mouseMove(view, QPoint(150, 60));
    QTRY_VERIFY(RendererHooks::needToRender(*view->renderer()));
    EXPECT_NEAR(pose().longitude, 35 * 0.2, 1e-9);
    EXPECT_NEAR(pose().x, 0, 1e-12);

    // Pan: drag right and down; the scene follows right, and up is positive y.
    view->renderer()->resetCamera();
    const QPointF start = view->mapToGlobal(QPointF(50, 50));
    mouseTo(start, Qt::LeftButton, Qt::NoModifier, QEvent::MouseButtonPress);
    mouseTo(start + QPointF(20, 0), Qt::LeftButton, Qt::NoModifier);
    mouseTo(start + QPointF(30, 10), Qt::LeftButton, Qt::NoModifier);
    EXPECT_NEAR(pose().x, 0.3, 1e-9);
    EXPECT_NEAR(pose().y, -0.1, 1e-9);
    EXPECT_NEAR(pose().z, Camera::kDefaultZ, 1e-9);
    EXPECT_NEAR(pose().longitude, 0, 1e-12);

    // Leaving the view forgets the position: coming back elsewhere does not jump.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    const double lon = pose().longitude;
    mouseTo(origin + QPointF(-80, 40), Qt::NoButton, Qt::ControlModifier);
    EXPECT_NEAR(pose().longitude, lon, 1e-12);
}

// A menu opened with the mouse and closed with Escape leaves the keys with the view, not the
// menu bar: the next Down zooms out instead of opening the menu again, and the next Escape
// glides home instead of only leaving the menu bar. Keys go in through the window, as typed.
TEST_F(Controls, AMenuClosedWithEscapeGivesTheKeysBackToTheView) {
    QMenuBar* bar = window->menuBar();
    QAction* file = bar->actions().first();
    ASSERT_TRUE(file->menu());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QApplication::activePopupWidget() == file->menu(); }, 20000));
        QTest::keyClick(file->menu(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !QApplication::activePopupWidget() && view->hasFocus(); }, 20000));

        QTest::keyPress(window->windowHandle(), Qt::Key_Down);
        EXPECT_DOUBLE_EQ(RendererHooks::zooming(*view->renderer()), -kZoomStep);
        QTest::keyRelease(window->windowHandle(), Qt::Key_Down);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

        rotateBy(20, 0);
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        expectPose(target(), Camera::kDefaultPose);
        view->renderer()->resetCamera();
    }
}

// The wheel zooms: a notch as far as one render of a held arrow key, a touchpad's finer steps
// (or one that tells only pixels) in proportion, sideways not at all, never nearer than the
// camera goes; each asks for a render.
TEST_F(Controls, TheWheelZoomsByTheArrowKeysStepANotch) {
    // How far a held Up moves the camera in one render.
    settle();
    const double before = pose().z;
    QTest::keyPress(view, Qt::Key_Up);
    tick();
    QTest::keyRelease(view, Qt::Key_Up);
    const double keyStep = pose().z - before;
    ASSERT_GT(keyStep, 0);

    struct Case {
        const char* name;
        QPoint pixels;
        QPoint angle;
        double steps;
    };
    const Case cases[] = {
        {"a notch away", {}, {0, 120}, 1},
        {"two notches back", {}, {0, -240}, -2},
        {"a touchpad's quarter", {0, 7}, {0, 30}, 0.25},
        {"pixels alone", {0, -60}, {}, -0.5},
        {"sideways", {}, {120, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->renderer()->resetCamera();
        settle();
        const QPointF at(100, 100);
        QWheelEvent wheel(at, view->mapToGlobal(at), c.pixels, c.angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        EXPECT_NEAR(pose().z, Camera::kDefaultZ + c.steps * keyStep, 1e-9);
        if (c.steps != 0) {
            EXPECT_TRUE(RendererHooks::needToRender(*view->renderer()));
        }
    }

    // Forward as far as it goes: the camera stops at its nearest.
    for (int i = 0; i < 40; ++i) {
        QWheelEvent wheel(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), {}, {0, 120},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
    }
    EXPECT_NEAR(pose().z, Camera::kNearestZ, 1e-9);
}

TEST_F(Controls, SizeCommandsNeedASourceSizeExceptFillScreen) {
    const auto items = sizeItems();
    const auto before = marks(items);
    const QSize size = window->size();
    // Through the menu items: Qt flips a checkable item's mark before the command runs, and
    // the window's wiring must not let that stand.
    items[0]->trigger();
    items[1]->trigger();
    items[2]->trigger();
    view->renderer()->changeLook([&](TrailLook& look) { look.source = {640, 0}; });
    items[0]->trigger();
    // A fit resizes the mapped window at once or starts its glide there: whatever the commands
    // left to run comes first, and then neither shows.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->findChild<QPropertyAnimation*>(QStringLiteral("fitAnimation")), nullptr);
    EXPECT_EQ(marks(items), before);
    EXPECT_EQ(window->size(), size);

    view->renderer()->changeLook([&](TrailLook& look) { look.source = {0, 0}; });
    items[3]->trigger();
    EXPECT_EQ(marks(items), only(3, 4));
    QTRY_VERIFY(window->size() != size);
}

TEST_F(Controls, SizeCommandsFitTheViewToTheSource) {
    ASSERT_GE(window->screen()->availableGeometry().width(), 1300);
    ASSERT_GE(window->screen()->availableGeometry().height(), 1000);
    view->renderer()->changeLook([&](TrailLook& look) { look.source = {640, 480}; });
    const auto items = sizeItems();
    struct Case {
        size_t item;
        QSize viewSize;
    } cases[] = {{0, {320, 240}}, {2, {1280, 960}}, {1, {640, 480}}};
    for (const auto& c : cases) {
        items[c.item]->trigger();
        EXPECT_EQ(marks(items), only(c.item, 4));
        QTRY_COMPARE(view->size(), c.viewSize);
    }
}

TEST_F(Controls, ShowInfoTogglesThePanelAndItsMark) {
    QAction* item = action("actionShowInfo");
    ASSERT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(view->interfaceItems().infoPanel->isVisible());
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(view->interfaceItems().infoPanel->isVisible());
    // Closed by its title bar, its item unchecks, and the panel comes back with the next
    // command.
    item->trigger();
    view->interfaceItems().infoPanel->close();
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(view->interfaceItems().infoPanel->isVisible());
}

TEST_F(Controls, InfoPanelShowsTheFiveFigures) {
    view->renderer()->changeLook([&](TrailLook& look) { look.source = {640, 480}; });
    view->renderer()->changeLook([&](TrailLook& look) { look.length = 11; });
    window->resize(700, 500);
    // Ten frames a thirtieth of a second apart, each taken by a display tick.
    FrameProducerRef producer =
        view->renderer()->frameQueue().attach(FrameProducer::Timing::AtOnce);
    uint64_t ticked[10][2];  // host time before and after each tick
    for (int i = 0; i < 10; ++i) {
        PicturePtr picture = producer->acquire(8, 6);
        picture->sequence = i;
        ASSERT_TRUE(producer->deliver(std::move(picture)));
        ticked[i][0] = HostClock::now();
        tick();
        ticked[i][1] = HostClock::now();
        QTest::qWait(34);
    }
    refreshInfo();
    EXPECT_EQ(view->interfaceItems().quickTimeSizeField->text(), "640x480");
    EXPECT_EQ(view->interfaceItems().quickTimeCountField->text(), "x11");
    EXPECT_EQ(view->interfaceItems().openGLSizeField->text(),
              QString("%1x%2").arg(view->width()).arg(view->height()));
    bool ok = false;
    const double frameRate = view->interfaceItems().quickTimeRateField->text().toDouble(&ok);
    EXPECT_TRUE(ok);
    // The pace the ticks really took the frames at, however late a busy machine ran them.
    const auto seconds = [](uint64_t t) { return static_cast<double>(t) / HostClock::frequency(); };
    EXPECT_GE(view->renderer()->frameRate().rate(), 9 / seconds(ticked[9][1] - ticked[0][0]));
    EXPECT_LE(view->renderer()->frameRate().rate(), 9 / seconds(ticked[9][0] - ticked[0][1]));
    EXPECT_LE(frameRate, 30.0);
    EXPECT_EQ(view->interfaceItems().quickTimeRateField->text(),
              QString::asprintf("%0.1lf", view->renderer()->frameRate().rate()));
    EXPECT_EQ(view->interfaceItems().openGLRateField->text(),
              QString::asprintf("%0.1lf", view->renderer()->renderRate().rate()));
    EXPECT_GT(view->renderer()->renderRate().rate(), 0.0);
    producer.reset();
}

TEST_F(Controls, InfoRefreshesAtMostTwiceASecond) {
    refreshInfo();
    QLineEdit* count = view->interfaceItems().quickTimeCountField;
    EXPECT_EQ(count->text(), "x1");
    const uint64_t refreshed = infoTime;
    view->renderer()->changeLook([](TrailLook& look) { look.length = 6; });
    tickAndRefresh();
    EXPECT_EQ(count->text(), "x1");  // too soon

    // The display asks for a refresh after every tick, while the length keeps changing: two
    // seconds of ticks 20 ms apart. The panel follows at the first tick more than half a
    // second after its last refresh, and at no other.
    QSignalSpy changes(count, &QLineEdit::textChanged);
    const uint64_t period = HostClock::ticks(InfoRefreshLimiter::kPeriodSeconds);
    uint64_t last = refreshed;
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        view->increaseLength(nullptr);
        infoTime += HostClock::ticks(0.02);
        const qsizetype before = changes.count();
        tickAndRefresh();
        const bool due = infoTime - last > period;
        EXPECT_EQ(changes.count(), before + (due ? 1 : 0));
        if (due) {
            last = infoTime;
            EXPECT_EQ(count->text(), QStringLiteral("x%1").arg(view->renderer()->look().length));
        }
    }
    // One refresh per half second at most, never one per tick.
    EXPECT_GE(changes.count(), 2);
    EXPECT_LE(changes.count(), static_cast<int>(2 / InfoRefreshLimiter::kPeriodSeconds));
}

}  // namespace
}  // namespace corvinel
