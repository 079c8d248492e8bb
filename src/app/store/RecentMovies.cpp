/*
 * Keeps the movie list as one preferences entry, newest first, with names as raw bytes. Every
 * change reads the list through the filter in files, edits that copy and writes it back whole, so
 * entries the filter rejects disappear from the preferences at the next change.
 */
#include "app/store/RecentMovies.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantList>

#include <algorithm>
#include <utility>

namespace corvinel {

namespace {
const QString kKey = QStringLiteral("RecentMovies");
}  // namespace

RecentMovies::RecentMovies(std::shared_ptr<SettingsFile> file)
    : _entries(std::move(file),
               QCoreApplication::translate("SettingsFile", "The list of recent movies")) {}

RecentMovies::RecentMovies(const QString& fileName)
    : RecentMovies(std::make_shared<SettingsFile>(fileName)) {}

std::vector<QByteArray> RecentMovies::files() const {
    std::vector<QByteArray> files;
    for (const QVariant& entry : _entries.value(kKey).toList()) {
        // Only what this store wrote: an absolute name, not listed twice.
        const QByteArray file = entry.toByteArray();
        if (file.startsWith('/') && std::find(files.begin(), files.end(), file) == files.end()) {
            files.push_back(file);
        }
        // Checked after each entry, so a longer list in the file is cut to its first kMost valid
        // names.
        if (files.size() == kMost) {
            break;
        }
    }
    return files;
}

void RecentMovies::add(const QByteArray& file) {
    if (file.isEmpty()) {
        return;
    }
    // Made absolute by bytes: a name the locale cannot decode stays the same file.
    const QByteArray absolute =
        file.startsWith('/') ? file : QFile::encodeName(QDir::currentPath()) + '/' + file;
    std::vector<QByteArray> list = files();
    // Taken out before it goes in front, so reopening moves a movie up: adding /a to /b, /a gives
    // /a, /b.
    list.erase(std::remove(list.begin(), list.end(), absolute), list.end());
    list.insert(list.begin(), absolute);
    if (list.size() > kMost) {
        list.resize(kMost);
    }
    store(list);
}

void RecentMovies::remove(const QByteArray& file) {
    std::vector<QByteArray> list = files();
    // Compares bytes with absolute names, so a relative name removes nothing.
    list.erase(std::remove(list.begin(), list.end(), file), list.end());
    store(list);
}

void RecentMovies::clear() {
    store({});
}

QString RecentMovies::newestFolder() const {
    for (const QByteArray& file : files()) {
        const QString folder = QFileInfo(QFile::decodeName(file)).absolutePath();
        // Only the folder has to exist: a deleted movie still gives its folder, and one whose
        // folder is gone passes the turn to the next newest.
        if (QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return {};
}

void RecentMovies::store(const std::vector<QByteArray>& files) {
    QVariantList list;
    for (const QByteArray& file : files) {
        list.append(file);
    }
    _entries.setValues({{kKey, list}});
}

}  // namespace corvinel
