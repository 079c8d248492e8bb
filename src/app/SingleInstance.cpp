#include "app/SingleInstance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QtEndian>

#include <cstdio>

namespace corvinel {

namespace {
// A file name may hold any byte but NUL, a newline and invalid UTF-8 included, so it goes as
// it is, after its length (four bytes, big-endian): no byte of it can end or split the message.
constexpr qint64 kHeader = 4;
// Longer than any path; a peer that announces more is not one of ours.
constexpr quint32 kMaxName = 64 * 1024;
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

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::start(const QByteArray& fileName, int timeoutMs) {
    // Without the lock two launches could both find nobody listening, and the second one's
    // listen would replace the first one's live socket. It is held only while starting, and
    // QLockFile takes over a lock whose holder has died.
    const QString socketPath = QDir::isAbsolutePath(_serverName)
                                   ? _serverName
                                   : QDir(QDir::tempPath()).filePath(_serverName);
    QLockFile lock(socketPath + QStringLiteral(".lock"));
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
    if (_server) {
        return _server->isListening();
    }
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    if (_server->listen(_serverName)) {
        return true;
    }
    // Nobody answered sendToRunning(), so a socket file still there is a leftover.
    if (_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(_serverName);
        if (_server->listen(_serverName)) {
            return true;
        }
    }
    std::fprintf(stderr, "corvinel: cannot listen for later launches: %s\n",
                 _server->errorString().toLocal8Bit().constData());
    return false;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // The socket buffers what has come so far; nothing is taken until it is whole.
            if (socket->bytesAvailable() < kHeader) {
                return;
            }
            char header[kHeader];
            socket->peek(header, kHeader);
            const quint32 length = qFromBigEndian<quint32>(header);
            if (length > kMaxName) {
                socket->disconnectFromServer();
                return;
            }
            if (socket->bytesAvailable() < kHeader + length) {
                return;
            }
            socket->skip(kHeader);
            const QByteArray fileName = socket->read(length);
            socket->disconnectFromServer();
            emit fileReceived(fileName);
        });
    }
}

}  // namespace corvinel
