#include "sources/ExportTarget.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/Translate.h"

namespace corvinel {

namespace {
constexpr char kSuffix[] = ".part";
constexpr size_t kDigits = 6;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ".NAME.NNNNNN.part", NAME not empty.
bool isPartName(const std::string& name) {
    const size_t tail = 1 + kDigits + sizeof kSuffix - 1;  // ".NNNNNN.part"
    if (name.size() < 2 + tail || name.front() != '.' ||
        name.compare(name.size() - (sizeof kSuffix - 1), std::string::npos, kSuffix) != 0) {
        return false;
    }
    const size_t dot = name.size() - tail;
    if (name[dot] != '.') {
        return false;
    }
    for (size_t i = dot + 1; i <= dot + kDigits; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    return true;
}

// What an export leaves: nothing yet, or an MP4's first box.
bool begunAsMp4(int fd, off_t size) {
    char head[8];
    return size == 0 || (::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                         std::memcmp(head + 4, "ftyp", 4) == 0);
}
}  // namespace

std::string targetRefusal(const std::string& target, const std::string& source) {
    struct stat written {};
    if (::stat(target.c_str(), &written) != 0) {
        return {};  // a new file (a folder that cannot be written is told when the part is made)
    }
    if (S_ISDIR(written.st_mode)) {
        return translate("Export", "it is a folder");
    }
    if (!S_ISREG(written.st_mode)) {
        return S_ISCHR(written.st_mode) || S_ISBLK(written.st_mode)
                   ? translate("Export", "it is a device, not a regular file")
               : S_ISFIFO(written.st_mode) ? translate("Export", "it is a pipe, not a regular file")
               : S_ISSOCK(written.st_mode)
                   ? translate("Export", "it is a socket, not a regular file")
                   : translate("Export", "it is a special file, not a regular file");
    }
    struct stat read {};
    if (!source.empty() && ::stat(source.c_str(), &read) == 0 && sameFile(read, written)) {
        return fill(translate("Export", "it is the movie being exported, \u201c%1\u201d"),
                    {std::filesystem::path(source).filename().string()});
    }
    return {};
}

PartFile::~PartFile() {
    remove();
}

std::string PartFile::create(const std::string& target) {
    remove();
    const std::filesystem::path path(target);
    const std::string name = path.filename().string();
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // Made as any new file is (the umask applies), not private as mkstemp's.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned n = counter.fetch_add(1) + static_cast<unsigned>(::getpid()) * 7919u +
                           static_cast<unsigned>(std::random_device{}());
        char digits[kDigits + 1];
        std::snprintf(digits, sizeof digits, "%06u", n % 1000000u);
        const std::string candidate = (folder / ("." + name + "." + digits + kSuffix)).string();
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return fill(translate("Export", "its folder cannot be written (%1)"),
                        {std::strerror(errno)});
        }
        // Until the lock is taken, another export's sweep may take the new, empty file for a
        // stale one: then it holds the lock, or the name is gone, and another name is tried.
        // A file system without these locks has sweeps that cannot take them either.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) != 0 || ::lstat(candidate.c_str(), &named) != 0 ||
            !sameFile(opened, named)) {
            ::close(fd);
            continue;
        }
        _path = candidate;
        _fd = fd;
        return {};
    }
    return translate("Export", "no temporary name could be made beside it");
}

int PartFile::putInPlace(const std::string& target) {
    if (::rename(_path.c_str(), target.c_str()) != 0) {
        return errno;
    }
    // Let go only now: until the rename, the name is one a sweep looks at.
    _path.clear();
    ::close(_fd);
    _fd = -1;
    return 0;
}

void PartFile::remove() {
    if (!_path.empty()) {
        ::unlink(_path.c_str());
        _path.clear();
    }
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

int removeStaleParts(const std::string& folder) {
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing) {
        return 0;
    }
    const int at = ::dirfd(listing);
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        struct stat named {};
        // Looked at before it is opened: opening a device can do things of its own.
        if (!isPartName(name) || ::fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) {
            continue;
        }
        const int fd =
            ::openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        // The lock held, the name is checked once more: it must still be the file locked.
        if (::fstat(fd, &opened) == 0 && sameFile(opened, named) &&
            begunAsMp4(fd, opened.st_size) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named) &&
            ::unlinkat(at, name, 0) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    ::closedir(listing);
    return removed;
}

}  // namespace corvinel
