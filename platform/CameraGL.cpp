/*
 * Puts a camera pose on the current GL matrix, so that vertices meet latitude first, then
 * longitude, then translation.
 */
#include "platform/CameraGL.h"

#include <GL/gl.h>

namespace corvinel {

void lookForTime(const Camera& camera, const TimeStamp& t) {
    lookAt(camera.orientationForTime(t));
}

void lookAt(const Orientation& o) {
    glTranslated(o.x, o.y, o.z);
    glRotated(o.longitude, 0, 1, 0);
    glRotated(o.latitude, 1, 0, 0);
}

}  // namespace corvinel
