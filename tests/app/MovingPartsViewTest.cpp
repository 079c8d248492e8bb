// The moving parts in the real window: its items and keys, the background found for the movie
// shown while the trail plays on as ever, the trail's older pictures keyed in their texels at
// each sensitivity of a table, the front picture whole unless asked, and the info panel's line.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/control/MovingPartsControl.h"
#include "app/control/SourceControl.h"
#include "app/export/ExportControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/store/PreferenceStores.h"
#include "app/store/SettingsFile.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "sources/Movie.h"
#include "sources/PictureKeyer.h"
#include "support/Clips.h"
#include "support/ReadBack.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

constexpr int kPictures = 36;
constexpr int kLength = 11;

class MovingPartsView : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir();
        clip = dir->filePath(QStringLiteral("crossing.mp4")).toStdString();
        made = clips::makeCrossingClip(clip, kPictures);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(made) << "ffmpeg could not make the crossing clip";
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        ASSERT_TRUE(view->renderer()->ready());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
    }
    void TearDown() override { window.reset(); }

    QAction* item(const char* name) {
        auto* action = window->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_TRUE(action) << name;
        return action;
    }
    MovingPartsControl& moving() { return view->movingParts(); }
    TrailRenderer& renderer() { return *view->renderer(); }
    QString infoField() {
        auto* field = window->findChild<QLineEdit*>(QStringLiteral("movingPartsField"));
        EXPECT_TRUE(field);
        return field ? field->text() : QString();
    }

    // The movie paused with a full trail; the trail's frames, newest first.
    void playToAFullTrail() {
        ASSERT_TRUE(view->sources().openMovie(QString::fromStdString(clip)));
        QTest::keyClick(view, Qt::Key_Period);
        QTest::keyClick(view, Qt::Key_Period);
        ASSERT_EQ(renderer().look().length, static_cast<uint32_t>(kLength));
        ASSERT_TRUE(QTest::qWaitFor([&] { return RendererHooks::trailSize(renderer()) == kLength; },
                                    20000));
        QTest::keyClick(view, Qt::Key_Space);
        ASSERT_TRUE(view->sources().paused());
    }

    // Waits until the trail holds kLength frames, all of them keyed (or none) and all newer
    // than `after` (a sequence number): a trail delivered anew since.
    bool waitForTrail(bool keyed, int64_t after) {
        return QTest::qWaitFor(
            [&] {
                const auto frames = RendererHooks::trailFrames(renderer());
                if (frames.size() != kLength) {
                    return false;
                }
                for (const FrameTextureRef& f : frames) {
                    if (f->keyed != keyed || f->sequence <= after) {
                        return false;
                    }
                }
                return true;
            },
            20000);
    }
    // The view drawn, without the note a key may have left over it: fading, it is drawn a
    // little fainter by each render on a slow machine.
    ReadBack drawn(int w, int h) {
        renderer().showNote(QImage());
        return renderAndRead(renderer(), w, h);
    }
    // The same picture but for the driver's rounding between texels: a keyed frame drawn
    // whole is drawn by the texture environment, a plain one by the program of the driver's
    // fast path, which rounds a little apart.
    static void expectSamePicture(const ReadBack& a, const ReadBack& b) {
        ASSERT_EQ(a.pixels.size(), b.pixels.size());
        int worst = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i) {
            worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
        }
        EXPECT_LE(worst, 3);
    }
    int64_t newestSequence() {
        const auto sequences = RendererHooks::trailSequences(renderer());
        int64_t newest = -1;
        for (int64_t s : sequences) {
            newest = std::max(newest, s);
        }
        return newest;
    }

    // Alpha of texel (x, y) (rows from the top, as the picture's) of every frame of the trail,
    // read from its texture; with the picture number each frame shows.
    struct Texels {
        int picture;
        int discAlpha;  // where its disc is
        int roomAlpha;  // above the disc's path
    };
    std::vector<Texels> readTexels() {
        std::vector<Texels> out;
        const auto frames = RendererHooks::trailFrames(renderer());
        RendererHooks::onDisplayThread(renderer(), [&] {
            for (const FrameTextureRef& f : frames) {
                std::vector<uint8_t> texels(static_cast<size_t>(f->width()) * f->height() * 4);
                glBindTexture(GL_TEXTURE_2D, f->name());
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
                glBindTexture(GL_TEXTURE_2D, 0);
                const int n = static_cast<int>(std::lround(f->position * 25));
                auto alpha = [&](int x, int y) {
                    return texels[(static_cast<size_t>(y) * f->width() + x) * 4 + 3];
                };
                out.push_back(
                    {n, alpha(clips::discX(n), clips::kDiscY), alpha(clips::discX(n), 8)});
            }
        });
        return out;
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline std::string clip;
    static inline bool made = false;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

// Ctrl+Shift+M and the item, the sensitivity's keys in both of the forms Qt reports them in
// and its items, and the info panel's line through it all; Take Background waits for a camera.
TEST_F(MovingPartsView, TheKeysAndTheItemsReachTheMovingParts) {
    EXPECT_FALSE(item("actionTakeBackground")->isEnabled());
    EXPECT_FALSE(item("actionKeyFront")->isEnabled());
    ASSERT_TRUE(view->sources().openMovie(QString::fromStdString(clip)));

    QTest::keyClick(view, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(moving().shown());
    EXPECT_TRUE(item("actionMovingParts")->isChecked());
    EXPECT_TRUE(item("actionKeyFront")->isEnabled());
    EXPECT_TRUE(renderer().look().movingParts);
    // Until the background is found the line says so; then the step and the share moving.
    const QString first = QString::fromStdString(moving().infoLine());
    EXPECT_TRUE(first == QLatin1String("finding the background") ||
                first.startsWith(QLatin1String("sensitivity 5 of 9")))
        << first.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return moving().backgroundReady(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return infoField().startsWith(QLatin1String("sensitivity 5 of 9, ")); }, 20000))
        << infoField().toStdString();
    EXPECT_TRUE(infoField().endsWith(QLatin1String("% moving"))) << infoField().toStdString();

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int sensitivity;
    } keys[] = {
        {Qt::Key_Period, Qt::ControlModifier | Qt::ShiftModifier, 6},
        {Qt::Key_Greater, Qt::ControlModifier, 7},
        {Qt::Key_Greater, Qt::ControlModifier | Qt::ShiftModifier, 8},
        {Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier, 7},
        {Qt::Key_Less, Qt::ControlModifier, 6},
        // Comma with Ctrl alone is the trail's length, as ever.
        {Qt::Key_Comma, Qt::ControlModifier, 6},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        QTest::keyClick(view, k.key, k.modifiers);
        EXPECT_EQ(moving().sensitivity(), k.sensitivity);
    }
    item("actionMoreSensitive")->trigger();
    EXPECT_EQ(moving().sensitivity(), 7);
    item("actionLessSensitive")->trigger();
    item("actionLessSensitive")->trigger();
    EXPECT_EQ(moving().sensitivity(), 5);
    for (int i = 0; i < 6; ++i) {
        item("actionLessSensitive")->trigger();
    }
    EXPECT_EQ(moving().sensitivity(), 1);  // the least there is

    item("actionMovingParts")->trigger();
    EXPECT_FALSE(moving().shown());
    EXPECT_FALSE(item("actionMovingParts")->isChecked());
    EXPECT_FALSE(renderer().look().movingParts);
    EXPECT_EQ(moving().infoLine(), "off");
}

