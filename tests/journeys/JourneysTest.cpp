// The program as a user runs it: started from its own main under a window manager, beside the
// real sound server, driven only by keys, the pointer and drops that come through the X
// server, and judged by what a user can see: the window's title, what the view shows, the
// sound server's streams, the files written and the exit status.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

#include <signal.h>

extern "C" {
#include <libavdevice/version.h>
#include <libavfilter/version.h>
#include <libavutil/macros.h>
}

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "journeys/Desk.h"
#include "journeys/Viewer.h"
#include "support/ChildProcess.h"

namespace corvinel::journeys {
namespace {

// The libraries the program loads only for the features that need them, by soname.
constexpr const char* kDeviceLibrary = "libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR);
constexpr const char* kFilterLibrary = "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);

// Whether the process has a library of this soname mapped (its /proc/PID/maps names the file).
bool maps(pid_t pid, const std::string& soname) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find("/" + soname) != std::string::npos;
}

std::string fileName(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

class Journey : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desk.ok());
        ASSERT_NE(movies(), nullptr) << "ffmpeg could not make the movies";
    }

    // Starts the viewer and waits until its window, titled `title`, has the keyboard.
    void launch(const std::vector<std::string>& args, const std::string& title,
                const std::map<std::string, std::optional<std::string>>& extra = {}) {
        ASSERT_TRUE(viewer.start(args, extra)) << viewer.process().why();
        ASSERT_TRUE(viewer.waitForMainWindow(title))
            << "no window titled " << title << "; " << viewer.process().errorOutput();
    }

    // Chooses `path` in the file dialog titled `title` that has the keyboard: the name typed
    // over what it proposes, then Return.
    void choose(const std::string& title, const std::string& path) {
        const WindowId dialog = viewer.waitForDialog(title);
        ASSERT_NE(dialog, 0u) << "no dialog titled " << title;
        desk.key("ctrl+a");
        desk.type(path);
        desk.key("Return");
        ASSERT_TRUE(viewer.process().waitFor([&] { return !viewer.hasWindowTitled(title); }, kWait))
            << "the dialog " << title << " is still up";
    }

    // Quits as asked and requires what a user expects of a quit: status 0, and nothing said.
    void expectCleanEnd() {
        ASSERT_TRUE(viewer.waitForExit()) << "still running";
        EXPECT_TRUE(viewer.process().exitedNormally()) << "ended by a signal";
        EXPECT_EQ(viewer.process().exitCode(), 0);
        EXPECT_EQ(viewer.process().errorOutput(), "");
    }

    Desk desk;
    Viewer viewer{desk};
};

struct Opened {
    const char* name;
    std::string Movies::*movie;
    QRgb colour;
    bool sound;
};

void PrintTo(const Opened& o, std::ostream* out) {
    *out << o.name;
}

class OpenJourney : public Journey, public ::testing::WithParamInterface<Opened> {};

