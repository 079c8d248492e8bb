// The viewpoints kept on the letters a to z: one camera archive per letter in the user's
// preferences, under "Preset-" and the letter, as a compact JSON object with the keys "X",
// "Y", "Z", "Longitude" and "Latitude". The one place that knows where a letter's viewpoint
// is kept: the keys, the export dialog and the command line's export all go through it.
// Entries are written at once, in the order stored, by a writer thread of the store's own (a
// large or slow preferences file never holds up the window), so that they survive a crash and
// are seen by the next run; a write that fails is reported with the file's name and the
// reason.
//
// Threads: every public call is the main thread's, and the store lives there. The writer
// thread owns its own QSettings and takes jobs from `_jobs` under `_mutex`; it tells a failed
// write by emitting writeFailed, which reaches the main thread through the event queue (the
// store's slot runs there and calls the handler). `_stored` (what this run stored, which
// recall prefers to the file while a write may still be under way) and `_failureHandler` are
// the main thread's alone.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/Camera.h"

class QSettings;

namespace corvinel {

class PresetStore : public QObject {
    Q_OBJECT

public:
    // The user's preferences (organization and application "Corvinel").
    PresetStore();
    // A preferences file of its own in QSettings' INI format; tests use this.
    explicit PresetStore(const QString& fileName);
    // Finishes the writes still queued.
    ~PresetStore();

    // Keeps the camera's pose of this moment on the letter (a to z; anything else is not
    // kept); returns before it is written.
    void store(QChar letter, const Camera& camera);
    // The camera kept on the letter, at rest; nullopt when there is none, the letter is not
    // one of a to z, or the entry does not decode (the preferences may have been edited by
    // hand).
    std::optional<Camera> recall(QChar letter) const;
    // The preferences file, as messages name it.
    QString fileName() const;

    // Where a failed write is reported: handler runs on the main thread, with a message
    // naming the file and the reason, unless the store has gone by then.
    void setFailureHandler(std::function<void(const QString&)> handler);

    static QByteArray encode(const Camera& camera);
    static std::optional<Camera> decode(const QByteArray& data);

signals:
    // Emitted on the writer thread; queued to the store's own thread.
    void writeFailed(const QString& message);

private:
    // The preferences' key of a letter's viewpoint; empty for anything but a to z. Existing
    // preferences hold these keys, so they stay as they are.
    static QString keyFor(QChar letter);

    void reportFailure(const QString& message);
    struct Job {
        QString key;
        QString value;
    };
    void writeLoop();
    // False when it failed (and was reported).
    bool write(QSettings& settings, const Job& job);

    std::unique_ptr<QSettings> _settings;  // the main thread's, for reading
    std::map<QString, QByteArray> _stored;

    // Handed to the writer thread, which makes its own QSettings on the same file.
    std::function<std::unique_ptr<QSettings>()> _open;

    std::function<void(const QString&)> _failureHandler;

    std::mutex _mutex;  // guards _jobs and _stop
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stop = false;
    std::thread _writer;
};

}  // namespace corvinel