// A section set has its background found again over it: over three pictures the disc sits on
// its middle one's centre in all of them, where the whole movie's background shows the room;
// cleared, the whole movie's again.
TEST_F(MovingPartsView, ASectionHasTheBackgroundOfItsOwnPictures) {
    ASSERT_TRUE(view->sources().openMovie(QString::fromStdString(clip)));
    moving().setShown(true);
    constexpr int kMiddle = 20;
    const auto centre = [this]() -> std::optional<std::array<int, 3>> {
        const auto keyer = moving().exportKeyer();
        const auto background = keyer ? keyer->background() : nullptr;
        if (!background) {
            return std::nullopt;
        }
        const uint8_t* p = background->pixels.data() + clips::kDiscY * background->stride() +
                           clips::discX(kMiddle) * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto near = [](const std::optional<std::array<int, 3>>& got, std::array<int, 3> want) {
        return got && std::abs((*got)[0] - want[0]) + std::abs((*got)[1] - want[1]) +
                              std::abs((*got)[2] - want[2]) <
                          60;
    };
    const std::array<int, 3> room = clips::roomAt(clips::discX(kMiddle), clips::kDiscY);
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(centre(), room); }, 20000));

    ASSERT_TRUE(view->sources().setSection((kMiddle - 1) / 25.0, (kMiddle + 1) / 25.0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(centre(), clips::kDiscColour); }, 20000));
    view->sources().clearSection();
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(centre(), room); }, 20000));
}

