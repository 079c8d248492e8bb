// The command line: our options, Qt's, "--", and names that look like options. The table
// checks the parse; the launches run the program itself.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/CommandLine.h"
#include "support/ChildProcess.h"
#include "support/Clips.h"

namespace corvinel {
namespace {

// One row of the parse table. The first three fields go in: a label for the trace and the two
// lists parseCommandLine takes. The last three are what must come back.
struct ParseCase {
    const char* what;
    // The arguments as typed, without the program's name, "--" and all that follows it included.
    QByteArrayList given;
    // What remains once Qt has taken its own options, and just from before "--". For "-style
    // fusion a.mp4" that is "a.mp4" alone; for "-reverse -- -b.mp4" it is empty, so "-b.mp4" can
    // be found only through `given`.
    QByteArrayList leftByQt;
    // Names are compared as bytes: "\xff\xfe.mp4" is no valid UTF-8 and would not survive a trip
    // through QString.
    QByteArrayList files;
    bool help;
    // How many error lines are expected. Their text is checked in the loop below, which looks for
    // "--bogus", so a row with some other bad option needs that check changed too.
    int errors;
};

TEST(CommandLine, OptionsFilesAndTheEndOfOptions) {
    const ParseCase cases[] = {
        {"nothing", {}, {}, {}, false, 0},
        {"a file", {"a.mp4"}, {"a.mp4"}, {"a.mp4"}, false, 0},
        {"a lone dash is a name", {"-"}, {"-"}, {"-"}, false, 0},
        {"help", {"--help"}, {"--help"}, {}, true, 0},
        {"short help", {"-h", "a.mp4"}, {"-h", "a.mp4"}, {"a.mp4"}, true, 0},
        {"unknown option", {"--bogus", "a.mp4"}, {"--bogus", "a.mp4"}, {"a.mp4"}, false, 1},
        {"Qt's options are Qt's", {"-style", "fusion", "a.mp4"}, {"a.mp4"}, {"a.mp4"}, false, 0},
        {"after -- everything is a file",
         {"--", "-reverse", "--help", "--"},
         {},
         {"-reverse", "--help", "--"},
         false,
         0},
        {"options before --, files after", {"-reverse", "--", "-b.mp4"}, {}, {"-b.mp4"}, false, 0},
        {"names that are not UTF-8",
         {"\xff\xfe.mp4", "--", "-\xff"},
         {"\xff\xfe.mp4"},
         {"\xff\xfe.mp4", "-\xff"},
         false,
         0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandLine line = parseCommandLine(c.given, c.leftByQt);
        EXPECT_EQ(line.files, c.files);
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.errors.size(), c.errors);
        // Each error has to name the option and also show the way to open a file of that name,
        // with "--" before it.
        for (const QString& error : line.errors) {
            EXPECT_TRUE(error.contains(QStringLiteral("--bogus"))) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("corvinel -- --bogus")))
                << error.toStdString();
        }
    }
}

TEST(CommandLine, QtSeesOnlyWhatComesBeforeTheEndOfOptions) {
    const char* const withEnd[] = {"corvinel", "-reverse", "--", "-h"};
    // Two are counted, "corvinel" and "-reverse": the count stops short of "--" itself, so Qt is
    // never shown the "-h" behind it.
    EXPECT_EQ(qtArgumentCount(4, withEnd), 2);
    // The "-h" stands after "--" and is a file's name there, so it asks for no help.
    EXPECT_FALSE(helpRequested(4, withEnd));
    const char* const without[] = {"corvinel", "a.mp4", "-h"};
    // With no "--" the count is the whole argument list, the program's name included.
    EXPECT_EQ(qtArgumentCount(3, without), 3);
    EXPECT_TRUE(helpRequested(3, without));
}

TEST(CommandLine, ExportAndItsOptions) {
    // Both ways of giving a value are in here, "--size 1280x720" as two arguments and
    // "--length=21" as one, next to "--mirror", which takes none. The movie comes last and must
    // not be taken for a value.
    const QByteArrayList all = {"--export", "out.mp4",  "--size",   "1280x720", "--length=21",
                                "--mode",   "spinning", "--mirror", "--passes", "3",
                                "--from",   "A",        "--to",     "b",        "--stride",
                                "20",       "in.mp4"};
    // The same list goes in twice, as if Qt had found nothing of its own in it.
    const CommandLine line = parseCommandLine(all, all);
    EXPECT_TRUE(line.errors.isEmpty()) << line.errors.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(line.exportMovie);
    const ExportOptions& e = line.exportOptions;
    EXPECT_EQ(e.target, QByteArray("out.mp4"));
    EXPECT_EQ(e.width, 1280);
    EXPECT_EQ(e.height, 720);
    EXPECT_EQ(e.length, 21);
    EXPECT_EQ(e.mode, QStringLiteral("spinning"));
    EXPECT_TRUE(e.mirror);
    EXPECT_EQ(e.passes, 3);
    EXPECT_EQ(e.stride, 20);
    // The letter was given as "A" and comes back as "a": letters are brought to lower case, so
    // later code need not handle both.
    EXPECT_EQ(e.from, QStringLiteral("a"));
    EXPECT_EQ(e.to, QStringLiteral("b"));
    EXPECT_EQ(line.files, QByteArrayList{"in.mp4"});

    // Views by hand: degrees, and the default view's distance unless given.
    const QByteArrayList views = {"--export", "o.mp4",       "--view", "35,20",
                                  "--view",   "-90,-10.5,8", "in.mp4"};
    const CommandLine placed = parseCommandLine(views, views);
    EXPECT_TRUE(placed.errors.isEmpty()) << placed.errors.join(QStringLiteral("; ")).toStdString();
    // The distance is typed as a positive number and kept negated: "-90,-10.5,8" ends up with -8
    // in the third field. "35,20" has no distance, so Camera::kDefaultZ stands there.
    EXPECT_EQ(
        placed.exportOptions.views,
        (std::vector<Orientation>{{0, 0, Camera::kDefaultZ, 35, 20}, {0, 0, -8, -90, -10.5}}));

    // Each of these is refused with one line that names what is wrong.
    const struct {
        QByteArrayList given;
        // A text the error must contain. It is not always an option that was given: "--stride 10"
        // alone is refused for want of "--export", "--from a" for want of "--to", and an export
        // with no file for want of "MOVIE".
        const char* named;
    } wrong[] = {
        {{"--export", "o.mp4", "--size", "12x", "m.mp4"}, "--size"},
        {{"--export", "o.mp4", "--length", "0", "m.mp4"}, "--length"},
        {{"--export", "o.mp4", "--mode", "sideways", "m.mp4"}, "--mode"},
        {{"--export", "o.mp4", "--stride", "7", "m.mp4"}, "--stride"},
        {{"--export", "o.mp4", "--stride", "0", "m.mp4"}, "--stride"},
        {{"--export", "o.mp4", "--stride", "every", "m.mp4"}, "--stride"},
        {{"--stride", "10", "m.mp4"}, "--export"},
        {{"--export", "o.mp4", "--passes", "x", "m.mp4"}, "--passes"},
        {{"--export", "o.mp4", "--from", "7", "--to", "b", "m.mp4"}, "--from"},
        {{"--export", "o.mp4", "--from", "a", "m.mp4"}, "--to"},
        {{"--export", "o.mp4", "--view", "35", "m.mp4"}, "--view"},
        {{"--export", "o.mp4", "--view", "35,91", "m.mp4"}, "--view"},
        {{"--export", "o.mp4", "--view", "35,20,1", "m.mp4"}, "--view"},
        {{"--export", "o.mp4", "--view", "35,20,nan", "m.mp4"}, "--view"},
        {{"--export", "o.mp4", "--view", "x,20", "m.mp4"}, "--view"},
        {{"--export", "o.mp4", "--view", "1,2", "--view", "3,4", "--view", "5,6", "m.mp4"},
         "--view"},
        {{"--export", "o.mp4", "--view", "1,2", "--from", "a", "--to", "b", "m.mp4"}, "--view"},
        {{"--view", "1,2", "m.mp4"}, "--export"},
        {{"--export", "o.mp4"}, "MOVIE"},
        {{"--length", "3", "m.mp4"}, "--export"},
        {{"m.mp4", "--export"}, "--export"},
    };
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.given.join(' ').toStdString());
        const CommandLine refused = parseCommandLine(c.given, c.given);
        // This has to stop the test when it fails, since first() below may not be called on an
        // empty list. Exactly one error also shows that a bad value does not bring further
        // complaints after it.
        ASSERT_EQ(refused.errors.size(), 1);
        EXPECT_TRUE(refused.errors.first().contains(QLatin1String(c.named)))
            << refused.errors.first().toStdString();
    }
    // This question is asked of the raw argument array, as helpRequested is, without a parse.
    const char* const asked[] = {"corvinel", "--export", "o.mp4", "m.mp4"};
    EXPECT_TRUE(exportRequested(4, asked));
    // After "--" even "--export" is only a name, so no export is asked for.
    const char* const after[] = {"corvinel", "--", "--export"};
    EXPECT_FALSE(exportRequested(3, after));
}

