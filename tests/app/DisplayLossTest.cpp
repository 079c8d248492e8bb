// The display server goes away under a playing movie: the viewer ends with status 1 and one
// line on standard error, however the loss reaches it (Xlib on the display thread, Qt's xcb
// plugin on the main thread), with no crash and no sanitizer report. Each run has an X
// server of its own, which the test kills.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QTemporaryDir>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"

namespace corvinel {
namespace {

// Whether a top-level window on the display has a name holding `name`.
bool windowNamed(xcb_connection_t* c, const std::string& name) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) {
        return false;
    }
    bool found = false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_property_reply_t* property =
            xcb_get_property_reply(c,
                                   xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                   nullptr);
        if (property) {
            const std::string title(static_cast<const char*>(xcb_get_property_value(property)),
                                    static_cast<size_t>(xcb_get_property_value_length(property)));
            found = title.find(name) != std::string::npos;
            free(property);
        }
    }
    free(tree);
    return found;
}

struct ViewerRun {
    ChildProcess server;
    std::unique_ptr<ChildProcess> viewer;
    std::string display;
    QTemporaryDir runtime;
    xcb_connection_t* connection = nullptr;  // the test's own, to read the window's name
    ~ViewerRun() {
        if (connection) {
            xcb_disconnect(connection);
        }
    }
    bool startViewer(const std::string& movie) {
        // A runtime folder of its own: no hand-over to another viewer.
        viewer = std::make_unique<ChildProcess>();
        return viewer->start(
            CORVINEL_EXECUTABLE, {"--", movie},
            {{"DISPLAY", display},
             {"QT_QPA_PLATFORM", "xcb"},
             {"XAUTHORITY", std::nullopt},
             {"XDG_RUNTIME_DIR", runtime.path().toStdString()},
             {"XDG_CONFIG_HOME", runtime.filePath(QStringLiteral("c")).toStdString()}});
    }
};

// Connects to the display, trying again for a while: a server that has told its number may
// still be busy on a loaded machine.
xcb_connection_t* connectTo(const std::string& display) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        if (!xcb_connection_has_error(c)) {
            return c;
        }
        xcb_disconnect(c);
        if (std::chrono::steady_clock::now() > deadline) {
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TEST(DisplayLoss, ViewerEndsWithStatusOneAndOneLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string movie = dir.filePath(QStringLiteral("playing.mp4")).toStdString();
    {
        ChildProcess make;
        ASSERT_TRUE(make.start(
            "ffmpeg",
            {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-t", "2",
             "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", movie}));
        ASSERT_TRUE(make.waitForFinished(std::chrono::seconds(60)));
        ASSERT_EQ(make.exitCode(), 0) << make.errorOutput();
    }

    // Several at once: the loss reaches the viewer by one way or another depending on what
    // its threads are doing at that moment.
    constexpr int kRuns = 6;
    std::vector<std::unique_ptr<ViewerRun>> runs;
    for (int i = 0; i < kRuns; ++i) {
        auto run = std::make_unique<ViewerRun>();
        ASSERT_TRUE(run->server.start(
            "Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}))
            << run->server.why();
        runs.push_back(std::move(run));
    }
    for (auto& run : runs) {
        ASSERT_TRUE(run->server.waitFor([&] {
            return run->server.output().find('\n') != std::string::npos;
        })) << run->server.errorOutput();
        run->display = ":" + run->server.output().substr(0, run->server.output().find('\n'));
        ASSERT_GT(run->display.size(), 1u);
        run->connection = connectTo(run->display);
        ASSERT_NE(run->connection, nullptr) << run->display << ": " << run->server.errorOutput();
        ASSERT_TRUE(run->startViewer(movie)) << run->viewer->why();
    }
    // Playing: the window carries the movie's name once it has opened.
    for (auto& run : runs) {
        SCOPED_TRACE(run->display);
        const auto named = [&] { return windowNamed(run->connection, "playing.mp4"); };
        bool playing = run->viewer->waitFor(named, std::chrono::seconds(30));
        // On a shared machine another X server starting beside this one has been seen to make
        // the display unreachable for a moment, though it was reachable just before and after:
        // a viewer that could not connect at all is started once more; what is tested here is
        // the loss of a display it had.
        if (!playing && run->viewer->waitForFinished(std::chrono::seconds(1)) &&
            run->viewer->errorOutput().find("could not connect to display") != std::string::npos) {
            std::cerr << run->display << ": the viewer could not connect; started once more\n"
                      << run->viewer->errorOutput();
            ASSERT_TRUE(run->startViewer(movie)) << run->viewer->why();
            playing = run->viewer->waitFor(named, std::chrono::seconds(30));
        }
        EXPECT_TRUE(playing) << run->viewer->errorOutput() << run->server.errorOutput();
    }
    for (auto& run : runs) {
        run->viewer->readAvailable();
        run->viewer->clearErrorOutput();  // what it said before: not counted
        run->server.kill();
    }
    for (auto& run : runs) {
        SCOPED_TRACE(run->display);
        ASSERT_TRUE(run->viewer->waitForFinished(std::chrono::seconds(30)));
        EXPECT_TRUE(run->viewer->exitedNormally());
        EXPECT_EQ(run->viewer->exitCode(), 1);
        EXPECT_EQ(run->viewer->errorOutput(), "corvinel: the connection to the display was lost\n");
    }
}

}  // namespace
}  // namespace corvinel
