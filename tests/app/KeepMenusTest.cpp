// Save Picture… and Export Movie… from the File menu, on the build's sample movie, through
// their dialogs as a user goes through them.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/MyView.h"
#include "app/MyWindow.h"
#include "app/TrailRenderer.h"
#include "support/Deadline.h"
#include "support/RendererHooks.h"

namespace corvinel {
namespace {

#ifdef CORVINEL_SAMPLE_MOVIE
const QString kSample = QStringLiteral(CORVINEL_SAMPLE_MOVIE);
#else
const QString kSample;
#endif

class KeepMenus : public ::testing::Test {
protected:
    void SetUp() override {
        if (kSample.isEmpty() || !QFile::exists(kSample)) {
            GTEST_SKIP() << "no sample movie (ffmpeg missing at build time)";
        }
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->setQuietFailures(true);
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(view->openGLReady() || ready.wait(20000));
    }
    void TearDown() override { window.reset(); }
    QAction* action(const char* name) {
        return window->findChild<QAction*>(QString::fromLatin1(name));
    }
    // The dialog of that name, once it shows.
    template <typename Dialog>
    Dialog* dialog(const char* name) {
        Dialog* found = nullptr;
        EXPECT_TRUE(deadline::waitUntil([&] {
            QTest::qWait(5);
            found = window->findChild<Dialog*>(QString::fromLatin1(name));
            return found && found->isVisible();
        })) << name;
        return found;
    }

    // As typed into the dialog's name field, which has the focus (selectFile leaves a field
    // with the focus as it is).
    static void typeName(QFileDialog* dialog, const QString& name) {
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        field->setText(name);
    }

    QTemporaryDir dir;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

TEST_F(KeepMenus, SavePictureAtTwiceTheViewsSize) {
    ASSERT_TRUE(view->openMovie(kSample));
    ASSERT_TRUE(deadline::waitUntil([&] {
        QTest::qWait(5);
        return RendererHooks::trailSize(*view->renderer()) > 0;
    }));
    action("actionSavePicture")->trigger();
    auto* save = dialog<QFileDialog>("savePictureDialog");
    ASSERT_NE(save, nullptr);
    const QStringList filters = save->nameFilters();
    ASSERT_EQ(filters.size(), 3);
    save->selectNameFilter(filters.at(1));
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    save->setDirectory(dir.path());
    typeName(save, QStringLiteral("picture.png"));
    static_cast<QDialog*>(save)->accept();
    const QImage saved(path);
    ASSERT_FALSE(saved.isNull()) << view->lastFailure().toStdString();
    const SizeF size = view->renderer()->surfaceSize();
    EXPECT_EQ(saved.width(), 2 * static_cast<int>(size.width));
    EXPECT_EQ(saved.height(), 2 * static_cast<int>(size.height));
}

TEST_F(KeepMenus, ExportMovieOnlyForAMovieAndThroughItsDialogs) {
    QAction* item = action("actionExportMovie");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled());  // no source yet
    ASSERT_TRUE(view->openMovie(kSample));
    EXPECT_TRUE(item->isEnabled());

    item->trigger();
    auto* options = dialog<QDialog>("exportDialog");
    ASSERT_NE(options, nullptr);
    auto* sizes = options->findChild<QComboBox*>(QStringLiteral("sizeBox"));
    ASSERT_NE(sizes, nullptr);
    ASSERT_EQ(sizes->count(), 4);
    sizes->setCurrentIndex(3);  // the movie's own
    options->accept();
    auto* save = dialog<QFileDialog>("exportFileDialog");
    ASSERT_NE(save, nullptr);
    const QString path = dir.filePath(QStringLiteral("trail.mp4"));
    save->setDirectory(dir.path());
    typeName(save, QStringLiteral("trail.mp4"));
    QSignalSpy ended(view, &MyView::exportEnded);
    static_cast<QDialog*>(save)->accept();
    ASSERT_NE(view->currentExport(), nullptr) << view->lastFailure().toStdString();
    EXPECT_EQ(view->currentExport()->width(), 640);
    EXPECT_EQ(view->currentExport()->height(), 480);
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("exportProgress")), nullptr);
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_TRUE(ended.first().first().toBool()) << view->lastFailure().toStdString();
    EXPECT_TRUE(QFileInfo(path).size() > 0);
    EXPECT_EQ(view->currentExport(), nullptr);

    view->disposeVideo();
    EXPECT_FALSE(item->isEnabled());
}

}  // namespace
}  // namespace corvinel
