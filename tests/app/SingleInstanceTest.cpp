// The hand-over socket against what another local user, or a peer that never finishes, can
// do: where the socket lives when the runtime folder is unusable, what comes of another
// user's program at either end, and a running instance that keeps listening through peers
// that send half a message and stay, also when they use up its file descriptors.
//
// Helpers that must run in a process of their own (as another user, or with few descriptors)
// are this program again, running the same test with CORVINEL_HAND_OVER_HELPER set.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/SingleInstance.h"
#include "support/ChildProcess.h"
#include "support/StandardError.h"

namespace corvinel {
namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kHelper = "CORVINEL_HAND_OVER_HELPER";

// Sets an environment variable (or takes it out) for the life of the object.
class Environment {
public:
    Environment(const char* name, const std::optional<QByteArray>& value) : _name(name) {
        if (const char* old = std::getenv(name)) {
            _old = QByteArray(old);
        }
        if (value) {
            ::setenv(name, value->constData(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Environment() {
        if (_old) {
            ::setenv(_name, _old->constData(), 1);
        } else {
            ::unsetenv(_name);
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    const char* _name;
    std::optional<QByteArray> _old;
};

QByteArray message(const QByteArray& fileName) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(fileName.size()), bytes.data());
    return bytes + fileName;
}

sockaddr_un addressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(),
                std::min(sizeof(address.sun_path) - 1, static_cast<size_t>(native.size())));
    return address;
}

// A blocking connection to the socket, or -1.
int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        return fd;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return -1;
}

// Whether the other end has closed the connection, without waiting.
bool closedByPeer(int fd) {
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Peers that connected, sent one byte of a message and stay; closed at the end.
struct Stalled {
    ~Stalled() {
        for (int fd : fds) {
            ::close(fd);
        }
    }
    void open(const QString& path, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = connectTo(path);
            if (fd >= 0) {
                (void)::send(fd, "\0", 1, MSG_NOSIGNAL);
                fds.push_back(fd);
            }
        }
    }
    std::vector<int> fds;
};

// ---- the helpers' side

bool becomeNobody() {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
        std::printf("cannot become nobody: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

// Waits for the descriptor to be readable; false at the deadline.
bool readable(int fd, int timeoutMs = 20000) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

// As another user: listens on the socket, takes one connection and prints all it sent.
void listenAsNobody(const QString& path) {
    if (!becomeNobody()) {
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 4) != 0) {
        std::printf("cannot listen: %s\n", std::strerror(errno));
        return;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    if (!readable(fd)) {
        std::printf("nobody connected\n");
        return;
    }
    const int peer = ::accept(fd, nullptr, nullptr);
    QByteArray got;
    char buffer[256];
    while (readable(peer)) {
        const ssize_t n = ::read(peer, buffer, sizeof(buffer));
        if (n <= 0) {
            break;
        }
        got.append(buffer, n);
    }
    std::printf("connection %s\n", got.toHex().constData());
}

// As another user: hands a name over, and tells whether the instance then closed on it.
void sendAsNobody(const QString& path, const QByteArray& name) {
    if (!becomeNobody()) {
        return;
    }
    const int fd = connectTo(path);
    if (fd < 0) {
        std::printf("cannot connect: %s\n", std::strerror(errno));
        return;
    }
    const QByteArray bytes = message(name);
    (void)::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
    std::printf(readable(fd) && closedByPeer(fd) ? "peer closed\n" : "peer still open\n");
}

// The running instance with no more than a few descriptors to spare, as if the program had
// used up the rest; prints each name it receives, and ends with the one called "/real.mp4".
void instanceWithFewDescriptors(const QString& path) {
    SingleInstance running(path);
    if (!running.listen()) {
        return;
    }
    bool done = false;
    QObject::connect(&running, &SingleInstance::fileReceived, [&](const QByteArray& name) {
        std::printf("received %s\n", name.constData());
        std::fflush(stdout);
        done = name == "/real.mp4";
    });
    // One hand-over first, while descriptors are to be had: the undefined-behaviour
    // sanitizer needs one of its own the first time its type check meets a class.
    bool warm = false;
    QObject::connect(&running, &SingleInstance::fileReceived, [&] { warm = true; });
    if (!SingleInstance(path).sendToRunning("/warm-up") || !QTest::qWaitFor([&] { return warm; })) {
        return;
    }
    int spare = 6;
    int limit = 0;
    for (int fd = 0; spare > 0; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            --spare;
        }
        limit = fd + 1;
    }
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = static_cast<rlim_t>(limit);
    if (::setrlimit(RLIMIT_NOFILE, &r) != 0) {
        std::printf("cannot lower the limit: %s\n", std::strerror(errno));
        return;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    (void)QTest::qWaitFor([&] { return done; }, 30000);
}

// Runs the helper this process was started as, if it was; true then.
bool ranAsHelper() {
    const QByteArray given = qgetenv(kHelper);
    if (given.isEmpty()) {
        return false;
    }
    const QList<QByteArray> parts = given.split(' ');  // what, socket, [name]
    const QString path = QFile::decodeName(parts.value(1));
    if (parts.at(0) == "listen") {
        listenAsNobody(path);
    } else if (parts.at(0) == "send") {
        sendAsNobody(path, parts.value(2));
    } else if (parts.at(0) == "instance") {
        instanceWithFewDescriptors(path);
    }
    std::fflush(stdout);
    return true;
}

std::unique_ptr<ChildProcess> startHelper(const char* test, const QByteArray& what) {
    auto helper = std::make_unique<ChildProcess>();
    EXPECT_TRUE(helper->start(QCoreApplication::applicationFilePath().toStdString(),
                              {std::string("--gtest_filter=SingleInstance.") + test},
                              {{kHelper, what.toStdString()}, {"QT_QPA_PLATFORM", "offscreen"}}))
        << helper->why();
    return helper;
}

// The first line of the output that starts with `prefix`, or an empty one.
std::string lineStarting(const std::string& output, const std::string& prefix) {
    for (size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1) {
        if (output.compare(at, prefix.size(), prefix) == 0) {
            return output.substr(at, end - at);
        }
    }
    return {};
}

// The line the helper printed that starts with `prefix`, once it has; empty at the deadline.
std::string lineOf(ChildProcess& helper, const std::string& prefix) {
    helper.waitFor([&] { return !lineStarting(helper.output(), prefix).empty(); });
    return lineStarting(helper.output(), prefix);
}

// ---- where the socket lives

std::string describe(const QString& folder) {
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) {
        return folder.toStdString() + ": " + std::strerror(errno);
    }
    char text[64];
    std::snprintf(text, sizeof(text), " mode %o uid %u", static_cast<unsigned>(st.st_mode),
                  static_cast<unsigned>(st.st_uid));
    return folder.toStdString() + text;
}

// The folder made a shared temporary folder (anyone may write, the sticky bit set), where
// another user has taken the name of the runtime folder Qt would make for this one.
bool makeShared(const QTemporaryDir& shared) {
    const passwd* user = ::getpwuid(::geteuid());
    QFile squatted(shared.filePath(QStringLiteral("runtime-") +
                                   QString::fromLocal8Bit(user ? user->pw_name : "")));
    const bool made = squatted.open(QIODevice::WriteOnly);
    squatted.close();
    return made && ::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0;
}

bool isPrivate(const QString& folder) {
    struct stat st {};
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

// A runtime folder that is unset, not a folder, open to others, a link, or another user's
// does not hold the socket: it goes to a folder of this user's alone, made in the cache
// folder (set right when an earlier one was left open to others), and a later launch finds
// it there. With no such folder there is no socket at all. The shared temporary folder holds
// a file where Qt would make a runtime folder of its own.
TEST(SingleInstance, SocketLivesInAFolderOfThisUsersAlone) {
    QTemporaryDir home;
    QTemporaryDir shared;
    QTemporaryDir runtimes;
    ASSERT_TRUE(home.isValid() && shared.isValid() && runtimes.isValid());
    ASSERT_TRUE(makeShared(shared));
    // In the tests' mode Qt's cache folder is under HOME.
    const QString cache = home.filePath(QStringLiteral(".qttest/cache/corvinel"));
    const QByteArray cacheNative = QFile::encodeName(cache);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cache).path()));

