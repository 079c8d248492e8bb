#include "app/shell/SingleInstance.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace corvinel {

namespace {
// A file name may hold any byte but NUL, a newline and invalid UTF-8 included, so it goes as
// it is, after its length (four bytes, big-endian): no byte of it can end or split the message.
constexpr qint64 kHeader = 4;
// Longer than any path; a peer that announces more is not one of ours.
constexpr quint32 kMaxName = 64 * 1024;
// Connections the kernel holds for us while the main thread is busy.
constexpr int kBacklog = 64;
// How long accepting rests when the descriptors are used up and none of ours can be let go.
constexpr int kAcceptRetryMs = 100;

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A name without a folder is one in the temporary folder, as QLocalSocket takes it.
QString socketPath(const QString& serverName) {
    return QDir::isAbsolutePath(serverName) ? serverName
                                            : QDir(QDir::tempPath()).filePath(serverName);
}

// Files are made, and peers are told, with the effective user id.
bool isThisUser(uid_t uid) {
    return uid == ::geteuid();
}

// The user id of the program at the other end of a connected local socket.
bool peerUser(int fd, uid_t* uid) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        return false;
    }
    *uid = peer.uid;
    return true;
}

// A folder that only this user can enter: a directory itself (a link could be turned to
// another one later), owned by the user, with no bits for anyone else.
bool isPrivateFolder(const QString& folder, QString* why) {
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) {
        *why = QCoreApplication::translate("SingleInstance", "\u201c%1\u201d: %2")
                   .arg(folder, errorText(errno));
        return false;
    }
    QString wrong;
    if (S_ISLNK(st.st_mode)) {
        wrong = QCoreApplication::translate("SingleInstance", "is a symbolic link");
    } else if (!S_ISDIR(st.st_mode)) {
        wrong = QCoreApplication::translate("SingleInstance", "is not a folder");
    } else if (!isThisUser(st.st_uid)) {
        wrong = QCoreApplication::translate("SingleInstance", "belongs to another user");
    } else if ((st.st_mode & 07777) != 0700) {
        wrong = QCoreApplication::translate("SingleInstance", "has mode %1, not 0700")
                    .arg(st.st_mode & 07777, 4, 8, QChar('0'));
    } else {
        return true;
    }
    *why = QCoreApplication::translate("SingleInstance", "\u201c%1\u201d %2").arg(folder, wrong);
    return false;
}

// "corvinel" in the user's cache folder, made 0700 if it is not there. One made by this user
// with other bits is set right; one that is a link or another user's is refused.
QString cacheFolder(QString* why) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty() || !QDir().mkpath(base)) {
        *why = QCoreApplication::translate("SingleInstance", "no cache folder \u201c%1\u201d")
                   .arg(base);
        return {};
    }
    const QString folder = QDir(base).filePath(QStringLiteral("corvinel"));
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QCoreApplication::translate("SingleInstance", "\u201c%1\u201d: %2")
                   .arg(folder, errorText(errno));
        return {};
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && isThisUser(st.st_uid) && (st.st_mode & 07777) != 0700) {
            (void)::fchmod(fd, 0700);
        }
        ::close(fd);
    }
    return isPrivateFolder(folder, why) ? folder : QString();
}
}  // namespace

QString SingleInstance::displayTag(const QString& platform, const QByteArray& x11Display,
                                   const QByteArray& waylandDisplay) {
    QString tag;
    if (platform.startsWith(QLatin1String("wayland"))) {
        // As libwayland finds it: wayland-0 when unset; a path stands for itself.
        tag =
            QStringLiteral("wayland-") +
            QFile::decodeName(waylandDisplay.isEmpty() ? QByteArray("wayland-0") : waylandDisplay);
    } else if (platform == QLatin1String("xcb")) {
        // host:display.screen; the screen is the same display, and ":0" is "unix:0".
        QString display = QFile::decodeName(x11Display);
        const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
        const qsizetype dot = display.indexOf(QLatin1Char('.'), colon < 0 ? 0 : colon);
        if (colon >= 0 && dot > colon) {
            display.truncate(dot);
        }
        if (display.startsWith(QLatin1String("unix:"))) {
            display.remove(0, 4);
        }
        tag = QStringLiteral("x11-") + display;
    } else {
        tag = platform;
    }
    // A file name of its own, whatever the names held.
    for (QChar& c : tag) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') &&
            c != QLatin1Char('.') && c != QLatin1Char(':')) {
            c = QLatin1Char('_');
        }
    }
    return tag;
}

