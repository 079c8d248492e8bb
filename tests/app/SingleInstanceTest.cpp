// The hand-over socket against peers that never finish: a running instance keeps listening
// through peers that send half a message and stay, also when they use up its file
// descriptors.
//
// Helpers that must run in a process of their own (with few descriptors) are this program
// again, running the same test with CORVINEL_HAND_OVER_HELPER set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/SingleInstance.h"
#include "support/ChildProcess.h"

namespace corvinel {
namespace {

constexpr const char* kHelper = "CORVINEL_HAND_OVER_HELPER";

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
    if (parts.at(0) == "instance") {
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