TEST(CommandLine, TheRecordedRate) {
    const struct {
        QByteArrayList given;
        // The rate expected back. 0 stands for no --rate given, which is free for that use because
        // "--rate 0" itself is refused below.
        double rate;
    } taken[] = {
        {{"--rate", "240", "f.png"}, 240},
        {{"--rate=29.97", "f.png"}, 29.97},
        {{"--rate", "30000/1001", "f.png"}, 30000.0 / 1001},
        {{"--rate", "0.01", "f.png"}, 0.01},
        {{"--rate", "100000", "f.png"}, 100000},
        {{"f.png"}, 0},
        {{"--export", "o.mp4", "--rate", "240", "f.png"}, 240},  // the export's too
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(c.given.join(' ').toStdString());
        const CommandLine line = parseCommandLine(c.given, c.given);
        EXPECT_TRUE(line.errors.isEmpty()) << line.errors.join(QStringLiteral("; ")).toStdString();
        // 30000/1001 is about 29.97003 and has no exact double. This comparison allows a few units
        // in the last place, so the parse may reach the value by another route than the table
        // does.
        EXPECT_DOUBLE_EQ(line.rate, c.rate);
        // The value after --rate must be used up by it: if "240" were left over, it would show
        // here as a second file.
        EXPECT_EQ(line.files, QByteArrayList{"f.png"});
    }
    // Each refused with one line that names the option.
    const QByteArrayList refused[] = {
        {"--rate", "0", "f.png"},     {"--rate", "-25", "f.png"},   {"--rate", "fast", "f.png"},
        {"--rate", "25fps", "f.png"}, {"--rate", "1/0", "f.png"},   {"--rate", "nan", "f.png"},
        {"--rate", "inf", "f.png"},   {"--rate", "1e6", "f.png"},   {"--rate", "0.001", "f.png"},
        {"--rate", "30/", "f.png"},   {"--rate", "1/2/3", "f.png"}, {"--rate=", "f.png"},
        {"f.png", "--rate"},
    };
    for (const QByteArrayList& given : refused) {
        SCOPED_TRACE(given.join(' ').toStdString());
        const CommandLine line = parseCommandLine(given, given);
        ASSERT_EQ(line.errors.size(), 1);
        EXPECT_TRUE(line.errors.first().contains(QLatin1String("--rate")))
            << line.errors.first().toStdString();
    }
}

// What the program says, and how it ends, for names that look like options. Each launch
// gets a runtime folder of its own, so that it never hands over to another running viewer.
class Launch : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test's body from running, so no program is started without
    // its two folders.
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        ASSERT_TRUE(work.isValid());
    }
    // Starts the program with `args` in the work folder. Without `into` it becomes the fixture's
    // own process and takes the place of the one before; a test that needs two programs at once
    // passes its own object for the second.
    void start(const std::vector<std::string>& args, ChildProcess* into = nullptr,
               std::map<std::string, std::optional<std::string>> env = {}) {
        if (!into) {
            process = std::make_unique<ChildProcess>();
            into = process.get();
        }
        // These two are set after the caller's variables and so win over them. The settings come
        // from the work folder, which keeps the user's own configuration out of the test.
        env["XDG_RUNTIME_DIR"] = runtime.path().toStdString();
        env["XDG_CONFIG_HOME"] = work.filePath(QStringLiteral("config")).toStdString();
        ASSERT_TRUE(into->start(CORVINEL_EXECUTABLE, args, env, work.path().toStdString()))
            << into->why();
    }
    // Standard error once it holds text, or all of it by the deadline.
    QString errorOutputHolding(const QString& text) {
        // The wait's result is not looked at: running into the deadline is no failure here.
        // Callers check the returned text themselves and can then show all that was said instead.
        process->waitFor([&] { return errorOutput().contains(text); });
        return errorOutput();
    }
    // The bytes are decoded by the locale, and many expected texts hold curly quotes, so those
    // match only in a locale whose encoding has them, such as UTF-8.
    QString errorOutput() const { return QString::fromLocal8Bit(process->errorOutput()); }
    void TearDown() override {
        // A sanitizer's report in the program fails the launch that showed it.
        if (process) {
            // Takes in what is still waiting in the pipes, so that a report written after the
            // test's last wait is seen too.
            process->readAvailable();
            EXPECT_EQ(process->errorOutput().find("Sanitizer"), std::string::npos)
                << process->errorOutput();
        }
    }
    // Shared by all launches of one test, and by no other test. That is what lets a second launch
    // find the first one in the hand-over test.
    QTemporaryDir runtime;
    QTemporaryDir work;
    // Declared after the folders and so destroyed before them: the program's object is gone by the
    // time its folders are removed.
    std::unique_ptr<ChildProcess> process;
};

TEST_F(Launch, HelpSaysHowToOpenAFileThatLooksLikeAnOption) {
    start({"--help"});
    ASSERT_TRUE(process->waitForFinished());
    EXPECT_TRUE(process->exitedNormally());
    EXPECT_EQ(process->exitCode(), 0);
    const QString out = QString::fromLocal8Bit(process->output());
    EXPECT_TRUE(out.contains(QStringLiteral("corvinel -- -reverse"))) << out.toStdString();
    // Help that was asked for is the program's output, not an error, so standard error stays
    // empty.
    EXPECT_EQ(process->errorOutput(), "");
}

