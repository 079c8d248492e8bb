// One running Corvinel per user and display: a later launch hands its file (or nothing, to bring
// the window forward) to the running one over a per-user local socket and exits.
//
// The running one listens on a socket of its own making rather than a QLocalServer: Qt's
// server closes itself and removes its socket when an accept fails (out of descriptors, say),
// and the next launch would then become a second instance. Here the listening socket stays
// through any accept failure; peers that keep a message half-sent are dropped after a second,
// and at most kMaxWaiting of them are kept, the oldest going first.
//
// Main thread only.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>

class QSocketNotifier;

namespace corvinel {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Peers whose message has not come whole yet, at most; the oldest gives way to a new one.
    static constexpr int kMaxWaiting = 16;
    // How long a peer has to send its whole message.
    static constexpr int kMessageDeadlineMs = 1000;

    // The socket of this user's instance on this display (the application's), in a folder
    // that is theirs alone (a directory, not a link to one, owned by them, mode 0700): the
    // runtime folder when it is such a folder, otherwise "corvinel" in the user's cache
    // folder, made so. Empty when neither can be had, with the reason in *why.
    static QString defaultServerName(QString* why = nullptr);
    // The display as a part of a file name: "x11-:0" (the screen left out), "wayland-wayland-0",
    // or the platform's name for one with no display server.
    static QString displayTag(const QString& platform, const QByteArray& x11Display,
                              const QByteArray& waylandDisplay);

    // An empty name: no hand-over at all, every launch runs on its own.
    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role { HandedOver, Running };
    // Hands fileName to a running instance, or becomes the running instance when none
    // answers. Launches at the same moment take turns on a lock file beside the socket, so
    // exactly one of them listens and the others hand over to it. A socket that another user
    // listens on gets nothing: this launch then runs without listening, and says so.
    Role start(const QByteArray& fileName, int timeoutMs = 5000);

    // Hands fileName (a local file name as the file system spells it, any bytes; empty:
    // nothing to open) to a running instance of this user's. False when none answers, or the
    // one that answers runs as another user.
    bool sendToRunning(const QByteArray& fileName, int timeoutMs = 2000);
    // Becomes the running instance; a socket left by one that died is replaced.
    bool listen();
    QString serverName() const { return _serverName; }

signals:
    // A later launch's file name, as the file system spells it (empty when it named none),
    // on the main thread.
    void fileReceived(const QByteArray& fileName);

private:
    enum class Sent { Delivered, NoAnswer, NotOurs };
    Sent send(const QByteArray& fileName, int timeoutMs);

    // A peer connected, its message not yet whole. Lambdas name it by its id, which is never
    // reused, rather than by an address that a later peer may get.
    struct Peer {
        uint64_t id = 0;
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        QByteArray received;
    };
    void acceptConnections();
    void readFrom(uint64_t id);
    // Closes the peer's descriptor at once and forgets it.
    void drop(uint64_t id);
    // Accepting waits a moment: with nothing of ours to let go, the notifier would fire again
    // at once while the descriptors are still used up.
    void pauseAccepting();
    void stopListening();

    QString _serverName;
    int _listenFd = -1;
    QSocketNotifier* _listenNotifier = nullptr;
    bool _paused = false;
    // The socket file as made, so that only that one is removed at the end, not one that a
    // later instance has put in its place.
    dev_t _socketDevice = 0;
    ino_t _socketInode = 0;
    std::deque<Peer> _waiting;  // oldest first
    uint64_t _nextPeer = 1;
};

}  // namespace corvinel
