#include "app/SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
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
}  // namespace

QString SingleInstance::defaultServerName() {
    // In the user's runtime folder (theirs alone, mode 0700): in the shared temporary folder,
    // where a bare name would go, another user could take the name first and receive every
    // later launch's file.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        return QDir(runtime).filePath(QStringLiteral("corvinel"));
    }
    return QStringLiteral("corvinel-%1").arg(static_cast<qulonglong>(getuid()));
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
    // Without the lock two launches could both find nobody listening, and the second one's
    // listen would replace the first one's live socket. It is held only while starting, and
    // QLockFile takes over a lock whose holder has died.
    QLockFile lock(socketPath(_serverName) + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(timeoutMs);
    if (!locked) {
        std::fprintf(stderr, "corvinel: another launch is still starting; going on without it\n");
    }
    if (sendToRunning(fileName)) {
        return Role::HandedOver;
    }
    listen();
    return Role::Running;
}

bool SingleInstance::sendToRunning(const QByteArray& fileName, int timeoutMs) {
    if (static_cast<quint64>(fileName.size()) > kMaxName) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(_serverName);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    QByteArray message(kHeader, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(fileName.size()), message.data());
    message.append(fileName);
    socket.write(message);
    // Once in the socket's kernel buffer the message outlives this end of the connection.
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen() {
    if (_listenFd >= 0) {
        return true;
    }
    const QByteArray path = QFile::encodeName(socketPath(_serverName));
    auto refuse = [&](const QString& why) {
        std::fprintf(stderr, "corvinel: cannot listen for later launches on \u201c%s\u201d: %s\n",
                     path.constData(), why.toLocal8Bit().constData());
        return false;
    };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(path.size()) >= sizeof(address.sun_path)) {
        return refuse(QStringLiteral("the name is too long"));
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
