// `corvinel --record`: its options as parsed, and the program itself started on the
// stand-in camera (FFmpeg's lavfi device) under Xvfb: the file it writes, the status and the
// one line it says, for a recording that works, one ended by a signal as scripts end it,
// arguments that do not, and a full disk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "RecordedFile.h"
#include "app/shell/CommandLine.h"
#include "support/ChildProcess.h"

namespace corvinel {
namespace {

TEST(RecordOptions, AreTakenOrRefusedWithOneLineNamingWhatIsWrong) {
    const QByteArrayList all = {"--record",  "out.mp4", "--duration", "2.5",
                                "--delay=5", "--size",  "640x360",    "--length",
                                "21",        "--mode",  "stacked"};
    const CommandLine line = parseCommandLine(all, all);
    EXPECT_TRUE(line.errors.isEmpty()) << line.errors.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(line.recordLive);
    EXPECT_FALSE(line.exportMovie);
    EXPECT_EQ(line.record.target, QByteArray("out.mp4"));
    EXPECT_EQ(line.record.duration, 2.5);
    EXPECT_EQ(line.record.delay, 5);
    EXPECT_EQ(line.exportOptions.width, 640);
    EXPECT_EQ(line.exportOptions.length, 21);
    EXPECT_EQ(line.exportOptions.mode, QStringLiteral("stacked"));

    const struct {
        QByteArrayList given;
        const char* named;
    } wrong[] = {
        {{"--record", "o.mp4"}, "--duration"},
        {{"--record", "o.mp4", "--duration", "0"}, "--duration"},
        {{"--record", "o.mp4", "--duration", "x"}, "--duration"},
        {{"--record", "o.mp4", "--duration", "2", "--delay", "31"}, "--delay"},
        {{"--record", "o.mp4", "--duration", "2", "--delay", "-1"}, "--delay"},
        {{"--record", "o.mp4", "--duration", "2", "--size", "0x0"}, "--size"},
        {{"--record", "o.mp4", "--duration", "2", "--mirror"}, "--mirror"},
        {{"--record", "o.mp4", "--duration", "2", "m.mp4"}, "MOVIE"},
        {{"--record", "o.mp4", "--duration", "2", "--export", "e.mp4", "m.mp4"}, "--export"},
        {{"--duration", "2"}, "--record"},
        {{"--duration"}, "--duration"},
    };
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.given.join(' ').toStdString());
        const CommandLine refused = parseCommandLine(c.given, c.given);
        ASSERT_EQ(refused.errors.size(), 1)
            << refused.errors.join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE(refused.errors.first().contains(QLatin1String(c.named)))
            << refused.errors.first().toStdString();
    }
}

// Red left half, blue right half: mirrored, blue on the left.
constexpr const char* kHalves =
    "lavfi:color=c=red:size=320x240:rate=30,drawbox=x=iw/2:y=0:w=iw/2:h=ih:color=blue:t=fill";

class RecordCommand : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(work.isValid()); }
    // The program run to its end in the work folder, with a stand-in camera and, when given,
    // a file size limit (in 512-byte blocks, SIGXFSZ ignored: writes past it fail as on a
    // full disk). Its exit status, -1 for none by the deadline; standard error in *err.
    int run(const std::vector<std::string>& args, QString* err, const char* camera = kHalves,
            int fileSizeLimit = 0) {
        std::vector<std::string> given;
        std::string program = CORVINEL_EXECUTABLE;
        if (fileSizeLimit > 0) {
            given = {
                "-c",
                "trap '' XFSZ; ulimit -f " + std::to_string(fileSizeLimit) + "; exec \"$0\" \"$@\"",
                program};
            program = "/bin/sh";
        }
        given.insert(given.end(), args.begin(), args.end());
        ChildProcess process;
        EXPECT_TRUE(process.start(
            program, given,
            {{"XDG_RUNTIME_DIR", work.path().toStdString()},
             {"XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toStdString()},
             {"CORVINEL_CAPTURE", std::string(camera)}},
            work.path().toStdString()))
            << process.why();
        const bool ended = process.waitForFinished(std::chrono::seconds(120));
        *err = QString::fromLocal8Bit(process.errorOutput());
        EXPECT_EQ(process.errorOutput().find("Sanitizer"), std::string::npos) << err->toStdString();
        return ended && process.exitedNormally() ? process.exitCode() : -1;
    }
    std::string file(const char* name) const {
        return work.filePath(QString::fromLatin1(name)).toStdString();
    }
    // The lines of standard error that are the program's own.
    static QStringList ownLines(const QString& err) {
        QStringList lines;
        for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QStringLiteral("corvinel: "))) {
                lines.append(line);
            }
        }
        return lines;
    }
    QTemporaryDir work;
};

