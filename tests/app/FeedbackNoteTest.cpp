// The feedback notes on a real window under Xvfb: a command's note is drawn over the view's
// top left corner, holds, fades and goes, asking the display for the renders of its fade and
// none after; it is never in a saved picture; each command says what it changed; View ▸
// Feedback Notes turns them off, and the choice is kept for the next run.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "app/control/SourceControl.h"
#include "app/export/ExportControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/store/PreferenceStores.h"
#include "app/store/SettingsFile.h"
#include "app/store/SoundPreferences.h"
#include "app/store/ViewPreferences.h"
#include "app/view/FailureBox.h"
#include "app/view/FeedbackNotes.h"
#include "app/view/MyView.h"
#include "support/Clips.h"
#include "support/ReadBack.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

TimeStamp after(const TimeStamp& t, double seconds) {
    return TimeStamp::at(t.hostTime + HostClock::ticks(seconds));
}

class FeedbackNote : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settings = std::make_shared<SettingsFile>(dir.filePath(QStringLiteral("notes.conf")));
        ASSERT_NO_FATAL_FAILURE(makeWindow());
    }
    void TearDown() override {
        producer.reset();
        window.reset();
    }

    // A window as a run makes it, on the test's settings file, its display ticked by hand.
    void makeWindow() {
        producer.reset();
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
        view->stores().setSettingsFile(settings);
        renderer = view->renderer();
        RendererHooks::setPresentedHook(*renderer, [this](const FrameTexture*) { ++presented; });
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(renderer->ready() || ready.wait(20000));
        ASSERT_TRUE(renderer->ready());
        RendererHooks::displayLink(*renderer)->setManual(true);
        renderer->setHint(QImage());
        // One picture in the trail: four colours, so that a note shows over any of them.
        renderer->changeLook([](TrailLook& look) { look.source = {160, 120}; });
        producer = renderer->frameQueue().attach(FrameProducer::Timing::AtOnce);
        PicturePtr pic = producer->acquire(16, 12);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 16; ++x) {
                putColour(pic->data + y * pic->stride + x * 4,
                          {x < 8 ? 200 : 40, y < 6 ? 180 : 60, 120, 255});
            }
        }
        pic->sequence = 1;
        pic->opaque = true;
        ASSERT_TRUE(producer->deliver(std::move(pic)));
        ASSERT_TRUE(tick(TimeStamp::current()));
        ASSERT_EQ(RendererHooks::trailSize(*renderer), 1u);
        width = view->width();
        height = view->height();
    }

    bool tick(const TimeStamp& t) { return RendererHooks::displayLink(*renderer)->tick(t, 20000); }
    // A tick at t that nothing but the renderer's own state can make draw: whether it drew.
    bool drewOnItsOwn(const TimeStamp& t) {
        EXPECT_FALSE(RendererHooks::needToRender(*renderer));
        const int before = presented.load();
        EXPECT_TRUE(tick(t));
        return presented.load() != before;
    }
    // What the view draws at t; the tick after it shows that render, and is not counted.
    ReadBack viewAt(const TimeStamp& t) {
        ReadBack shot = renderAndRead(*renderer, width, height, t);
        EXPECT_TRUE(tick(t));
        return shot;
    }
    QAction* item(const char* name) { return window->findChild<QAction*>(QLatin1String(name)); }

    // How far two pictures are apart in the view's top left corner (the sum of the channels'
    // differences), and whether they are the same everywhere else, within a rounding.
    struct Apart {
        long corner = 0;
        bool restSame = true;
    };
    Apart apart(const ReadBack& a, const ReadBack& b) const {
        Apart result;
        const int cornerW = width / 2, cornerH = height / 4;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgba p = a.at(x, y), q = b.at(x, y);
                int d = 0;
                for (int k = 0; k < 3; ++k) {
                    d += std::abs(p[k] - q[k]);
                }
                if (x < cornerW && y >= height - cornerH) {
                    result.corner += d;
                } else if (d > 6) {
                    result.restSame = false;
                }
            }
        }
        return result;
    }

    QTemporaryDir dir;
    std::shared_ptr<SettingsFile> settings;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
    TrailRenderer* renderer = nullptr;
    FrameProducerRef producer;
    std::atomic<int> presented{0};
    int width = 0;
    int height = 0;
};

