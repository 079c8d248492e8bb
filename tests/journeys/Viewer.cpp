/*
 * Runs the program under test as a child process in a private home folder and judges it from
 * outside, through its windows, its pixels and its sound streams. A successful start records the
 * process id, and window and stream lookups go by that id, so start comes first. The waits poll
 * through the child process, asking the desk afresh each time, so a window that is replaced or not
 * yet mapped needs no special handling. Pictures of the view are then measured by share of a
 * colour or read as a number, against movies that ffmpeg makes once for the whole run.
 */
#include "journeys/Viewer.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <memory>

#ifndef CORVINEL_EXECUTABLE
#error "CORVINEL_EXECUTABLE names the program under test"
#endif

namespace corvinel::journeys {

Viewer::Viewer(Desk& desk) : _desk(desk) {}

// Both launches take their folders from the same _home, so a later run finds the settings an
// earlier one left, and a second launch shares the first one's runtime folder.
std::map<std::string, std::optional<std::string>> Viewer::environment() const {
    const QString home = _home.path();
    QDir(home).mkpath(QStringLiteral("runtime"));
    // The XDG base directory rules want the runtime folder open to its owner alone.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return {{"HOME", home.toStdString()},
            {"XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toStdString()},
            {"XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toStdString()},
            {"XDG_RUNTIME_DIR", (home + QStringLiteral("/runtime")).toStdString()},
            // The window manager's, not a desktop's: Qt's own file dialog, as on most.
            {"QT_QPA_PLATFORMTHEME", std::nullopt},
            {"QT_QPA_PLATFORM", "xcb"}};
}

bool Viewer::start(const std::vector<std::string>& args,
                   const std::map<std::string, std::optional<std::string>>& extra) {
    auto env = environment();
    // Assigned rather than inserted, so that a caller's value replaces a default of the same name.
    for (const auto& [name, value] : extra) {
        env[name] = value;
    }
    if (!_process.start(CORVINEL_EXECUTABLE, args, env)) {
        return false;
    }
    _pid = _process.pid();
    return true;
}

// Leaves _process and _pid alone: window and sound lookups go on meaning the first launch. The
// extra variables given to start are not passed on here.
bool Viewer::launchAgain(ChildProcess& second, const std::vector<std::string>& args) {
    return second.start(CORVINEL_EXECUTABLE, args, environment());
}

// The first of the process's windows that is no dialog of another; 0 while none is mapped.
WindowId Viewer::mainWindow() {
    for (WindowId w : _desk.windowsOf(_pid)) {
        if (_desk.transientFor(w) == 0) {
            return w;
        }
    }
    return 0;
}

// Having the keyboard is part of the condition, since keys sent through the desk go to whichever
// window has it.
bool Viewer::waitForMainWindow(const std::string& title, std::chrono::milliseconds timeout) {
    return _process.waitFor(
        [&] {
            const WindowId w = mainWindow();
            return w != 0 && _desk.title(w) == title && _desk.active() == w;
        },
        timeout);
}

// Being transient tells a dialog from a main window of the same title, as with a failure's box and
// an empty viewer both titled "Corvinel". Gives 0 on timeout.
WindowId Viewer::waitForDialog(const std::string& title, std::chrono::milliseconds timeout) {
    WindowId found = 0;
    _process.waitFor(
        [&] {
            const WindowId w = _desk.active();
            const auto ours = _desk.windowsOf(_pid);
            if (w != 0 && std::find(ours.begin(), ours.end(), w) != ours.end() &&
                _desk.transientFor(w) != 0 && _desk.title(w) == title) {
                found = w;
            }
            return found != 0;
        },
        timeout);
    return found;
}

bool Viewer::hasWindowTitled(const std::string& title) {
    for (WindowId w : _desk.windowsOf(_pid)) {
        if (_desk.title(w) == title) {
            return true;
        }
    }
    return false;
}

// Any change of the main window's geometry restarts the clock: if the last one is seen at 200 ms,
// the wait succeeds from 800 ms on.
bool Viewer::waitForSettled(std::chrono::milliseconds timeout) {
    // Far longer than the glide of a fit, so that one still under way shows as a change.
    constexpr auto kStill = std::chrono::milliseconds(600);
    QRect last;
    auto since = std::chrono::steady_clock::now();
    return _process.waitFor(
        [&] {
            const QRect now = _desk.geometry(mainWindow());
            const auto at = std::chrono::steady_clock::now();
            if (now != last || now.isEmpty()) {
                last = now;
                since = at;
                return false;
            }
            return at - since >= kStill;
        },
        timeout);
}

// A null picture while there is no window or no mapped child; share then gives 0 and numberShown
// -1, so polling callers simply try again.
QImage Viewer::view() {
    const WindowId w = mainWindow();
    if (w == 0) {
        return {};
    }
    const WindowId view = _desk.largestChild(w);
    return view == 0 ? QImage() : _desk.shot(_desk.geometry(view));
}

bool Viewer::waitForColour(QRgb colour, std::chrono::milliseconds timeout) {
    return _process.waitFor([&] { return share(view(), colour) > 0.9; }, timeout);
}

// A differing size counts as a change too, and if `than` is null the first picture got is enough.
bool Viewer::waitForChange(const QImage& than, std::chrono::milliseconds timeout) {
    return _process.waitFor(
        [&] {
            const QImage now = view();
            return !now.isNull() && now != than;
        },
        timeout);
}

bool Viewer::playsSound() {
    return !soundStream().empty();
}

// Cuts one stream's block out of pactl's listing: from the heading before the line with our
// process id up to the next heading, or to the end for the last stream. Empty when pactl fails or
// no stream is ours.
std::string Viewer::soundStream() {
    ChildProcess pactl;
    if (!pactl.start("pactl", {"list", "sink-inputs"}) ||
        !pactl.waitForFinished(std::chrono::seconds(10))) {
        return {};
    }
    const std::string& all = pactl.output();
    // The quotes belong to the search: without the closing one, process 12 would match 123.
    const std::string mine = "application.process.id = \"" + std::to_string(_pid) + "\"";
    const size_t at = all.find(mine);
    if (at == std::string::npos) {
        return {};
    }
    const std::string head = "Sink Input #";
    const size_t begin = all.rfind(head, at);
    const size_t end = all.find(head, at);
    return all.substr(begin == std::string::npos ? 0 : begin,
                      end == std::string::npos ? std::string::npos : end - begin);
}

bool Viewer::waitForExit(std::chrono::milliseconds timeout) {
    return _process.waitForFinished(timeout);
}

// Reads the number drawn as vertical stripes, one per bit, the lowest at the left: only the first
// and third bright gives 1 + 4 = 5.
int numberShown(const QImage& picture) {
    if (picture.isNull()) {
        return -1;
    }
    const int y = picture.height() / 2;
    int number = 0;
    for (int bit = 0; bit < kNumberBits; ++bit) {
        // The middle of each stripe, in proportion to the width, so a scaled view reads the same.
        // Were there 10 bits, a width of 320 would be sampled at 16, 48, 80 and so on.
        const int x = (2 * bit + 1) * picture.width() / (2 * kNumberBits);
        const int grey = qGray(picture.pixel(x, y));
        // A grey between the two levels is neither bit, so the whole reading is refused rather
        // than guessed.
        if (grey > 40 && grey < 215) {
            return -1;
        }
        number |= (grey >= 215 ? 1 : 0) << bit;
    }
    return number;
}

// The part of the pixels, 0 to 1, whose red, green and blue are each within the tolerance.
double share(const QImage& picture, QRgb colour, int tolerance) {
    if (picture.isNull()) {
        return 0;
    }
    int64_t near = 0;
    for (int y = 0; y < picture.height(); ++y) {
        // Reads four bytes a pixel, so the picture must be in a 32-bit format; callers convert
        // others first.
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            near += std::abs(qRed(row[x]) - qRed(colour)) <= tolerance &&
                    std::abs(qGreen(row[x]) - qGreen(colour)) <= tolerance &&
                    std::abs(qBlue(row[x]) - qBlue(colour)) <= tolerance;
        }
    }
    return static_cast<double>(near) / (static_cast<double>(picture.width()) * picture.height());
}

// Made on the first call and kept; a failure is kept as well, so later calls return null without
// trying again.
const Movies* movies() {
    static const std::unique_ptr<Movies> made = []() -> std::unique_ptr<Movies> {
        // Static, so the files outlast this function; the folder is removed when the program ends.
        static QTemporaryDir folder;
        if (!folder.isValid()) {
            return nullptr;
        }
        auto m = std::make_unique<Movies>();
        m->folder = folder.path().toStdString();
        m->tone = m->folder + "/tone.mp4";
        m->quiet = m->folder + "/quiet.mkv";
        m->numbered = m->folder + "/numbered.mp4";
        m->pictures = m->folder + "/pictures";
        if (!QDir().mkpath(QString::fromStdString(m->pictures))) {
            return nullptr;
        }
        // The order matters: the last command reads the numbered movie made before it. That movie
        // has 30 s × 25 = 750 pictures, numbered 0 to 749, stripe k bright where bit k of the
        // number is set. The files count from 1, so frame_0040.png shows 39. The generated sources
        // have no end of their own; -t gives them one.
        const std::vector<std::vector<std::string>> commands = {
            {"-f", "lavfi", "-i", "color=c=0xC02040:size=320x240:rate=30", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=48000", "-t", "4", "-c:v", "libx264", "-pix_fmt",
             "yuv420p", "-c:a", "aac", m->tone},
            {"-f", "lavfi", "-i", "color=c=0x2060C0:size=320x240:rate=30", "-t", "4", "-c:v",
             "libx264", "-pix_fmt", "yuv420p", m->quiet},
            {"-f", "lavfi", "-i",
             "color=c=black:size=320x240:rate=25,geq=lum='if(mod(floor(N/pow(2\\,floor(X/" +
                 std::to_string(320 / kNumberBits) + ")))\\,2)\\,235\\,16)':cb=128:cr=128",
             "-t", "30", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
             m->numbered},
            {"-i", m->numbered, "-frames:v", "100", "-start_number", "1",
             m->pictures + "/frame_%04d.png"},
        };
        for (const auto& command : commands) {
            std::vector<std::string> args = {"-nostdin", "-v", "error", "-y"};
            args.insert(args.end(), command.begin(), command.end());
            ChildProcess ffmpeg;
            if (!ffmpeg.start("ffmpeg", args) ||
                !ffmpeg.waitForFinished(std::chrono::seconds(60)) || ffmpeg.exitCode() != 0) {
                return nullptr;
            }
        }
        return m;
    }();
    return made.get();
}

}  // namespace corvinel::journeys
