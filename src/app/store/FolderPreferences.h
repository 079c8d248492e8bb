// The folders that Save Picture and Export Movie last wrote to, kept in the user's preferences
// ("SavePictureFolder", "ExportMovieFolder") so that the next save dialog, in this run or the
// next, starts there. Written through at once, like the other stores (SettingsFile: the first
// write that fails is told, and nothing is kept while the file is not used).
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "app/store/SettingsFile.h"

namespace corvinel {

class FolderPreferences {
public:
    enum class Kind { Picture, Export };

    explicit FolderPreferences(std::shared_ptr<SettingsFile> file);
    // A preferences file of its own in QSettings' INI format; tests use this.
    explicit FolderPreferences(const QString& fileName);

    // The folder last written to for that kind of file; empty when there is none, or it is no
    // folder (any more).
    QString folder(Kind kind) const;
    // Keeps the folder of the file just chosen.
    void setFolderOf(Kind kind, const QString& filePath);

    void setFailureHandler(std::function<void(const QString&)> handler) {
        _entries.setFailureHandler(std::move(handler));
    }
    const std::shared_ptr<SettingsFile>& settingsFile() const { return _entries.file(); }

private:
    Preferences _entries;
};

}  // namespace corvinel
