// One running Corvinel per user: a later launch hands its file (or nothing, to bring the
// window forward) to the running one over a per-user local socket and exits.
// Main thread only.
#pragma once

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

    // Hands path (empty: nothing to open) to a running instance. False when none answers.
    bool sendToRunning(const QString& path, int timeoutMs = 2000);
    // Becomes the running instance; a socket left by one that died is replaced.
    bool listen();
    QString serverName() const { return _serverName; }

signals:
    // A later launch's file (empty when it named none), on the main thread.
    void fileReceived(const QString& path);

private:
    void acceptConnections();

    QString _serverName;
    QLocalServer* _server = nullptr;
};

}  // namespace corvinel
