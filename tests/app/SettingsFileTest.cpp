// The settings file when it is not what it should be: one that is no regular file, too large
// or unreadable is neither read nor written, and the run says so once; a write that fails is
// told once for each store, and leaves the file as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/store/CameraSettings.h"
#include "app/store/PreferenceStores.h"
#include "app/store/PresetStore.h"
#include "app/store/SettingsFile.h"
#include "app/store/SoundPreferences.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "support/ChildProcess.h"
#include "support/Deadline.h"
#include "support/Pose.h"
#include "support/StandardError.h"

namespace corvinel {
namespace {

QByteArray randomBytes() {
    std::mt19937 generator(7);
    QByteArray bytes(4096, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator());
    }
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What the file is, without waiting on it: its type, a link's target, a regular file's size
// and the hash of its first 64 KiB.
std::string stateOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        return "missing";
    }
    if (S_ISLNK(st.st_mode)) {
        return "link to " + QFileInfo(path).symLinkTarget().toStdString();
    }
    if (S_ISFIFO(st.st_mode)) {
        return "named pipe";
    }
    if (S_ISDIR(st.st_mode)) {
        return "folder of " + std::to_string(QDir(path).entryList(QDir::NoDotAndDotDot).size());
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "unreadable";
    }
    return "file of " + std::to_string(st.st_size) + " bytes, " +
           QCryptographicHash::hash(file.read(1 << 16), QCryptographicHash::Sha1)
               .toHex()
               .toStdString();
}

// Our lines on standard error that hold the text.
int linesHolding(const std::string& err, const char* text) {
    int n = 0;
    for (const QString& line : QString::fromStdString(err).split('\n', Qt::SkipEmptyParts)) {
        n += line.startsWith(QLatin1String("corvinel: ")) && line.contains(QString::fromUtf8(text));
    }
    return n;
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { window.reset(); }

    // A window whose stores all keep to the file, as the program's keep to the user's.
    void open(const QString& path) {
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
        view->stores().setSettingsFile(std::make_shared<SettingsFile>(path));
    }
    // Keeps the camera's pose on the letter, through the keys.
    Orientation keep(int key, double longitude) {
        view->renderer()->moveCamera(
            [&](Camera& camera) { camera.rotateX(longitude, 3, TimeStamp::current()); });
        const Orientation kept =
            view->renderer()->camera().orientationForTime(TimeStamp::current());
        QKeyEvent press(QEvent::KeyPress, key,
                        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        EXPECT_TRUE(view->keyDown(&press));
        return kept;
    }
    // The store's writer has written what it was given, and what it told has arrived.
    void settlePresets() {
        EXPECT_TRUE(deadline::waitUntil([&] { return view->stores().presetStore().idle(); }));
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

TEST_F(Settings, AFileThatCannotBeUsedIsLeftAloneAndSaidOnce) {
    struct Case {
        const char* what;
        std::function<bool(const QString&)> make;
        const char* reason;  // null: the file is used
    };
    const QString elsewhere = dir.filePath(QStringLiteral("dotfiles/Corvinel.conf"));
    const Case cases[] = {
        {"a named pipe", [](const QString& p) { return ::mkfifo(QFile::encodeName(p), 0600) == 0; },
         "it is a named pipe, not a file"},
        // A link to a device would do as well, but a mistake here would write over the device.
        {"a link to a named pipe",
         [&](const QString& p) {
             const QString pipe = dir.filePath(QStringLiteral("pipe"));
             return ::mkfifo(QFile::encodeName(pipe), 0600) == 0 && QFile::link(pipe, p);
         },
         "pipe\u201d, a named pipe, not a file"},
        {"a folder", [](const QString& p) { return QDir().mkdir(p); },
         "it is a folder, not a file"},
        {"200 MiB",
         [](const QString& p) {
             QFile file(p);
             return file.open(QIODevice::WriteOnly) && file.resize(200 << 20);  // a hole
         },
         "more than settings ever take"},
        {"random bytes", [](const QString& p) { return writeFile(p, randomBytes()); },
         "not in a format that can be read back"},
        // Dotfiles kept elsewhere and linked in are the user's settings.
        {"a link to a file elsewhere",
         [&](const QString& p) {
             return QDir().mkpath(QFileInfo(elsewhere).path()) &&
                    writeFile(elsewhere, "[General]\nSavePictureFolder=/\n") &&
                    QFile::link(elsewhere, p);
         },
         nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("settings-%1.conf").arg(++n));
        ASSERT_TRUE(c.make(path));
        const std::string before = stateOf(path);
        Orientation kept, recalled;
        bool mutedThrice = false, mutedAfterLouder = true;
        const std::string err = standardErrorOf([&] {
            // Should the file be opened as it is, a named pipe would hold this up for good.
            deadline::finishWithin(c.what, [&] {
                open(path);
                kept = keep(Qt::Key_B, 30);
                keep(Qt::Key_C, 10);
                QAction* mute = view->interfaceItems().muteItem;
                for (int i = 0; i < 3; ++i) {
                    mute->trigger();
                }
                mutedThrice = mute->isChecked();
                view->louder(nullptr);
                mutedAfterLouder = mute->isChecked();
                view->stores().cameraSettings().setMirror(false);
                QKeyEvent recall(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier);
                view->keyDown(&recall);
                recalled = view->renderer()->camera().end();
                settlePresets();
                window.reset();  // the writes still queued are written
            });
        });
        // Whatever becomes of the file, this run goes by what was set in it.
        EXPECT_TRUE(mutedThrice);
        EXPECT_FALSE(mutedAfterLouder);
        expectPose(recalled, kept);
        if (c.reason) {
            EXPECT_EQ(linesHolding(err, "corvinel:"), 1) << err;
            EXPECT_EQ(linesHolding(err, "was not used"), 1) << err;
            EXPECT_EQ(linesHolding(err, c.reason), 1) << err;
            EXPECT_EQ(linesHolding(err, QFile::encodeName(path).constData()), 1) << err;
            EXPECT_EQ(stateOf(path), before);
        } else {
            EXPECT_EQ(linesHolding(err, "corvinel:"), 0) << err;
            EXPECT_EQ(stateOf(path), before);  // still the link
            QSettings written(elsewhere, QSettings::IniFormat);
            EXPECT_TRUE(written.contains(QStringLiteral("Preset-b")));
            EXPECT_EQ(written.value(QStringLiteral("Sound/Muted")).toString(),
                      QStringLiteral("false"));
            EXPECT_EQ(written.value(QStringLiteral("Camera/Mirror")).toString(),
                      QStringLiteral("false"));
            EXPECT_EQ(written.value(QStringLiteral("SavePictureFolder")).toString(),
                      QStringLiteral("/"));
        }
    }
}

// A write that fails, whether the file could never be written or it turned into something not
// to be written over after the start: each store tells its first failure, and the file stays
// as it was.
TEST_F(Settings, EachStoreTellsItsFirstFailedWriteAndTheFileStaysAsItWas) {
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("plain")), "a file, not a folder\n"));
    struct Case {
        const char* what;
        QString path;
        bool made;  // the file is there, with an entry, at the start
        std::function<bool(const QString&)> afterStart;
        const char* reason;
    };
    const Case cases[] = {
        {"its folder is a file", dir.filePath(QStringLiteral("plain/Corvinel.conf")), false,
         [](const QString&) { return true; }, "is not a folder"},
        {"it turned to random bytes", dir.filePath(QStringLiteral("random.conf")), true,
         [](const QString& p) { return writeFile(p, randomBytes()); },
         "not in a format that can be read back"},
        {"it turned into a named pipe", dir.filePath(QStringLiteral("pipe.conf")), true,
         [](const QString& p) {
             return QFile::remove(p) && ::mkfifo(QFile::encodeName(p), 0600) == 0;
         },
         "it is a named pipe, not a file"},
    };
    const char* const stores[] = {"The viewpoint could not be kept",
                                  "The sound's volume and mute could not be kept",
                                  "The camera's choice and mirroring could not be kept"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.made) {
            ASSERT_TRUE(writeFile(c.path, "[General]\nPreset-a=\"{}\"\n"));
        }
        std::string before;
        const std::string err = standardErrorOf([&] {
            deadline::finishWithin(c.what, [&] {
                open(c.path);
                ASSERT_TRUE(c.afterStart(c.path));
                before = stateOf(c.path);
                // Each store twice: the second failure is not told again.
                keep(Qt::Key_B, 30);
                settlePresets();
                keep(Qt::Key_C, 10);
                settlePresets();
                for (int i = 0; i < 2; ++i) {
                    view->interfaceItems().muteItem->trigger();
                    view->stores().cameraSettings().setMirror(i == 0);
                }
                window.reset();
            });
        });
        for (const char* store : stores) {
            EXPECT_EQ(linesHolding(err, store), 1) << store << "\n" << err;
        }
        EXPECT_EQ(linesHolding(err, c.reason), 3) << err;
        EXPECT_EQ(linesHolding(err, "corvinel:"), 3) << err;
        EXPECT_EQ(stateOf(c.path), before);
    }
}