// A paused trail: once the background is ready, the trail is delivered anew with every picture
// keyed in its texels (the disc opaque, the room transparent) at each sensitivity of the
// table; the front picture is drawn whole, pixel for pixel as without the moving parts, and
// keyed only with Moving Parts in the Front Too.
TEST_F(MovingPartsView, TheOlderPicturesShowOnlyWhatMovedAndTheFrontStaysWhole) {
    playToAFullTrail();
    const SizeF surface = renderer().surfaceSize();
    const int w = static_cast<int>(surface.width), h = static_cast<int>(surface.height);
    const ReadBack plain = drawn(w, h);

    int64_t before = newestSequence();
    item("actionMovingParts")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return moving().backgroundReady(); }, 20000));
    for (int sensitivity : {3, 5, 8}) {
        SCOPED_TRACE(sensitivity);
        while (moving().sensitivity() != sensitivity) {
            item(moving().sensitivity() < sensitivity ? "actionMoreSensitive"
                                                      : "actionLessSensitive")
                ->trigger();
        }
        ASSERT_TRUE(waitForTrail(true, before));
        before = newestSequence();
        for (const Texels& t : readTexels()) {
            SCOPED_TRACE(t.picture);
            EXPECT_EQ(t.discAlpha, 255);
            EXPECT_EQ(t.roomAlpha, 0);
        }
    }

    // Head on the front picture hides the others: whole, it is what the view showed without
    // the moving parts.
    const ReadBack whole = drawn(w, h);
    expectSamePicture(whole, plain);

    // Keyed too, its room is transparent and its disc is not (rows from the bottom here; at
    // the default camera the front fills the view's height, centred).
    item("actionKeyFront")->trigger();
    EXPECT_TRUE(item("actionKeyFront")->isChecked());
    const ReadBack keyed = drawn(w, h);
    const double scale = h / static_cast<double>(clips::kCrossingHeight);
    const int front =
        static_cast<int>(std::lround(RendererHooks::trailPositions(renderer())[0] * 25));
    auto at = [&](const ReadBack& r, int x, int y) {
        return r.at(static_cast<int>(w / 2.0 + (x + 0.5 - clips::kCrossingWidth / 2.0) * scale),
                    static_cast<int>((clips::kCrossingHeight - y - 0.5) * scale));
    };
    EXPECT_EQ(at(keyed, clips::discX(front), clips::kDiscY)[3], 255);
    EXPECT_EQ(at(keyed, 80, 6)[3], 0);
    EXPECT_EQ(at(whole, 80, 6)[3], 255);

    // Save Picture's still keeps the same: its room transparent, the disc opaque.
    QString why;
    const QImage still = renderer().renderStill(renderer().still(), w, h, &why);
    ASSERT_FALSE(still.isNull()) << why.toStdString();
    const int fx = static_cast<int>(
        w / 2.0 + (clips::discX(front) + 0.5 - clips::kCrossingWidth / 2.0) * scale);
    EXPECT_EQ(qAlpha(still.pixel(fx, static_cast<int>((clips::kDiscY + 0.5) * scale))), 255);
    EXPECT_EQ(qAlpha(still.pixel(w / 2, static_cast<int>(6.5 * scale))), 0);

    // Off: the keyed pictures are drawn whole again at once, with no new decode.
    item("actionMovingParts")->trigger();
    const ReadBack off = drawn(w, h);
    expectSamePicture(off, plain);
}

