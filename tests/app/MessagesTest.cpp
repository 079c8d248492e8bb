// What the viewer tells on standard error: one line per failure, its own.
#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <string>

#include "app/MyView.h"
#include "support/StandardError.h"

extern "C" {
#include <libavutil/log.h>
}

namespace corvinel {
namespace {

TEST(Messages, ACameraThatCannotBeOpenedIsToldInOneLineOfOurs) {
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR);  // as the viewer logs
    MyView view;
    view.setQuietFailures(true);
    setenv("CORVINEL_CAPTURE", "v4l2:/dev/video-none", 1);
    const std::string printed = standardErrorOf([&] { view.live(nullptr); });
    unsetenv("CORVINEL_CAPTURE");
    av_log_set_level(level);

    EXPECT_EQ(view.liveVideo(), nullptr);
    EXPECT_EQ(printed, "corvinel: " + view.lastFailure().toStdString() + "\n");
    EXPECT_NE(printed.find("/dev/video-none"), std::string::npos) << printed;
}

}  // namespace
}  // namespace corvinel