// The program itself, window and export alike, on a named pipe where its settings file would
// be: it neither waits on it nor writes over it, and says so.
TEST(SettingsLaunch, ANamedPipeForTheSettingsFileHoldsNothingUp) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("config/Corvinel")));
    const QString pipe = work.filePath(QStringLiteral("config/Corvinel/Corvinel.conf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe), 0600), 0);
    const std::string notUsed = "The settings file \u201c" + pipe.toStdString() +
                                "\u201d was not used: it is a named pipe, not a file.";
    const std::vector<std::string> exportArgs = {
        "--export", work.filePath(QStringLiteral("out.mp4")).toStdString(), "--from", "b", "--to",
        "c",        work.filePath(QStringLiteral("none.mp4")).toStdString()};
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, exportArgs}) {
        const bool exporting = !args.empty();
        SCOPED_TRACE(exporting ? "the export" : "the window");
        ChildProcess process;
        ASSERT_TRUE(process.start(
            CORVINEL_EXECUTABLE, args,
            {{"XDG_RUNTIME_DIR", work.path().toStdString()},
             {"XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toStdString()}},
            work.path().toStdString()))
            << process.why();
        EXPECT_TRUE(process.waitFor([&] {
            return process.errorOutput().find(notUsed) != std::string::npos;
        })) << process.errorOutput();
        if (exporting) {
            ASSERT_TRUE(process.waitForFinished());
            EXPECT_EQ(process.exitCode(), 1);
            EXPECT_NE(process.errorOutput().find("no viewpoint is kept on the letter b"),
                      std::string::npos)
                << process.errorOutput();
        } else {
            EXPECT_TRUE(process.running());  // the window is up, from its defaults
            process.kill();
        }
        EXPECT_EQ(process.errorOutput().find("Sanitizer"), std::string::npos)
            << process.errorOutput();
        EXPECT_EQ(stateOf(pipe), "named pipe");
    }
}

}  // namespace
}  // namespace corvinel
