// The command line: our options, Qt's, "--", and names that look like options. The table
// checks the parse; the launches run the program itself.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "support/ChildProcess.h"

namespace corvinel {
namespace {

struct ParseCase {
    const char* what;
    QByteArrayList given;
    QByteArrayList leftByQt;
    QByteArrayList files;
    bool help;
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
        for (const QString& error : line.errors) {
            EXPECT_TRUE(error.contains(QStringLiteral("--bogus"))) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("corvinel -- --bogus")))
                << error.toStdString();
        }
    }
}

TEST(CommandLine, QtSeesOnlyWhatComesBeforeTheEndOfOptions) {
    const char* const withEnd[] = {"corvinel", "-reverse", "--", "-h"};
    EXPECT_EQ(qtArgumentCount(4, withEnd), 2);
    EXPECT_FALSE(helpRequested(4, withEnd));
    const char* const without[] = {"corvinel", "a.mp4", "-h"};
    EXPECT_EQ(qtArgumentCount(3, without), 3);
    EXPECT_TRUE(helpRequested(3, without));
}

// What the program says, and how it ends, for names that look like options. Each launch
// gets a runtime folder of its own, so that it never hands over to another running viewer.
class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        ASSERT_TRUE(work.isValid());
    }
    void start(const std::vector<std::string>& args) {
        process = std::make_unique<ChildProcess>();
        ASSERT_TRUE(process->start(
            CORVINEL_EXECUTABLE, args,
            {{"XDG_RUNTIME_DIR", runtime.path().toStdString()},
             {"XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toStdString()}},
            work.path().toStdString()))
            << process->why();
    }
    // Standard error once it holds text, or all of it by the deadline.
    QString errorOutputHolding(const QString& text) {
        process->waitFor([&] { return errorOutput().contains(text); });
        return errorOutput();
    }
    QString errorOutput() const { return QString::fromLocal8Bit(process->errorOutput()); }
    void TearDown() override {
        // A sanitizer's report in the program fails the launch that showed it.
        if (process) {
            process->readAvailable();
            EXPECT_EQ(process->errorOutput().find("Sanitizer"), std::string::npos)
                << process->errorOutput();
        }
    }
    QTemporaryDir runtime;
    QTemporaryDir work;
    std::unique_ptr<ChildProcess> process;
};

TEST_F(Launch, HelpSaysHowToOpenAFileThatLooksLikeAnOption) {
    start({"--help"});
    ASSERT_TRUE(process->waitForFinished());
    EXPECT_TRUE(process->exitedNormally());
    EXPECT_EQ(process->exitCode(), 0);
    const QString out = QString::fromLocal8Bit(process->output());
    EXPECT_TRUE(out.contains(QStringLiteral("corvinel -- -reverse"))) << out.toStdString();
    EXPECT_EQ(process->errorOutput(), "");
}

TEST_F(Launch, UnknownOptionIsNamedAndOpensNothing) {
    start({"--bogus"});
    ASSERT_TRUE(process->waitForFinished());
    EXPECT_TRUE(process->exitedNormally());
    EXPECT_EQ(process->exitCode(), 2);
    EXPECT_TRUE(errorOutput().contains(QStringLiteral("unknown option \u201c--bogus\u201d")))
        << process->errorOutput();
}

TEST_F(Launch, NamesThatLookLikeOptionsOpenAfterTheEndOfOptions) {
    QFile file(work.filePath(QStringLiteral("-reverse")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie\n");
    file.close();

    // Qt takes it, and the program says what it could have meant.
    start({"-reverse"});
    QString err = errorOutputHolding(QStringLiteral("corvinel -- -reverse"));
    EXPECT_TRUE(err.contains(QStringLiteral("corvinel -- -reverse"))) << err.toStdString();
    process->kill();

    // After "--" it is the file, which the viewer opens and refuses as no movie.
    start({"--", "-reverse"});
    err = errorOutputHolding(QStringLiteral("Could not open \u201c-reverse\u201d"));
    EXPECT_TRUE(err.contains(QStringLiteral("Could not open \u201c-reverse\u201d")))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("does not exist"))) << err.toStdString();
}

}  // namespace
}  // namespace corvinel