TEST_F(Launch, UnknownOptionIsNamedAndOpensNothing) {
    start({"--bogus"});
    ASSERT_TRUE(process->waitForFinished());
    EXPECT_TRUE(process->exitedNormally());
    // 2 is the status for a command line that is refused as typed. Failures found later, such as a
    // missing display or a target that may not be written, end with 1.
    EXPECT_EQ(process->exitCode(), 2);
    EXPECT_TRUE(errorOutput().contains(QStringLiteral("unknown option \u201c--bogus\u201d")))
        << process->errorOutput();
}

TEST_F(Launch, ARateThatIsNoneIsNamedAndOpensNothing) {
    for (const char* rate : {"fast", "0", "-240", "1e9"}) {
        SCOPED_TRACE(rate);
        // The picture is never made in the work folder. The rate has to be refused before the file
        // matters, or the message would be about the file.
        start({"--rate", rate, "frame_0001.png"});
        ASSERT_TRUE(process->waitForFinished());
        EXPECT_TRUE(process->exitedNormally());
        EXPECT_EQ(process->exitCode(), 2);
        EXPECT_TRUE(errorOutput().contains(QStringLiteral("--rate \u201c%1\u201d").arg(rate)))
            << process->errorOutput();
    }
}

// The export is not begun: no window, nothing written, one line naming the value.
TEST_F(Launch, AStrideThatIsNoneIsNamedAndExportsNothing) {
    // 7 lies between two strides that are taken, 5 and 10: only the listed values count, not a
    // range. "half" is no number at all, and gets the same line.
    for (const char* stride : {"7", "1000", "-10", "half"}) {
        SCOPED_TRACE(stride);
        start({"--export", "o.mp4", "--stride", stride, "m.mp4"});
        ASSERT_TRUE(process->waitForFinished());
        EXPECT_TRUE(process->exitedNormally());
        EXPECT_EQ(process->exitCode(), 2);
        EXPECT_TRUE(errorOutput().contains(QStringLiteral("--stride \u201c%1\u201d: the stride is "
                                                          "1, 2, 3, 4, 5, 10, 20, 50 or 100")
                                               .arg(stride)))
            << process->errorOutput();
    }
}

