/*
 * Records the live view for a set time on behalf of a script, answering on standard error and
 * through the exit status. runRecord goes through stages that each need the one before: window
 * shown, OpenGL set up, look and delay applied, camera started, a first picture seen, then the
 * Recording started, awaited and stopped. Between them runUntil keeps the event loop turning, so
 * the view goes on working while the function waits. The flag set by a signal ends these waits
 * early: before the recording begins that means status 1, afterwards a normal end.
 */
#include "app/export/RecordCommand.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/control/SourceControl.h"
#include "app/export/Recording.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/CommandLine.h"
#include "app/shell/MyWindow.h"
#include "app/shell/QuitSignals.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "sources/LiveVideo.h"

namespace corvinel {

namespace {
void say(const QString& line) {
    std::fprintf(stderr, "corvinel: %s\n", line.toLocal8Bit().constData());
}

// Runs the event loop until done() holds, looking every 20 ms; false when `seconds` pass
// first.
template <typename Done>
bool runUntil(Done done, double seconds) {
    QEventLoop loop;
    QTimer look;
    // Remembers that done() held when the timer looked, so a condition that has lapsed again by
    // the time the loop ends still counts.
    bool held = false;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) {
            held = true;
            loop.quit();
        }
    });
    // The loop is the context of this deadline, so one still pending when the function returns is
    // dropped with the loop.
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    look.start(20);
    if (done()) {
        return true;
    }
    loop.exec();
    return held || done();
}
}  // namespace

int runRecord(const CommandLine& line) {
    const ExportOptions& e = line.exportOptions;
    const RecordOptions& r = line.record;
    // SIGTERM, SIGINT or SIGHUP (a script's end, a terminal's Ctrl+C) ends the recording as
    // its time would: the file complete under its name, status 0.
    auto asked = std::make_shared<bool>(false);
    // The handler holds its own share of the flag, which therefore stays valid if a signal comes
    // after this function has returned.
    quitOnSignals([asked] { *asked = true; });
    MyWindow window;
    MyView* view = window.view();
    // Whatever goes wrong is one line on standard error, no box to close.
    view->failures().setQuiet(true);
    window.show();
    const auto stoppedBefore = [&] {
        say(QCoreApplication::translate("Recording",
                                        "Could not record: it was stopped before it began."));
        return 1;
    };
    // Waits for the attempt, not for success: a set-up that fails is reported at once instead of
    // after the full 20 seconds.
    const bool setUp = runUntil([&] { return *asked || view->renderer()->setUpAttempted(); }, 20);
    if (*asked) {
        return stoppedBefore();
    }
    if (!setUp || !view->renderer()->ready()) {
        say(QCoreApplication::translate(
            "Recording", "Could not record: OpenGL could not be set up for the view."));
        return 1;
    }
    view->renderer()->changeLook([&](TrailLook& look) {
        look.length = static_cast<uint32_t>(e.length);
        look.mode = e.mode == QStringLiteral("spinning")  ? TrailMode::Spinning
                    : e.mode == QStringLiteral("stacked") ? TrailMode::Stacked
                                                          : TrailMode::Normal;
    });
    view->sources().setDelay(r.delay);
    view->live(nullptr);
    if (!view->sources().liveVideo()) {
        say(view->failures().last());
        return 1;
    }

    // A delayed view shows nothing new until its first pictures are due: the recording
    // begins with them.
    const bool shown =
        runUntil([&] { return *asked || view->renderer()->frontOrigin() != 0; }, r.delay + 20);
    if (*asked) {
        return stoppedBefore();
    }
    if (!shown) {
        say(QCoreApplication::translate("Recording",
                                        "Could not record: the camera showed nothing."));
        return 1;
    }

    Recording::Request request;
    request.target = std::filesystem::absolute(r.target.toStdString()).string();
    if (e.width > 0 && e.height > 0) {
        // Rounds up to even: 641 becomes 642, while 640 becomes 641 and then 640 again as the last
        // bit is cleared. With either side 0, the request keeps its default size.
        request.width = (e.width + 1) & ~1;
        request.height = (e.height + 1) & ~1;
    }
    Recording recording(*view->renderer(), request);
    QString error;
    if (!recording.start(&error)) {
        say(error);
        return 1;
    }
    runUntil(
        [&] {
            return *asked || recording.elapsed() >= r.duration || recording.failed() ||
                   !view->sources().liveVideo();
        },
        r.duration + 60);
    // Read before stop, because elapsed() follows the clock and would count the time spent
    // finishing the file too.
    const double elapsed = std::min(recording.elapsed(), r.duration);
    const bool cameraGone = !view->sources().liveVideo();
    if (!recording.stop(&error)) {
        say(error);
        return 1;
    }
    // The file has been finished by now, but the camera's loss may have cut it short, so the
    // script gets status 1.
    if (cameraGone) {
        say(view->failures().last());
        return 1;
    }
    say(QCoreApplication::translate("Recording",
                                    "recorded \u201c%1\u201d: %2 pictures in %3 s, %4 dropped")
            .arg(QString::fromStdString(std::filesystem::path(request.target).filename().string()))
            .arg(recording.written())
            .arg(*asked ? QString::number(elapsed, 'f', 1) : QString::number(r.duration))
            .arg(recording.dropped()));
    return 0;
}

}  // namespace corvinel
