#include "core/LiveDelay.h"

#include <cmath>
#include <cstdio>

namespace corvinel {

double nextDelay(double seconds) {
    for (const double d : kDelays) {
        if (d > seconds + 1e-9) {
            return d;
        }
    }
    return kDelays[0];
}

namespace {
std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, s == std::floor(s) ? "%.0f s" : "%.1f s", s);
    return text;
}
}  // namespace

std::string formatDelayPosition(double timeOfDay, double asked, double shown) {
    const double day = 24 * 3600;
    double t = std::fmod(timeOfDay, day);
    if (!std::isfinite(t)) {
        t = 0;
    }
    if (t < 0) {
        t += day;
    }
    const long hundredths = std::lround(std::floor(t * 100));
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02ld:%02ld:%02ld.%02ld", hundredths / 360000 % 24,
                  hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
    std::string text = std::string(clock) + ", " + seconds(shown) + " late";
    if (shown + 0.05 < asked) {
        text += " (" + seconds(asked) + " asked for)";
    }
    return text;
}

}  // namespace corvinel
