#include "app/store/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvinel {

namespace {
QString unreadable() {
    return QCoreApplication::translate("SettingsFile",
                                       "the file is not in a format that can be read back");
}

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return QCoreApplication::translate("SettingsFile", "a folder");
    }
    if (S_ISFIFO(mode)) {
        return QCoreApplication::translate("SettingsFile", "a named pipe");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QCoreApplication::translate("SettingsFile", "a device");
    }
    if (S_ISSOCK(mode)) {
        return QCoreApplication::translate("SettingsFile", "a socket");
    }
    return QCoreApplication::translate("SettingsFile", "something other than a file");
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why a write did not reach the file, as far as can be told from outside: QSettings itself
// says only "access" or "format".
QString writeFailureReason(const QString& fileName, QSettings::Status status) {
    if (status == QSettings::FormatError) {
        return unreadable();
    }
    const QFileInfo file(fileName);
    if (file.isDir()) {
        return QCoreApplication::translate("SettingsFile", "it is a folder, not a file");
    }
    if (file.exists() && !file.isWritable()) {
        return QCoreApplication::translate("SettingsFile", "the file is read-only");
    }
    QFileInfo folder(file.absolutePath());
    while (!folder.exists() && folder.absoluteFilePath() != folder.absolutePath()) {
        folder = QFileInfo(folder.absolutePath());
    }
    if (!folder.isDir()) {
        return QCoreApplication::translate("SettingsFile", "%1 is not a folder")
            .arg(folder.absoluteFilePath());
    }
    if (!folder.isWritable()) {
        return QCoreApplication::translate("SettingsFile", "the folder %1 cannot be written")
            .arg(folder.absoluteFilePath());
    }
    return QCoreApplication::translate("SettingsFile", "it could not be written");
}

// QSettings parses a file's entries only as they are asked for, and tells a format error to
// the one object that parsed them: every entry is asked for at once.
bool readsBack(QSettings& settings) {
    settings.allKeys();
    return settings.status() != QSettings::FormatError;
}

QString userFileName() {
    // As QSettings finds it on this platform, test mode included; a relative location is
    // taken from the working folder, as QSettings does.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .absoluteFilePath(QStringLiteral("Corvinel/Corvinel.conf"));
}
}  // namespace

QString SettingsFile::problemWith(const QString& fileName) {
    const QByteArray name = QFile::encodeName(fileName);
    struct stat link {};
    if (::lstat(name.constData(), &link) != 0) {
        // Not there (or its folder is not one): nothing to read, and a write says why it failed.
        if (errno == ENOENT || errno == ENOTDIR) {
            return {};
        }
        return QCoreApplication::translate("SettingsFile", "it could not be looked at (%1)")
            .arg(systemError(errno));
    }
    struct stat target {};
    if (::stat(name.constData(), &target) != 0) {
        if (errno == ENOENT && S_ISLNK(link.st_mode)) {
            return {};  // a link to a file still to be made: the first write makes it
        }
        return QCoreApplication::translate("SettingsFile", "it could not be looked at (%1)")
            .arg(systemError(errno));
    }
    auto notAFile = [&](mode_t mode) {
        if (S_ISLNK(link.st_mode)) {
            return QCoreApplication::translate("SettingsFile",
                                               "it links to \u201c%1\u201d, %2, not a file")
                .arg(QFileInfo(fileName).symLinkTarget(), kindOf(mode));
        }
        return QCoreApplication::translate("SettingsFile", "it is %1, not a file")
            .arg(kindOf(mode));
    };
    // Only a regular file is opened: opening a device may do something of its own.
    if (!S_ISREG(target.st_mode)) {
        return notAFile(target.st_mode);
    }
    // Without waiting, should it have turned into a named pipe since.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return QCoreApplication::translate("SettingsFile", "it could not be read (%1)")
            .arg(systemError(errno));
    }
    struct stat opened {};
    const bool known = ::fstat(fd, &opened) == 0;
    const int error = errno;
    ::close(fd);
    if (!known) {
        return QCoreApplication::translate("SettingsFile", "it could not be read (%1)")
            .arg(systemError(error));
    }
    if (!S_ISREG(opened.st_mode)) {
        return notAFile(opened.st_mode);
    }
    if (opened.st_size > kMaxBytes) {
        const QLocale locale;
        return QCoreApplication::translate("SettingsFile",
                                           "it is %1, more than settings ever take (at most %2)")
            .arg(locale.formattedDataSize(opened.st_size), locale.formattedDataSize(kMaxBytes, 0));
    }
    return {};
}

