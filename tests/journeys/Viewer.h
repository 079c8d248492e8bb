// The built program as a user starts it: its own main, on the test's display under the window
// manager, beside the tests' sound server, with a home, settings and runtime folder of its own
// so that no other run (nor the user's) is reached. What it shows is read off the screen.
//
// Threads: one object, one thread.
#pragma once

#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "journeys/Desk.h"
#include "support/ChildProcess.h"

namespace corvinel::journeys {

constexpr std::chrono::milliseconds kWait{20000};

class Viewer {
public:
    explicit Viewer(Desk& desk);

    // Starts the program with these arguments; `extra` goes into its environment.
    bool start(const std::vector<std::string>& args,
               const std::map<std::string, std::optional<std::string>>& extra = {});
    // A second launch, as the desktop makes when a file is opened while the viewer runs: the
    // same user's runtime folder and settings.
    bool launchAgain(ChildProcess& second, const std::vector<std::string>& args);

    // Its main window, once mapped; 0 until then.
    WindowId mainWindow();
    // Waits for its main window to be titled `title` and to have the keyboard.
    bool waitForMainWindow(const std::string& title, std::chrono::milliseconds timeout = kWait);
    // Waits for a dialog of its own titled `title` to have the keyboard; 0 if none does.
    WindowId waitForDialog(const std::string& title, std::chrono::milliseconds timeout = kWait);
    bool hasWindowTitled(const std::string& title);
    // Waits until the main window has kept its place and size for a while: a fit to a movie
    // glides there.
    bool waitForSettled(std::chrono::milliseconds timeout = kWait);

    // What the main window's view shows.
    QImage view();
    // Waits until the view shows mostly `colour` (within a tolerance for the video's own
    // conversion), or a picture other than `than`.
    bool waitForColour(QRgb colour, std::chrono::milliseconds timeout = kWait);
    bool waitForChange(const QImage& than, std::chrono::milliseconds timeout = kWait);

    // Whether the sound server plays a stream of this process (pactl, as a user would look).
    bool playsSound();
    // What pactl says of its stream on the sound server; empty when it has none.
    std::string soundStream();

    // Waits for the end; false when it still runs at the deadline.
    bool waitForExit(std::chrono::milliseconds timeout = kWait);
    ChildProcess& process() { return _process; }
    const QTemporaryDir& home() const { return _home; }

private:
    std::map<std::string, std::optional<std::string>> environment() const;

    Desk& _desk;
    QTemporaryDir _home;
    ChildProcess _process;
    pid_t _pid = -1;
};

// The movies the journeys open, made once per test program in a folder of its own.
struct Movies {
    std::string tone;   // a red picture with a 440 Hz sine, 4 s, MP4 with AAC
    std::string quiet;  // a blue picture without sound, 4 s, Matroska
    // 30 s at 25 pictures a second without sound: picture n shows n in binary as
    // kNumberBits columns across, the lowest bit at the left, white for 1 and black for 0.
    std::string numbered;
    // The same pictures' first 100 as numbered PNG files, frame_0001.png (showing 0) to
    // frame_0100.png (showing 99), in a folder of their own.
    std::string pictures;  // the folder
    std::string folder;
};
// Null when ffmpeg could not make them.
const Movies* movies();

constexpr QRgb kToneColour = 0xC02040;
constexpr QRgb kQuietColour = 0x2060C0;

constexpr int kNumberBits = 10;
// The number a picture of Movies::numbered shows, read across its middle row; -1 when a column
// is neither black nor white (no such picture, or two pictures blended).
int numberShown(const QImage& picture);

// The fraction of a picture's pixels within `tolerance` of `colour` on every channel.
double share(const QImage& picture, QRgb colour, int tolerance = 24);

}  // namespace corvinel::journeys
