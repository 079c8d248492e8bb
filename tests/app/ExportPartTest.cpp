// --from-time and --to-time: only that part of the movie exported, each pass, its sound cut at
// the same places; --speed: the movie written plays slower or faster, every picture kept and
// the sound stretched to match. The program runs from its main; the movie it wrote is read
// back picture by picture (a clip whose pictures show their own numbers) and its sound
// measured.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/CommandLine.h"
#include "sources/ExportDecoder.h"
#include "support/ChildProcess.h"
#include "support/Clips.h"

namespace corvinel {
namespace {

std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            text.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return text;
}

std::string describe(const std::vector<int>& numbers) {
    std::ostringstream out;
    for (int n : numbers) {
        out << n << ' ';
    }
    return out.str();
}

class ExportPart : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir();
        const std::string pictures = dir->filePath(QStringLiteral("pictures.mp4")).toStdString();
        clip = dir->filePath(QStringLiteral("numbered.mp4")).toStdString();
        // 8 s of numbered pictures, with 8 s of sound beside them.
        made = clips::makeNumberedClip(pictures, 200, 25) &&
               std::system(("ffmpeg -nostdin -loglevel error -y -i '" + pictures +
                            "' -f lavfi -i sine=frequency=440:sample_rate=48000:duration=8 "
                            "-c:v copy -c:a aac '" +
                            clip + "'")
                               .c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(made) << "ffmpeg could not make the clip"; }

    std::string file(const char* name) { return dir->filePath(QLatin1String(name)).toStdString(); }

    // The export run to its end with these options before the clip: its status, and its
    // standard error in *err.
    int run(std::vector<std::string> options, std::string* err) {
        options.push_back(clip);
        ChildProcess process;
        EXPECT_TRUE(process.start(
            CORVINEL_EXECUTABLE, options,
            {{"XDG_RUNTIME_DIR", dir->path().toStdString()}, {"XDG_CONFIG_HOME", file("config")}},
            dir->path().toStdString()))
            << process.why();
        const bool ended = process.waitForFinished(std::chrono::seconds(120));
        *err = process.errorOutput();
        return ended && process.exitedNormally() ? process.exitCode() : -1;
    }