SettingsFile::SettingsFile() : SettingsFile(userFileName(), QSettings::NativeFormat) {}

SettingsFile::SettingsFile(const QString& fileName)
    : SettingsFile(fileName, QSettings::IniFormat) {}

SettingsFile::SettingsFile(const QString& fileName, int format)
    : _fileName(fileName), _format(format) {
    QString problem = problemWith(_fileName);
    if (problem.isEmpty()) {
        QSettings settings(_fileName, static_cast<QSettings::Format>(_format));
        if (!readsBack(settings)) {
            problem = unreadable();
        }
    }
    if (!problem.isEmpty()) {
        _refusal = QCoreApplication::translate(
                       "SettingsFile",
                       "The settings file \u201c%1\u201d was not used: %2. This run starts from "
                       "the defaults, and nothing set in it is kept.")
                       .arg(QDir::toNativeSeparators(_fileName), problem);
    }
}

bool SettingsFile::claimRefusal() {
    return !_refusal.isEmpty() && !_refusalClaimed.exchange(true);
}

std::unique_ptr<QSettings> SettingsFile::open() const {
    if (!_refusal.isEmpty()) {
        return nullptr;
    }
    return std::make_unique<QSettings>(_fileName, static_cast<QSettings::Format>(_format));
}

QString SettingsFile::write(const std::vector<std::pair<QString, QVariant>>& entries) {
    if (!_refusal.isEmpty()) {
        return QCoreApplication::translate("SettingsFile", "the file is not used in this run");
    }
    if (_unreadable.load()) {
        return unreadable();
    }
    if (const QString problem = problemWith(_fileName); !problem.isEmpty()) {
        return problem;
    }
    // A fresh object each time: a QSettings keeps the first error it met. Made, it has read
    // what changed on disk since this process last did.
    QSettings settings(_fileName, static_cast<QSettings::Format>(_format));
    if (!readsBack(settings)) {
        // QSettings would write what it could make of the file over all of it.
        _unreadable.store(true);
        return unreadable();
    }
    for (const auto& [key, value] : entries) {
        settings.setValue(key, value);
    }
    settings.sync();
    const QSettings::Status status = settings.status();
    if (status == QSettings::FormatError) {
        _unreadable.store(true);
    }
    return status == QSettings::NoError ? QString() : writeFailureReason(_fileName, status);
}

Preferences::Preferences(std::shared_ptr<SettingsFile> file, QString what)
    : _file(std::move(file)), _what(std::move(what)), _settings(_file->open()) {}

Preferences::~Preferences() = default;

QVariant Preferences::value(const QString& key) const {
    if (const auto it = _set.find(key); it != _set.end()) {
        return it->second;
    }
    return _settings ? _settings->value(key) : QVariant();
}

void Preferences::setValues(const std::vector<std::pair<QString, QVariant>>& entries) {
    for (const auto& [key, value] : entries) {
        _set[key] = value;
    }
    if (!_file->refusal().isEmpty()) {
        return;  // told once, as the file was taken
    }
    const QString reason = _file->write(entries);
    if (reason.isEmpty() || _failureTold) {
        return;
    }
    _failureTold = true;
    if (_failureHandler) {
        _failureHandler(QCoreApplication::translate("SettingsFile",
                                                    "%1 could not be kept in \u201c%2\u201d: %3.")
                            .arg(_what, QDir::toNativeSeparators(_file->fileName()), reason));
    }
}

void Preferences::setFailureHandler(std::function<void(const QString&)> handler) {
    _failureHandler = std::move(handler);
}

}  // namespace corvinel