TEST_F(RecordCommand, RecordsTheDelayedViewForTheTimeAskedAndEndsByItself) {
    QString err;
    ASSERT_EQ(run({"--record", "out.mp4", "--duration", "2", "--delay", "1", "--size", "320x240",
                   "--length", "5"},
                  &err),
              0)
        << err.toStdString();
    const QStringList lines = ownLines(err);
    ASSERT_EQ(lines.size(), 1) << err.toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("recorded \u201cout.mp4\u201d")))
        << lines.first().toStdString();
    const RecordedFile found = readRecordedFile(file("out.mp4"));
    ASSERT_TRUE(found.opened);
    EXPECT_EQ(found.width, 320);
    EXPECT_EQ(found.height, 240);
    EXPECT_NEAR(found.end, 2.0, 0.2);
    EXPECT_GE(found.pictures, 40);
    EXPECT_LE(found.pictures, 61);
    // The first picture is the camera's, delayed and mirrored as the view shows it.
    EXPECT_GT(found.left[2], 200);
    EXPECT_LT(found.left[0], 60);
    EXPECT_GT(found.right[0], 200);
    EXPECT_LT(found.right[2], 60);
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("out.mp4")});
}

// A script ends a long recording with a signal: the file is complete under its name, no
// temporary one is left, and the status is 0.
TEST_F(RecordCommand, ASignalEndsItAsItsTimeWould) {
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number == SIGTERM ? "SIGTERM" : "SIGINT");
        QDir folder(work.path());
        ChildProcess process;
        ASSERT_TRUE(process.start(
            CORVINEL_EXECUTABLE,
            {"--record", "ended.mp4", "--duration", "600", "--size", "320x240"},
            {{"XDG_RUNTIME_DIR", work.path().toStdString()},
             {"XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toStdString()},
             {"CORVINEL_CAPTURE", std::string(kHalves)}},
            work.path().toStdString()))
            << process.why();
        // Recording once the temporary file has grown past its header by a fragment (a
        // second of pictures).
        qint64 header = 0;
        const auto parts = [&] {
            return folder.entryInfoList({QStringLiteral(".ended.mp4.*.part")},
                                        QDir::Files | QDir::Hidden);
        };
        ASSERT_TRUE(process.waitFor(
            [&] {
                const QFileInfoList found = parts();
                if (found.isEmpty() || found.first().size() == 0) {
                    return false;
                }
                if (header == 0) {
                    header = found.first().size();
                }
                return found.first().size() > header;
            },
            std::chrono::seconds(60)))
            << process.errorOutput();
        ASSERT_TRUE(process.signal(number));
        ASSERT_TRUE(process.waitForFinished(std::chrono::seconds(60))) << process.errorOutput();
        const QString err = QString::fromLocal8Bit(process.errorOutput());
        ASSERT_TRUE(process.exitedNormally()) << err.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
        const QStringList lines = ownLines(err);
        ASSERT_EQ(lines.size(), 1) << err.toStdString();
        EXPECT_TRUE(lines.first().contains(QStringLiteral("recorded \u201cended.mp4\u201d")))
            << lines.first().toStdString();
        EXPECT_TRUE(parts().isEmpty());
        const RecordedFile found = readRecordedFile(file("ended.mp4"));
        ASSERT_TRUE(found.opened);
        EXPECT_GE(found.end, 0.9);
        EXPECT_GE(found.pictures, 15);
        EXPECT_TRUE(folder.remove(QStringLiteral("ended.mp4")));
    }
}

TEST_F(RecordCommand, BadArgumentsGetOneLineAndStatusTwo) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--record", "o.mp4"},
          std::vector<std::string>{"--record", "o.mp4", "--duration", "1", "--delay", "99"}}) {
        QString err;
        EXPECT_EQ(run(args, &err), 2) << err.toStdString();
        EXPECT_EQ(ownLines(err).size(), 1) << err.toStdString();
        EXPECT_FALSE(QFile::exists(QString::fromStdString(file("o.mp4"))));
    }
}

TEST_F(RecordCommand, AFullDiskStopsItWithOneLineAndKeepsWhatWasRecorded) {
    QString err;
    // 300 kB: a few seconds of a picture that moves.
    EXPECT_EQ(run({"--record", "full.mp4", "--duration", "60", "--size", "640x480"}, &err,
                  "lavfi:testsrc2=size=640x480:rate=30", 600),
              1)
        << err.toStdString();
    const QStringList lines = ownLines(err);
    ASSERT_EQ(lines.size(), 1) << err.toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("full.mp4"))) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("large"))) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("kept"))) << lines.first().toStdString();
    const RecordedFile found = readRecordedFile(file("full.mp4"));
    ASSERT_TRUE(found.opened);
    // At least the first second's fragment, whatever a busy machine dropped in it.
    EXPECT_GE(found.end, 0.9);
    EXPECT_LT(found.end, 30);
}

}  // namespace
}  // namespace corvinel
