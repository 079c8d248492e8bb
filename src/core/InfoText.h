// The info panel's five figures as text, and the limiter that keeps the panel's refreshes
// at most twice a second however often they are asked for.
//
// Threads: main thread only (the display tick asks for refreshes through a queued call).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/HostClock.h"
#include "core/Size.h"

namespace corvinel {

// "%gx%g": six significant digits, trailing zeros dropped.
std::string formatInfoSize(double width, double height);
// "%0.1lf": one decimal place.
std::string formatInfoRate(double rate);
// "x%i"; empty for a length of 0.
std::string formatInfoCount(uint32_t length);

// "00:01:23.40 / 00:04:10.00": a movie's position and its duration, to the hundredth of a
// second; empty for a negative position (live video, nothing shown), and the position alone
// when the duration is unknown (0 or less).
std::string formatInfoPosition(double position, double duration);
// The name a picture of the movie `movieName` at `position` seconds is offered under, without
// its suffix: "clip 00-01-23.40" (the position as the info panel gives it, with dashes for a
// file system's sake); the movie's name alone without a position.
std::string pictureStem(const std::string& movieName, double position);
// The same with the speed beside it: "00:01:23.40 / 00:04:10.00 at 1/4×" (formatSpeed), in
// the user's language, the decimal point being the locale's (the seconds' and the speed's).
std::string formatInfoPosition(double position, double duration, double speed,
                               std::string_view decimalPoint = ".");

// The five texts in the panel's order.
struct InfoTexts {
    std::string movieSize;
    std::string frameRate;
    std::string count;
    std::string viewSize;
    std::string renderRate;
};

InfoTexts infoTexts(SizeF movieSize, double frameRate, uint32_t length, SizeF viewSize,
                    double renderRate);

// Lets a refresh through when more than updatePeriod host ticks have passed since the last
// one. The first refresh after start always passes (host time is far beyond the period).
class InfoRefreshLimiter {
public:
    static constexpr double kPeriodSeconds = 0.5;

    // True, and now becomes the last refresh, when a refresh at now is due.
    bool due(uint64_t now);

    uint64_t updatePeriod() const { return _updatePeriod; }
    uint64_t lastUpdate() const { return _lastUpdate; }

private:
    uint64_t _updatePeriod = 0;  // set on first use, like the clock frequency it derives from
    uint64_t _lastUpdate = 0;
};

}  // namespace corvinel
