/*
 * Points descriptor 2 at an unlinked temporary file while the given call runs, then puts it back
 * and returns what the file holds.
 */
#include "support/StandardError.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace corvinel {

std::string standardErrorOf(const std::function<void()>& call) {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvinel-stderr-XXXXXX");
    const int file = ::mkstemp(pattern.data());
    if (file < 0) {
        // The call has not run in this case.
        return "(standard error could not be caught)";
    }
    ::unlink(pattern.c_str());
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(file, 2);
    call();
    // Flushed before descriptor 2 is put back, so that buffered text still lands in the file.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    char buffer[4096];
    ::lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(file);
    return text;
}

}  // namespace corvinel