TEST_F(FeedbackNote, ShowsInTheCornerFadesGoesAndIsNeverInASavedPicture) {
    const ReadBack plain = viewAt(TimeStamp::current());
    item("actionIncreaseLength")->trigger();
    EXPECT_EQ(view->feedback().lastText(), QStringLiteral("Trail %1").arg(renderer->look().length));

    // The next tick draws it, and that is when it starts.
    const TimeStamp start = TimeStamp::current();
    const int before = presented.load();
    ASSERT_TRUE(tick(start));
    EXPECT_GT(presented.load(), before);
    const double hold = TrailRenderer::kNoteHoldSeconds, fade = TrailRenderer::kNoteFadeSeconds;

    const ReadBack full = viewAt(after(start, hold / 2));
    const Apart shown = apart(full, plain);
    EXPECT_GT(shown.corner, 20000) << "no note in the corner";
    EXPECT_TRUE(shown.restSame) << "the note reaches beyond the view's corner";

    // Saved while it shows: the trail alone.
    const QString path = dir.filePath(QStringLiteral("saved.png"));
    ASSERT_TRUE(view->exports().writePicture(path, 1)) << view->failures().last().toStdString();
    QImage saved(path);
    ASSERT_EQ(saved.size(), QSize(width, height));
    saved = saved.convertToFormat(QImage::Format_RGBA8888);
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb s = saved.pixel(x, y);
            const Rgba p = plain.at(x, height - 1 - y);
            differing +=
                std::abs(qRed(s) - p[0]) + std::abs(qGreen(s) - p[1]) + std::abs(qBlue(s) - p[2]) >
                9;
        }
    }
    EXPECT_EQ(differing, 0) << "the saved picture is not the view without its note";
    ASSERT_TRUE(tick(after(start, hold / 2)));  // the still asked for the view to be drawn again

    // While it holds, nothing changes and nothing is drawn.
    EXPECT_FALSE(drewOnItsOwn(after(start, hold * 0.75)));
    // Halfway through the fade it is fainter, and the fade draws at each tick.
    const Apart half = apart(viewAt(after(start, hold + fade / 2)), plain);
    EXPECT_GT(half.corner, shown.corner / 4);
    EXPECT_LT(half.corner, shown.corner * 3 / 4);
    EXPECT_TRUE(drewOnItsOwn(after(start, hold + fade * 0.6)));
    EXPECT_TRUE(drewOnItsOwn(after(start, hold + fade * 0.8)));
    // Past its end one more render draws it away, and then the display rests.
    EXPECT_TRUE(drewOnItsOwn(after(start, hold + fade + 0.05)));
    EXPECT_FALSE(RendererHooks::hasNote(*renderer));
    for (double later : {0.1, 0.5, 3.0}) {
        EXPECT_FALSE(drewOnItsOwn(after(start, hold + fade + later))) << later;
    }
    const Apart gone = apart(viewAt(after(start, hold + fade + 4)), plain);
    EXPECT_EQ(gone.corner, 0);
    EXPECT_TRUE(gone.restSame);
}

TEST_F(FeedbackNote, EachCommandSaysWhatItChanged) {
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(clips::makeTurnedClip(clip.toStdString(), 0));
    ASSERT_TRUE(view->sources().openMovie(clip)) << view->failures().last().toStdString();
    view->stores().soundPreferences().setVolume(0.7);
    view->sources().setMuted(false);
    const uint32_t length = renderer->look().length;
    const struct {
        const char* item;
        QString note;
    } commands[] = {
        {"actionQuieter", QStringLiteral("Volume 60 %")},
        {"actionMute", QStringLiteral("Muted (volume 60 %)")},
        {"actionQuieter", QStringLiteral("Muted (volume 50 %)")},
        {"actionLouder", QStringLiteral("Volume 60 %")},  // louder is asking to hear it
        {"actionIncreaseLength", QStringLiteral("Trail %1").arg(length + 5)},
        {"actionDecreaseLength", QStringLiteral("Trail %1").arg(length)},
        {"actionStackedMode", QStringLiteral("Stacked mode")},
        {"actionSpinningMode", QStringLiteral("Spinning mode")},
        {"actionNormalMode", QStringLiteral("Normal mode")},
        {"actionSpeedQuarter", QStringLiteral("Speed 1/4\u00d7")},
        {"actionFaster", QStringLiteral("Speed 1/2\u00d7")},
        {"actionSpeedQuadruple", QStringLiteral("Speed 4\u00d7")},
        {"actionFaster", QStringLiteral("Speed 4\u00d7")},  // the fastest, said all the same
        {"actionStrideUp", QStringLiteral("Stride: every 2nd")},
        {"actionStrideDown", QStringLiteral("Stride: every picture")},
        {"actionStrideDown", QStringLiteral("Stride: every picture")},
        {"actionClearSection", QStringLiteral("The whole movie loops")},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.item);
        renderer->showNote(QImage());
        ASSERT_NE(item(c.item), nullptr);
        item(c.item)->trigger();
        EXPECT_EQ(view->feedback().lastText(), c.note);
        EXPECT_TRUE(RendererHooks::hasNote(*renderer));
    }
    // A section set, from its items or at once.
    renderer->showNote(QImage());
    ASSERT_TRUE(view->sources().setSection(0.12, 0.32));
    EXPECT_EQ(view->feedback().lastText(), QStringLiteral("Section 00:00:00.12 to 00:00:00.32"));
    EXPECT_TRUE(RendererHooks::hasNote(*renderer));
}

TEST_F(FeedbackNote, TurnedOffNoneIsDrawnAndTheChoiceIsKept) {
    QAction* notes = item("actionFeedbackNotes");
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->isChecked());
    item("actionIncreaseLength")->trigger();
    ASSERT_TRUE(RendererHooks::hasNote(*renderer));

    // Off: the note showing goes at once, and the next command draws none.
    notes->trigger();
    EXPECT_FALSE(notes->isChecked());
    EXPECT_FALSE(RendererHooks::hasNote(*renderer));
    const ReadBack plain = viewAt(TimeStamp::current());
    item("actionDecreaseLength")->trigger();
    EXPECT_FALSE(RendererHooks::hasNote(*renderer));
    EXPECT_EQ(apart(viewAt(TimeStamp::current()), plain).corner, 0);
    EXPECT_FALSE(ViewPreferences(dir.filePath(QStringLiteral("notes.conf"))).notesShown());

    // The next run starts with them off, and turning them on again draws the next one.
    ASSERT_NO_FATAL_FAILURE(makeWindow());
    notes = item("actionFeedbackNotes");
    EXPECT_FALSE(notes->isChecked());
    item("actionStackedMode")->trigger();
    EXPECT_FALSE(RendererHooks::hasNote(*renderer));
    notes->trigger();
    EXPECT_TRUE(notes->isChecked());
    item("actionSpinningMode")->trigger();
    EXPECT_TRUE(RendererHooks::hasNote(*renderer));
    EXPECT_TRUE(ViewPreferences(dir.filePath(QStringLiteral("notes.conf"))).notesShown());
}

}  // namespace
}  // namespace corvinel
