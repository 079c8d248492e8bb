// The viewpoints kept on the letters a to z: one camera archive per letter in the user's
// preferences, under "Preset-" and the letter, as a compact JSON object with the keys "X",
// "Y", "Z", "Longitude" and "Latitude". The one place that knows where a letter's viewpoint
// is kept: the keys, the export dialog and the command line's export all go through it.
// Entries are written at once, in the order stored, by a writer thread of the store's own (a
// large or slow preferences file never holds up the window), so that they survive a crash and
// are seen by the next run; the first write that fails is reported with the file's name and
// the reason (later ones are not). While the settings file is not used (SettingsFile), what is
// stored lasts only for this run.
//
// Threads: every public call is the main thread's, and the store lives there. The writer
// thread takes jobs from `_jobs` under `_mutex` and writes them through the settings file; it
// tells its first failed write by emitting writeFailed, which reaches the main thread through
// the event queue (the store's slot runs there and calls the handler); `_failed` is its own.
// `_stored` (what this run stored, which recall prefers to the file while a write may still be
// under way), `_settings` and `_failureHandler` are the main thread's alone.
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

class SettingsFile;

class PresetStore : public QObject {
    Q_OBJECT

public:
    explicit PresetStore(std::shared_ptr<SettingsFile> file);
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
    const std::shared_ptr<SettingsFile>& settingsFile() const { return _file; }

    // No write is queued or under way; a failure that one met has been queued to the main
    // thread by then. For tests.
    bool idle();

    // Where the first failed write is reported: handler runs on the main thread, with a message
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
    void write(const Job& job);

    std::shared_ptr<SettingsFile> _file;
    std::unique_ptr<QSettings> _settings;  // for reading; null while the file is not used
    std::map<QString, QByteArray> _stored;
    bool _failed = false;  // the writer's: a failure was reported

    std::function<void(const QString&)> _failureHandler;

    std::mutex _mutex;  // guards _jobs, _writing and _stop
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _writing = false;  // a job taken from _jobs is being written
    bool _stop = false;
    std::thread _writer;
};

}  // namespace corvinel
