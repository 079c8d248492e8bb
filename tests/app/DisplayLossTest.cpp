// The display server goes away under a playing movie: the viewer ends with status 1 and one
// line on standard error, however the loss reaches it (Xlib on the display thread, Qt's xcb
// plugin on the main thread), with no crash and no sanitizer report. Each run has an X
// server of its own, which the test kills.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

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
    QProcess server;
    QProcess viewer;
    QString display;
    QTemporaryDir runtime;
};

TEST(DisplayLoss, ViewerEndsWithStatusOneAndOneLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString movie = dir.filePath(QStringLiteral("playing.mp4"));
    ASSERT_EQ(QProcess::execute(
                  QStringLiteral("ffmpeg"),
                  {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-t",
                   "2", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", movie}),
              0);

    // Several at once: the loss reaches the viewer by one way or another depending on what
    // its threads are doing at that moment.
    constexpr int kRuns = 6;
    std::vector<std::unique_ptr<ViewerRun>> runs;
    for (int i = 0; i < kRuns; ++i) {
        auto run = std::make_unique<ViewerRun>();
        run->server.start(QStringLiteral("Xvfb"),
                          {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        ASSERT_TRUE(run->server.waitForStarted(20000));
        runs.push_back(std::move(run));
    }
    for (auto& run : runs) {
        QDeadlineTimer deadline(20000);
        while (!run->server.canReadLine() && !deadline.hasExpired()) {
            run->server.waitForReadyRead(100);
        }
        run->display = QStringLiteral(":") + QString::fromLatin1(run->server.readLine()).trimmed();
        ASSERT_GT(run->display.size(), 1);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), run->display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("XAUTHORITY"));
        // A runtime folder of its own: no hand-over to another viewer.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run->runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), run->runtime.filePath(QStringLiteral("c")));
        run->viewer.setProcessEnvironment(env);
        run->viewer.start(QStringLiteral(CORVINEL_EXECUTABLE), {QStringLiteral("--"), movie});
        ASSERT_TRUE(run->viewer.waitForStarted(20000));
    }
    // Playing: the window carries the movie's name once it has opened.
    for (auto& run : runs) {
        SCOPED_TRACE(run->display.toStdString());
        xcb_connection_t* c = xcb_connect(run->display.toLatin1().constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
        EXPECT_TRUE(QTest::qWaitFor([&] { return windowNamed(c, "playing.mp4"); }, 30000));
        xcb_disconnect(c);
    }
    for (auto& run : runs) {
        run->viewer.readAllStandardError();  // what it said before: not counted
        run->server.kill();
    }
    for (auto& run : runs) {
        SCOPED_TRACE(run->display.toStdString());
        ASSERT_TRUE(run->viewer.waitForFinished(30000));
        run->server.waitForFinished(20000);
        EXPECT_EQ(run->viewer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run->viewer.exitCode(), 1);
        EXPECT_EQ(run->viewer.readAllStandardError().toStdString(),
                  "corvinel: the connection to the display was lost\n");
    }
}

}  // namespace
}  // namespace corvinel