    const QString good = runtimes.filePath(QStringLiteral("good"));
    const QString file = runtimes.filePath(QStringLiteral("file"));
    const QString open = runtimes.filePath(QStringLiteral("open"));
    const QString link = runtimes.filePath(QStringLiteral("link"));
    const QString foreign = runtimes.filePath(QStringLiteral("foreign"));
    ASSERT_EQ(::mkdir(QFile::encodeName(good).constData(), 0700), 0);
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(good).constData(), QFile::encodeName(link).constData()),
              0);
    ASSERT_EQ(::mkdir(QFile::encodeName(foreign).constData(), 0700), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), kNobody, kNobody), 0);
    }

    enum class Cache { Absent, LeftOpen, Link };
    struct Case {
        const char* what;
        std::optional<QString> runtime;
        Cache cache;
        bool inRuntime;
    };
    std::vector<Case> cases = {
        {"a runtime folder of the user's", good, Cache::Absent, true},
        {"unset", std::nullopt, Cache::Absent, false},
        {"a file", file, Cache::Absent, false},
        {"open to others", open, Cache::Absent, false},
        {"a link to a good folder", link, Cache::LeftOpen, false},
        {"unset, the cache folder a link", std::nullopt, Cache::Link, false},
    };
    if (root) {
        cases.push_back({"another user's", foreign, Cache::Absent, false});
    }
    const Environment tmp("TMPDIR", QFile::encodeName(shared.path()));
    const Environment atHome("HOME", QFile::encodeName(home.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(cache).removeRecursively();
        ::unlink(cacheNative.constData());
        if (c.cache == Cache::LeftOpen) {
            ASSERT_EQ(::mkdir(cacheNative.constData(), 0755), 0);
        } else if (c.cache == Cache::Link) {
            ASSERT_EQ(::symlink(QFile::encodeName(good).constData(), cacheNative.constData()), 0);
        }
        std::optional<QByteArray> runtimeFolder;
        if (c.runtime) {
            runtimeFolder = QFile::encodeName(*c.runtime);
        }
        const Environment runtime("XDG_RUNTIME_DIR", runtimeFolder);
        const QString name = SingleInstance::defaultServerName();
        if (c.cache == Cache::Link) {
            // Nowhere to go: every launch runs on its own.
            EXPECT_EQ(name, QString()) << name.toStdString();
            continue;
        }
        ASSERT_FALSE(name.isEmpty());
        const QString path =
            QDir::isAbsolutePath(name) ? name : QDir(QDir::tempPath()).filePath(name);
        const QString folder = QFileInfo(path).path();
        EXPECT_TRUE(isPrivate(folder)) << describe(folder);
        if (c.inRuntime) {
            EXPECT_EQ(folder, good);
        }

        SingleInstance running(name);
        ASSERT_TRUE(running.listen());
        QSignalSpy received(&running, &SingleInstance::fileReceived);
        SingleInstance later(SingleInstance::defaultServerName());
        ASSERT_TRUE(later.sendToRunning("/a.mp4"));
        ASSERT_TRUE(received.wait(20000));
        EXPECT_EQ(received.at(0).at(0).toByteArray(), QByteArray("/a.mp4"));
    }
}

