#include "app/SingleInstance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cstdio>

namespace corvinel {

namespace {
// A path is sent as UTF-8 and ends with a newline; a file name cannot hold a newline that a
// desktop would hand over, and the reader then knows the message is whole.
constexpr char kEnd = '\n';
// Longer than any path; a peer that sends more is not one of ours.
constexpr qint64 kMaxMessage = 64 * 1024;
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

bool SingleInstance::sendToRunning(const QString& path, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(_serverName);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    QByteArray message = path.toUtf8();
    message.append(kEnd);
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
            if (socket->bytesAvailable() > kMaxMessage) {
                socket->disconnectFromServer();
                return;
            }
            if (!socket->canReadLine()) {
                return;
            }
            QByteArray line = socket->readLine(kMaxMessage);
            line.chop(1);
            socket->disconnectFromServer();
            emit fileReceived(QString::fromUtf8(line));
        });
    }
}

}  // namespace corvinel
