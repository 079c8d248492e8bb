// The movies last opened, newest first and at most ten, kept in the user's preferences
// ("RecentMovies": each file as the file system spells it, made absolute) for File ▸ Open
// Recent and the folder File ▸ Open starts in. Written through at once, like the other stores
// (SettingsFile: the first write that fails is told, and nothing is kept while the file is not
// used).
//
// Threads: main thread only.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "app/store/SettingsFile.h"

namespace corvinel {

class RecentMovies {
public:
    static constexpr size_t kMost = 10;

    explicit RecentMovies(std::shared_ptr<SettingsFile> file);
    // A preferences file of its own in QSettings' INI format; tests use this.
    explicit RecentMovies(const QString& fileName);

    // Newest first.
    std::vector<QByteArray> files() const;
    // The movie goes first; listed already, it moves up. A relative name is taken from the
    // current folder.
    void add(const QByteArray& file);
    void remove(const QByteArray& file);
    void clear();
    // The folder of the newest movie whose folder is still there; empty when there is none.
    QString newestFolder() const;

    void setFailureHandler(std::function<void(const QString&)> handler) {
        _entries.setFailureHandler(std::move(handler));
    }

private:
    void store(const std::vector<QByteArray>& files);

    Preferences _entries;
};

}  // namespace corvinel
