// The camera's GL side, kept out of the plain core library.
#pragma once

#include "core/Camera.h"

namespace corvinel {

// Multiplies the current GL matrix by the camera's pose at t. Needs a current GL context.
void lookForTime(const Camera& camera, const TimeStamp& t);
// The same for a pose.
void lookAt(const Orientation& pose);

}  // namespace corvinel
