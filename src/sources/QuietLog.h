// Keeps FFmpeg's own log quiet on the calling thread while it lives, for calls whose failure
// the program tells in its own words: one line on standard error, not FFmpeg's beside it.
// Other threads log as before.
//
// Threads: any; each thread's quiet is its own.
#pragma once

namespace corvinel {

class QuietLog {
public:
    QuietLog();
    ~QuietLog();
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
};

}  // namespace corvinel
