// A movie file as FFmpeg reads it, with every file it names (a playlist's entries) held to
// the same rules, and FFmpeg's error texts.
//
// Every file is opened here, none by FFmpeg's protocols: the movie through an AVIOContext of
// ours, and each nested open a demuxer makes through the format context's io_open. A nested
// open gets only a regular file, named by a "file:" URL with an absolute path and opened
// without blocking (a pipe or a device named in a list would hold open(2) forever), that is
// not open for this input already (the movie itself, through whatever link, or a list on the
// way to it), within limits on the files open at once, on the opens while the input is
// probed, and on the bytes of playlists, from which a demuxer builds lists many times their
// size. The protocol whitelist admits nothing, so a demuxer that opens files its own way (the
// concat demuxer's nested inputs) opens none.
//
// An image sequence is read by the image2 demuxer, which opens each picture as it reads it,
// through the same io_open: only the files of the run are opened, one at a time (a run of
// thousands is never held open), under the same rules. The demuxer looks for the run's last
// number itself with access(2) on the names of the pattern (it opens nothing that way);
// where that overshoots a gap, the first name past the run is refused and the pass ends.
//
// Threads: one thread at a time, the one that reads the format context (a probe, then a
// movie's or an export's decoder); FFmpeg makes the opens and reads on that thread. The stop
// callback is called there too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sources/ImageSequence.h"

struct AVFormatContext;
struct AVStream;

namespace corvinel {

// FFmpeg's text for an error code.
std::string avError(int code);

// A movie's video told the rate (pictures a second) it was recorded at: its time base is
// stretched so that each picture lasts 1/rate, the counts in it staying as the demuxer gives
// them (so seeks in those counts still land where they did), and the container's duration
// with it. Nothing for a stream that says no rate of its own.
void stretchToRecordedRate(AVFormatContext* format, AVStream* video, double rate);

// A file held in memory, read in place: the bytes must outlive every input that reads them.
struct MemoryFile {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

class LocalFile {
public:
    // Once it returns true, every read and wait of the demuxer ends at once (the movie is
    // closing, the probe is no longer wanted).
    using Stopped = std::function<bool()>;

    // Opens `absolute` (an absolute local file name). Null, with *reason in the program's
    // words, when it cannot be read as a movie.
    static std::unique_ptr<LocalFile> open(const std::string& absolute, std::string* reason,
                                           Stopped stopped = {});
    // The pictures of `sequence` as one movie at `rate` pictures a second, through the image2
    // demuxer. Null, with *reason, when it cannot be read (its first picture among them).
    static std::unique_ptr<LocalFile> openSequence(const ImageSequence& sequence, double rate,
                                                   std::string* reason, Stopped stopped = {});
    // The same from memory: files[0] is the input, and a name "/N" with anything but a digit
    // after it (N a number) reaches files[N]; no other file exists.
    static std::unique_ptr<LocalFile> openMemory(const std::vector<MemoryFile>& files,
                                                 std::string* reason, Stopped stopped = {});
    // Closes the format context, then every file.
    ~LocalFile();
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    AVFormatContext* format() const;
    // The probe is over (streams found, a first picture decoded): from now on the demuxer
    // opens files as it plays, a playlist's entries pass after pass, and those opens no
    // longer count against the probe's.
    void probed();
    // The first nested open that was refused, in the program's words ("it names itself"), or
    // empty. A probe that fails after one tells this rather than what FFmpeg made of it.
    const std::string& refusal() const;

private:
    LocalFile();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace corvinel
