/*
 * Steps through the offered delays and words the one in use for the info panel.
 */
#include "core/LiveDelay.h"

#include <cmath>
#include <cstdio>

#include "core/Translate.h"

namespace corvinel {

double nextDelay(double seconds) {
    for (const double d : kDelays) {
        // The small margin keeps a delay that is a rounding error below an entry from returning
        // that entry: 5 gives 10, 4 gives 5, and 30 finds none and wraps to off.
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
    // fmod keeps the sign, so -1 becomes 86399, shown as 23:59:59.00.
    if (t < 0) {
        t += day;
    }
    const long hundredths = std::lround(std::floor(t * 100));
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02ld:%02ld:%02ld.%02ld", hundredths / 360000 % 24,
                  hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
    // Shortfalls under 0.05 s would vanish in the one decimal shown.
    if (shown + 0.05 < asked) {
        return fill(translate("LiveDelay", "%1, %2 late (%3 asked for)"),
                    {clock, seconds(shown), seconds(asked)});
    }
    return fill(translate("LiveDelay", "%1, %2 late"), {clock, seconds(shown)});
}

}  // namespace corvinel