// File > Open of a movie with sound and of one without: the dialog's choice is probed on a
// thread of its own, then plays, with its sound on the server.
TEST_P(OpenJourney, TheDialogsChoicePlaysAndQuitEndsWithStatusZero) {
    const Opened& o = GetParam();
    const std::string movie = movies()->*o.movie;
    launch({}, "Corvinel");
    desk.key("ctrl+o");
    choose("Open", movie);
    ASSERT_TRUE(viewer.waitForMainWindow(fileName(movie))) << viewer.process().errorOutput();
    EXPECT_TRUE(viewer.waitForColour(o.colour)) << viewer.process().errorOutput();
    if (o.sound) {
        EXPECT_TRUE(viewer.process().waitFor([&] { return viewer.playsSound(); }, kWait))
            << "no stream of the viewer's on the sound server";
        // The mixers name it, show its icon, and treat it as a video's sound.
        const std::string stream = viewer.soundStream();
        for (const char* property : {"application.name = \"Corvinel\"", "media.role = \"video\"",
                                     "application.icon_name = \"org.corvinel.Corvinel\""}) {
            EXPECT_NE(stream.find(property), std::string::npos) << property << "\n" << stream;
        }
    }
    desk.key("ctrl+q");
    expectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Movies, OpenJourney,
                         ::testing::Values(Opened{"WithSound", &Movies::tone, kToneColour, true},
                                           Opened{"WithoutSound", &Movies::quiet, kQuietColour,
                                                  false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file dropped from another program opens; the window manager's close then ends the
// program as File > Quit does.
TEST_F(Journey, ADropOpensTheFileAndTheWindowManagersCloseEndsWithStatusZero) {
    launch({}, "Corvinel");
    const WindowId window = viewer.mainWindow();
    const QRect area = desk.geometry(window);
    const std::string uri = "file://" + movies()->quiet + "\r\n";
    ASSERT_TRUE(desk.drop(window, area.center().x(), area.center().y(), uri, kWait))
        << "the drop was not taken";
    ASSERT_TRUE(viewer.waitForMainWindow(fileName(movies()->quiet)));
    EXPECT_TRUE(viewer.waitForColour(kQuietColour));
    desk.close(window);
    expectCleanEnd();
}

// Opening a file while the viewer runs starts a second launch, which hands the file over and
// ends; the running viewer shows it.
TEST_F(Journey, ASecondLaunchHandsItsFileToTheRunningViewer) {
    launch({movies()->tone}, fileName(movies()->tone));
    ASSERT_TRUE(viewer.waitForColour(kToneColour));
    ChildProcess second;
    ASSERT_TRUE(viewer.launchAgain(second, {movies()->quiet})) << second.why();
    ASSERT_TRUE(second.waitForFinished(kWait));
    EXPECT_EQ(second.exitCode(), 0) << second.errorOutput();
    EXPECT_EQ(second.errorOutput(), "");
    EXPECT_TRUE(viewer.waitForMainWindow(fileName(movies()->quiet)));
    EXPECT_TRUE(viewer.waitForColour(kQuietColour));
    desk.key("ctrl+q");
    expectCleanEnd();
}

// Space pauses, the arrows step while paused, space plays on, told by the number each picture
// of the movie shows. While playing, the arrows would jump by 5 s instead.
TEST_F(Journey, PauseAndStepsShowThePicturesInTurn) {
    launch({movies()->numbered}, fileName(movies()->numbered));
    const auto number = [&] { return numberShown(viewer.view()); };
    const int first = number();
    ASSERT_TRUE(viewer.process().waitFor([&] { return number() > first; }, kWait))
        << "the movie does not play";

    desk.key("space");
    // Paused: the number has stayed the same for a second, which at 25 pictures a second
    // only a pause (or a machine stopped for that long) does.
    int paused = -1;
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(viewer.process().waitFor(
        [&] {
            const int now = number();
            const auto at = std::chrono::steady_clock::now();
            if (now < 0 || now != paused) {
                paused = now;
                since = at;
                return false;
            }
            return at - since >= std::chrono::seconds(1);
        },
        kWait))
        << "the pictures go on after the pause";

    desk.key("Right");
    EXPECT_TRUE(viewer.process().waitFor([&] { return number() == paused + 1; }, kWait))
        << "a step forward from " << paused << " shows " << number();
    desk.key("Left");
    EXPECT_TRUE(viewer.process().waitFor([&] { return number() == paused; }, kWait))
        << "a step back to " << paused << " shows " << number();

    desk.key("space");
    EXPECT_TRUE(viewer.process().waitFor([&] { return number() > paused + 1; }, kWait))
        << "play does not go on";
    desk.key("ctrl+q");
    expectCleanEnd();
}

// The section's keys: its start and its end set at the picture in front; after the end comes
// the start and before the start the end; playing, only its pictures show; cleared, the movie
// goes on past it.
TEST_F(Journey, ASectionSetWithItsKeysLoops) {
    launch({movies()->numbered}, fileName(movies()->numbered));
    const auto number = [&] { return numberShown(viewer.view()); };
    ASSERT_TRUE(viewer.process().waitFor([&] { return number() > 0; }, kWait))
        << "the movie does not play";
    desk.key("space");
    // Paused once the number has stayed the same for a second.
    int paused = -1;
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(viewer.process().waitFor(
        [&] {
            const int now = number();
            const auto at = std::chrono::steady_clock::now();
            if (now < 0 || now != paused) {
                paused = now;
                since = at;
                return false;
            }
            return at - since >= std::chrono::seconds(1);
        },
        kWait));
    const int start = paused + 1;
    desk.key("Right");
    ASSERT_TRUE(viewer.process().waitFor([&] { return number() == start; }, kWait)) << number();
    desk.key("ctrl+shift+a");
    desk.key("Right");
    desk.key("Right");
    ASSERT_TRUE(viewer.process().waitFor([&] { return number() == start + 2; }, kWait)) << number();
    desk.key("ctrl+shift+b");
    desk.key("Right");
    EXPECT_TRUE(viewer.process().waitFor([&] { return number() == start; }, kWait))
        << "after the end " << number() << " instead of the start " << start;
    desk.key("Left");
    EXPECT_TRUE(viewer.process().waitFor([&] { return number() == start + 2; }, kWait))
        << "before the start " << number() << " instead of the end " << start + 2;

    desk.key("space");
    int outside = -1;
    int seen = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        const int n = number();
        if (n >= 0 && (n < start || n > start + 2)) {
            outside = n;
        }
        seen += n >= 0;
    }
    EXPECT_GT(seen, 0);
    EXPECT_EQ(outside, -1) << "picture " << outside << " shown outside " << start << " to "
                           << start + 2;
    desk.key("ctrl+shift+x");
    EXPECT_TRUE(viewer.process().waitFor([&] { return number() > start + 5; }, kWait))
        << "cleared, the movie does not go on past the section";
    desk.key("ctrl+q");
    expectCleanEnd();
}

// A numbered picture named on the command line, with the rate it was recorded at, opens its
// whole run: the pictures from the run's first (before the one named) to its last, round
// again, at twice the default rate.
TEST_F(Journey, ANumberedPictureOnTheCommandLinePlaysItsSequence) {
    const std::string named = movies()->pictures + "/frame_0040.png";  // showing 39
    launch({"--rate", "50", named}, "frame_0040.png");
    const auto number = [&] { return numberShown(viewer.view()); };
    int highest = -1;
    ASSERT_TRUE(viewer.process().waitFor(
        [&] {
            highest = std::max(highest, number());
            return highest >= 95;
        },
        kWait))
        << "the sequence does not play to its end; it reached " << highest;
    // Round again from the run's first picture, which comes before the one named.
    ASSERT_TRUE(viewer.process().waitFor(
        [&] {
            const int n = number();
            return n >= 0 && n <= 20;
        },
        kWait))
        << "the sequence does not start again from its first picture";
    desk.key("ctrl+q");
    expectCleanEnd();
}

// The trail's length key says the new length in a note over the view's top left corner, which
// goes again on its own a moment later, the view as it was.
TEST_F(Journey, ALengthKeyShowsANoteThatGoesAgain) {
    launch({movies()->quiet}, fileName(movies()->quiet));
    ASSERT_TRUE(viewer.waitForColour(kQuietColour));
    ASSERT_TRUE(viewer.waitForSettled());
    const auto corner = [&] {
        const QImage view = viewer.view();
        return share(view.copy(0, 0, view.width() / 3, view.height() / 6), kQuietColour);
    };
    const double plain = corner();
    desk.key("period");
    EXPECT_TRUE(viewer.process().waitFor([&] { return corner() < plain - 0.05; }, kWait))
        << "no note over the corner (" << plain << " of it the movie's colour)";
    EXPECT_TRUE(viewer.process().waitFor([&] { return corner() >= plain - 0.005; }, kWait))
        << "the note stays (" << corner() << " of the corner the movie's colour, " << plain
        << " before)";
    desk.key("ctrl+q");
    expectCleanEnd();
}

// The timeline under the view: a click at either end goes to the movie's first or last
// picture, a drag from one end to the other brings the first again, each told by the number
// it shows; Ctrl+T hides the timeline (the view reaches the window's bottom edge then), and the
// next run starts without it.
TEST_F(Journey, TheTimelineGoesWhereClickedAndCtrlTHidesItForTheNextRun) {
    launch({movies()->numbered}, fileName(movies()->numbered));
    const auto number = [&] { return numberShown(viewer.view()); };
    ASSERT_TRUE(viewer.waitForSettled());
    desk.key("space");
    const WindowId window = viewer.mainWindow();
    const QRect client = desk.geometry(window);
    const QRect view = desk.geometry(desk.largestChild(window));
    const int below = client.bottom() - view.bottom();
    ASSERT_GT(below, 8) << "no timeline under the view";
    const int y = view.bottom() + below / 2 + 1;
    const auto click = [&](int x) {
        desk.movePointer(x, y);
        desk.pressButton(true);
        desk.pressButton(false);
    };
    click(client.right());
    EXPECT_TRUE(viewer.process().waitFor([&] { return number() == 749; }, kWait))
        << "a click at the right end shows " << number();
    click(client.left());
    EXPECT_TRUE(viewer.process().waitFor([&] { return number() == 0; }, kWait))
        << "a click at the left end shows " << number() << "; " << viewer.process().errorOutput();
    desk.movePointer(client.right(), y);
    desk.pressButton(true);
    EXPECT_TRUE(viewer.process().waitFor([&] { return number() == 749; }, kWait))
        << "a press at the right end shows " << number();
    for (int x = client.right(); x >= client.left(); x -= 7) {
        desk.movePointer(x, y);
    }
    desk.movePointer(client.left(), y);
    desk.pressButton(false);
    EXPECT_TRUE(viewer.process().waitFor([&] { return number() == 0; }, kWait))
        << "a drag to the left end shows " << number();

    desk.key("ctrl+t");
    EXPECT_TRUE(viewer.process().waitFor(
        [&] {
            const QRect c = desk.geometry(window);
            const QRect v = desk.geometry(desk.largestChild(window));
            return c.bottom() == v.bottom() && v.size() == view.size();
        },
        kWait))
        << "the timeline still shows, or the view changed its size";
    desk.key("ctrl+q");
    expectCleanEnd();

    launch({movies()->numbered}, fileName(movies()->numbered));
    ASSERT_TRUE(viewer.waitForSettled());
    const WindowId again = viewer.mainWindow();
    EXPECT_EQ(desk.geometry(again).bottom(), desk.geometry(desk.largestChild(again)).bottom())
        << "the next run shows the timeline";
    desk.key("ctrl+q");
    expectCleanEnd();
}

// File > Save Picture writes what the view shows as a PNG of the view's size.
TEST_F(Journey, SavePictureWritesWhatTheViewShows) {
    launch({movies()->tone}, fileName(movies()->tone));
    ASSERT_TRUE(viewer.waitForColour(kToneColour));
    ASSERT_TRUE(viewer.waitForSettled());
    const QImage shown = viewer.view();
    const std::string target = viewer.home().filePath(QStringLiteral("kept.png")).toStdString();
    desk.key("ctrl+s");
    choose("Save As", target);
    QImage written;
    ASSERT_TRUE(viewer.process().waitFor(
        [&] { return written.load(QString::fromStdString(target)); }, kWait))
        << "no picture written; " << viewer.process().errorOutput();
    EXPECT_EQ(written.size(), shown.size());
    EXPECT_GT(share(written.convertToFormat(QImage::Format_RGB32), kToneColour), 0.9);
    desk.key("ctrl+q");
    expectCleanEnd();
}

// File > Export Movie: the options as they come, a name in the save dialog, and a movie with
// pictures and sound once the progress is gone.
TEST_F(Journey, ExportMovieWritesAMovieWithPicturesAndSound) {
    launch({movies()->tone}, fileName(movies()->tone));
    ASSERT_TRUE(viewer.waitForColour(kToneColour));
    const std::string target = viewer.home().filePath(QStringLiteral("trail.mp4")).toStdString();
    desk.key("ctrl+e");
    ASSERT_NE(viewer.waitForDialog("Export Movie"), 0u);
    desk.key("Return");
    choose("Save As", target);
    ASSERT_TRUE(viewer.process().waitFor(
        [&] {
            return QFileInfo::exists(QString::fromStdString(target)) &&
                   !viewer.hasWindowTitled("Exporting \u201ctrail.mp4\u201d");
        },
        std::chrono::seconds(60)))
        << viewer.process().errorOutput();

    ChildProcess probe;
    ASSERT_TRUE(probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of",
                                        "csv=p=0", target}));
    ASSERT_TRUE(probe.waitForFinished(kWait));
    EXPECT_EQ(probe.output(), "video\naudio\n");
    desk.key("ctrl+q");
    expectCleanEnd();
}

