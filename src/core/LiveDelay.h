// The delays a live view can be shown at, and how the info panel tells one.
// Plain functions; any thread.
#pragma once

#include <string>

namespace corvinel {

// Off, then the delays offered, shortest first, in seconds.
inline constexpr double kDelays[] = {0, 1, 2, 3, 5, 10, 20, 30};

// The delay after `seconds` among kDelays, off again after the longest (a delay between two
// of them goes to the next one up).
double nextDelay(double seconds);

// "14:03:12.40, 5 s late": the time of day (seconds since midnight) the picture in front was
// captured, and the delay it is shown at; "…, 12.3 s late (30 s asked for)" when the delay in
// use is shorter than the one asked for.
std::string formatDelayPosition(double timeOfDay, double asked, double shown);

}  // namespace corvinel
