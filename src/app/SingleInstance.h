// One running Corvinel per user: a later launch hands its file (or nothing, to bring the
// window forward) to the running one over a per-user local socket and exits.
// Main thread only.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

namespace corvinel {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket of this user's instance, in their private runtime folder.
    static QString defaultServerName();

    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role { HandedOver, Running };
    // Hands fileName to a running instance, or becomes the running instance when none
    // answers. Launches at the same moment take turns on a lock file beside the socket, so
    // exactly one of them listens and the others hand over to it.
    Role start(const QByteArray& fileName, int timeoutMs = 5000);

    // Hands fileName (a local file name as the file system spells it, any bytes; empty:
    // nothing to open) to a running instance. False when none answers.
    bool sendToRunning(const QByteArray& fileName, int timeoutMs = 2000);
    // Becomes the running instance; a socket left by one that died is replaced.
    bool listen();
    QString serverName() const { return _serverName; }

signals:
    // A later launch's file name, as the file system spells it (empty when it named none),
    // on the main thread.
    void fileReceived(const QByteArray& fileName);

private:
    void acceptConnections();

    QString _serverName;
    QLocalServer* _server = nullptr;
};

}  // namespace corvinel