TEST_F(Launch, NamesThatLookLikeOptionsOpenAfterTheEndOfOptions) {
    // The file really exists under the option's name, so the second launch below can be refused
    // for what is in it and not for its absence.
    QFile file(work.filePath(QStringLiteral("-reverse")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie\n");
    file.close();

    // Qt takes it, and the program says what it could have meant.
    start({"-reverse"});
    QString err = errorOutputHolding(QStringLiteral("corvinel -- -reverse"));
    EXPECT_TRUE(err.contains(QStringLiteral("corvinel -- -reverse"))) << err.toStdString();
    // It has to be gone before the next start: both share the runtime folder, and a viewer still
    // running there would be handed the file and print the message in place of the new process.
    process->kill();

    // After "--" it is the file, which the viewer opens and refuses as no movie.
    start({"--", "-reverse"});
    err = errorOutputHolding(QStringLiteral("Could not open \u201c-reverse\u201d"));
    EXPECT_TRUE(err.contains(QStringLiteral("Could not open \u201c-reverse\u201d")))
        << err.toStdString();
    // The file was found, then: a parser that changed the name, say by dropping the dash, would
    // have led to a missing file instead.
    EXPECT_FALSE(err.contains(QStringLiteral("does not exist"))) << err.toStdString();
}

// Several files: the first opens, and one line says which were not opened.
TEST_F(Launch, OfSeveralFilesTheFirstOpensAndOneLineNamesTheOthers) {
    for (const char* name : {"first.mp4", "second.mp4", "third.mp4"}) {
        // The file is closed as it leaves the loop's scope, so its text is on disk before the
        // program starts.
        QFile file(work.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a movie\n");
    }
    start({"first.mp4", "second.mp4", "third.mp4"});
    const QString opened = QStringLiteral("Could not open \u201cfirst.mp4\u201d");
    const QString err = errorOutputHolding(opened);
    EXPECT_TRUE(err.contains(opened)) << err.toStdString();
    // Only lines with the second name are kept. One such line, equal to the full text below, shows
    // that the third file is in the same sentence and has no line of its own.
    const QStringList lines = err.split(QLatin1Char('\n')).filter(QStringLiteral("second.mp4"));
    ASSERT_EQ(lines.size(), 1) << err.toStdString();
    EXPECT_EQ(lines.first(), QStringLiteral("corvinel: one movie at a time: \u201cfirst.mp4\u201d "
                                            "opens, and \u201csecond.mp4\u201d, "
                                            "\u201cthird.mp4\u201d are not opened"));
    EXPECT_FALSE(err.contains(QStringLiteral("Could not open \u201csecond"))) << err.toStdString();
}

// With no display at all, --help and --version answer and a movie's open ends at once, each
// with the status the help lists: no abort from Qt's platform plugin, one line on why.
TEST_F(Launch, WithoutADisplayHelpAndVersionAnswerAndAnOpenSaysWhyItCannot) {
    // An empty optional takes the variable out of the program's environment rather than setting it
    // to an empty text, so that the tests give the same result on a desktop as on a machine
    // without one.
    const std::map<std::string, std::optional<std::string>> none = {
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"WAYLAND_SOCKET", std::nullopt},
        {"QT_QPA_PLATFORM", std::nullopt}};
    // insert() leaves keys that are already there alone, so what is in `extra` wins. With DISPLAY
    // set to ":987" in it, that value stays and only the variables not named are removed.
    auto with = [&](std::map<std::string, std::optional<std::string>> extra) {
        extra.insert(none.begin(), none.end());
        return extra;
    };
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::optional<std::string>> env;
        int status;
        const char* out;  // what standard output begins with
        // Empty means that nothing may be written there at all, which the count of line ends below
        // checks.
        const char* err;  // the one line on standard error, its beginning
    } cases[] = {
        {"version", {"--version"}, none, 0, "Corvinel 0.", ""},
        {"help", {"--help"}, none, 0, "Usage: corvinel", ""},
        {"a movie",
         {"movie.mp4"},
         none,
         1,
         "",
         "corvinel: no display to show the window on: DISPLAY is not set, and WAYLAND_DISPLAY "
         "is not set"},
        {"an X server that is not there",
         {"movie.mp4"},
         with({{"DISPLAY", ":987"}, {"QT_QPA_PLATFORM", "xcb"}}),
         1,
         "",
         "corvinel: no display to show the window on: the X server \u201c:987\u201d does not "
         "answer"},
        {"a compositor that is not there",
         {"movie.mp4"},
         with({{"WAYLAND_DISPLAY", "absent-0"}, {"QT_QPA_PLATFORM", "wayland"}}),
         1,
         "",
         "corvinel: no display to show the window on: the Wayland compositor "
         "\u201cabsent-0\u201d does not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.args, nullptr, c.env);
        ASSERT_TRUE(process->waitForFinished());
        EXPECT_TRUE(process->exitedNormally());
        EXPECT_EQ(process->exitCode(), c.status);
        // rfind from position 0 can match only at the very start, so this is a "begins with". An
        // empty text matches any output, which is why the movie cases say nothing about standard
        // output.
        EXPECT_EQ(process->output().rfind(c.out, 0), 0u) << process->output();
        const std::string err = process->errorOutput();
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
        // The beginning alone would let further lines through, such as a message of Qt's own after
        // ours. One line end is expected where a text is, none where it is empty.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), *c.err ? 1 : 0) << err;
    }
}

// Every option the manual documents is one the command line takes.
TEST(CommandLine, TheDocumentedOptionsAreTheOnesTaken) {
    const QString help = usage();
    // An option is documented at a line's start after two spaces, with its long form after a comma
    // if it has both. A line "  -h, --help" gives "-h" and "--help"; one with only "--size" leaves
    // the second part empty. The multiline option lets ^ match at each line, not just at the start
    // of the text.
    const QRegularExpression option(QStringLiteral("^  (-[-a-z]+)(?:, (--[a-z]+))?"),
                                    QRegularExpression::MultilineOption);
    int seen = 0;
    for (auto it = option.globalMatch(help); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        for (const QString& name : {m.captured(1), m.captured(2)}) {
            // "--" fits the pattern too but ends the options and is none itself; as the first
            // argument it would turn all the rest into files.
            if (name.isEmpty() || name == QStringLiteral("--")) {
                continue;
            }
            SCOPED_TRACE(name.toStdString());
            ++seen;
            // With a value for those that take one, and what the export needs beside.
            const CommandLine line =
                parseCommandLine({name.toUtf8(), "a", "--export", "o.mp4", "m.mp4"},
                                 {name.toUtf8(), "a", "--export", "o.mp4", "m.mp4"});
            // Other errors are let pass, since "a" is no good value for many options and
            // "--chrono" does not go with "--export". Only being unknown counts against a
            // documented option.
            for (const QString& error : line.errors) {
                EXPECT_FALSE(error.contains(QStringLiteral("unknown option \u201c") + name))
                    << error.toStdString();
            }
        }
    }
    // Without this, a help text laid out in another way would match nothing, and the loop would
    // pass without having checked an option.
    EXPECT_GE(seen, 10) << help.toStdString();
}

// On a platform without an X server (here Qt's offscreen one) the viewer has no display
// connection to watch; it runs, says why it shows no movie, and takes hand-overs.
TEST_F(Launch, WithoutAnXServerItRunsAndTakesHandOvers) {
    const std::map<std::string, std::optional<std::string>> offscreen = {
        {"QT_QPA_PLATFORM", "offscreen"}};
    start({"first.mp4"}, nullptr, offscreen);
    // This is a wait and not a check: once the first viewer has refused its file it is up, so the
    // second launch has someone to hand over to.
    errorOutputHolding(QStringLiteral("Could not open \u201cfirst.mp4\u201d"));
    ChildProcess second;
    start({"second.mp4"}, &second, offscreen);
    // The second program ends by itself and with 0: giving the file away counts as success, though
    // the file is no movie.
    ASSERT_TRUE(second.waitForFinished());
    EXPECT_EQ(second.exitCode(), 0) << second.errorOutput();
    const QString said = QStringLiteral("Could not open \u201csecond.mp4\u201d");
    // Read from the first program, not the second: the file's name in its output is the proof that
    // the hand-over arrived.
    const QString err = errorOutputHolding(said);
    EXPECT_TRUE(err.contains(said)) << err.toStdString();
    // Neither file could be opened, and the viewer is still there: a failed open does not end it.
    EXPECT_TRUE(process->running()) << "ended: " << process->exitCode();
    process->kill();
}

// The export from the command line: no window, progress on standard error, the status 0
// only for a complete file.
class ExportCommand : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(work.isValid()); }
    // The program started in the work folder, with args after `given`.
    std::unique_ptr<ChildProcess> launch(const QStringList& args,
                                         std::vector<std::string> given = {},
                                         const std::string& program = CORVINEL_EXECUTABLE) {
        for (const QString& arg : args) {
            given.push_back(QFile::encodeName(arg).toStdString());
        }
        auto process = std::make_unique<ChildProcess>();
        // An EXPECT, because gtest's ASSERT can only be used in functions that return nothing.
        // why() tells what kept the program from starting.
        EXPECT_TRUE(process->start(
            program, given,
            {{"XDG_RUNTIME_DIR", work.path().toStdString()},
             {"XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toStdString()}},
            work.path().toStdString()))
            << process->why();
        return process;
    }
    // Its exit status (-1 for none by the deadline, or for a signal's end); standard error
    // in *err.
    static int status(ChildProcess& process, QString* err) {
        // An export of the sample movie takes a while under the sanitizers.
        const bool ended = process.waitForFinished(std::chrono::seconds(120));
        *err = QString::fromLocal8Bit(process.errorOutput());
        EXPECT_EQ(process.errorOutput().find("Sanitizer"), std::string::npos) << err->toStdString();
        // -1 can be no exit status, as those run from 0 to 255. A crash or a hang therefore never
        // equals an expected status.
        return ended && process.exitedNormally() ? process.exitCode() : -1;
    }
    // The exit status of a run to its end; standard error in *err. With a file size limit (in
    // 512-byte blocks, SIGXFSZ ignored), writes past it fail as on a full disk.
    int run(const QStringList& args, QString* err, int fileSizeLimit = 0) {
        std::vector<std::string> given;
        std::string program = CORVINEL_EXECUTABLE;
        // The limit needs a shell, as it has to be set in the process that then becomes the
        // program. After "-c" and the script, the next word is $0, here the program, and the rest
        // are "$@". exec puts the program in the shell's place, so the exit status is its own, and
        // an ignored signal stays ignored across it.
        if (fileSizeLimit > 0) {
            given = {
                "-c",
                "trap '' XFSZ; ulimit -f " + std::to_string(fileSizeLimit) + "; exec \"$0\" \"$@\"",
                program};
            program = "/bin/sh";
        }
        // The temporary from launch() lives to the end of this whole expression, so the process is
        // still there while status() waits for it.
        return status(*launch(args, given, program), err);
    }
#ifdef CORVINEL_SAMPLE_MOVIE
    // An export of the sample movie that would run for minutes, once it has said how far it
    // is: its temporary file is there by then.
    std::unique_ptr<ChildProcess> exportUnderWay(const QString& name) {
        // A thousand passes over the movie keep it busy far longer than any test needs; the small
        // size makes the first progress come soon. The caller ends it with a signal.
        std::unique_ptr<ChildProcess> process =
            launch({QStringLiteral("--export"), work.filePath(name), QStringLiteral("--size"),
                    QStringLiteral("160x120"), QStringLiteral("--passes"), QStringLiteral("1000"),
                    QStringLiteral(CORVINEL_SAMPLE_MOVIE)});
        EXPECT_TRUE(process->waitFor(
            [&] { return process->errorOutput().find("exporting") != std::string::npos; },
            std::chrono::seconds(60)))
            << process->errorOutput();
        return process;
    }
#endif
    // Every file in the work folder, hidden ones and links too.
    QStringList files() const {
        // System brings in what is neither a file nor a folder, such as FIFOs and devices. Sorting
        // by name lets two listings be compared as they are.
        return QDir(work.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // A file that cannot be opened gives the same as an empty one, so a caller who compares
    // contents first checks that the original is not empty.
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir work;
};

// A numbered picture exports its whole run, at the rate told.
TEST_F(ExportCommand, AnImageSequenceIsWrittenWholeAtTheRateTold) {
    ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("seq")));
    // Twelve pictures, and the export below is given the fifth. Any picture of the run stands for
    // all of it: 12 frames come out, not the 8 from the fifth on.
    ASSERT_TRUE(clips::makeNumberedPictures(
        work.filePath(QStringLiteral("seq/frame_%04d.png")).toStdString(), 1, 12));
    const QString out = work.filePath(QStringLiteral("out.mp4"));
    QString err;
    EXPECT_EQ(run({QStringLiteral("--export"), out, QStringLiteral("--rate"), QStringLiteral("50"),
                   work.filePath(QStringLiteral("seq/frame_0005.png"))},
                  &err),
              0)
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("out.mp4: 12 frames"))) << err.toStdString();
    // What a player finds in it: the twelve pictures at 50 a second.
    const std::string probe =
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=r_frame_rate,nb_read_frames -of csv=p=0 '" +
        out.toStdString() + "'";
    std::FILE* pipe = ::popen(probe.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char found[128] = {};
    const size_t n = std::fread(found, 1, sizeof found - 1, pipe);
    ::pclose(pipe);
    // The file is counted by decoding it, independent of what the program said. "50/1" is the rate
    // as a fraction, 12 the frames read.
    EXPECT_EQ(std::string(found, n), "50/1,12\n");
}

#ifdef CORVINEL_SAMPLE_MOVIE
TEST_F(ExportCommand, WritesTheMovieAndSaysSo) {
    const QString out = work.filePath(QStringLiteral("out.mp4"));
    QString err;
    const int status =
        run({QStringLiteral("--export"), out, QStringLiteral("--size"), QStringLiteral("160x120"),
             QStringLiteral("--length"), QStringLiteral("4"), QStringLiteral("--mode"),
             QStringLiteral("spinning"), QStringLiteral(CORVINEL_SAMPLE_MOVIE)},
            &err);
    EXPECT_EQ(status, 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("out.mp4: 150 frames at 160\u00D7120")))
        << err.toStdString();
    EXPECT_GT(QFileInfo(out).size(), 0);
}

