// What a call writes to standard error, file descriptor 2 itself, where FFmpeg's log and the
// program's messages go.
#pragma once

#include <functional>
#include <string>

namespace corvinel {

std::string standardErrorOf(const std::function<void()>& call);

}  // namespace corvinel