// With nowhere of its own for the socket, the program says so once and every launch shows
// its file in a window of its own: none hands it to another.
// One instance per user and display: the socket's name holds the display the window is on.
TEST(SingleInstance, TheSocketIsNamedByTheDisplay) {
    const struct {
        const char* platform;
        const char* x11;
        const char* wayland;
        const char* tag;
    } cases[] = {
        {"xcb", ":0", "", "x11-:0"},
        {"xcb", ":0.1", "", "x11-:0"},  // another screen of the same display
        {"xcb", "unix:3.0", "", "x11-:3"},
        {"xcb", "remote.example:10.0", "", "x11-remote.example:10"},
        {"wayland", ":0", "wayland-1", "wayland-wayland-1"},
        {"wayland-egl", "", "", "wayland-wayland-0"},
        {"wayland", "", "/run/a b/w", "wayland-_run_a_b_w"},
        {"offscreen", ":0", "wayland-0", "offscreen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(SingleInstance::displayTag(QString::fromLatin1(c.platform), c.x11, c.wayland),
                  QString::fromLatin1(c.tag));
    }

    // Under X11 here: a launch on another display finds no instance to hand over to.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const Environment folder("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    std::optional<Environment> display;
    display.emplace("DISPLAY", QByteArray(":41"));
    SingleInstance running(SingleInstance::defaultServerName());
    ASSERT_TRUE(running.listen());
    EXPECT_TRUE(running.serverName().endsWith(QStringLiteral("corvinel-x11-:41")))
        << running.serverName().toStdString();
    display.reset();
    display.emplace("DISPLAY", QByteArray(":42"));
    SingleInstance elsewhere(SingleInstance::defaultServerName());
    EXPECT_FALSE(elsewhere.sendToRunning("/a.mp4", 500));
    display.reset();
    display.emplace("DISPLAY", QByteArray(":41.0"));
    SingleInstance sameDisplay(SingleInstance::defaultServerName());
    EXPECT_TRUE(sameDisplay.sendToRunning("/a.mp4"));
}

