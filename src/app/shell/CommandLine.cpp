/*
 * Turns the command line into a CommandLine record, collecting complaints in its errors and notes
 * instead of printing or stopping. The small argv scans only search the arguments before "--",
 * while parseCommandLine does the full reading: it first pairs the typed arguments with what Qt
 * left, then reads options and values one by one, and last checks which options go together. The
 * two setters store one value each and share the same record, so a bad value adds an error and
 * parsing goes on. The closing functions gather the facts for the manual and lay out the help and
 * version texts.
 */
#include "app/shell/CommandLine.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>

#include <cmath>
#include <optional>

#include "core/Identity.h"
#include "core/Manual.h"
#include "core/Speed.h"
#include "core/Stride.h"
#include "sources/ExportEncoder.h"
#include "sources/LiveVideo.h"
#include "sources/Movie.h"

namespace corvinel {

namespace {
// Compared as a whole argument, so "--" ends the options but "--x" does not.
const QByteArray kEndOfOptions = "--";

// Shared by the early scan and by parseCommandLine, so both accept the same spellings. The match
// is exact: "--help=x" is not help.
bool isHelp(const QByteArray& arg) {
    return arg == "--help" || arg == "-h";
}
bool isVersion(const QByteArray& arg) {
    return arg == "--version";
}
// A lone "-" is a name, as for most programs; anything else with a leading dash is an option.
bool looksLikeOption(const QByteArray& arg) {
    return arg.size() > 1 && arg.startsWith('-');
}
// Takes the raw bytes of the argument, not decoded text, so a name that is no valid text is still
// found. Folders count as well as files, and a name that stat cannot reach counts as absent.
bool exists(const QByteArray& name) {
    struct stat st {};
    return ::stat(name.constData(), &st) == 0;
}
// For messages only: targets and file names stay as bytes in the record, since decoding may not be
// reversible for odd names.
QString shown(const QByteArray& arg) {
    return QFile::decodeName(arg);
}
}  // namespace

// The program's own name counts, which makes the result usable as an argc. For corvinel -style
// fusion -- -x.mp4 the argc is 5 and the result is 3; without "--" it is argc itself.
int qtArgumentCount(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (kEndOfOptions == argv[i]) {
            return i;
        }
    }
    return argc;
}

// Bounded by qtArgumentCount, so a file named --help can still be opened by writing it after "--".
bool helpRequested(int argc, const char* const* argv) {
    const int options = qtArgumentCount(argc, argv);
    for (int i = 1; i < options; ++i) {
        if (isHelp(argv[i])) {
            return true;
        }
    }
    return false;
}

bool versionRequested(int argc, const char* const* argv) {
    const int options = qtArgumentCount(argc, argv);
    for (int i = 1; i < options; ++i) {
        if (isVersion(argv[i])) {
            return true;
        }
    }
    return false;
}

// Tests the bare option and the form with "=" separately; a plain prefix test would also take a
// longer word such as "--exports".
bool exportRequested(int argc, const char* const* argv) {
    const int options = qtArgumentCount(argc, argv);
    for (int i = 1; i < options; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--export" || arg.startsWith("--export=") || arg == "--chrono" ||
            arg.startsWith("--chrono=")) {
            return true;
        }
    }
    return false;
}

