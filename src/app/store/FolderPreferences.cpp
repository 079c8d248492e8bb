/*
 * Maps each kind of saved file to its own key, and keeps the folder under it rather than the
 * file's name. A folder is checked when it is read, not when it is kept, since it may vanish
 * between runs.
 */
#include "app/store/FolderPreferences.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <utility>

namespace corvinel {

namespace {
QString keyFor(FolderPreferences::Kind kind) {
    return kind == FolderPreferences::Kind::Picture ? QStringLiteral("SavePictureFolder")
                                                    : QStringLiteral("ExportMovieFolder");
}
}  // namespace

FolderPreferences::FolderPreferences(std::shared_ptr<SettingsFile> file)
    : _entries(std::move(file),
               QCoreApplication::translate("SettingsFile", "The folder last saved in")) {}

FolderPreferences::FolderPreferences(const QString& fileName)
    : FolderPreferences(std::make_shared<SettingsFile>(fileName)) {}

QString FolderPreferences::folder(Kind kind) const {
    const QString folder = _entries.value(keyFor(kind)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void FolderPreferences::setFolderOf(Kind kind, const QString& filePath) {
    // "/home/a/b.png" keeps "/home/a"; a relative name is resolved against the working directory
    // of this moment.
    _entries.setValues({{keyFor(kind), QFileInfo(filePath).absolutePath()}});
}

}  // namespace corvinel
