// The video capture devices there are: V4L2 devices that can capture, found through the V4L2
// capability, format, frame-size and frame-interval queries, and the stand-in camera named by
// CORVINEL_CAPTURE. Each call looks afresh, so a camera plugged in since is seen.
//
// Threads: any; nothing is shared between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/CaptureMode.h"

namespace corvinel {

// The stand-in first when there is one (it takes the place the default camera had, so that
// a test or a user who names one gets it), then the V4L2 devices in node order.
std::vector<CaptureDevice> captureDevices();

// Why no camera can be opened at all (libavdevice, loaded here at the first call, cannot be);
// empty when cameras can be.
std::string captureUnavailable();

// What is opened when there is no device at all: /dev/video0 as it always was, so that the
// failure names it.
CaptureDevice defaultCaptureDevice();

// The V4L2 capture devices among the video nodes in `devices`, named stably from the links in
// `byId`. Nodes that cannot be opened or queried, and those that do not capture video
// (metadata nodes, outputs, codecs), are left out.
std::vector<CaptureDevice> v4l2Devices(const std::string& devices = "/dev",
                                       const std::string& byId = "/dev/v4l/by-id");
// The modes a V4L2 node offers (offeredModes); empty when it cannot be queried.
std::vector<CaptureMode> v4l2Modes(const std::string& node);

// The stand-in camera of CORVINEL_CAPTURE, FORMAT:URL; several URLs parted by "||" give it one
// mode each (a filter graph never holds "||"). Each is opened once to learn its mode. Nullopt
// when the variable is unset; a device whose problem says why when it is malformed.
std::optional<CaptureDevice> standInDevice();

// FFmpeg's name for a V4L2 pixel format, and whether it is compressed; empty for the formats
// libavdevice cannot capture.
std::pair<std::string, bool> v4l2FormatName(uint32_t fourcc);
// The sizes worth offering from a stepwise or continuous range: the common camera sizes that
// fit the range and its steps, and the largest size.
std::vector<std::pair<int, int>> stepwiseSizes(int minWidth, int maxWidth, int stepWidth,
                                               int minHeight, int maxHeight, int stepHeight);

}  // namespace corvinel