// The keyboard reaches the menus: F10 opens the menu bar on its first menu, whose items take
// their letters there (O: Open...), and the dialog that opens answers Esc.
TEST_F(Journey, F10OpensTheMenusAndTheirItemsTakeTheirLetters) {
    launch({}, "Corvinel");
    desk.key("F10");
    desk.key("o");
    ASSERT_NE(viewer.waitForDialog("Open"), 0u) << "F10 and O did not open the Open dialog";
    desk.key("Escape");
    ASSERT_TRUE(viewer.process().waitFor([&] { return !viewer.hasWindowTitled("Open"); }, kWait))
        << "the dialog does not close on Esc";
    ASSERT_TRUE(viewer.waitForMainWindow("Corvinel"));
    desk.key("ctrl+q");
    expectCleanEnd();
}

// SIGTERM, as a session's end sends it, quits as File > Quit does.
TEST_F(Journey, SigtermQuitsWithStatusZero) {
    launch({movies()->tone}, fileName(movies()->tone));
    ASSERT_TRUE(viewer.waitForColour(kToneColour));
    ASSERT_TRUE(viewer.process().signal(SIGTERM));
    expectCleanEnd();
}

// File > Live with the stand-in camera: the view shows its moving picture.
TEST_F(Journey, LiveShowsTheCamerasMovingPicture) {
    launch({}, "Corvinel", {{"CORVINEL_CAPTURE", "lavfi:testsrc2=size=320x240:rate=30"}});
    const QImage empty = viewer.view();
    desk.key("ctrl+l");
    ASSERT_TRUE(viewer.waitForChange(empty)) << viewer.process().errorOutput();
    const QImage live = viewer.view();
    EXPECT_TRUE(viewer.waitForChange(live)) << "the live picture does not move";
    desk.key("ctrl+q");
    expectCleanEnd();
}