QString SingleInstance::defaultServerName(QString* why) {
    // One instance per user and display: a launch on another display opens a window there.
    const QString tag =
        displayTag(QGuiApplication::platformName(), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
    // Anywhere another user can write (the shared temporary folder, where a bare name would
    // go), that user could listen first and receive every later launch's file.
    QString runtimeWhy;
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime)) {
        runtimeWhy = QCoreApplication::translate("SingleInstance", "XDG_RUNTIME_DIR is not set");
    } else if (isPrivateFolder(runtime, &runtimeWhy)) {
        return QDir(runtime).filePath(QStringLiteral("corvinel-") + tag);
    }
    QString cacheWhy;
    const QString cache = cacheFolder(&cacheWhy);
    if (!cache.isEmpty()) {
        return QDir(cache).filePath(QStringLiteral("instance-") + tag);
    }
    if (why) {
        *why = runtimeWhy + QStringLiteral("; ") + cacheWhy;
    }
    return {};
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), _serverName(std::move(serverName)) {}

SingleInstance::~SingleInstance() {
    while (!_waiting.empty()) {
        drop(_waiting.front().id);
    }
    stopListening();
}

SingleInstance::Role SingleInstance::start(const QByteArray& fileName, int timeoutMs) {
    if (_serverName.isEmpty()) {
        return Role::Running;
    }
    // Without the lock two launches could both find nobody listening, and the second one's
    // listen would replace the first one's live socket. It is held only while starting, and
    // QLockFile takes over a lock whose holder has died.
    QLockFile lock(socketPath(_serverName) + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(timeoutMs);
    if (!locked) {
        std::fprintf(
            stderr, "corvinel: %s\n",
            tr("another launch is still starting; going on without it").toLocal8Bit().constData());
    }
    switch (send(fileName, 2000)) {
        case Sent::Delivered:
            return Role::HandedOver;
        case Sent::NotOurs:
            // Its socket is left alone: replacing it would take the place of a program that
            // may be of use to that user, and the next launch would only meet it again.
            std::fprintf(stderr, "corvinel: %s\n",
                         tr("another user listens on \u201c%1\u201d; not handing over, "
                            "and later launches open windows of their own")
                             .arg(socketPath(_serverName))
                             .toLocal8Bit()
                             .constData());
            return Role::Running;
        case Sent::NoAnswer:
            break;
    }
    listen();
    return Role::Running;
}

bool SingleInstance::sendToRunning(const QByteArray& fileName, int timeoutMs) {
    return send(fileName, timeoutMs) == Sent::Delivered;
}

SingleInstance::Sent SingleInstance::send(const QByteArray& fileName, int timeoutMs) {
    if (_serverName.isEmpty() || static_cast<quint64>(fileName.size()) > kMaxName) {
        return Sent::NoAnswer;
    }
    QLocalSocket socket;
    socket.connectToServer(_serverName);
    if (!socket.waitForConnected(timeoutMs)) {
        return Sent::NoAnswer;
    }
    // The socket's folder should keep others out, but the name goes only to a program of this
    // user's whatever the folder lets through.
    uid_t uid = 0;
    if (!peerUser(static_cast<int>(socket.socketDescriptor()), &uid) || !isThisUser(uid)) {
        socket.abort();
        return Sent::NotOurs;
    }
    QByteArray message(kHeader, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(fileName.size()), message.data());
    message.append(fileName);
    socket.write(message);
    // Once in the socket's kernel buffer the message outlives this end of the connection.
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(timeoutMs)) {
        return Sent::NoAnswer;
    }
    socket.disconnectFromServer();
    return Sent::Delivered;
}

