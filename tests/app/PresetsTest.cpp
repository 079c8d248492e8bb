// Viewpoints kept through the keys are the ones the export finds: in the export dialog's glide
// list, and on the command line's --from and --to, read by the program itself from the same
// preferences file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/store/PreferenceStores.h"
#include "app/store/PresetStore.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "support/ChildProcess.h"
#include "support/Deadline.h"

namespace corvinel {
namespace {

#ifdef CORVINEL_SAMPLE_MOVIE
const QString kSample = QStringLiteral(CORVINEL_SAMPLE_MOVIE);
#else
const QString kSample;
#endif

// The fixture is built anew for each test, with its own temporary directory, so neither test sees
// letters the other kept.
class Presets : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip ends SetUp before the window exists and the test body does not run. TearDown
        // still does, and resetting the empty pointer is harmless.
        if (kSample.isEmpty() || !QFile::exists(kSample)) {
            GTEST_SKIP() << "no sample movie (ffmpeg missing at build time)";
        }
        ASSERT_TRUE(work.isValid());
        // Where the program finds its preferences with XDG_CONFIG_HOME set to config.
        ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("config/Corvinel")));
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
        // The store is replaced before a test sends its first key, so the viewpoints are written
        // under the temporary directory, in the file the second test's child process reads.
        view->stores().setPresetStore(std::make_shared<PresetStore>(preferences));
        // The spy is in place before show(), so an early signal is not missed.
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
        // wait() returns only for a new emission, and the signal may already have come while the
        // window was becoming active; ready() is asked first for that case.
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        // The signal also comes when OpenGL could not be set up, so its arrival alone does not
        // prove the renderer usable.
        ASSERT_TRUE(view->renderer()->ready());
    }
    void TearDown() override { window.reset(); }

    // Turns the camera a little and keeps the viewpoint on the letter, as the user does.
    void keep(Qt::Key key, double longitude) {
        view->renderer()->moveCamera(
            [&](Camera& camera) { camera.rotateX(longitude, 5, TimeStamp::current()); });
        QTest::keyClick(view, key, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    }

    // Declared first because the initializer of preferences uses it, and destroyed last, after the
    // window and the path.
    QTemporaryDir work;
    const QString preferences = work.filePath(QStringLiteral("config/Corvinel/Corvinel.conf"));
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

TEST_F(Presets, TheExportDialogOffersTheLettersKeptThroughTheKeys) {
    keep(Qt::Key_B, 20);
    keep(Qt::Key_C, -30);
    ASSERT_TRUE(view->sources().openMovie(kSample)) << view->failures().last().toStdString();
    view->interfaceItems().exportMovieItem->trigger();
    QDialog* options = nullptr;
    ASSERT_TRUE(deadline::waitUntil([&] {
        // Runs the event loop between looks, so that the dialog can appear; each round finds it
        // afresh and leaves the result in options.
        QTest::qWait(5);
        options = window->findChild<QDialog*>(QStringLiteral("exportDialog"));
        return options && options->isVisible();
    }));
    auto* from = options->findChild<QComboBox*>(QStringLiteral("fromBox"));
    auto* to = options->findChild<QComboBox*>(QStringLiteral("toBox"));
    auto* glide = options->findChild<QAbstractButton*>(QStringLiteral("glideButton"));
    ASSERT_TRUE(from && to && glide);
    EXPECT_TRUE(glide->isEnabled());
    for (QComboBox* box : {from, to}) {
        ASSERT_EQ(box->count(), 2) << box->objectName().toStdString();
        EXPECT_EQ(box->itemText(0), QStringLiteral("b"));
        EXPECT_EQ(box->itemText(1), QStringLiteral("c"));
    }
    // With two letters kept the boxes start on different ends, b to c, not both on the first
    // entry.
    EXPECT_EQ(from->currentText(), QStringLiteral("b"));
    EXPECT_EQ(to->currentText(), QStringLiteral("c"));
    options->reject();
}

TEST_F(Presets, TheCommandLinesExportFindsTheViewpointsKeptThroughTheKeys) {
    keep(Qt::Key_B, 20);
    keep(Qt::Key_C, -30);
    // From here view dangles and must not be used; TearDown's second reset does nothing.
    window.reset();  // the store finishes its writes as it goes
    ASSERT_TRUE(QFileInfo(preferences).isFile());

    const QString out = work.filePath(QStringLiteral("out.mp4"));
    ChildProcess process;
    ASSERT_TRUE(process.start(
        CORVINEL_EXECUTABLE,
        {"--export", QFile::encodeName(out).toStdString(), "--from", "b", "--to", "c", "--size",
         "160x120", "--length", "4", QFile::encodeName(kSample).toStdString()},
        {{"XDG_RUNTIME_DIR", work.path().toStdString()},
         {"XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toStdString()}},
        work.path().toStdString()))
        << process.why();
    // An export of the sample movie takes a while under the sanitizers.
    ASSERT_TRUE(process.waitForFinished(std::chrono::seconds(120))) << process.errorOutput();
    EXPECT_TRUE(process.exitedNormally());
    EXPECT_EQ(process.exitCode(), 0) << process.errorOutput();
    // QFileInfo gives size 0 for a file that does not exist, so this catches a missing film as
    // well as an empty one.
    EXPECT_GT(QFileInfo(out).size(), 0);
    // Some sanitizer reports leave the exit code at 0, so the error output is searched too.
    EXPECT_EQ(process.errorOutput().find("Sanitizer"), std::string::npos) << process.errorOutput();
}

}  // namespace
}  // namespace corvinel
