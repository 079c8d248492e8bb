// The movie's playback speeds: the steps the menu and the keys go through, their names, and
// the range in which the sound plays along, time-stretched with its pitch kept.
//
// Threads: pure functions, any thread.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace corvinel {

// From a sixteenth of normal speed to four times it; 1 is normal.
inline constexpr std::array<double, 7> kSpeeds = {1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2,
                                                  1.0,      2.0,     4.0};
inline constexpr double kSlowestSpeed = kSpeeds.front();
inline constexpr double kFastestSpeed = kSpeeds.back();
// Outside this range the sound is silent: stretched further it is no longer worth hearing.
inline constexpr double kSlowestSoundSpeed = 1.0 / 4;
inline constexpr double kFastestSoundSpeed = 4.0;

// The next step up or down from `speed` (from a speed between steps, the nearest step that
// way); the fastest and the slowest stay as they are.
double fasterSpeed(double speed);
double slowerSpeed(double speed);
// Whether the sound plays at this speed.
bool soundPlaysAt(double speed);
// "1/4×", "1×", "2×"; another speed with up to three decimals ("1.5×").
std::string formatSpeed(double speed);
// One of kSpeeds, from the command line's text: a fraction ("1/4") or a decimal ("0.25",
// "2"); none for anything else.
std::optional<double> parseSpeed(const std::string& text);

}  // namespace corvinel