// libavdevice and libavfilter come in with the features that need them and not before: a
// movie at speed 1 plays with neither mapped (and its window has its icon); a speed other than 1
// brings libavfilter, the sound playing on stretched; File > Live brings libavdevice and the
// camera's moving picture.
TEST_F(Journey, TheCameraAndStretchLibrariesComeInWhenFirstUsed) {
    launch({movies()->tone}, fileName(movies()->tone),
           {{"CORVINEL_CAPTURE", "lavfi:testsrc2=size=320x240:rate=30"}});
    ASSERT_TRUE(viewer.waitForColour(kToneColour));
    ASSERT_TRUE(viewer.process().waitFor([&] { return viewer.playsSound(); }, kWait));
    const pid_t pid = viewer.process().pid();
    EXPECT_FALSE(maps(pid, kDeviceLibrary)) << "a movie's start loaded " << kDeviceLibrary;
    EXPECT_FALSE(maps(pid, kFilterLibrary)) << "a movie's start loaded " << kFilterLibrary;
    // The window's icon comes once the movie has started.
    EXPECT_TRUE(viewer.process().waitFor([&] { return desk.hasIcon(viewer.mainWindow()); }, kWait))
        << "the window has no icon";

    desk.key("bracketright");
    EXPECT_TRUE(viewer.process().waitFor([&] { return maps(pid, kFilterLibrary); }, kWait))
        << "speed 2 did not load " << kFilterLibrary;
    EXPECT_TRUE(viewer.playsSound()) << "no sound at speed 2";
    EXPECT_FALSE(maps(pid, kDeviceLibrary));

    // Waited for by the library itself: the view changes on its own meanwhile (the speed's
    // note fades), so a change seen need not be the camera's yet.
    desk.key("ctrl+l");
    EXPECT_TRUE(viewer.process().waitFor([&] { return maps(pid, kDeviceLibrary); }, kWait))
        << "File > Live did not load " << kDeviceLibrary << "; " << viewer.process().errorOutput();
    const QImage live = viewer.view();
    EXPECT_TRUE(viewer.waitForChange(live)) << "the live picture does not move";
    desk.key("ctrl+q");
    expectCleanEnd();
}

