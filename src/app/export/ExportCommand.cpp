#include "app/export/ExportCommand.h"

#include <QCoreApplication>
#include <QFile>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/export/MovieExport.h"
#include "app/shell/CommandLine.h"
#include "app/store/PresetStore.h"
#include "app/store/SettingsFile.h"
#include "sources/BackgroundFinder.h"
#include "sources/PictureKeyer.h"

namespace corvinel {

namespace {
void say(const QString& line) {
    std::fprintf(stderr, "corvinel: %s\n", line.toLocal8Bit().constData());
}

// The signal that asked the export to stop, 0 until one comes. The handler may run on any of
// the process's threads and does nothing but store it; the loop that polls the export polls
// this too, and cancels the export the usual way, so that its threads end and take the
// temporary file with them.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "stored from a signal handler");

extern "C" void askToStop(int number) {
    stopSignal.store(number, std::memory_order_relaxed);
}

// SIGTERM, SIGINT and SIGHUP caught while the export runs, the earlier handlers put back
// after. One that was ignored when the program started (nohup, a job in the background) stays
// ignored. The handler is reset on its first call: the same signal again ends the program at
// once, as it would have without the export (what that leaves, the next export into the
// folder takes away).
class StopSignals {
public:
    StopSignals() {
        for (size_t i = 0; i < std::size(kCaught); ++i) {
            struct sigaction action {};
            if (::sigaction(kCaught[i], nullptr, &action) != 0 || action.sa_handler == SIG_IGN) {
                continue;
            }
            action = {};
            action.sa_handler = askToStop;
            action.sa_flags = SA_RESTART | SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            _installed[i] = ::sigaction(kCaught[i], &action, &_earlier[i]) == 0;
        }
    }
    ~StopSignals() {
        for (size_t i = 0; i < std::size(kCaught); ++i) {
            if (_installed[i]) {
                ::sigaction(kCaught[i], &_earlier[i], nullptr);
            }
        }
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    static QString name(int number) {
        switch (number) {
            case SIGTERM:
                return QStringLiteral("SIGTERM");
            case SIGINT:
                return QStringLiteral("SIGINT");
            case SIGHUP:
                return QStringLiteral("SIGHUP");
            default:
                return QCoreApplication::translate("Export", "signal %1").arg(number);
        }
    }

private:
    static constexpr int kCaught[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction _earlier[std::size(kCaught)]{};
    bool _installed[std::size(kCaught)] = {};
};
}  // namespace

void prepareHeadlessExport() {
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!display && !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

int runExport(const CommandLine& line) {
    const ExportOptions& options = line.exportOptions;
    ExportRequest request;
    request.movie = line.files.first().toStdString();
    request.recordedRate = line.rate;
    request.target = options.target.toStdString();
    request.width = options.width;
    request.height = options.height;
    request.look.length = static_cast<uint32_t>(options.length);
    request.look.stride = options.stride;
    request.look.mode = options.mode == QStringLiteral("spinning")  ? TrailMode::Spinning
                        : options.mode == QStringLiteral("stacked") ? TrailMode::Stacked
                                                                    : TrailMode::Normal;
    request.look.mirrored = options.mirror;
    request.look.movingParts = options.movingParts;
    request.passes = options.passes;
    request.speed = options.speed;
    if (options.fromTime >= 0) {
        request.fromTime = options.fromTime;
    }
    if (options.toTime >= 0) {
        request.toTime = options.toTime;
    }
    if (!options.from.isEmpty()) {
        PresetStore presets(std::make_shared<SettingsFile>());
        if (presets.settingsFile()->claimRefusal()) {
            say(presets.settingsFile()->refusal());
        }
        for (const auto& [letter, pose] :
             {std::pair{options.from, &request.from}, std::pair{options.to, &request.to}}) {
            const std::optional<Camera> camera = presets.recall(letter.at(0));
            if (!camera) {
                say(QCoreApplication::translate("Export",
                                                "no viewpoint is kept on the letter %1 (in %2)")
                        .arg(letter, presets.fileName()));
                return 1;
            }
            *pose = camera->orientationForTime(TimeStamp::current());
        }
        request.glide = true;
    } else if (!options.views.empty()) {
        request.from = options.views.front();
        request.to = options.views.back();
        request.glide = options.views.size() == 2;
    }

    // Before the start, which makes the temporary file.
    const StopSignals caught;
    if (options.movingParts) {
        // Found first, as the view finds it: from pictures spread over the movie.
        BackgroundFinder::Request find;
        find.path = request.movie;
        find.recordedRate = request.recordedRate;
        // A section of the movie, once the export takes one, narrows find.from and find.to.
        BackgroundFinder finder(find);
        while (!finder.finished()) {
            if (const int number = stopSignal.load(std::memory_order_relaxed)) {
                return 128 + number;  // the finder is given up as it goes
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::shared_ptr<const Background> background = finder.background();
        if (!background) {
            say(QString::fromStdString(finder.error()));
            return 1;
        }
        request.keyer = std::make_shared<PictureKeyer>();
        request.keyer->setSensitivity(options.sensitivity);
        request.keyer->setBackground(std::move(background));
        request.keyer->setEnabled(true);
    }
    MovieExport job(request);
    QString error;
    if (!job.start(&error)) {
        say(error);
        return job.partRefused() ? 2 : 1;  // a part outside the movie is a wrong command line
    }
    const QString name = QFile::decodeName(options.target);
    auto last = std::chrono::steady_clock::now();
    int stoppedBy = 0;
    while (!job.finished()) {
        // A signal that comes once the file is complete stops nothing, and the status says
        // that the file is there.
        if (stoppedBy == 0 && (stoppedBy = stopSignal.load(std::memory_order_relaxed)) != 0) {
            job.cancel();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::seconds(1)) {
            continue;
        }
        last = now;
        const MovieExport::Progress p = job.progress();
        QString text = QCoreApplication::translate("Export", "exporting %1: %2 of %3 frames")
                           .arg(name)
                           .arg(p.done)
                           .arg(p.total > 0 ? QString::number(p.total) : QStringLiteral("?"));
        if (p.total > 0) {
            text += QStringLiteral(" (%1%)").arg(std::floor(100.0 * p.done / p.total));
        }
        text += QCoreApplication::translate("Export", ", %1 frames/s").arg(p.rate, 0, 'f', 1);
        if (p.secondsLeft >= 0) {
            text +=
                QCoreApplication::translate("Export", ", %1 s left").arg(std::ceil(p.secondsLeft));
        }
        say(text);
    }
    if (!job.result(&error)) {
        if (stoppedBy != 0) {
            say(QCoreApplication::translate(
                    "Export", "Could not write \u201c%1\u201d: %2 stopped the export.")
                    .arg(name.section(QLatin1Char('/'), -1), StopSignals::name(stoppedBy)));
            return 128 + stoppedBy;
        }
        say(error);
        return 1;
    }
    const MovieExport::Progress p = job.progress();
    say(QCoreApplication::translate("Export", "exported %1: %2 frames at %3\u00D7%4, %5 frames/s")
            .arg(name)
            .arg(p.done)
            .arg(job.width())
            .arg(job.height())
            .arg(p.rate, 0, 'f', 1));
    return 0;
}

}  // namespace corvinel
