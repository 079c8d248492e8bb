// Keeps FFmpeg's own log quiet on the calling thread while it lives, for calls whose failure
// the program tells in its own words: one line on standard error, not FFmpeg's beside it.
// Other threads log as before.
//
// Threads: any; each thread's quiet is its own.
#pragma once

namespace corvinel {

class QuietLog {
public:
    // Puts the quiet in place in FFmpeg's log. Done by the first QuietLog too, but FFmpeg's
    // callback is a plain pointer: set before other threads log, nothing can read it half
    // set. Call it at start-up.
    static void install();

    QuietLog();
    ~QuietLog();
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
};

}  // namespace corvinel