// Where the libraries are there but cannot be loaded (here broken files of their sonames
// first on the loader's path), the features go without and say why, and the rest plays on:
// the movie at speed 2 silent, File > Live a failure told, the quit clean.
TEST_F(Journey, WithoutTheCameraAndStretchLibrariesTheirFeaturesSayWhy) {
    QTemporaryDir broken;
    ASSERT_TRUE(broken.isValid());
    for (const char* soname : {kDeviceLibrary, kFilterLibrary}) {
        std::ofstream(broken.filePath(soname).toStdString()) << "not a library";
    }
    launch({movies()->tone}, fileName(movies()->tone),
           {{"CORVINEL_CAPTURE", "lavfi:testsrc2=size=320x240:rate=30"},
            {"LD_LIBRARY_PATH", broken.path().toStdString()}});
    ASSERT_TRUE(viewer.waitForColour(kToneColour));

    desk.key("bracketright");
    EXPECT_TRUE(viewer.process().waitFor(
        [&] {
            return viewer.process().errorOutput().find("No sound at speeds other than 1\u00d7") !=
                   std::string::npos;
        },
        kWait))
        << viewer.process().errorOutput();
    EXPECT_TRUE(viewer.waitForColour(kToneColour)) << "the movie no longer plays";

    desk.key("ctrl+l");
    EXPECT_NE(viewer.waitForDialog("Corvinel"), 0u) << "no failure shown for File > Live";
    EXPECT_NE(viewer.process().errorOutput().find("No live video"), std::string::npos)
        << viewer.process().errorOutput();
    desk.key("Return");
    ASSERT_TRUE(viewer.waitForMainWindow(fileName(movies()->tone)))
        << "the failure's box does not close, or the movie went";
    EXPECT_TRUE(viewer.waitForColour(kToneColour)) << "the movie no longer plays";
    desk.key("ctrl+q");
    ASSERT_TRUE(viewer.waitForExit()) << "still running";
    EXPECT_TRUE(viewer.process().exitedNormally()) << "ended by a signal";
    EXPECT_EQ(viewer.process().exitCode(), 0);
}

}  // namespace
}  // namespace corvinel::journeys