namespace {
// The export's options that take a value.
const char* const kValueOptions[] = {"--export",      "--size",   "--length", "--mode",
                                     "--passes",      "--from",   "--to",     "--view",
                                     "--sensitivity", "--chrono", "--stride", "--speed"};
// The recording's own options that take a value.
const char* const kRecordOptions[] = {"--record", "--duration", "--delay"};

// Decides whether parseCommandLine sends an option to setRecordOption. A name added to
// kRecordOptions needs its own branch there, or it would be read as --delay.
bool takesRecordValue(const QByteArray& option) {
    for (const char* name : kRecordOptions) {
        if (option == name) {
            return true;
        }
    }
    return false;
}

// The longest recording the command line makes: a day.
constexpr double kLongestRecording = 24 * 3600;

// Expects an option for which takesRecordValue is true, since the last branch takes whatever is
// not --record or --duration. A value out of range leaves the field at 0 as well as an error, so
// no bad number stays in the record.
void setRecordOption(CommandLine& line, const QByteArray& option, const QByteArray& value) {
    RecordOptions& r = line.record;
    // The three texts go into one arg() call, which fills the places in a single pass. Chained
    // calls would treat a "%2" typed by the user as a place to fill.
    auto bad = [&](const QString& what) {
        line.errors.append(QCoreApplication::translate(
                               "CommandLine", "%1 \u201c%2\u201d: %3 (see corvinel --help)")
                               .arg(QString::fromLatin1(option), shown(value), what));
    };
    bool ok = false;
    if (option == "--record") {
        // Set even when the name is empty, so that the later checks treat the line as a recording
        // and do not also say that --record is missing.
        line.recordLive = true;
        r.target = value;
        if (value.isEmpty()) {
            bad(QCoreApplication::translate("CommandLine", "the movie to write needs a name"));
        }
    } else if (option == "--duration") {
        r.duration = value.toDouble(&ok);
        // Written as !(x > 0) so that "nan" fails too, as every comparison with it is false; "inf"
        // fails the upper bound. 90 is kept, while 90000 is over the 86400 seconds of a day and is
        // refused.
        if (!ok || !(r.duration > 0) || r.duration > kLongestRecording) {
            bad(QCoreApplication::translate("CommandLine",
                                            "the duration is seconds, more than 0 and at most %1")
                    .arg(kLongestRecording));
            r.duration = 0;
        }
    } else {  // --delay
        r.delay = value.toDouble(&ok);
        // Unlike the duration, a delay of 0 is valid; the negated test again catches "nan".
        if (!ok || !(r.delay >= 0) || r.delay > LiveVideo::kLongestDelay) {
            bad(QCoreApplication::translate("CommandLine", "the delay is seconds, from 0 to %1")
                    .arg(LiveVideo::kLongestDelay));
            r.delay = 0;
        }
    }
}

// Decides whether parseCommandLine sends an option to setExportOption. A name added to
// kValueOptions needs its own branch there, or its value would be read as a viewpoint letter and
// stored in e.to.
bool takesValue(const QByteArray& option) {
    for (const char* name : kValueOptions) {
        if (option == name) {
            return true;
        }
    }
    return false;
}

// The farthest a view given on the command line may be from the trail's front.
constexpr double kFarthestView = 100;
// A rate as "240", "29.97" or "30000/1001", within the rates a movie may be recorded at;
// 0 when it is no such rate.
double recordedRate(const QByteArray& text) {
    const QList<QByteArray> parts = text.split('/');
    bool ok = parts.size() <= 2;
    double rate = ok ? parts[0].toDouble(&ok) : 0;
    if (ok && parts.size() == 2) {
        const double below = parts[1].toDouble(&ok);
        // "30000/1001" gives about 29.97. A divisor of zero or less is never divided by; the rate
        // becomes 0, which the caller reads as no rate.
        rate = ok && below > 0 ? rate / below : 0;
    }
    // toDouble takes "inf" and "nan"; neither passes the range.
    return ok && rate >= Movie::kLeastRecordedRate && rate <= Movie::kMostRecordedRate ? rate : 0;
}

// A whole number in [least, most], or -1.
int wholeNumber(const QByteArray& text, int least, int most) {
    // toInt refuses fractions, trailing text and numbers too large for an int, so "12.5" and
    // "12px" give -1. Callers test for a result below 0, so least must not be negative.
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= least && n <= most ? n : -1;
}

// Expects an option for which takesValue is true. Options may come in whatever order, so nothing
// here depends on --export or --chrono having been seen; parseCommandLine checks that once all
// arguments are read.
void setExportOption(CommandLine& line, const QByteArray& option, const QByteArray& value) {
    ExportOptions& e = line.exportOptions;
    const QString shownValue = shown(value);
    auto bad = [&](const QString& what) {
        line.errors.append(QCoreApplication::translate(
                               "CommandLine", "%1 \u201c%2\u201d: %3 (see corvinel --help)")
                               .arg(QString::fromLatin1(option), shownValue, what));
    };
    if (option == "--export") {
        line.exportMovie = true;
        e.target = value;
        if (value.isEmpty()) {
            bad(QCoreApplication::translate("CommandLine", "the movie to write needs a name"));
        }
    } else if (option == "--size") {
        // Lower case first, so "1280X720" splits as "1280x720" does. "1280x" gives an empty second
        // side and "1x2x3" three parts; both end as -1.
        const QList<QByteArray> sides = value.toLower().split('x');
        const int most = ExportEncoder::kLargestSide;
        const int w = sides.size() == 2 ? wholeNumber(sides[0], 2, most) : -1;
        const int h = sides.size() == 2 ? wholeNumber(sides[1], 2, most) : -1;
        if (w < 0 || h < 0) {
            bad(QCoreApplication::translate("CommandLine",
                                            "a size is WIDTHxHEIGHT, from 2 to %1 pixels a side")
                    .arg(most));
        } else {
            // Both sides are set together or not at all, so a bad size never leaves a width
            // without its height.
            e.width = w;
            e.height = h;
        }
    } else if (option == "--length") {
        // The -1 of a refused number must not stay in the record, so the error branch puts the
        // default back. --sensitivity and --passes work the same way.
        e.length = wholeNumber(value, 1, 100000);
        if (e.length < 0) {
            bad(QCoreApplication::translate(
                "CommandLine", "the trail's length is a whole number of frames from 1"));
            e.length = 1;
        }
    } else if (option == "--sensitivity") {
        e.sensitivity = wholeNumber(value, kLeastSensitivity, kMostSensitivity);
        if (e.sensitivity < 0) {
            bad(QCoreApplication::translate("CommandLine",
                                            "the sensitivity is a whole number from %1 to %2")
                    .arg(kLeastSensitivity)
                    .arg(kMostSensitivity));
            e.sensitivity = kDefaultSensitivity;
        }
    } else if (option == "--chrono") {
        line.chrono = true;
        // Kept apart from the export's target, so when both options are given neither name
        // overwrites the other before the clash is reported.
        line.chronoOptions.target = value;
        if (value.isEmpty()) {
            bad(QCoreApplication::translate("CommandLine", "the picture to write needs a name"));
        }
    } else if (option == "--stride") {
        // Stored for both the export and the picture, because the option that uses it may come
        // later on the line. A refused stride leaves both as they were.
        if (const std::optional<int> stride = parseStride(value.toStdString())) {
            e.stride = *stride;
            line.chronoOptions.stride = *stride;
        } else {
            bad(QCoreApplication::translate("CommandLine",
                                            "the stride is 1, 2, 3, 4, 5, 10, 20, 50 or 100"));
        }
    } else if (option == "--speed") {
        // The optional tells a refused text from a valid speed, so no number has to stand for
        // failure; on failure the earlier speed stays.
        if (const std::optional<double> speed = parseSpeed(value.toStdString())) {
            e.speed = *speed;
        } else {
            bad(QCoreApplication::translate(
                "CommandLine", "the speed is 1/16, 1/8, 1/4, 1/2, 1, 2 or 4 (as 1/4 or 0.25)"));
        }
    } else if (option == "--passes") {
        e.passes = wholeNumber(value, 1, 10000);
        if (e.passes < 0) {
            bad(QCoreApplication::translate("CommandLine", "the passes are a whole number from 1"));
            e.passes = 1;
        }
    } else if (option == "--mode") {
        // The comparison is exact and case counts: "Stacked" is refused, and the mode set before
        // stays.
        if (value == "normal" || value == "stacked" || value == "spinning") {
            e.mode = QString::fromLatin1(value);
        } else {
            bad(QCoreApplication::translate("CommandLine",
                                            "the mode is normal, stacked or spinning"));
        }
    } else if (option == "--view") {
        // Degrees about the vertical axis and above the trail; the default view's distance.
        const QList<QByteArray> parts = value.split(',');
        // ok is carried through the loop and ends it at the first bad part. The view may be half
        // filled by then, but it is a local copy and is only stored when all parts passed.
        bool ok = parts.size() == 2 || parts.size() == 3;
        // Starting from the default pose supplies z when no distance is given: "30,20" changes the
        // longitude and latitude only.
        Orientation view = Camera::kDefaultPose;
        for (qsizetype i = 0; ok && i < parts.size(); ++i) {
            // Spaces around a part are allowed, so a quoted "30, 20" works. A leading minus is
            // fine too, as valueOf takes the next argument whatever it starts with.
            const double number = parts[i].trimmed().toDouble(&ok);
            ok = ok && std::isfinite(number);
            if (i == 0) {
                ok = ok && std::abs(number) <= 360;
                view.longitude = number;
            } else if (i == 1) {
                ok = ok && std::abs(number) <= 90;
                view.latitude = number;
            } else {
                // The distance is typed as a positive number but stored negated: an accepted 12
                // becomes z = -12. That is why the lower bound is -Camera::kNearestZ. 150 is over
                // kFarthestView and is refused.
                ok = ok && number >= -Camera::kNearestZ && number <= kFarthestView;
                view.z = -number;
            }
        }
        if (!ok) {
            bad(QCoreApplication::translate(
                    "CommandLine",
                    "a view is LONGITUDE,LATITUDE[,DISTANCE]: degrees from -360 to "
                    "360 and from -90 to 90, and a distance from %1 to %2 (default "
                    "%3)")
                    .arg(-Camera::kNearestZ)
                    .arg(kFarthestView)
                    .arg(-Camera::kDefaultZ));
        } else if (e.views.size() == 2) {
            bad(QCoreApplication::translate(
                "CommandLine", "at most two views: where the camera starts and where it ends"));
        } else {
            // The order of the --view options is kept, since the first is where the camera starts
            // and the second where it ends. A third is refused above and the first two stay.
            e.views.push_back(view);
        }
    } else {  // --from, --to
        // Upper case is accepted and stored as lower case, so "B" becomes "b". The size is tested
        // first, as at(0) needs a character to be there.
        const QString letter = shownValue.toLower();
        if (letter.size() != 1 || letter.at(0) < QLatin1Char('a') ||
            letter.at(0) > QLatin1Char('z')) {
            bad(QCoreApplication::translate("CommandLine",
                                            "a viewpoint is one of the letters a to z"));
        } else {
            (option == "--from" ? e.from : e.to) = letter;
        }
    }
}
}  // namespace