// Live video from a stand-in camera (a grey room, a red box crossing it): nothing is keyed
// until Take Background (Ctrl+Shift+G), which the info panel asks for; then the pictures are
// keyed on the capture decoder's thread, the box alone moving.
TEST_F(MovingPartsView, LiveVideoKeysOnceTheBackgroundIsTaken) {
    setenv("CORVINEL_CAPTURE",
           "lavfi:color=c=gray:size=320x240:rate=30[room];color=c=red:size=24x24:rate=30[box];"
           "[room][box]overlay=x='mod(t*90\\,290)':y=100,format=yuv420p[out0]",
           1);
    view->stores().setSettingsFile(
        std::make_shared<SettingsFile>(dir->filePath(QStringLiteral("live.conf"))));
    item("actionLive")->trigger();
    ASSERT_TRUE(view->sources().liveVideo()) << view->failures().last().toStdString();
    EXPECT_TRUE(item("actionTakeBackground")->isEnabled());
    item("actionMovingParts")->trigger();
    EXPECT_NE(moving().infoLine().find("Take Background"), std::string::npos)
        << moving().infoLine();
    auto newestKeyed = [&] {
        const auto frames = RendererHooks::trailFrames(renderer());
        return !frames.empty() && frames.front()->keyed;
    };
    EXPECT_FALSE(newestKeyed());

    QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor(newestKeyed, 20000));
    EXPECT_TRUE(moving().backgroundReady());
    // A 24-pixel box of 320x240, once it has moved from where it was taken.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::string line = moving().infoLine();
            return line.find("% moving") != std::string::npos &&
                   line.find("nothing moves") == std::string::npos;
        },
        20000))
        << moving().infoLine();
    const std::string line = moving().infoLine();
    EXPECT_EQ(line.rfind("sensitivity 5 of 9, ", 0), 0u) << line;
    EXPECT_EQ(line.find("camera move"), std::string::npos) << line;

    view->sources().disposeSource();
    EXPECT_FALSE(moving().backgroundReady());  // the next source's background is its own
    unsetenv("CORVINEL_CAPTURE");
}

// File ▸ Save Chronophotograph…: only with a movie; its dialog, then the picture made off the
// main thread with the view's background: the disc at its places over the room.
TEST_F(MovingPartsView, SaveChronophotographWritesTheMoviesMotion) {
    EXPECT_FALSE(item("actionSaveChronophotograph")->isEnabled());
    ASSERT_TRUE(view->sources().openMovie(QString::fromStdString(clip)));
    EXPECT_TRUE(item("actionSaveChronophotograph")->isEnabled());
    view->stores().setSettingsFile(
        std::make_shared<SettingsFile>(dir->filePath(QStringLiteral("chrono.conf"))));
    item("actionSaveChronophotograph")->trigger();
    auto* dialog = window->findChild<QFileDialog*>(QStringLiteral("saveChronophotographDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(
        dialog->selectedFiles().value(0).endsWith(QStringLiteral("crossing chronophotograph.png")))
        << dialog->selectedFiles().value(0).toStdString();
    dialog->reject();

    item("actionMovingParts")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return moving().backgroundReady(); }, 20000));
    const QString path = dir->filePath(QStringLiteral("chrono.png"));
    QSignalSpy saved(&view->exports(), &ExportControl::pictureSaved);
    view->exports().startChronophotograph(path);
    EXPECT_TRUE(view->exports().chronophotographUnderWay());
    ASSERT_TRUE(saved.count() > 0 || saved.wait(20000)) << view->failures().last().toStdString();
    EXPECT_EQ(saved.first().first().toString(), path);
    EXPECT_FALSE(view->exports().chronophotographUnderWay());
    const QImage picture(path);
    ASSERT_EQ(picture.size(), QSize(clips::kCrossingWidth, clips::kCrossingHeight));
    // About sixteen pictures of the 36: every second one, the disc at each of their places.
    for (int n = 0; n < kPictures; n += 2) {
        SCOPED_TRACE(n);
        const QRgb p = picture.pixel(clips::discX(n), clips::kDiscY);
        EXPECT_LT(std::abs(qRed(p) - clips::kDiscColour[0]) +
                      std::abs(qGreen(p) - clips::kDiscColour[1]) +
                      std::abs(qBlue(p) - clips::kDiscColour[2]),
                  60);
    }
    const QRgb room = picture.pixel(80, 8);
    const std::array<int, 3> expected = clips::roomAt(80, 8);
    EXPECT_LT(std::abs(qRed(room) - expected[0]) + std::abs(qGreen(room) - expected[1]) +
                  std::abs(qBlue(room) - expected[2]),
              40);
}

}  // namespace
}  // namespace corvinel
