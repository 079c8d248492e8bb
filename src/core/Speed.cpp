#include "core/Speed.h"

#include <cmath>
#include <cstdio>

namespace corvinel {

namespace {
// Speeds this close count as equal: they come from sums of powers of two.
constexpr double kSame = 1e-9;
}  // namespace

double fasterSpeed(double speed) {
    for (double s : kSpeeds) {
        if (s > speed + kSame) {
            return s;
        }
    }
    return kFastestSpeed;
}

double slowerSpeed(double speed) {
    for (auto it = kSpeeds.rbegin(); it != kSpeeds.rend(); ++it) {
        if (*it < speed - kSame) {
            return *it;
        }
    }
    return kSlowestSpeed;
}

bool soundPlaysAt(double speed) {
    return speed >= kSlowestSoundSpeed - kSame && speed <= kFastestSoundSpeed + kSame;
}

std::string formatSpeed(double speed) {
    char text[32];
    const double inverse = 1.0 / speed;
    if (speed > 0 && speed < 1 && std::fabs(inverse - std::round(inverse)) < 1e-6) {
        std::snprintf(text, sizeof text, "1/%.0f\u00d7", inverse);
    } else {
        std::snprintf(text, sizeof text, "%.4g\u00d7", speed);
    }
    return text;
}

}  // namespace corvinel
