// Where an export is written: what may be written over.
//
// Threads: any.
#pragma once

#include <string>

namespace corvinel {

// Why an export may not be written to `target`, or empty. Only a regular file is ever
// replaced, never a folder, a device, a pipe or a socket (the rename at the end would put a
// plain file in its place); nor `source`, the movie being read, whatever leads to it (the
// same name, a symbolic link, another hard link: the same device and inode).
std::string targetRefusal(const std::string& target, const std::string& source);

}  // namespace corvinel
