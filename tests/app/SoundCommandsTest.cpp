// The Sound menu on a real window with a movie playing into a null sink of the test's own:
// what the server is told, what the preferences keep, and what the next run starts with.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/store/PreferenceStores.h"
#include "app/store/SoundPreferences.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "support/SoundRecorder.h"

namespace corvinel {
namespace {

class SoundCommands : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!fixtures::soundServerAvailable(&why)) {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(dir.isValid());
        sink.emplace();
        ASSERT_TRUE(sink->ok());
        ASSERT_TRUE(fixtures::makeToneMovie(moviePath.toStdString(), 2));
        open();
    }
    void TearDown() override {
        window.reset();
        sink.reset();
    }

    // A window on the test's preferences; a second call is a restart.
    void open() {
        window.reset();
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
        view->stores().setSoundPreferences(std::make_shared<SoundPreferences>(preferencesFile));
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        ASSERT_TRUE(view->renderer()->ready());
    }

    // Opens the movie and waits for its sound to reach the server.
    void play() {
        ASSERT_TRUE(view->sources().openMovie(moviePath)) << view->failures().last().toStdString();
        QTRY_VERIFY_WITH_TIMEOUT(server().found, 5000);
    }

    fixtures::SinkInput server() const { return fixtures::sinkInputOn(sink->name()); }

    QAction* action(const char* name) const {
        auto* a = window->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    QVariant stored(const char* key) const {
        return QSettings(preferencesFile, QSettings::IniFormat).value(QLatin1String(key));
    }

    QTemporaryDir dir;
    const QString preferencesFile = dir.filePath(QStringLiteral("sound.conf"));
    const QString moviePath = dir.filePath(QStringLiteral("tones.mov"));
    std::optional<fixtures::NullSink> sink;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

// As File > Open, a drop and a hand-over open a movie: probed on a thread of its own, then
// taken on the main thread, where it starts playing with its sound.
TEST_F(SoundCommands, AMovieOpenedAsTheDialogOpensItPlaysWithItsSound) {
    QSignalSpy opened(&view->sources(), &SourceControl::movieOpened);
    view->sources().requestMovieFile(QFile::encodeName(moviePath));
    ASSERT_TRUE(opened.wait(20000)) << "the probe never ended";
    ASSERT_TRUE(opened.first().first().toBool()) << view->failures().last().toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(server().found, 5000);
    EXPECT_FALSE(server().muted);
}

TEST_F(SoundCommands, MuteReachesTheServerAndIsKeptForTheNextRun) {
    play();
    QAction* mute = action("actionMute");
    ASSERT_NE(mute, nullptr);
    EXPECT_TRUE(mute->isCheckable());
    EXPECT_FALSE(mute->isChecked());
    EXPECT_FALSE(server().muted);

    mute->trigger();
    EXPECT_TRUE(mute->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(server().muted, 5000);
    EXPECT_TRUE(stored("Sound/Muted").toBool());

    // The next run starts muted, item and sound alike.
    open();
    EXPECT_TRUE(action("actionMute")->isChecked());
    play();
    EXPECT_TRUE(server().muted);

    action("actionMute")->trigger();
    EXPECT_FALSE(action("actionMute")->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!server().muted, 5000);
    EXPECT_FALSE(stored("Sound/Muted").toBool());
}

TEST_F(SoundCommands, LouderAndQuieterStepTheVolumeWithinItsRange) {
    play();
    EXPECT_EQ(server().percent, 100);
    struct Step {
        const char* item;
        int times;
        int percent;
    };
    for (const Step& s : {Step{"actionQuieter", 3, 70}, Step{"actionLouder", 1, 80},
                          Step{"actionLouder", 5, 100}, Step{"actionQuieter", 12, 0}}) {
        SCOPED_TRACE(s.item);
        for (int i = 0; i < s.times; ++i) {
            action(s.item)->trigger();
        }
        QTRY_COMPARE_WITH_TIMEOUT(server().percent, s.percent, 5000);
        EXPECT_NEAR(stored("Sound/Volume").toDouble(), s.percent / 100.0, 1e-9);
    }

    // Louder brings a muted sound back; the next movie starts at the kept volume.
    action("actionMute")->trigger();
    action("actionLouder")->trigger();
    EXPECT_FALSE(action("actionMute")->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!server().muted, 5000);
    open();
    play();
    EXPECT_EQ(server().percent, 10);
}

TEST(SoundPreferencesTest, EntriesThatDoNotDecodeCountAsNeverSet) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString preferencesFile = dir.filePath(QStringLiteral("sound.conf"));
    {
        QSettings written(preferencesFile, QSettings::IniFormat);
        written.setValue(QStringLiteral("Sound/Volume"), QStringLiteral("loud"));
        written.setValue(QStringLiteral("Sound/Muted"), QStringLiteral("perhaps"));
    }
    SoundPreferences preferences(preferencesFile);
    EXPECT_EQ(preferences.volume(), 1.0);
    EXPECT_FALSE(preferences.muted());
}

}  // namespace
}  // namespace corvinel
