// The preferences file that every store of the program reads and writes
// (~/.config/Corvinel/Corvinel.conf, or a test's own), looked at before QSettings reads a byte
// of it. It is used when it is missing (the first write makes it) or when it is a regular file,
// or a link to one, of at most kMaxBytes that QSettings reads back without a format error. Any
// other (a named pipe holds up the open for good, a device or a huge file is read without end
// or for seconds, and QSettings writes what little it made of a garbled file over all of it) is
// neither read nor written: the run starts from the defaults, keeps nothing, and says so once.
// Every write looks again, so that a file that turns into one of those later is not written
// over. One object stands for a file in a process: QSettings tells a format error only to the
// object that parsed the file first.
//
// Threads: made on the main thread; every other call from any thread. What the first look
// found does not change; a format error that a write runs into later, and whether the refusal
// was told, are atomics. Each write has a QSettings of its own, and open() gives the caller
// one (QSettings is reentrant, also on one file).
#pragma once

#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QSettings;

namespace corvinel {

class SettingsFile {
public:
    // Far more than 26 viewpoints and a few settings ever take.
    static constexpr qint64 kMaxBytes = 1 << 20;

    // The user's preferences file: where QSettings keeps organization and application
    // "Corvinel" in its native format (without the system-wide files it would read beside it).
    SettingsFile();
    // A file of its own in QSettings' INI format; tests use this.
    explicit SettingsFile(const QString& fileName);

    QString fileName() const { return _fileName; }
    // Empty while the file is used; otherwise the message that says it is not, why, and that
    // nothing is kept this run.
    QString refusal() const { return _refusal; }
    // True for the first caller only, and only while the file is not used: that caller tells
    // refusal() to the user.
    bool claimRefusal();

    // A QSettings on the file for the calling thread, read already; null while the file is not
    // used.
    std::unique_ptr<QSettings> open() const;
    // Writes the entries at once, through a QSettings of its own. Empty when they reached the
    // file; otherwise why not, for a message that names the file. Not written while the file is
    // not used, or when it is no longer a file that may be used.
    QString write(const std::vector<std::pair<QString, QVariant>>& entries);

    // What keeps a file from being used, found without reading it (only a regular file is
    // opened, and without waiting); empty when nothing does.
    static QString problemWith(const QString& fileName);

private:
    SettingsFile(const QString& fileName, int format);

    QString _fileName;
    int _format;  // QSettings::Format
    QString _refusal;
    std::atomic<bool> _refusalClaimed{false};
    // Set once QSettings found the file unreadable after the start: no write goes over it.
    std::atomic<bool> _unreadable{false};
};

// One store's entries in the settings file, for the main thread: read once, when made, and
// written through at once. What was set is what is read back this run, also when the file is
// not used or a write fails; the first write that fails is told, later ones are not.
class Preferences {
public:
    // `what` names the entries in a failure's message ("The sound's volume").
    Preferences(std::shared_ptr<SettingsFile> file, QString what);
    ~Preferences();

    QVariant value(const QString& key) const;
    void setValues(const std::vector<std::pair<QString, QVariant>>& entries);
    // Where the first failed write is told, with the file's name and the reason.
    void setFailureHandler(std::function<void(const QString&)> handler);
    const std::shared_ptr<SettingsFile>& file() const { return _file; }

private:
    std::shared_ptr<SettingsFile> _file;
    QString _what;
    std::unique_ptr<QSettings> _settings;  // for reading; null while the file is not used
    std::map<QString, QVariant> _set;      // this run's, read before the file
    std::function<void(const QString&)> _failureHandler;
    bool _failureTold = false;
};

}  // namespace corvinel