// Head on, a trail hides behind its newest picture; placed by --view it shows: the pictures
// of a trail of 21 differ from those of a trail of 1 seen from the same place.
TEST_F(ExportCommand, AViewFromTheSideShowsTheTrail) {
    // The luma of picture 60 of an export of the sample at 160x120.
    auto picture = [&](const QString& name, const QString& length, const QStringList& view) {
        const QString out = work.filePath(name);
        QString err;
        const int status =
            run(QStringList{QStringLiteral("--export"), out, QStringLiteral("--size"),
                            QStringLiteral("160x120"), QStringLiteral("--length"), length} +
                    view + QStringList{QStringLiteral(CORVINEL_SAMPLE_MOVIE)},
                &err);
        EXPECT_EQ(status, 0) << err.toStdString();
        ChildProcess decode;
        // No shell is involved here. The backslash is for ffmpeg's own filter parser, to which a
        // bare comma would end the filter.
        EXPECT_TRUE(decode.start(
            "ffmpeg", {"-v", "error", "-i", out.toStdString(), "-vf", "select=eq(n\\,60)",
                       "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"}));
        EXPECT_TRUE(decode.waitForFinished(std::chrono::seconds(60)));
        EXPECT_EQ(decode.output().size(), 160u * 120u) << decode.errorOutput();
        return decode.output();
    };
    // The mean difference of two pictures, in levels of 255.
    auto difference = [](const std::string& a, const std::string& b) {
        double sum = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            // char may be signed, and a luma of 200 would then count as -56. Going through
            // unsigned char keeps the levels from 0 to 255.
            sum += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
        }
        // The test for empty avoids a division by zero when the decoding gave nothing; the size
        // check in picture() has reported that by then.
        return a.empty() ? 0 : sum / static_cast<double>(a.size());
    };
    const QStringList side{QStringLiteral("--view"), QStringLiteral("35,20,6")};
    // Each pair differs only in the trail's length, 1 against 21, with the view the same in both.
    // So the difference is what the trail adds, not what the view changes.
    const double headOn = difference(picture(QStringLiteral("h1.mp4"), QStringLiteral("1"), {}),
                                     picture(QStringLiteral("h21.mp4"), QStringLiteral("21"), {}));
    const double fromTheSide =
        difference(picture(QStringLiteral("s1.mp4"), QStringLiteral("1"), side),
                   picture(QStringLiteral("s21.mp4"), QStringLiteral("21"), side));
    // Less than one level is what encoding may change in pictures that look alike. The gap up to 4
    // keeps the two outcomes well apart.
    EXPECT_LT(headOn, 1.0);
    EXPECT_GT(fromTheSide, 4.0) << "head on " << headOn;
}

TEST_F(ExportCommand, WritesThatFailLeaveTheEarlierFileAndNoOther) {
    const QString out = work.filePath(QStringLiteral("out.mp4"));
    QFile earlier(out);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier export\n");
    earlier.close();
    QString err;
    // The limit of 16 blocks is 16 * 512 = 8192 bytes, which the export outgrows, so that it fails
    // in the middle of writing and not at the start.
    EXPECT_NE(run({QStringLiteral("--export"), out, QStringLiteral("--size"),
                   QStringLiteral("160x120"), QStringLiteral(CORVINEL_SAMPLE_MOVIE)},
                  &err, 16),
              0);
    // The last line names the file and why; the ones before it were progress.
    const QStringList lines = err.trimmed().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("corvinel: ")) &&
                lines.last().contains(QStringLiteral("out.mp4")) &&
                !lines.last().contains(QStringLiteral("exporting")))
        << err.toStdString();
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    // The earlier export is whole: the new one is written to a file of its own beside it and takes
    // the name only once it is complete.
    EXPECT_EQ(earlier.readAll(), QByteArray("an earlier export\n"));
    earlier.close();
    const QStringList left = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
    // The listing takes in hidden files, as the temporary one begins with a dot.
    EXPECT_EQ(left, QStringList{QStringLiteral("out.mp4")}) << left.join(' ').toStdString();
}

