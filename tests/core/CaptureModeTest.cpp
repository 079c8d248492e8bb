/*
 * Checks how capture modes are ranked, thinned out and labelled, and how a remembered device and
 * mode are matched against the devices present. The modes are built by hand, so no camera is
 * needed. Two parameterised tables drive bestMode and chooseCapture; both functions answer with
 * indexes, where -1 means there is nothing to pick. The tables meet in the fallback cases, since
 * chooseCapture is expected to land on the mode that bestMode's rules favour.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CaptureMode.h"

namespace corvinel {
namespace {

// Builds a mode whose rate is the fraction num/den; a num of 0 stands for a rate that is not
// known. The compressed flag follows from the format, so the two cannot disagree in a test.
CaptureMode mode(int w, int h, int num, int den, const std::string& format,
                 const std::string& url = {}) {
    CaptureMode m;
    m.width = w;
    m.height = h;
    m.rateNum = num;
    m.rateDen = den;
    m.format = format;
    m.compressed = format == "mjpeg" || format == "h264";
    m.url = url;
    return m;
}

// Turns modes into their keys, such as 640x480@30/1:yuyv422, so that a whole list is compared in
// order at once and a failure prints readably.
std::vector<std::string> keys(const std::vector<CaptureMode>& modes) {
    std::vector<std::string> out;
    for (const CaptureMode& m : modes) {
        out.push_back(m.key());
    }
    return out;
}

struct BestCase {
    const char* name;
    std::vector<CaptureMode> modes;
    // Index into modes, or -1 when the list is empty.
    int best;
};

class BestModeTable : public ::testing::TestWithParam<BestCase> {};

TEST_P(BestModeTable, PicksTheSmoothestNearTheDescribedSize) {
    const BestCase& c = GetParam();
    EXPECT_EQ(bestMode(c.modes), c.best);
}

// The cases fix an order of rules. A smooth rate comes first: 24000/1001, about 23.98, passes and
// 20 does not. Then comes nearness to 640x480, then the higher rate, with 120 counting no more
// than 60, then raw before MJPEG before H.264, and last the earlier entry. Nearness is not a plain
// difference in pixels: 320x240 is 230,400 short and 1280x960 is 921,600 over, yet the larger
// wins, as a quarter and four times the area count as equally near. The names become part of the
// test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, BestModeTable,
    ::testing::Values(
        BestCase{"TheDescribedSizeBeforeALargerOne",
                 {mode(1280, 720, 30, 1, "yuyv422"), mode(640, 480, 30, 1, "yuyv422")},
                 1},
        BestCase{"ASmoothRateBeforeTheDescribedSize",
                 {mode(640, 480, 15, 1, "yuyv422"), mode(1280, 720, 10, 1, "yuyv422"),
                  mode(1280, 720, 30, 1, "mjpeg")},
                 2},
        BestCase{"FilmRateCountsAsSmooth",
                 {mode(640, 480, 20, 1, "yuyv422"), mode(1280, 720, 24000, 1001, "mjpeg")},
                 1},
        BestCase{"WithoutTheDescribedSizeTheNearest",
                 {mode(1920, 1080, 30, 1, "mjpeg"), mode(800, 600, 30, 1, "mjpeg"),
                  mode(320, 240, 30, 1, "yuyv422")},
                 1},
        BestCase{"AsNearSmallerAndLargerTheLarger",
                 {mode(320, 240, 30, 1, "yuyv422"), mode(1280, 960, 30, 1, "yuyv422")},
                 1},
        BestCase{"TheHigherRateBeforeRawness",
                 {mode(640, 480, 30, 1, "yuyv422"), mode(640, 480, 60, 1, "mjpeg")},
                 1},
        BestCase{"RatesBeyondTheDisplayGainNothing",
                 {mode(640, 480, 120, 1, "mjpeg"), mode(640, 480, 60, 1, "yuyv422")},
                 1},
        BestCase{"RawBeforeMjpegBeforeH264",
                 {mode(640, 480, 30, 1, "h264"), mode(640, 480, 30, 1, "mjpeg"),
                  mode(640, 480, 30, 1, "yuyv422")},
                 2},
        BestCase{
            "MjpegBeforeH264", {mode(640, 480, 30, 1, "h264"), mode(640, 480, 30, 1, "mjpeg")}, 1},
        BestCase{"NoRateKnownTheNearestSize",
                 {mode(1280, 720, 0, 1, "yuyv422"), mode(640, 480, 0, 1, "yuyv422")},
                 1},
        BestCase{"TiesKeepTheFirst",
                 {mode(640, 480, 30, 1, "rgba", "a"), mode(640, 480, 30, 1, "rgba", "b")},
                 0},
        BestCase{"NoModes", {}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureModes, OneOfEachSizeAndFormatAtItsFastestLargestFirst) {
    // Eight modes go in and four come out. The 15 fps raw and 25 fps MJPEG entries at 640x480 give
    // way to faster ones of the same size and format, and the last two are dropped as unusable.
    const std::vector<CaptureMode> offered = offeredModes({
        mode(640, 480, 15, 1, "yuyv422"), mode(640, 480, 30, 1, "yuyv422"),
        mode(1280, 720, 30, 1, "mjpeg"), mode(1280, 720, 10, 1, "yuyv422"),
        mode(640, 480, 30, 1, "mjpeg"), mode(640, 480, 25, 1, "mjpeg"),
        mode(0, 0, 30, 1, "yuyv422"),  // a size the driver could not say
        mode(320, 240, 30, 1, ""),     // a format FFmpeg does not read
    });
    // Within one size the raw format leads, even at 10 fps against 30 and although it came later
    // in the input.
    EXPECT_EQ(keys(offered),
              (std::vector<std::string>{"1280x720@10/1:yuyv422", "1280x720@30/1:mjpeg",
                                        "640x480@30/1:yuyv422", "640x480@30/1:mjpeg"}));
    // The index counts in the thinned list, not in the input: 2 is 640x480 raw at 30 fps.
    EXPECT_EQ(bestMode(offered), 2);
}

TEST(CaptureModes, LabelsGiveSizeRateAndFormat) {
    struct Case {
        CaptureMode mode;
        const char* label;
    };
    // The rate is rounded to at most two decimals and trailing zeros go: 30000/1001 gives 29.97,
    // 15/2 gives 7.5 and 30001/1000 gives 30. With an unknown rate that part of the label is left
    // out altogether.
    for (const Case& c : {
             Case{mode(640, 480, 30, 1, "yuyv422"), "640\u00d7480, 30 fps, YUYV422"},
             Case{mode(1280, 720, 30000, 1001, "mjpeg"), "1280\u00d7720, 29.97 fps, MJPEG"},
             Case{mode(320, 240, 15, 2, "h264"), "320\u00d7240, 7.5 fps, H.264"},
             Case{mode(1920, 1080, 30001, 1000, "nv12"), "1920\u00d71080, 30 fps, NV12"},
             Case{mode(1920, 1080, 0, 1, "nv12"), "1920\u00d71080, NV12"},
         }) {
        EXPECT_EQ(c.mode.label(), c.label);
    }
}

struct ChoiceCase {
    const char* name;
    // Empty here or in keptMode means that nothing was remembered.
    std::string keptDevice;
    std::string keptMode;
    int device;
    // Index into the chosen device's own modes, not into a list across devices; -1 when that
    // device lists none.
    int mode;
    std::vector<std::string> noticeNames;  // empty: no notice
};

class ChooseCaptureTable : public ::testing::TestWithParam<ChoiceCase> {
protected:
    // The second field is what a kept device is matched by, and the first is the name a notice
    // shows. The best mode of both a and b sits at index 1, so code that simply took the first
    // mode would fail. For b that is 1280x720, the nearer of its two sizes to 640x480.
    static std::vector<CaptureDevice> devices() {
        CaptureDevice a{"Built-in",
                        "/dev/v4l/by-id/a",
                        "v4l2",
                        "/dev/video0",
                        {mode(1280, 720, 30, 1, "mjpeg"), mode(640, 480, 30, 1, "yuyv422")},
                        {}};
        CaptureDevice b{"USB",
                        "/dev/v4l/by-id/b",
                        "v4l2",
                        "/dev/video2",
                        {mode(1920, 1080, 30, 1, "mjpeg"), mode(1280, 720, 30, 1, "mjpeg")},
                        {}};
        CaptureDevice c{"Silent", "/dev/video4", "v4l2", "/dev/video4", {}, {}};
        return {a, b, c};
    }
};

TEST_P(ChooseCaptureTable, KeepsWhatIsThereAndSaysWhenItFallsBack) {
    const ChoiceCase& c = GetParam();
    const CaptureChoice choice = chooseCapture(devices(), c.keptDevice, c.keptMode);
    EXPECT_EQ(choice.device, c.device);
    EXPECT_EQ(choice.mode, c.mode);
    // A notice appears just when something remembered could not be honoured, so an unexpected one
    // is a failure too. The wording is left free; the test asks for a single line that contains
    // the given names.
    if (c.noticeNames.empty()) {
        EXPECT_EQ(choice.notice, "");
    } else {
        EXPECT_EQ(choice.notice.find('\n'), std::string::npos) << "one line";
        for (const std::string& name : c.noticeNames) {
            EXPECT_NE(choice.notice.find(name), std::string::npos) << choice.notice;
        }
    }
}

// In AGoneDeviceTakesItsModeAlong the fallback device does offer the same key at index 0, yet its
// best at index 1 must be chosen: a kept mode has meaning only together with its device. In
// AModeNoLongerOfferedFallsBackToTheBest the first device has the wanted mode, but the choice
// stays with the kept device. A device without modes is still kept, with mode -1 and no notice.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseCaptureTable,
    ::testing::Values(
        ChoiceCase{"NothingKeptTheFirstAndItsBest", "", "", 0, 1, {}},
        ChoiceCase{"TheKeptDeviceAndItsBest", "/dev/v4l/by-id/b", "", 1, 1, {}},
        ChoiceCase{"TheKeptDeviceAndMode", "/dev/v4l/by-id/b", "1920x1080@30/1:mjpeg", 1, 0, {}},
        ChoiceCase{"AKeptModeOfTheFirst", "/dev/v4l/by-id/a", "1280x720@30/1:mjpeg", 0, 0, {}},
        ChoiceCase{"AGoneDeviceFallsBackToTheFirst",
                   "/dev/v4l/by-id/gone",
                   "",
                   0,
                   1,
                   {"/dev/v4l/by-id/gone", "Built-in"}},
        // Its mode belonged to the gone device: the fallback's own best, one line only.
        ChoiceCase{"AGoneDeviceTakesItsModeAlong",
                   "/dev/v4l/by-id/gone",
                   "1280x720@30/1:mjpeg",
                   0,
                   1,
                   {"/dev/v4l/by-id/gone", "Built-in"}},
        ChoiceCase{"AModeNoLongerOfferedFallsBackToTheBest",
                   "/dev/v4l/by-id/b",
                   "640x480@30/1:yuyv422",
                   1,
                   1,
                   {"640x480@30/1:yuyv422", "USB"}},
        ChoiceCase{"ADeviceThatListsNoModes", "/dev/video4", "640x480@30/1:yuyv422", 2, -1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both indexes must be -1 even though a device and a mode were remembered, so a caller has to
// check them before indexing.
TEST(CaptureChoice, NoDevicesNoChoice) {
    const CaptureChoice choice = chooseCapture({}, "/dev/v4l/by-id/a", "640x480@30/1:yuyv422");
    EXPECT_EQ(choice.device, -1);
    EXPECT_EQ(choice.mode, -1);
}

}  // namespace
}  // namespace corvinel