bool SingleInstance::listen() {
    if (_listenFd >= 0) {
        return true;
    }
    if (_serverName.isEmpty()) {
        return false;
    }
    const QByteArray path = QFile::encodeName(socketPath(_serverName));
    auto refuse = [&](const QString& why) {
        std::fprintf(stderr, "corvinel: %s\n",
                     tr("cannot listen for later launches on \u201c%1\u201d: %2")
                         .arg(QFile::decodeName(path), why)
                         .toLocal8Bit()
                         .constData());
        return false;
    };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(path.size()) >= sizeof(address.sun_path)) {
        return refuse(tr("the name is too long"));
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return refuse(errorText(errno));
    }
    const auto* bound = reinterpret_cast<const sockaddr*>(&address);
    int result = ::bind(fd, bound, sizeof(address));
    if (result != 0 && errno == EADDRINUSE) {
        // Nobody of ours answered, so a socket file still there is a leftover.
        ::unlink(path.constData());
        result = ::bind(fd, bound, sizeof(address));
    }
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        return refuse(errorText(error));
    }
    // Nobody can connect before listen(), and by then only this user may.
    struct stat st {};
    if (::chmod(path.constData(), 0600) != 0 || ::lstat(path.constData(), &st) != 0 ||
        ::listen(fd, kBacklog) != 0) {
        const int error = errno;
        ::unlink(path.constData());
        ::close(fd);
        return refuse(errorText(error));
    }
    _socketDevice = st.st_dev;
    _socketInode = st.st_ino;
    _listenFd = fd;
    _listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(_listenNotifier, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::stopListening() {
    if (_listenFd < 0) {
        return;
    }
    delete _listenNotifier;
    _listenNotifier = nullptr;
    const QByteArray path = QFile::encodeName(socketPath(_serverName));
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && st.st_dev == _socketDevice &&
        st.st_ino == _socketInode) {
        ::unlink(path.constData());
    }
    ::close(_listenFd);
    _listenFd = -1;
}

void SingleInstance::acceptConnections() {
    // A few at a time, so that what those send is read before more come in.
    for (int i = 0; i < kMaxWaiting; ++i) {
        const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED) {
                continue;
            }
            if (error == EAGAIN || error == EWOULDBLOCK) {
                return;
            }
            if ((error == EMFILE || error == ENFILE) && !_waiting.empty()) {
                // Out of descriptors: the peer that has waited longest gives its one up.
                drop(_waiting.front().id);
                continue;
            }
            pauseAccepting();
            return;
        }
        // Whatever the socket's mode lets through, a name is taken only from this user.
        uid_t uid = 0;
        if (!peerUser(fd, &uid) || !isThisUser(uid)) {
            ::close(fd);
            continue;
        }
        if (_waiting.size() >= static_cast<size_t>(kMaxWaiting)) {
            drop(_waiting.front().id);
        }
        Peer peer;
        peer.id = _nextPeer++;
        peer.fd = fd;
        peer.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        const uint64_t id = peer.id;
        connect(peer.notifier, &QSocketNotifier::activated, this, [this, id] { readFrom(id); });
        QTimer::singleShot(kMessageDeadlineMs, peer.notifier, [this, id] { drop(id); });
        _waiting.push_back(std::move(peer));
        // A launch writes as soon as it is connected: its message is mostly here already.
        readFrom(id);
    }
}

void SingleInstance::pauseAccepting() {
    if (_paused || !_listenNotifier) {
        return;
    }
    _paused = true;
    _listenNotifier->setEnabled(false);
    QTimer::singleShot(kAcceptRetryMs, this, [this] {
        _paused = false;
        if (_listenNotifier) {
            _listenNotifier->setEnabled(true);
        }
    });
}

void SingleInstance::readFrom(uint64_t id) {
    const auto it = std::find_if(_waiting.begin(), _waiting.end(),
                                 [id](const Peer& peer) { return peer.id == id; });
    if (it == _waiting.end()) {
        return;
    }
    Peer& peer = *it;
    char buffer[4096];
    for (;;) {
        // No more than the message: the header first, then the name it announces.
        qint64 wanted = kHeader - peer.received.size();
        if (wanted <= 0) {
            const quint32 length = qFromBigEndian<quint32>(peer.received.constData());
            if (length > kMaxName) {
                drop(id);
                return;
            }
            wanted = kHeader + length - peer.received.size();
            if (wanted == 0) {
                const QByteArray fileName = peer.received.mid(kHeader);
                drop(id);
                emit fileReceived(fileName);
                return;
            }
        }
        const ssize_t n =
            ::recv(peer.fd, buffer, std::min<size_t>(sizeof(buffer), wanted), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (n <= 0) {
            // Gone, or failed, before its message was whole.
            drop(id);
            return;
        }
        peer.received.append(buffer, n);
    }
}

void SingleInstance::drop(uint64_t id) {
    const auto it = std::find_if(_waiting.begin(), _waiting.end(),
                                 [id](const Peer& peer) { return peer.id == id; });
    if (it == _waiting.end()) {
        return;
    }
    // As Qt does with its own: off before the descriptor goes, and deleted back in the event
    // loop, as this may run from the notifier's own signal.
    it->notifier->setEnabled(false);
    it->notifier->deleteLater();
    ::close(it->fd);
    _waiting.erase(it);
}

}  // namespace corvinel
