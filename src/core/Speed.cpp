/*
 * Steps, prints and reads playback speeds against the ascending table kSpeeds. The stepping
 * functions scan it from opposite ends and take the first entry past the given speed; parsing
 * hands back the table's entry, not the quotient it computed. Nothing is kept between calls.
 */
#include "core/Speed.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvinel {

namespace {
// Speeds this close count as equal: they come from sums of powers of two.
constexpr double kSame = 1e-9;
}  // namespace

double fasterSpeed(double speed) {
    for (double s : kSpeeds) {
        // The tolerance keeps a speed that equals a step up to rounding from yielding that step
        // again: 0.25 gives 0.5, as does 0.3.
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
    // 0.25 has the inverse 4 and prints as 1/4; 0.75 has 1.33 and prints as a decimal.
    if (speed > 0 && speed < 1 && std::fabs(inverse - std::round(inverse)) < 1e-6) {
        std::snprintf(text, sizeof text, "1/%.0f\u00d7", inverse);
    } else {
        std::snprintf(text, sizeof text, "%.4g\u00d7", speed);
    }
    return text;
}

std::optional<double> parseSpeed(const std::string& text) {
    // Digits and at most one point or one slash: no signs, exponents, "inf" or spaces.
    const size_t slash = text.find('/');
    const std::string above = text.substr(0, slash);
    // Without a slash the divisor is 1; a second slash lands in below, where the digit check
    // refuses it.
    const std::string below = slash == std::string::npos ? "1" : text.substr(slash + 1);
    const auto number = [](const std::string& part, double* value) {
        if (part.empty() || part.size() > 8 ||
            part.find_first_not_of("0123456789.") != std::string::npos ||
            part.find('.') != part.rfind('.') || part == ".") {
            return false;
        }
        *value = std::strtod(part.c_str(), nullptr);
        return true;
    };
    double a = 0;
    double b = 0;
    if (!number(above, &a) || !number(below, &b) || !(b > 0)) {
        return std::nullopt;
    }
    for (double s : kSpeeds) {
        if (std::fabs(a / b - s) < kSame) {
            return s;
        }
    }
    return std::nullopt;
}

}  // namespace corvinel