    // The numbers the written movie's pictures show, in order.
    static std::vector<int> numbers(const std::string& movie) {
        std::vector<int> shown;
        std::string error;
        std::unique_ptr<ExportDecoder> decoder = ExportDecoder::open(movie, &error);
        EXPECT_TRUE(decoder) << error;
        if (!decoder) {
            return shown;
        }
        decoder->start(1, 8192, nullptr);
        while (PicturePtr p = decoder->next()) {
            shown.push_back(clips::numberInRow(
                p->data + static_cast<size_t>(p->height / 2) * p->stride, p->width));
            decoder->recycle(std::move(p));
        }
        return shown;
    }
    // Seconds of the written movie's sound, as its stream says.
    static double soundSeconds(const std::string& movie) {
        return std::stod("0" + output("ffprobe -v error -select_streams a:0 -show_entries "
                                      "stream=duration -of csv=p=0 '" +
                                      movie + "'"));
    }
    // Seconds of the written movie's pictures, as their stream says.
    static double pictureSeconds(const std::string& movie) {
        return std::stod("0" + output("ffprobe -v error -select_streams v:0 -show_entries "
                                      "stream=duration -of csv=p=0 '" +
                                      movie + "'"));
    }
    // How many sound streams the written movie has.
    static int soundStreams(const std::string& movie) {
        const std::string listed = output(
            "ffprobe -v error -select_streams a -show_entries "
            "stream=index -of csv=p=0 '" +
            movie + "'");
        return static_cast<int>(std::count(listed.begin(), listed.end(), '\n'));
    }
    // The frequency of the written movie's sound in Hz, from its upward zero crossings away
    // from both ends (where the encoder's and the stretch's edges are).
    static double pitch(const std::string& movie) {
        const std::string raw =
            output("ffmpeg -nostdin -loglevel error -i '" + movie + "' -f f32le -ac 1 -ar 48000 -");
        std::vector<float> x(raw.size() / sizeof(float));
        std::memcpy(x.data(), raw.data(), x.size() * sizeof(float));
        const size_t edge = 4800;
        if (x.size() < 4 * edge) {
            return 0;
        }
        int crossings = 0;
        for (size_t i = edge; i + 1 < x.size() - edge; ++i) {
            crossings += x[i] < 0 && x[i + 1] >= 0;
        }
        return crossings / (static_cast<double>(x.size() - 2 * edge) / 48000);
    }
    static std::vector<int> run(int first, int last, int passes) {
        std::vector<int> out;
        for (int p = 0; p < passes; ++p) {
            for (int n = first; n <= last; ++n) {
                out.push_back(n);
            }
        }
        return out;
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline std::string clip;
    static inline bool made = false;
};

TEST_F(ExportPart, WritesOnlyThePartEachPassWithItsSoundCutThere) {
    const struct {
        const char* what;
        std::vector<std::string> times;
        int first, last;
        int passes;
    } cases[] = {
        {"from 2 s to 4 s, twice", {"--from-time", "2", "--to-time", "4"}, 50, 100, 2},
        {"to 1 s, from the start", {"--to-time=1"}, 0, 25, 1},
        {"from 7.5 s, to the end", {"--from-time", "7.5"}, 188, 199, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = file("part.mp4");
        std::vector<std::string> options = {"--export", target, "--passes",
                                            std::to_string(c.passes)};
        options.insert(options.end(), c.times.begin(), c.times.end());
        std::string err;
        ASSERT_EQ(run(options, &err), 0) << err;
        const std::vector<int> want = run(c.first, c.last, c.passes);
        const std::vector<int> got = numbers(target);
        EXPECT_EQ(got, want) << describe(got);
        // As long as the pictures: from the first one's start to the last one's end, each
        // pass (AAC writes whole frames of 1024 samples, about 21 ms).
        EXPECT_NEAR(soundSeconds(target), want.size() / 25.0, 0.025);
    }
}

// At half and twice the speed the movie written has every picture of the part, each shown
// twice or half as long, and its sound as long as they are at the same 440 Hz; beyond the
// speeds the sound plays at it has the pictures alone.
TEST_F(ExportPart, PlaysAtTheSpeedAskedWithEveryPictureAndItsSoundStretched) {
    const struct {
        const char* speed;
        double factor;  // of the time at normal speed
        bool sound;
    } cases[] = {
        {"1/2", 2, true},
        {"2", 0.5, true},
        {"0.125", 8, false},
    };
    // 2 s of the clip, from picture 25 to picture 75.
    const std::vector<int> want = run(25, 75, 1);
    const double seconds = want.size() / 25.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        const std::string target = file("speed.mp4");
        std::string err;
        ASSERT_EQ(
            run({"--export", target, "--speed", c.speed, "--from-time", "1", "--to-time", "3"},
                &err),
            0)
            << err;
        const std::vector<int> got = numbers(target);
        EXPECT_EQ(got, want) << describe(got);
        EXPECT_NEAR(pictureSeconds(target), seconds * c.factor, 0.001);
        if (c.sound) {
            ASSERT_EQ(soundStreams(target), 1);
            // Within an AAC frame and the stretch's own rounding at each end.
            EXPECT_NEAR(soundSeconds(target), seconds * c.factor, 0.05);
            EXPECT_NEAR(pitch(target), 440, 5);
        } else {
            EXPECT_EQ(soundStreams(target), 0);
        }
    }
}

// Times that are no times, an end before the start, a part outside the movie: one line says
// why, the status is 2, and nothing is written.
TEST_F(ExportPart, BadTimesSayWhyWithStatusTwo) {
    const struct {
        std::vector<std::string> times;
        const char* said;
    } cases[] = {
        {{"--from-time", "soon"}, "the time is seconds into the movie"},
        {{"--to-time", "-1"}, "the time is seconds into the movie"},
        {{"--from-time", "inf"}, "the time is seconds into the movie"},
        {{"--from-time", "3", "--to-time", "2"}, "comes before --from-time"},
        {{"--from-time", "2", "--to-time", "9"}, "is not within the movie, which lasts 8.000 s"},
        {{"--from-time", "8.5"}, "is not within the movie"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.times.front() + " " + c.times[1]);
        std::vector<std::string> options = {"--export", file("bad.mp4")};
        options.insert(options.end(), c.times.begin(), c.times.end());
        std::string err;
        EXPECT_EQ(run(options, &err), 2) << err;
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(file("bad.mp4"))));
    }
    // Without --export they mean nothing.
    const CommandLine line =
        parseCommandLine({"--from-time", "2", "m.mp4"}, {"--from-time", "2", "m.mp4"});
    ASSERT_EQ(line.errors.size(), 1);
    EXPECT_TRUE(line.errors.front().contains(QStringLiteral("go with --export")));
}

// A speed the viewer does not play at is refused as a bad time is; without --export, or with
// --record, it means nothing.
TEST_F(ExportPart, BadSpeedsSayWhyWithStatusTwo) {
    for (const char* speed : {"3", "1/32", "8", "0", "-2", "fast", "1/3"}) {
        SCOPED_TRACE(speed);
        std::string err;
        EXPECT_EQ(run({"--export", file("bad.mp4"), "--speed", speed}, &err), 2) << err;
        EXPECT_NE(err.find("the speed is 1/16, 1/8, 1/4, 1/2, 1, 2 or 4"), std::string::npos)
            << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(file("bad.mp4"))));
    }
    const QByteArrayList alone = {"--speed", "2", "m.mp4"};
    const QByteArrayList recording = {"--record", "r.mp4", "--duration", "1", "--speed", "2"};
    for (const QByteArrayList& given : {alone, recording}) {
        const CommandLine line = parseCommandLine(given, given);
        ASSERT_EQ(line.errors.size(), 1) << given.join(' ').toStdString();
        EXPECT_TRUE(line.errors.front().contains(QStringLiteral("--speed goes with --export")))
            << line.errors.front().toStdString();
    }
}

}  // namespace
}  // namespace corvinel
