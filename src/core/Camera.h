// The viewpoint on the frame trail: a pose at rest, or moving linearly between two poses
// over a window of host time.
//
// Threads: the view moves, archives and replaces its camera with the view lock held. The
// movement window is kept in atomics, stored last with release and loaded with acquire, so
// that the display tick may ask isAnimatedForTime() without the lock, and a thread that sees
// a window also sees the poses it moves between.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/HostClock.h"

namespace corvinel {

struct Orientation {
    double x = 0;
    double y = 0;
    double z = 0;
    double longitude = 0;
    double latitude = 0;

    bool operator==(const Orientation&) const = default;
};

// A keyed archive: names to doubles ("X", "Y", "Z", "Longitude", "Latitude").
using KeyedArchive = std::map<std::string, double>;

class Camera {
public:
    static constexpr double kDefaultZ = -3.73;
    static constexpr double kNearestZ = -1.5;
    static constexpr Orientation kDefaultPose{0, 0, kDefaultZ, 0, 0};
    // The largest coordinate (scene units) and angle (degrees) an archive may hold: farther
    // than this a frame is smaller than a pixel, and near the limits of a double the view
    // matrices overflow and show nothing at all.
    static constexpr double kMaxArchivedCoordinate = 1e4;
    static constexpr double kMaxArchivedAngle = 1e6;

    Camera();  // the default camera, at rest
    Camera(const Camera& other);
    Camera& operator=(const Camera& other);

    // A camera at rest at the archived pose; nullopt when a key is missing, not finite, or
    // beyond the archive limits above.
    static std::optional<Camera> initWithCoder(const KeyedArchive& archive);
    // The pose of this moment, not the target of a movement in progress.
    void encodeWithCoder(KeyedArchive& archive) const;

    bool isAnimatedForTime(const TimeStamp& t) const;
    Orientation orientationForTime(const TimeStamp& t) const;

    void panX(double dx, double dy, double dz, const TimeStamp& t);
    void rotateX(double dx, double dy, const TimeStamp& t);
    void animateTo(const Camera& target, double seconds);

    // For tests and the archive: the raw movement.
    Orientation start() const { return _start; }
    Orientation end() const { return _end; }
    uint64_t startTime() const { return _startTime.load(std::memory_order_acquire); }
    uint64_t endTime() const { return _endTime.load(std::memory_order_acquire); }

private:
    Orientation _start;
    Orientation _end;
    std::atomic<uint64_t> _startTime{0};
    std::atomic<uint64_t> _endTime{0};
};

}  // namespace corvinel
