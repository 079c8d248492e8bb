#include "sources/ExportTarget.h"

#include <sys/stat.h>

#include <filesystem>

namespace corvinel {

namespace {
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

std::string targetRefusal(const std::string& target, const std::string& source) {
    struct stat written {};
    if (::stat(target.c_str(), &written) != 0) {
        return {};  // a new file (a folder that cannot be written is told when the part is made)
    }
    if (S_ISDIR(written.st_mode)) {
        return "it is a folder";
    }
    if (!S_ISREG(written.st_mode)) {
        const char* what = S_ISCHR(written.st_mode) || S_ISBLK(written.st_mode) ? "a device"
                           : S_ISFIFO(written.st_mode)                          ? "a pipe"
                           : S_ISSOCK(written.st_mode)                          ? "a socket"
                                                                                : "a special file";
        return std::string("it is ") + what + ", not a regular file";
    }
    struct stat read {};
    if (!source.empty() && ::stat(source.c_str(), &read) == 0 && sameFile(read, written)) {
        return "it is the movie being exported, \u201c" +
               std::filesystem::path(source).filename().string() + "\u201d";
    }
    return {};
}

}  // namespace corvinel
