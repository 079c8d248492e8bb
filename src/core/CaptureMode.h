// Capture devices and their modes as plain data, and the rules that pick one: the mode that
// gives the smoothest live picture near the described 640×480, and the device and mode to use
// given what the user kept. Finding the devices is the sources' (V4L2, FFmpeg).
#pragma once

#include <string>
#include <vector>

namespace corvinel {

struct CaptureMode {
    int width = 0;
    int height = 0;
    // Frames per second as a fraction; 0/1 when the device does not say.
    int rateNum = 0;
    int rateDen = 1;
    // What the device sends, by FFmpeg's name: a pixel format ("yuyv422") for raw video, a
    // codec ("mjpeg", "h264") for compressed video.
    std::string format;
    bool compressed = false;
    // The input that gives this mode when it is an input of its own rather than a setting of
    // the device (the stand-in camera's modes); empty otherwise.
    std::string url;

    double rate() const;
    // Names the mode in the settings, and matches it against what a device offers.
    std::string key() const;
    // For the menu: "1280×720, 30 fps, MJPEG".
    std::string label() const;
};

struct CaptureDevice {
    std::string name;    // the card name, for the menu
    std::string id;      // kept in the settings: the /dev/v4l/by-id name where there is one
    std::string format;  // the libavdevice input: "v4l2", or the stand-in's
    std::string url;     // what is opened: /dev/videoN, or the stand-in's input
    std::vector<CaptureMode> modes;  // as offeredModes() leaves them
    std::string problem;  // why it cannot be opened at all (a malformed stand-in); else empty
};

// One mode per size and format, at its highest rate (a lower rate of the same picture is never
// the better one for live video), largest pictures first, then raw before compressed.
std::vector<CaptureMode> offeredModes(std::vector<CaptureMode> modes);

// The mode that gives the smoothest live video: one of at least 24 fps before a slower one;
// then 640×480 (what live video has always opened), else the size nearest to it; then the
// higher rate up to 60 fps; then raw before MJPEG before other codecs, which cost a decode and,
// for inter-frame codecs, latency. The index, or -1 for no modes.
int bestMode(const std::vector<CaptureMode>& modes);

struct CaptureChoice {
    int device = -1;     // index into the devices; -1 when there are none
    int mode = -1;       // index into that device's modes; -1 when it lists none
    std::string notice;  // a line for standard error when what was kept cannot be had
};

// The device and mode to use: the kept ones while the device is there and offers the mode;
// else the first device, and the best mode of the device used.
CaptureChoice chooseCapture(const std::vector<CaptureDevice>& devices,
                            const std::string& keptDevice, const std::string& keptMode);

}  // namespace corvinel