TEST_F(ExportCommand, NeverWritesOverItsMovieNorWhatIsNoRegularFile) {
    const QString movie = work.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVINEL_SAMPLE_MOVIE), movie));
    const QByteArray original = contents(movie);
    ASSERT_FALSE(original.isEmpty());
    auto at = [&](const char* name) { return QFile::encodeName(work.filePath(name)); };
    // The link holds a relative name, which is looked up from the link's own folder and so leads
    // to the clip next to it.
    ASSERT_EQ(::symlink("clip.mp4", at("link.mp4")), 0);
    // A hard link is the same file under a second name, and its path leads nowhere else. Comparing
    // names, even resolved ones, would not find that it is the movie.
    ASSERT_EQ(::link(at("clip.mp4"), at("hard.mp4")), 0);
    // Opening a FIFO for writing waits until someone reads from it, so the program has to look at
    // what it is before it opens it, or the run would hang until the deadline.
    ASSERT_EQ(::mkfifo(at("fifo.mp4"), 0600), 0);
    // A device: /dev/null itself, which only root could lose; root gets a node of its own,
    // so that a fault here cannot take the machine's away.
    QString device = QStringLiteral("/dev/null");
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(at("null"), S_IFCHR | 0666, makedev(1, 3)), 0);
        device = work.filePath(QStringLiteral("null"));
    }
    // Taken before the runs so that the node can be compared afterwards: one replaced by a new
    // file or node would have another inode.
    struct stat deviceBefore {};
    ASSERT_EQ(::stat(QFile::encodeName(device), &deviceBefore), 0);
    const QStringList before = files();

    const struct {
        QString target;
        // The target as the message has it, in quotes and by its last part: "/dev/null" is shown
        // as “null”.
        const char* named;
        // The reason the message gives. For the two links it names “clip.mp4”, the movie they lead
        // to, as their own names would not show the user what is wrong.
        const char* why;
    } cases[] = {
        {QStringLiteral("clip.mp4"), "\u201cclip.mp4\u201d", "the movie being exported"},
        {QStringLiteral("link.mp4"), "\u201clink.mp4\u201d", "\u201cclip.mp4\u201d"},
        {QStringLiteral("hard.mp4"), "\u201chard.mp4\u201d", "\u201cclip.mp4\u201d"},
        {QStringLiteral("fifo.mp4"), "\u201cfifo.mp4\u201d", "not a regular file"},
        {device, "\u201cnull\u201d", "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        QString err;
        // The movie by its full name, the target as typed in the folder.
        EXPECT_EQ(run({QStringLiteral("--export"), c.target, QStringLiteral("--size"),
                       QStringLiteral("160x120"), movie},
                      &err),
                  1);
        EXPECT_EQ(err.count(QStringLiteral("corvinel:")), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.named))) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.why))) << err.toStdString();
        // Compared inside an EXPECT_TRUE, so that a failure does not print two whole movies.
        EXPECT_TRUE(contents(movie) == original);
    }
    // This compares names only. A link or FIFO replaced by a regular file of the same name would
    // pass it, so the kinds are checked one by one below.
    EXPECT_EQ(files().join(QLatin1Char(' ')).toStdString(),
              before.join(QLatin1Char(' ')).toStdString());
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and report the movie.
    EXPECT_TRUE(::lstat(at("link.mp4"), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_TRUE(::lstat(at("fifo.mp4"), &st) == 0 && S_ISFIFO(st.st_mode));
    ASSERT_EQ(::stat(QFile::encodeName(device), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode) && st.st_ino == deviceBefore.st_ino &&
                st.st_rdev == deviceBefore.st_rdev);
}

TEST_F(ExportCommand, ASignalStopsItWithNothingLeft) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        std::unique_ptr<ChildProcess> process = exportUnderWay(QStringLiteral("out.mp4"));
        // The target's own name is not there during the export: the only file is hidden,
        // ".out.mp4.", then some more, then ".part".
        const QStringList under = files();
        ASSERT_EQ(under.size(), 1);  // its temporary file
        EXPECT_TRUE(under.first().startsWith(QStringLiteral(".out.mp4.")) &&
                    under.first().endsWith(QStringLiteral(".part")))
            << under.first().toStdString();
        ASSERT_TRUE(process->signal(number));
        QString err;
        // 128 plus the signal's number is what a shell reports for a program ended by it: 143 for
        // SIGTERM, 130 for SIGINT, 129 for SIGHUP. Here the program has to exit with it on its
        // own, after cleaning up, since status() gives -1 for one the signal killed.
        EXPECT_EQ(status(*process, &err), 128 + number) << err.toStdString();
        EXPECT_TRUE(err.trimmed()
                        .split(QLatin1Char('\n'))
                        .last()
                        .contains(QStringLiteral("stopped the export")))
            << err.toStdString();
        EXPECT_EQ(files().join(QLatin1Char(' ')).toStdString(), "");
    }
}

