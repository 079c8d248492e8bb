#include "sources/QuietLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

namespace corvinel {

namespace {
thread_local int tQuiet = 0;

void logUnlessQuiet(void* context, int level, const char* format, va_list arguments) {
    if (tQuiet > 0) {
        return;
    }
    av_log_default_callback(context, level, format, arguments);
}
}  // namespace

void QuietLog::install() {
    // FFmpeg's log has one callback for the process: this one passes everything on to
    // FFmpeg's own, except on a quiet thread.
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(logUnlessQuiet); });
}

QuietLog::QuietLog() {
    install();
    ++tQuiet;
}

QuietLog::~QuietLog() {
    --tQuiet;
}

}  // namespace corvinel
