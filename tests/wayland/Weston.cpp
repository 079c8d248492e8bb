/*
 * Runs a headless weston as a child process in a private temporary folder and learns about its
 * windows by running weston's own command-line clients. A successful start() comes first. Each
 * query then goes through runClient(), which launches a fresh client with the environment from
 * clientEnvironment() and blocks until it ends. toplevelOf() parses the text printed, while
 * screenshot() loads the image file its client leaves behind.
 */
#include "wayland/Weston.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <sstream>

namespace corvinel::wayland {

namespace {
// The socket lives inside the private runtime folder, so the fixed name does not clash between
// test runs at the same time.
constexpr char kSocket[] = "corvinel-test";
constexpr auto kWait = std::chrono::seconds(20);
}  // namespace

Weston::~Weston() {
    kill();
}

bool Weston::start() {
    if (!_runtime.isValid() || !_home.isValid()) {
        _why = "no temporary folder";
        return false;
    }
    // A runtime folder is the user's alone.
    QFile::setPermissions(_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!_weston.start(
            "weston",
            {"--backend=headless-backend.so", "--use-pixman", "--debug",
             std::string("--socket=") + kSocket, "--width=1280", "--height=800", "--idle-time=0"},
            {{"XDG_RUNTIME_DIR", _runtime.path().toStdString()},
             {"WAYLAND_DISPLAY", std::nullopt},
             {"DISPLAY", std::nullopt}})) {
        _why = _weston.why();
        return false;
    }
    // Up once its debug client answers through the socket.
    const bool up = _weston.waitFor(
        [&] {
            // The file check comes first, so no client is launched before there is a socket to
            // connect to.
            return QFile::exists(_runtime.filePath(QString::fromLatin1(kSocket))) &&
                   runClient("weston-debug").has_value();
        },
        kWait);
    if (!up) {
        _why = "weston did not start: " + _weston.errorOutput();
    }
    return up;
}

void Weston::kill() {
    if (_weston.running()) {
        _weston.kill();
    }
}

std::map<std::string, std::optional<std::string>> Weston::clientEnvironment() const {
    const QString home = _home.path();
    // WAYLAND_DISPLAY is a bare name that clients look up under XDG_RUNTIME_DIR, so the two must
    // be passed together.
    return {{"XDG_RUNTIME_DIR", _runtime.path().toStdString()},
            {"WAYLAND_DISPLAY", kSocket},
            {"QT_QPA_PLATFORM", "wayland"},
            {"DISPLAY", std::nullopt},
            {"HOME", home.toStdString()},
            {"XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toStdString()},
            {"XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toStdString()}};
}

std::optional<std::string> Weston::runClient(const std::string& program,
                                             const std::string& workingDirectory) {
    ChildProcess client;
    std::vector<std::string> args;
    if (program == "weston-debug") {
        args = {"scene-graph"};
    }
    auto env = clientEnvironment();
    // The order matters: the exit code means something only once the client has finished normally.
    // A failed launch, a timeout, a crash and a non-zero code all give nullopt.
    if (!client.start(program, args, env, workingDirectory) || !client.waitForFinished(kWait) ||
        !client.exitedNormally() || client.exitCode() != 0) {
        return std::nullopt;
    }
    return client.output();
}

std::string Weston::sceneGraph() {
    return runClient("weston-debug").value_or(std::string());
}

std::optional<Toplevel> Weston::toplevelOf(pid_t pid) {
    const std::optional<std::string> graph = runClient("weston-debug");
    if (!graph) {
        return std::nullopt;
    }
    // View N (role xdg_toplevel, PID P, surface ID S, top-level window 'TITLE' of APPID, ...):
    //     position: (X0, Y0) -> (X1, Y1)
    // and its sub-surfaces after it, each a view of its own with role wl_subsurface.
    static const QRegularExpression view(
        QStringLiteral("View \\d+ \\(role ([a-z_]+), PID (\\d+),(?: surface ID \\d+,)? "
                       "(?:top-level window '(.*)' of (\\S*),)?[^\\n]*\\n\\s*position: "
                       "\\((-?\\d+), (-?\\d+)\\) -> \\((-?\\d+), (-?\\d+)\\)"));
    std::optional<Toplevel> found;
    for (auto it = view.globalMatch(QString::fromStdString(*graph)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(2).toInt() != pid) {
            continue;
        }
        // The printed second corner lies just outside the view, while QRect's is inside: (0, 0) ->
        // (640, 480) becomes corners (0, 0) and (639, 479), 640 wide.
        const QRect rect(QPoint(m.captured(5).toInt(), m.captured(6).toInt()),
                         QPoint(m.captured(7).toInt() - 1, m.captured(8).toInt() - 1));
        // A later toplevel of the same process replaces an earlier one and resets its view. The
        // empty view has area 0, so the first sub-surface with any area is taken, then only larger
        // ones: 640x480 replaces 640x30.
        if (m.captured(1) == QStringLiteral("xdg_toplevel")) {
            found = Toplevel{m.captured(3).toStdString(), m.captured(4).toStdString(), rect, {}};
        } else if (found && m.captured(1) == QStringLiteral("wl_subsurface") &&
                   rect.width() * rect.height() > found->view.width() * found->view.height()) {
            found->view = rect;
        }
    }
    return found;
}

QImage Weston::screenshot() {
    // The screenshooter names its file by the second it was taken: a folder for each.
    const QString folder = _home.filePath(QStringLiteral("shot-%1").arg(++_shots));
    // The folder must exist before the client starts, as it is the client's working directory.
    QDir().mkpath(folder);
    if (!runClient("weston-screenshooter", folder.toStdString())) {
        return {};
    }
    const QStringList shots = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
    return shots.isEmpty() ? QImage() : QImage(QDir(folder).filePath(shots.first()));
}

}  // namespace corvinel::wayland