TEST_F(ExportCommand, TakesAwayTheTemporaryFilesNoExportHolds) {
    // What an export killed on the spot leaves: an empty part, or one begun as an MP4.
    const QByteArray mp4(
        "\0\0\0\x20"
        "ftypisom\0\0\x02\0",
        16);
    const struct {
        const char* name;
        QByteArray bytes;
        // Whether the next export has to remove it. That takes all of it: the leading dot, six
        // digits before ".part", and contents that are empty or begin as an MP4.
        // ".old.mp4.12345.part" has five digits and stays.
        bool stale;
    } left[] = {
        {".old.mp4.123456.part", {}, true},         {".older.mp4.000042.part", mp4, true},
        {".notes.txt.000042.part", "notes", false},  // not begun as an MP4
        {".old.mp4.12345.part", {}, false},          // not of the export's naming
        {"old.mp4.123456.part", {}, false},         {"kept.mp4", mp4, false},
    };
    for (const auto& f : left) {
        QFile file(work.filePath(QString::fromLatin1(f.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
    }
    // A link of that naming is neither followed nor taken away.
    ASSERT_EQ(::symlink("kept.mp4", QFile::encodeName(work.filePath(".kept.mp4.000001.part"))), 0);
    // Its temporary file has the very naming the clean-up looks for, and must stay because an
    // export is still using it.
    std::unique_ptr<ChildProcess> running = exportUnderWay(QStringLiteral("running.mp4"));
    QStringList held = files().filter(QStringLiteral(".running.mp4."));
    ASSERT_EQ(held.size(), 1);

    QString err;
    // Its target, "next.mp4", shares no name with what was left: the clean-up covers the target's
    // folder, not only earlier tries at the same file.
    ASSERT_EQ(run({QStringLiteral("--export"), QStringLiteral("next.mp4"), QStringLiteral("--size"),
                   QStringLiteral("64x48"), QStringLiteral(CORVINEL_SAMPLE_MOVIE)},
                  &err),
              0)
        << err.toStdString();
    for (const auto& f : left) {
        // This goes for every row, so a file wrongly removed fails as much as a stale one that is
        // still there.
        EXPECT_EQ(QFileInfo::exists(work.filePath(QString::fromLatin1(f.name))), !f.stale)
            << f.name;
    }
    // Asked of the link itself, as exists() would follow it and answer for "kept.mp4".
    EXPECT_TRUE(QFileInfo(work.filePath(QStringLiteral(".kept.mp4.000001.part"))).isSymLink());
    EXPECT_EQ(contents(work.filePath(QStringLiteral("kept.mp4"))), mp4);
    EXPECT_TRUE(QFileInfo::exists(work.filePath(held.first())));
    // Checked before the signal below: an export that had already ended would say nothing about
    // files in use.
    EXPECT_TRUE(running->running());

    ASSERT_TRUE(running->signal(SIGTERM));
    EXPECT_EQ(status(*running, &err), 128 + SIGTERM) << err.toStdString();
    // The file the other export left alone is removed by its owner when that is stopped.
    EXPECT_FALSE(QFileInfo::exists(work.filePath(held.first())));
}
#endif

TEST_F(ExportCommand, SizesBeyondTheEncodersRangeAreRefusedBeforeItStarts) {
    // Short and narrow, so that the largest sides export in a moment.
    const QString clip = work.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(clips::makeNumberedClip(clip.toStdString(), 6, 3));
    const QString range = QStringLiteral("from 2 to 16384 pixels a side");
    const struct {
        const char* size;
        // A side out of range shows in the option's value alone and gives 2. 16384x16384 has both
        // sides in range and fails only by its area, 268435456 pixels, which is found later and
        // gives 1.
        int status;
    } refused[] = {
        {"16384x16384", 1},  // each side fits, the area does not
        {"16386x16", 2},
        {"16x16386", 2},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.size);
        QString err;
        EXPECT_EQ(run({QStringLiteral("--export"), QStringLiteral("o.mp4"),
                       QStringLiteral("--size"), QString::fromLatin1(c.size), clip},
                      &err),
                  c.status);
        EXPECT_EQ(err.count(QStringLiteral("corvinel:")), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(range)) << err.toStdString();
        // Nothing was begun: neither the target nor a temporary file is next to the clip.
        EXPECT_EQ(files().join(QLatin1Char(' ')).toStdString(), "clip.mp4");
    }
    QString err;
    ASSERT_EQ(run({QStringLiteral("--export"), QStringLiteral("o.mp4"), QStringLiteral("--size"),
                   QStringLiteral("16384x16384"), clip},
                  &err),
              1);
    // The message has to name the area as well: "from 2 to 16384" alone would puzzle someone whose
    // sides are both within it.
    EXPECT_TRUE(err.contains(QStringLiteral("million pixels in all"))) << err.toStdString();

    // --help says the same.
    std::unique_ptr<ChildProcess> help = launch({QStringLiteral("--help")});
    ASSERT_EQ(status(*help, &err), 0);
    // The help text is wrapped and indented. Turning each run of white space into one space lets a
    // phrase match even where a line breaks inside it.
    const QString usage = QString::fromLocal8Bit(help->output()).simplified();
    EXPECT_TRUE(usage.contains(QStringLiteral("2 to 16384 a side")) &&
                usage.contains(QStringLiteral("pixels in all")))
        << usage.toStdString();

    // The longest side is taken in both directions with the other one short, so the limit is on a
    // side's length and not on width or height alone.
    for (const char* size : {"16384x16", "16x16384"}) {
        SCOPED_TRACE(size);
        const QString out = work.filePath(QStringLiteral("o.mp4"));
        ASSERT_EQ(run({QStringLiteral("--export"), out, QStringLiteral("--size"),
                       QString::fromLatin1(size), clip},
                      &err),
                  0)
            << err.toStdString();
        ChildProcess probe;
        ASSERT_TRUE(probe.start("ffprobe",
                                {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "stream=width,height", "-of", "csv=s=x:p=0", out.toStdString()}))
            << probe.why();
        ASSERT_TRUE(probe.waitForFinished());
        EXPECT_EQ(QString::fromStdString(probe.output()).trimmed(), QString::fromLatin1(size));
        // Taken away so that the second size starts without a target, as the first did.
        QFile::remove(out);
    }
}

TEST_F(ExportCommand, FailsWithOneLineAndNoFile) {
    QFile notAMovie(work.filePath(QStringLiteral("not.mp4")));
    ASSERT_TRUE(notAMovie.open(QIODevice::WriteOnly));
    notAMovie.write("not a movie\n");
    notAMovie.close();
    // The second case is wrong in two ways, as its file is no movie either. The message must be
    // about the letter, so letters are looked at before the movie is opened.
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--export"), QStringLiteral("o.mp4"), QStringLiteral("not.mp4")},
         "\u201cnot.mp4\u201d"},
        {{QStringLiteral("--export"), QStringLiteral("o.mp4"), QStringLiteral("--from"),
          QStringLiteral("q"), QStringLiteral("--to"), QStringLiteral("r"),
          QStringLiteral("not.mp4")},
         "letter q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        QString err;
        EXPECT_NE(run(c.args, &err), 0);
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << err.toStdString();
        EXPECT_EQ(err.count(QStringLiteral("corvinel:")), 1) << err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("o.mp4"))));
    QStringList left = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
    // The input is the only file that belongs here, so whatever remains in the list was left by an
    // export.
    left.removeAll(QStringLiteral("not.mp4"));
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

// The moving parts from the command line: the options taken and refused, and an export of a
// disc crossing a still room, seen from the side, whose older pictures show the disc alone:
// where they showed the room over the clear background there is now the clear background.
TEST(CommandLine, TheMovingPartsOptions) {
    const QByteArrayList given = {"--export",      "o.mp4", "--moving-parts",
                                  "--sensitivity", "7",     "m.mp4"};
    const CommandLine line = parseCommandLine(given, given);
    EXPECT_TRUE(line.errors.isEmpty()) << line.errors.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(line.exportOptions.movingParts);
    EXPECT_EQ(line.exportOptions.sensitivity, 7);
    // Without the option the moving parts are off, so ordinary exports keep whole pictures.
    EXPECT_FALSE(parseCommandLine({"--export", "o.mp4", "m.mp4"}, {"--export", "o.mp4", "m.mp4"})
                     .exportOptions.movingParts);
    // 0 and 10 are refused, where 7 was taken above. The last row has no "--export" and is refused
    // for that, which is why either name will do in the check.
    for (const QByteArrayList& wrong :
         {QByteArrayList{"--export", "o.mp4", "--sensitivity", "10", "m.mp4"},
          QByteArrayList{"--export", "o.mp4", "--sensitivity", "0", "m.mp4"},
          QByteArrayList{"--moving-parts", "m.mp4"}}) {
        const CommandLine refused = parseCommandLine(wrong, wrong);
        ASSERT_EQ(refused.errors.size(), 1) << wrong.join(' ').toStdString();
        EXPECT_TRUE(refused.errors.first().contains(QStringLiteral("--sensitivity")) ||
                    refused.errors.first().contains(QStringLiteral("--export")))
            << refused.errors.first().toStdString();
    }
}