// Works in four steps: pair given with leftByQt, read the options kept, add the files after "--",
// then check the combinations. Errors do not stop the reading, so one run can report several
// mistakes.
CommandLine parseCommandLine(const QByteArrayList& given, const QByteArrayList& leftByQt) {
    CommandLine line;
    // What Qt left before "--", in order.
    QByteArrayList kept;
    // Index of the next argument in leftByQt still to be matched. Both lists have the same order,
    // so one pass is enough: for -style fusion a.mp4 with only a.mp4 left by Qt, the first two
    // match nothing and a.mp4 is kept.
    qsizetype left = 0;
    qsizetype i = 0;
    for (; i < given.size() && given.at(i) != kEndOfOptions; ++i) {
        const QByteArray& arg = given.at(i);
        if (left < leftByQt.size() && leftByQt.at(left) == arg) {
            ++left;
            kept.append(arg);
        } else if (looksLikeOption(arg) && exists(arg)) {
            // Qt took it. The user may have meant the file.
            line.notes.append(
                QCoreApplication::translate("CommandLine",
                                            "\u201c%1\u201d was taken as an option of Qt's; to "
                                            "open the file of that name: corvinel -- %1")
                    .arg(shown(arg)));
        }
    }
    // These flags note that an option was given, even with a bad value or one equal to its
    // default, which the stored fields cannot show. The checks after the loop use them to find
    // options without the one they belong to.
    bool exportOptionSeen = false;
    bool timeOptionSeen = false;
    bool recordOptionSeen = false;
    bool chronoOptionSeen = false;  // --fade
    bool strideSeen = false;        // with --export or --chrono
    bool speedSeen = false;         // with --export
    bool sensitivitySeen = false;   // with either
    for (qsizetype k = 0; k < kept.size(); ++k) {
        const QByteArray& arg = kept.at(k);
        // Only an "=" after the first character splits an argument. A file named a=b.mp4 gives the
        // option "a", matches nothing and is added below under its full name.
        const qsizetype equals = arg.indexOf('=');
        const QByteArray option = equals > 0 ? arg.left(equals) : arg;
        // The option's value: after its "=", or the next argument; false (and said) when there
        // is none.
        const auto valueOf = [&](QByteArray* value) {
            // An "=" with nothing after it counts as a value, an empty one, which the setters then
            // judge. Otherwise the call moves k on to the argument it takes, so it must be made
            // just once per option, or a second argument would be swallowed.
            if (equals > 0) {
                *value = arg.mid(equals + 1);
            } else if (k + 1 < kept.size()) {
                *value = kept.at(++k);
            } else {
                line.errors.append(QCoreApplication::translate(
                                       "CommandLine", "%1 needs a value (see corvinel --help)")
                                       .arg(QString::fromLatin1(option)));
                return false;
            }
            return true;
        };
        if (isHelp(arg)) {
            // Reading goes on after help or version, so errors elsewhere on the line are still
            // collected.
            line.help = true;
        } else if (isVersion(arg)) {
            line.version = true;
        } else if (option == "--rate") {
            QByteArray value;
            if (!valueOf(&value)) {
                continue;
            }
            // 0 means both "not given" and "refused", so a bad rate leaves the field as if the
            // option were absent, and only the error tells them apart.
            line.rate = recordedRate(value);
            if (line.rate == 0) {
                line.errors.append(QCoreApplication::translate(
                                       "CommandLine",
                                       "--rate \u201c%1\u201d: the rate is pictures a second, from "
                                       "0.01 to 100000, as 240 or 30000/1001 (see corvinel --help)")
                                       .arg(shown(value)));
            }
        } else if (option == "--from-time" || option == "--to-time") {
            QByteArray value;
            if (!valueOf(&value)) {
                continue;
            }
            // Set before the value is judged, so a time option without --export or --chrono is
            // reported even when its value is bad too.
            timeOptionSeen = true;
            bool ok = false;
            const double seconds = value.toDouble(&ok);
            // toDouble takes "inf" and "nan"; neither is a time.
            if (!ok || !std::isfinite(seconds) || seconds < 0) {
                line.errors.append(QCoreApplication::translate(
                                       "CommandLine",
                                       "%1 \u201c%2\u201d: the time is seconds into the movie, "
                                       "from 0, as 2.5 (see corvinel --help)")
                                       .arg(QString::fromLatin1(option), shown(value)));
                // Leaves the field at -1, which the check of the two times reads as not given.
                continue;
            }
            (option == "--from-time" ? line.exportOptions.fromTime : line.exportOptions.toTime) =
                seconds;
        } else if (takesRecordValue(option)) {
            QByteArray value;
            if (!valueOf(&value)) {
                continue;
            }
            // --record itself is not counted: the flag is there to catch --duration or --delay
            // given without it.
            recordOptionSeen = recordOptionSeen || option != "--record";
            setRecordOption(line, option, value);
        } else if (takesValue(option)) {
            QByteArray value;
            if (!valueOf(&value)) {
                continue;
            }
            // Stride, speed and sensitivity have flags of their own because each is allowed with a
            // different set of outputs; what is left over here goes into exportOptionSeen.
            if (option == "--stride") {
                strideSeen = true;
            } else if (option == "--speed") {
                speedSeen = true;
            } else if (option == "--sensitivity") {
                sensitivitySeen = true;
            } else if (option != "--export" && option != "--chrono" && option != "--sensitivity") {
                exportOptionSeen = true;
            }
            setExportOption(line, option, value);
        } else if (arg == "--mirror") {
            // Switches are compared by the whole argument, not by option, so "--mirror=1" is not
            // taken here and ends as an unknown option.
            exportOptionSeen = true;
            line.exportOptions.mirror = true;
        } else if (arg == "--fade") {
            chronoOptionSeen = true;
            line.chronoOptions.fading = true;
        } else if (arg == "--moving-parts") {
            exportOptionSeen = true;
            line.exportOptions.movingParts = true;
        } else if (looksLikeOption(arg)) {
            line.errors.append(
                QCoreApplication::translate("CommandLine",
                                            "unknown option \u201c%1\u201d; to open a file of "
                                            "that name: corvinel -- %1 (see corvinel --help)")
                    .arg(shown(arg)));
        } else {
            // A lone "-" ends up here as well, since looksLikeOption does not count it as an
            // option.
            line.files.append(arg);
        }
    }
    // The first ++i steps over "--". Without a "--", i is already given.size() and the loop does
    // not run.
    for (++i; i < given.size(); ++i) {
        line.files.append(given.at(i));
    }
    const ExportOptions& e = line.exportOptions;
    // A recording is checked here and returns early. The checks form one chain, so at most one of
    // these messages is added, the most basic first.
    if (line.recordLive || recordOptionSeen) {
        // The size, the length and the mode go with a recording too; the rest of the
        // export's options do not.
        const bool exportOnly =
            e.mirror || e.passes != 1 || !e.from.isEmpty() || !e.to.isEmpty() || !e.views.empty();
        if (line.exportMovie) {
            line.errors.append(QCoreApplication::translate(
                "CommandLine",
                "--record and --export are two things: give one of them (see corvinel --help)"));
        } else if (!line.recordLive) {
            line.errors.append(QCoreApplication::translate(
                "CommandLine",
                "the options --duration and --delay go with --record OUT.mp4 (see corvinel "
                "--help)"));
        } else if (line.errors.isEmpty() && line.record.duration <= 0) {
            // Reached only with no earlier error: a refused duration was also set to 0, and
            // without that condition it would be reported a second time as missing.
            line.errors.append(QCoreApplication::translate(
                "CommandLine",
                "--record needs --duration SECONDS: how long to record (see corvinel --help)"));
        } else if (exportOnly) {
            line.errors.append(QCoreApplication::translate(
                "CommandLine",
                "--record takes --size, --length and --mode; --mirror, --passes, --from, --to "
                "and --view go with --export (see corvinel --help)"));
        } else if (speedSeen) {
            line.errors.append(QCoreApplication::translate(
                "CommandLine", "--speed goes with --export OUT.mp4 (see corvinel --help)"));
        } else if (!line.files.isEmpty()) {
            line.errors.append(QCoreApplication::translate(
                "CommandLine",
                "--record records the camera: it reads no MOVIE (see corvinel --help)"));
        }
        // The checks below ask for --export or --chrono and would wrongly refuse the --size,
        // --length and --mode of a recording.
        return line;
    }
    if (line.chrono && line.exportMovie) {
        line.errors.append(QCoreApplication::translate(
            "CommandLine",
            "--export and --chrono each write from MOVIE: give one of them (see "
            "corvinel --help)"));
    }
    // This check and the similar ones below do not wait for an empty error list, so several
    // misplaced options are each named in one run.
    if (chronoOptionSeen && !line.chrono) {
        line.errors.append(QCoreApplication::translate(
            "CommandLine", "the option --fade goes with --chrono OUT.png (see corvinel --help)"));
    }
    if (strideSeen && !line.chrono && !line.exportMovie) {
        line.errors.append(QCoreApplication::translate(
            "CommandLine",
            "--stride goes with --export OUT.mp4 or --chrono OUT.png (see corvinel --help)"));
    }
    if (speedSeen && !line.exportMovie) {
        line.errors.append(QCoreApplication::translate(
            "CommandLine", "--speed goes with --export OUT.mp4 (see corvinel --help)"));
    }
    if (sensitivitySeen && !line.chrono && !line.exportMovie) {
        line.errors.append(QCoreApplication::translate(
            "CommandLine",
            "--sensitivity goes with --export OUT.mp4 or --chrono OUT.png (see corvinel --help)"));
    }
    // Counts the files only when nothing else is wrong, since an earlier mistake may be what left
    // the file list too short or too long.
    if (line.chrono && line.errors.isEmpty() && line.files.size() != 1) {
        line.errors.append(QCoreApplication::translate(
            "CommandLine", "--chrono needs exactly one MOVIE to read (see corvinel --help)"));
    }
    if (exportOptionSeen && !line.exportMovie) {
        line.errors.append(QCoreApplication::translate(
            "CommandLine",
            "the options --size, --length, --mode, --mirror, --passes, --from, --to, --view "
            "and --moving-parts go with --export OUT.mp4 (see corvinel --help)"));
    }
    if (timeOptionSeen && !line.exportMovie && !line.chrono) {
        line.errors.append(QCoreApplication::translate(
            "CommandLine",
            "--from-time and --to-time go with --export OUT.mp4 or --chrono OUT.png (see "
            "corvinel --help)"));
    }
    // A toTime of -1 means not given and skips the check. A fromTime not given is also -1, so
    // --to-time 3 alone passes, while --from-time 5 with --to-time 3 is an error.
    if ((line.exportMovie || line.chrono) && line.errors.isEmpty() && e.toTime >= 0 &&
        e.toTime < e.fromTime) {
        line.errors.append(QCoreApplication::translate(
                               "CommandLine",
                               "--to-time %1 comes before --from-time %2: the part written ends "
                               "after it starts (see corvinel --help)")
                               .arg(e.toTime)
                               .arg(e.fromTime));
    }
    if (line.exportMovie) {
        // True when exactly one of the two letters was given, as a glide needs both ends.
        if (line.errors.isEmpty() && e.from.isEmpty() != e.to.isEmpty()) {
            line.errors.append(QCoreApplication::translate(
                "CommandLine",
                "--from and --to name the glide's two viewpoints: give both, or "
                "neither (see corvinel --help)"));
        }
        // With no errors so far, the check above has shown that from and to are both given or both
        // empty, so looking at from is enough.
        if (line.errors.isEmpty() && !e.from.isEmpty() && !e.views.empty()) {
            line.errors.append(QCoreApplication::translate(
                "CommandLine",
                "--view and --from/--to both place the camera: give one of them "
                "(see corvinel --help)"));
        }
        if (line.files.size() != 1) {
            line.errors.append(
                QCoreApplication::translate("CommandLine",
                                            "--export needs exactly one MOVIE to read (see "
                                            "corvinel --help)"));
        }
    } else if (line.files.size() > 1) {
        // One view, one movie: the first opens (the desktop may hand over several, %F).
        QStringList others;
        // Starts at 1, as the first file is the one that opens. The others are only named in a
        // note, not an error, and stay in line.files.
        for (qsizetype k = 1; k < line.files.size(); ++k) {
            others.append(QCoreApplication::translate("CommandLine", "\u201c%1\u201d")
                              .arg(shown(line.files.at(k))));
        }
        // Two whole sentences instead of one with a word swapped, so each can be translated on its
        // own. Two files give "is not opened", three give "are not opened".
        line.notes.append(
            (others.size() == 1
                 ? QCoreApplication::translate(
                       "CommandLine",
                       "one movie at a time: \u201c%1\u201d opens, and %2 is not opened")
                 : QCoreApplication::translate(
                       "CommandLine",
                       "one movie at a time: \u201c%1\u201d opens, and %2 are not opened"))
                .arg(shown(line.files.first()), others.join(QStringLiteral(", "))));
    }
    return line;
}

// Builds the facts anew on each call, taking the limits from ExportEncoder so that the manual
// states the same largest side as --size enforces.
manual::Manual programManual() {
    manual::Facts facts;
    facts.version = identity::kVersion;
    facts.largestSide = ExportEncoder::kLargestSide;
    facts.largestArea = ExportEncoder::kLargestArea;
    // Memory bounds the area long before libavcodec does, on most machines.
    facts.areaInMemory = ExportEncoder::largestAreaInMemory();
    return manual::manual(facts);
}

// Expects nothing from parseCommandLine, so the help can be printed before any argument is read.
QString usage() {
    return QString::fromStdString(manual::helpText(programManual()));
}

// Ends with its own line break, so it can be written out as it is.
QString versionText() {
    return QStringLiteral("%1 %2\n").arg(QLatin1String(identity::kName),
                                         QLatin1String(identity::kVersion));
}

}  // namespace corvinel
