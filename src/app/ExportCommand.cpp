/*
 * Runs a movie export from the command line, with progress and errors on standard error.
 * prepareHeadlessExport has to come before the Qt application is constructed, because Qt picks its
 * platform plugin then. runExport turns the parsed options into a request, starts a MovieExport
 * and polls it from the calling thread until it finishes. Its return value suits an exit status: 0
 * for a finished export, 1 for any failure.
 */
#include "app/ExportCommand.h"

#include <QFile>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/CommandLine.h"
#include "app/MovieExport.h"
#include "app/PresetStore.h"
#include "app/SettingsFile.h"

namespace corvinel {

namespace {
void say(const QString& line) {
    // The line is passed as an argument, not as the format, so the percent signs in progress text
    // print literally.
    std::fprintf(stderr, "corvinel: %s\n", line.toLocal8Bit().constData());
}
}  // namespace

void prepareHeadlessExport() {
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    // A platform chosen through the environment is kept, even when no display is announced.
    if (!display && !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

int runExport(const CommandLine& line) {
    const ExportOptions& options = line.exportOptions;
    ExportRequest request;
    // Needs at least one file in the list; further ones are ignored here.
    request.movie = line.files.first().toStdString();
    request.target = options.target.toStdString();
    request.width = options.width;
    request.height = options.height;
    request.length = static_cast<uint32_t>(options.length);
    request.spinning = options.mode == QStringLiteral("spinning");
    request.flipped = options.mirror;
    request.passes = options.passes;
    if (!options.from.isEmpty()) {
        PresetStore presets(std::make_shared<SettingsFile>());
        if (presets.settingsFile()->claimRefusal()) {
            say(presets.settingsFile()->refusal());
        }
        // The pointers let one loop fill both ends of the glide. Only from is tested above, so to
        // must hold a letter whenever from does.
        for (const auto& [letter, pose] :
             {std::pair{options.from, &request.from}, std::pair{options.to, &request.to}}) {
            const std::optional<Camera> camera = presets.recall(letter.at(0));
            if (!camera) {
                say(QStringLiteral("no viewpoint is kept on the letter %1 (in %2)")
                        .arg(letter, presets.fileName()));
                // Leaves before the job exists, so an unknown letter starts no export.
                return 1;
            }
            *pose = camera->orientationForTime(TimeStamp::current());
        }
        request.glide = true;
    }

    MovieExport job(request);
    QString error;
    if (!job.start(&error)) {
        say(error);
        return 1;
    }
    const QString name = QFile::decodeName(options.target);
    auto last = std::chrono::steady_clock::now();
    while (!job.finished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto now = std::chrono::steady_clock::now();
        // The short sleep lets the end be noticed within about 50 ms, while this test keeps
        // progress lines at least a second apart. An export shorter than that prints just its
        // final line.
        if (now - last < std::chrono::seconds(1)) {
            continue;
        }
        last = now;
        const MovieExport::Progress p = job.progress();
        QString text = QStringLiteral("exporting %1: %2 of %3 frames")
                           .arg(name)
                           .arg(p.done)
                           .arg(p.total > 0 ? QString::number(p.total) : QStringLiteral("?"));
        // A total of zero is shown as "?" and must not reach the division. Rounding down keeps 199
        // of 200 at 99%, so 100% waits for the last frame.
        if (p.total > 0) {
            text += QStringLiteral(" (%1%)").arg(std::floor(100.0 * p.done / p.total));
        }
        text += QStringLiteral(", %1 frames/s").arg(p.rate, 0, 'f', 1);
        // A negative value means no estimate and is left out; 0.2 is rounded up to 1 s.
        if (p.secondsLeft >= 0) {
            text += QStringLiteral(", %1 s left").arg(std::ceil(p.secondsLeft));
        }
        say(text);
    }
    // finished() only ends the wait; success or failure is known from here.
    if (!job.result(&error)) {
        say(error);
        return 1;
    }
    // Read afresh, as the figures last printed may be a second old.
    const MovieExport::Progress p = job.progress();
    say(QStringLiteral("exported %1: %2 frames at %3\u00D7%4, %5 frames/s")
            .arg(name)
            .arg(p.done)
            .arg(job.width())
            .arg(job.height())
            .arg(p.rate, 0, 'f', 1));
    return 0;
}

}  // namespace corvinel
