// The camera's GL side, kept out of the plain core library.
#include <GL/gl.h>

#include "core/Camera.h"

namespace corvinel {

void Camera::lookForTime(const TimeStamp& t) const {
    const Orientation o = orientationForTime(t);
    glTranslated(o.x, o.y, o.z);
    glRotated(o.longitude, 0, 1, 0);
    glRotated(o.latitude, 1, 0, 0);
}

}  // namespace corvinel