TEST_F(ExportCommand, MovingPartsLeaveTheOlderPicturesRoomOut) {
    const QString clip = work.filePath(QStringLiteral("crossing.mp4"));
    ASSERT_TRUE(clips::makeCrossingClip(clip.toStdString(), 40));
    // The mean luma of picture 30 of an export of the clip from the side.
    auto meanLuma = [&](const QString& name, const QStringList& extra) {
        const QString out = work.filePath(name);
        QString err;
        EXPECT_EQ(run(QStringList{QStringLiteral("--export"), out, QStringLiteral("--length"),
                                  QStringLiteral("11"), QStringLiteral("--view"),
                                  QStringLiteral("60,15,5")} +
                          extra + QStringList{clip},
                      &err),
                  0)
            << err.toStdString();
        // This goes through a shell, so the path and the filter are in single quotes. -nostdin
        // keeps ffmpeg from reading the test's own input.
        const std::string command = "ffmpeg -nostdin -v error -i '" + out.toStdString() +
                                    "' -vf 'select=eq(n\\,30)' -frames:v 1 -f rawvideo "
                                    "-pix_fmt gray -";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        // Room for 1048576 pixels, more than the picture has. The read stops at the end of the
        // output, and `n` tells how much really came.
        std::vector<unsigned char> luma(1 << 20);
        const size_t n = pipe ? std::fread(luma.data(), 1, luma.size(), pipe) : 0;
        if (pipe) {
            ::pclose(pipe);
        }
        // No --size was given, so the export has the clip's own size, and one gray picture is one
        // byte for each of its pixels.
        EXPECT_EQ(n, static_cast<size_t>(clips::kCrossingWidth * clips::kCrossingHeight));
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            sum += luma[i];
        }
        return n ? sum / static_cast<double>(n) : 0.0;
    };
    const double plain = meanLuma(QStringLiteral("plain.mp4"), {});
    const double moving =
        meanLuma(QStringLiteral("moving.mp4"), {QStringLiteral("--moving-parts")});
    // Makes sure the plain picture shows something. Were both exports almost black, the comparison
    // below would say little.
    EXPECT_GT(plain, 20);
    // The room of ten pictures of a side view is most of what the plain export shows.
    EXPECT_LT(moving, plain * 0.8) << "plain " << plain << ", moving parts " << moving;
}

// The chronophotograph from the command line: its options, and the program's own picture of
// the disc crossing the room, every 10th picture of it.
TEST(CommandLine, TheChronophotographsOptions) {
    const QByteArrayList given = {"--chrono", "c.png",         "--stride", "4",
                                  "--fade",   "--sensitivity", "3",        "m.mp4"};
    const CommandLine line = parseCommandLine(given, given);
    EXPECT_TRUE(line.errors.isEmpty()) << line.errors.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(line.chrono);
    // The two kinds of output exclude each other: "--chrono" sets its own flag and leaves the
    // movie export's alone, and giving both is refused below.
    EXPECT_FALSE(line.exportMovie);
    EXPECT_EQ(line.chronoOptions.target, QByteArray("c.png"));
    EXPECT_EQ(line.chronoOptions.stride, 4);
    EXPECT_TRUE(line.chronoOptions.fading);
    // The sensitivity is kept in the export's options even for a chronophotograph, while stride
    // and fading are in its own.
    EXPECT_EQ(line.exportOptions.sensitivity, 3);
    const char* const asked[] = {"corvinel", "--chrono", "c.png", "m.mp4"};
    EXPECT_TRUE(exportRequested(4, asked));  // no display needed
    // "--stride", "--fade" and "--sensitivity" each need an output they belong to, and a part of
    // the movie may not end before it begins (from 2 to 1). Here only the number of errors is
    // checked, not their text.
    for (const QByteArrayList& wrong :
         {QByteArrayList{"--chrono", "c.png", "--stride", "0", "m.mp4"},
          QByteArrayList{"--stride", "3", "m.mp4"}, QByteArrayList{"--fade", "m.mp4"},
          QByteArrayList{"--sensitivity", "3", "m.mp4"},
          QByteArrayList{"--chrono", "c.png", "--export", "o.mp4", "m.mp4"},
          QByteArrayList{"--chrono", "c.png"},
          QByteArrayList{"--chrono", "c.png", "--from-time", "2", "--to-time", "1", "m.mp4"}}) {
        const CommandLine refused = parseCommandLine(wrong, wrong);
        EXPECT_EQ(refused.errors.size(), 1) << wrong.join(' ').toStdString();
    }
}

TEST_F(ExportCommand, AChronophotographOfTheDiscCrossingTheRoom) {
    const QString clip = work.filePath(QStringLiteral("crossing.mp4"));
    ASSERT_TRUE(clips::makeCrossingClip(clip.toStdString(), 40));
    const QString out = work.filePath(QStringLiteral("chrono.png"));
    QString err;
    ASSERT_EQ(run({QStringLiteral("--chrono"), out, QStringLiteral("--stride"),
                   QStringLiteral("10"), clip},
                  &err),
              0)
        << err.toStdString();
    // The clip has 40 pictures, and every 10th is laid over: 0, 10, 20 and 30, so four.
    EXPECT_TRUE(err.contains(QStringLiteral("4 pictures"))) << err.toStdString();
    const QImage picture(out);
    ASSERT_EQ(picture.size(), QSize(clips::kCrossingWidth, clips::kCrossingHeight));
    // How far a pixel is from a colour: the differences of red, green and blue added up, from 0
    // for the same colour to 765 for black against white.
    auto distanceTo = [&](int x, int y, const std::array<int, 3>& c) {
        const QRgb p = picture.pixel(x, y);
        return std::abs(qRed(p) - c[0]) + std::abs(qGreen(p) - c[1]) + std::abs(qBlue(p) - c[2]);
    };
    for (int n : {0, 10, 20, 30}) {
        SCOPED_TRACE(n);
        EXPECT_LT(distanceTo(clips::discX(n), clips::kDiscY, clips::kDiscColour), 60);
        // Halfway between two laid-over discs, where the disc was in picture 5, 15, 25 or 35.
        // Those pictures are skipped, so the room must be seen there; a wrong stride would leave a
        // disc.
        const int between = clips::discX(n + 5);
        EXPECT_LT(distanceTo(between, clips::kDiscY, clips::roomAt(between, clips::kDiscY)), 40);
    }

    // Only a part of the movie: from picture 20 on, every 10th of it.
    ASSERT_EQ(
        run({QStringLiteral("--chrono"), out, QStringLiteral("--stride"), QStringLiteral("10"),
             QStringLiteral("--from-time"), QStringLiteral("0.8"), clip},
            &err),
        0)
        << err.toStdString();
    // The clip's picture 20 is at 0.8 seconds, 25 to the second. Counting by tens from there gives
    // pictures 20 and 30, so two.
    EXPECT_TRUE(err.contains(QStringLiteral("2 pictures"))) << err.toStdString();
    const QImage part(out);
    ASSERT_EQ(part.size(), picture.size());
    // Where the disc stood in picture 0, which the first run showed and this one must not. `out`
    // is the same file as before, so this also shows that the earlier picture was replaced.
    const QRgb early = part.pixel(clips::discX(0), clips::kDiscY);
    const std::array<int, 3> room = clips::roomAt(clips::discX(0), clips::kDiscY);
    EXPECT_LT(std::abs(qRed(early) - room[0]) + std::abs(qGreen(early) - room[1]) +
                  std::abs(qBlue(early) - room[2]),
              40)
        << "the disc before the part is not laid over";
    // Picture 30 is in the part. Its disc must be there, or a result with no disc at all would
    // have passed the check before.
    const QRgb late = part.pixel(clips::discX(30), clips::kDiscY);
    EXPECT_LT(std::abs(qRed(late) - clips::kDiscColour[0]) +
                  std::abs(qGreen(late) - clips::kDiscColour[1]) +
                  std::abs(qBlue(late) - clips::kDiscColour[2]),
              60);
}

}  // namespace
}  // namespace corvinel
