// What the command line asks for: a file to open, help or the version. Qt takes its own options
// (-style, -reverse, -platform, ...) out of the arguments before it sees "--"; after "--" every
// argument is a file, whatever it looks like.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <vector>

#include "core/Camera.h"
#include "core/Manual.h"
#include "core/MovingParts.h"

namespace corvinel {

// --export and its options: the trail of a movie written as a movie file, with no window.
struct ExportOptions {
    QByteArray target;  // OUT.mp4, as the file system spells it
    int width = 0;      // --size WxH; 0: the movie's natural size
    int height = 0;
    int length = 1;
    int stride = 1;                           // --stride N: one of kStrides
    double speed = 1;                         // --speed F: one of kSpeeds
    QString mode = QStringLiteral("normal");  // normal, stacked or spinning
    bool mirror = false;
    // --moving-parts: the background keyed away behind the front; --sensitivity N its step.
    bool movingParts = false;
    int sensitivity = kDefaultSensitivity;
    int passes = 1;
    QString from;  // the viewpoints' letters, both or neither
    QString to;
    // --view LONGITUDE,LATITUDE[,DISTANCE]: the camera placed by hand, in degrees and units
    // from the trail's front; given twice, the camera glides from the first to the second.
    std::vector<Orientation> views;
    // --from-time and --to-time: seconds into the movie of the part written; -1 when not
    // given (its start, its end).
    double fromTime = -1;
    double toTime = -1;
};

// --record and its options: the live view recorded for a time, with a window but no user.
// The size, length and mode are the export's options (ExportOptions), shared.
struct RecordOptions {
    QByteArray target;    // OUT.mp4, as the file system spells it
    double duration = 0;  // --duration SECONDS
    double delay = 0;     // --delay SECONDS: the camera's delay
};

// --chrono and its options: one flat picture of a movie's moving parts, with no window.
struct ChronoOptions {
    QByteArray target;    // OUT.png, as the file system spells it
    int stride = 1;       // --stride N: every Nth picture
    bool fading = false;  // --fade: the older pictures fainter
};

struct CommandLine {
    // Files in the order given, as the file system spells them (any bytes).
    QByteArrayList files;
    // --rate: the pictures a second FILE (or the export's MOVIE) was recorded at; 0 when not
    // given.
    double rate = 0;
    bool help = false;
    bool version = false;
    // --export was given (export then holds its options); the movie is the first file.
    bool exportMovie = false;
    ExportOptions exportOptions;
    // --record was given (record then holds its options, and exportOptions the size, length
    // and mode).
    bool recordLive = false;
    RecordOptions record;
    // --chrono was given (chrono then holds its options; the sensitivity is exportOptions').
    bool chrono = false;
    ChronoOptions chronoOptions;
    // Lines for standard error: an option we do not know (the launch then stops, status 2),
    // or a name Qt took as its own option although a file of that name is here.
    QStringList errors;
    QStringList notes;
};

// How many of argv Qt may see: those before the first "--".
int qtArgumentCount(int argc, const char* const* argv);
// Whether --help or -h comes before "--": answered before Qt starts, so that it needs no
// display.
bool helpRequested(int argc, const char* const* argv);
// Whether --version comes before "--"; answered before Qt starts, as help is.
bool versionRequested(int argc, const char* const* argv);

// given: the arguments after the program's name, as typed; leftByQt: what Qt left of those
// before "--" (in order).
CommandLine parseCommandLine(const QByteArrayList& given, const QByteArrayList& leftByQt);

// Whether --export (or --chrono) comes before "--": it runs with no window, and without a display
// Qt is then told to draw off screen.
bool exportRequested(int argc, const char* const* argv);

// What the program says of itself (core/Manual), with the export's sizes this machine allows.
manual::Manual programManual();
// The text of --help, laid out from programManual().
QString usage();
// The text of --version: the program's name and version, one line.
QString versionText();

}  // namespace corvinel
