// --from-time and --to-time: only that part of the movie exported, each pass, its sound cut at
// the same places. The program runs from its main; the movie it wrote is read back picture by
// picture (a clip whose pictures show their own numbers) and its sound measured.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

}  // namespace
}  // namespace corvinel