TEST(SingleInstance, WithNoFolderOfItsOwnEveryLaunchOpensItsFile) {
    QTemporaryDir work;
    QTemporaryDir shared;
    ASSERT_TRUE(work.isValid() && shared.isValid());
    ASSERT_TRUE(makeShared(shared));
    ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("cache"))));
    ASSERT_EQ(::symlink(QFile::encodeName(work.path()).constData(),
                        QFile::encodeName(work.filePath(QStringLiteral("cache/corvinel")))),
              0);

    ChildProcess launches[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QString movie = work.filePath(QStringLiteral("missing-%1.mp4").arg(i));
        ChildProcess& launch = launches[i];
        ASSERT_TRUE(launch.start(
            CORVINEL_EXECUTABLE, {"--", QFile::encodeName(movie).toStdString()},
            {{"XDG_RUNTIME_DIR", std::nullopt},
             {"TMPDIR", shared.path().toStdString()},
             {"XDG_CACHE_HOME", work.filePath(QStringLiteral("cache")).toStdString()},
             {"XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toStdString()}}))
            << launch.why();
        const std::string failure = "Could not open \u201cmissing-" + std::to_string(i);
        EXPECT_TRUE(launch.waitFor([&] {
            return launch.errorOutput().find(failure) != std::string::npos;
        })) << launch.errorOutput();
        const std::string said = "every launch opens a window of its own";
        const size_t first = launch.errorOutput().find(said);
        EXPECT_NE(first, std::string::npos) << launch.errorOutput();
        EXPECT_EQ(launch.errorOutput().find(said, first + 1), std::string::npos)
            << launch.errorOutput();
    }
}

// ---- another user's program at either end (only root can be another user here)

// Another user listening on the socket's name gets nothing: the launch neither hands its
// file over nor takes that user's socket away.
TEST(SingleInstance, NothingIsHandedToAnotherUsersProgram) {
    if (ranAsHelper()) {
        return;
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can run a listener as another user";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), kNobody, kNobody), 0);
    const QString path = dir.filePath(QStringLiteral("sock"));
    auto helper =
        startHelper("NothingIsHandedToAnotherUsersProgram", "listen " + QFile::encodeName(path));
    ASSERT_EQ(lineOf(*helper, "listening"), "listening") << helper->output();

    SingleInstance launch(path);
    SingleInstance::Role role = SingleInstance::Role::HandedOver;
    const std::string said = standardErrorOf([&] { role = launch.start("/private/file.mp4"); });
    EXPECT_EQ(role, SingleInstance::Role::Running);
    EXPECT_NE(said.find("another user"), std::string::npos) << said;
    EXPECT_EQ(lineOf(*helper, "connection"), "connection ") << helper->output();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
}

// A name from another user's program is not taken, even when the socket lets that program
// in; this user's own still is.
TEST(SingleInstance, AnotherUsersProgramCannotHandOver) {
    if (ranAsHelper()) {
        return;
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can run a peer as another user";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    const QString path = dir.filePath(QStringLiteral("sock"));
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    QSignalSpy received(&running, &SingleInstance::fileReceived);

    auto helper = startHelper("AnotherUsersProgramCannotHandOver",
                              "send " + QFile::encodeName(path) + " /foreign.mp4");
    // The instance runs on this thread: its event loop turns while the helper is waited for.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            helper->readAvailable();
            return !lineStarting(helper->output(), "peer").empty() || !helper->running();
        },
        25000));
    EXPECT_EQ(lineStarting(helper->output(), "peer"), "peer closed") << helper->output();

    SingleInstance later(path);
    ASSERT_TRUE(later.sendToRunning("/ours.mp4"));
    ASSERT_TRUE(received.wait(20000));
    QTest::qWait(0);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0).at(0).toByteArray(), QByteArray("/ours.mp4"));
}

// ---- peers that never finish

// Far more peers than are kept waiting, each sending one byte of a message and staying: each
// is let go (the oldest at once, the rest by their deadline) and a real hand-over comes
// through.
TEST(SingleInstance, PeersThatSendHalfAMessageAreLetGo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sock"));
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::fileReceived);
    Stalled stalled;
    stalled.open(path, 48);
    ASSERT_EQ(stalled.fds.size(), 48u);

    SingleInstance later(path);
    ASSERT_TRUE(later.sendToRunning("/real.mp4"));
    ASSERT_TRUE(received.wait(20000));
    EXPECT_EQ(received.at(0).at(0).toByteArray(), QByteArray("/real.mp4"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (int fd : stalled.fds) {
                if (!closedByPeer(fd)) {
                    return false;
                }
            }
            return true;
        },
        20000));
    EXPECT_EQ(received.size(), 1);
}

// The running instance out of file descriptors (a helper with only a few to spare, and more
// peers that stay than it has): it keeps its socket, and a later launch still hands over.
TEST(SingleInstance, OutOfDescriptorsTheInstanceKeepsListening) {
    if (ranAsHelper()) {
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sock"));
    auto helper = startHelper("OutOfDescriptorsTheInstanceKeepsListening",
                              "instance " + QFile::encodeName(path));
    ASSERT_EQ(lineOf(*helper, "listening"), "listening") << helper->output();

    Stalled stalled;
    stalled.open(path, 40);
    SingleInstance later(path);
    EXPECT_TRUE(later.sendToRunning("/real.mp4", 5000));
    EXPECT_EQ(lineOf(*helper, "received /real"), "received /real.mp4")
        << helper->output() << helper->errorOutput();
}

}  // namespace
}  // namespace corvinel
