/*
 * Computes a pose from two stored poses and a window in host ticks: _start before the window, a
 * linear mix inside it, _end from its end onward. A camera at rest is the same thing with an empty
 * window, so rest and movement share orientationForTime(). panX(), rotateX() and animateTo() first
 * sample that pose, then write the poses, then the times.
 */
#include "core/Camera.h"

#include <algorithm>
#include <cmath>

namespace corvinel {

namespace {
// Angles are not wrapped: halfway from longitude 350 to 10 is 180, not 0.
Orientation lerp(const Orientation& a, const Orientation& b, double f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f,
            a.longitude + (b.longitude - a.longitude) * f,
            a.latitude + (b.latitude - a.latitude) * f};
}
}  // namespace

Camera::Camera() : _start(kDefaultPose), _end(kDefaultPose) {}

Camera::Camera(const Camera& other)
    : _start(other._start),
      _end(other._end),
      _startTime(other.startTime()),
      _endTime(other.endTime()) {}

Camera& Camera::operator=(const Camera& other) {
    _start = other._start;
    _end = other._end;
    _startTime.store(other.startTime(), std::memory_order_release);
    _endTime.store(other.endTime(), std::memory_order_release);
    return *this;
}

std::optional<Camera> Camera::initWithCoder(const KeyedArchive& archive) {
    double v[5];
    const char* keys[5] = {"X", "Y", "Z", "Longitude", "Latitude"};
    for (int i = 0; i < 5; ++i) {
        auto it = archive.find(keys[i]);
        const double limit = i < 3 ? kMaxArchivedCoordinate : kMaxArchivedAngle;
        // The finite test is needed for NaN, which compares false against the limit and would
        // pass.
        if (it == archive.end() || !std::isfinite(it->second) || std::abs(it->second) > limit) {
            return std::nullopt;
        }
        v[i] = it->second;
    }
    Camera c;
    // Both times stay 0, an empty window, so the pose read is _end at any time.
    c._start = {v[0], v[1], v[2], v[3], v[4]};
    c._end = c._start;
    return c;
}

void Camera::encodeWithCoder(KeyedArchive& archive) const {
    const Orientation o = orientationForTime(TimeStamp::current());
    archive["X"] = o.x;
    archive["Y"] = o.y;
    archive["Z"] = o.z;
    archive["Longitude"] = o.longitude;
    archive["Latitude"] = o.latitude;
}

bool Camera::isAnimatedForTime(const TimeStamp& t) const {
    return startTime() <= t.hostTime && t.hostTime < endTime();
}

Orientation Camera::orientationForTime(const TimeStamp& t) const {
    const uint64_t s = startTime(), e = endTime();
    double f;
    if (s <= t.hostTime && t.hostTime < e) {
        f = static_cast<double>(t.hostTime - s) / static_cast<double>(e - s);
    } else {
        f = t.hostTime >= s ? 1.0 : 0.0;
    }
    return lerp(_start, _end, f);
}

void Camera::panX(double dx, double dy, double dz, const TimeStamp& t) {
    Orientation o = orientationForTime(t);
    o.x += dx;
    o.y += dy;
    o.z = std::min(kNearestZ, o.z + dz);
    _end = o;
    // Closing the window at t stops a movement under way: when t is not before _startTime, lookups
    // from t on give the _end just written.
    _endTime.store(t.hostTime, std::memory_order_release);
}

void Camera::rotateX(double dx, double dy, const TimeStamp& t) {
    Orientation o = orientationForTime(t);
    o.longitude += dx;
    o.latitude += dy;
    _end = o;
    _endTime.store(t.hostTime, std::memory_order_release);
}

void Camera::animateTo(const Camera& target, double seconds) {
    const TimeStamp now = TimeStamp::current();
    // Sampled before _end and the times change, so a movement cut short continues from where it
    // is, without a jump.
    _start = orientationForTime(now);
    _end = target.orientationForTime(now);
    // The window is published last, with release stores: a thread that sees the new window
    // through startTime() or endTime() (acquire loads) sees the poses it moves between.
    _startTime.store(now.hostTime, std::memory_order_release);
    _endTime.store(now.hostTime + HostClock::ticks(seconds), std::memory_order_release);
}

}  // namespace corvinel
