// Where an export is written: what may be written over, and the temporary file beside the
// target that takes its place once complete.
//
// Threads: the free functions from any thread; a PartFile from one thread at a time (the
// encoder's owner hands it on with the encoder).
#pragma once

#include <string>

namespace corvinel {

// Why an export may not be written to `target`, or empty. Only a regular file is ever
// replaced, never a folder, a device, a pipe or a socket (the rename at the end would put a
// plain file in its place); nor `source`, the movie being read, whatever leads to it (the
// same name, a symbolic link, another hard link: the same device and inode).
std::string targetRefusal(const std::string& target, const std::string& source);

// The file an export is written into: ".NAME.NNNNNN.part" beside the target NAME (on its file
// system, so that the rename at the end replaces the target in one step). It is held under an
// advisory lock (flock) from its creation to its end: a file of this naming whose lock can be
// taken has lost its writer (killed, or the machine went down), and removeStaleParts takes it
// away. The lock is on a descriptor of its own, which stays open while the muxer opens and
// closes the file under its name.
class PartFile {
public:
    PartFile() = default;
    // Takes the file away unless it has been put in place.
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Makes a new one beside `target`: empty, or why not ("its folder cannot be written ...").
    std::string create(const std::string& target);
    // Empty when there is none.
    const std::string& path() const { return _path; }
    // Renames it over `target`, then lets the lock go: 0, or the errno of the rename (the file
    // is still there and held then).
    int putInPlace(const std::string& target);
    // Unlinks it, then lets the lock go.
    void remove();

private:
    std::string _path;
    int _fd = -1;  // holds the lock
};

// In `folder`, removes the files of PartFile's naming that are the user's own, regular (a
// symbolic link is neither followed nor removed), empty or begun as an MP4 is, and whose lock
// can be taken: what an export that was killed left. Returns how many it removed.
int removeStaleParts(const std::string& folder);

}  // namespace corvinel
