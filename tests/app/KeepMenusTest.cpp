// Save Picture…, Save Picture Now, Export Movie… and Open Recent from the File menu, on the build's
// sample movie, through their dialogs as a user goes through them.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/export/ExportControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/MyWindow.h"
#include "app/store/FolderPreferences.h"
#include "app/store/PreferenceStores.h"
#include "app/store/RecentMovies.h"
#include "app/store/SettingsFile.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "sources/Movie.h"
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
        ASSERT_NO_FATAL_FAILURE(makeWindow());
    }
    void TearDown() override { window.reset(); }
    // A window as a run makes it; with a settings file, its stores keep to that file.
    void makeWindow(const QString& settings = QString()) {
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
        if (!settings.isEmpty()) {
            view->stores().setSettingsFile(std::make_shared<SettingsFile>(settings));
        }
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
    }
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
    ASSERT_TRUE(view->sources().openMovie(kSample));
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
    ASSERT_FALSE(saved.isNull()) << view->failures().last().toStdString();
    const SizeF size = view->renderer()->surfaceSize();
    EXPECT_EQ(saved.width(), 2 * static_cast<int>(size.width));
    EXPECT_EQ(saved.height(), 2 * static_cast<int>(size.height));
}

// Each save dialog opens in the folder that its kind of file was last saved in, in this run and
// the next.
TEST_F(KeepMenus, SaveDialogsOpenWhereTheirKindWasLastSaved) {
    const QString settings = dir.filePath(QStringLiteral("settings.conf"));
    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    const QString movies = dir.filePath(QStringLiteral("movies"));
    ASSERT_TRUE(QDir().mkdir(pictures));
    ASSERT_TRUE(QDir().mkdir(movies));
    ASSERT_NO_FATAL_FAILURE(makeWindow(settings));
    ASSERT_TRUE(view->sources().openMovie(kSample));
    // The save dialog of Save Picture, or of Export Movie once its options are accepted.
    auto saveDialog = [&](bool picture) -> QFileDialog* {
        action(picture ? "actionSavePicture" : "actionExportMovie")->trigger();
        if (!picture) {
            QDialog* options = dialog<QDialog>("exportDialog");
            if (!options) {
                return nullptr;
            }
            options->accept();
        }
        return dialog<QFileDialog>(picture ? "savePictureDialog" : "exportFileDialog");
    };
    // The dialog is accepted with that file, or cancelled; either way it is gone after.
    auto close = [&](QPointer<QFileDialog> save, const QString& file) {
        if (file.isEmpty()) {
            save->reject();
        } else {
            save->setDirectory(QFileInfo(file).path());
            typeName(save, QFileInfo(file).fileName());
            static_cast<QDialog*>(save.data())->accept();
        }
        EXPECT_TRUE(deadline::waitUntil([&] {
            QTest::qWait(5);
            return save.isNull();
        }));
    };
    // Where it opens.
    auto opensIn = [&](bool picture) {
        QFileDialog* save = saveDialog(picture);
        if (!save) {
            return std::string();
        }
        const std::string folder = save->directory().absolutePath().toStdString();
        close(save, QString());
        return folder;
    };

    const QString picture = QDir(pictures).filePath(QStringLiteral("kept.png"));
    close(saveDialog(true), picture);
    ASSERT_TRUE(QFileInfo::exists(picture)) << view->failures().last().toStdString();
    // The export is cancelled at once: its folder was kept as its file was chosen.
    QSignalSpy ended(&view->exports(), &ExportControl::exportEnded);
    close(saveDialog(false), QDir(movies).filePath(QStringLiteral("kept.mp4")));
    ASSERT_NE(view->exports().current(), nullptr) << view->failures().last().toStdString();
    view->exports().current()->cancel();
    ASSERT_TRUE(ended.wait(20000));

    EXPECT_EQ(opensIn(true), pictures.toStdString());
    EXPECT_EQ(opensIn(false), movies.toStdString());

    ASSERT_NO_FATAL_FAILURE(makeWindow(settings));  // the next run
    ASSERT_TRUE(view->sources().openMovie(kSample));
    EXPECT_EQ(opensIn(true), pictures.toStdString());
    EXPECT_EQ(opensIn(false), movies.toStdString());
}

// Cancel in the export's progress dialog stops it with nothing written and nothing said: the
// user's own cancel is no failure.
TEST_F(KeepMenus, ACancelledExportSaysNothing) {
    ASSERT_TRUE(view->sources().openMovie(kSample));
    action("actionExportMovie")->trigger();
    QDialog* options = dialog<QDialog>("exportDialog");
    ASSERT_NE(options, nullptr);
    // Passes enough that it is still under way when cancelled.
    auto* passes = options->findChild<QSpinBox*>(QStringLiteral("passesBox"));
    ASSERT_NE(passes, nullptr);
    passes->setValue(passes->maximum());
    options->accept();
    QPointer<QFileDialog> save = dialog<QFileDialog>("exportFileDialog");
    ASSERT_NE(save, nullptr);
    const QString target = dir.filePath(QStringLiteral("cancelled.mp4"));
    save->setDirectory(dir.path());
    typeName(save, QStringLiteral("cancelled.mp4"));
    static_cast<QDialog*>(save.data())->accept();
    auto* progress = dialog<QProgressDialog>("exportProgress");
    ASSERT_NE(progress, nullptr) << view->failures().last().toStdString();

    QSignalSpy failed(&view->exports(), &ExportControl::failed);
    QSignalSpy ended(&view->exports(), &ExportControl::exportEnded);
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    EXPECT_EQ(failed.count(), 0) << failed.at(0).at(0).toString().toStdString();
    EXPECT_TRUE(view->failures().last().isEmpty()) << view->failures().last().toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(KeepMenus, ExportMovieOnlyForAMovieAndThroughItsDialogs) {
    QAction* item = action("actionExportMovie");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled());  // no source yet
    ASSERT_TRUE(view->sources().openMovie(kSample));
    EXPECT_TRUE(item->isEnabled());
    view->sources().setStride(10);
    view->sources().setSpeed(0.5);

    item->trigger();
    auto* options = dialog<QDialog>("exportDialog");
    ASSERT_NE(options, nullptr);
    auto* sizes = options->findChild<QComboBox*>(QStringLiteral("sizeBox"));
    ASSERT_NE(sizes, nullptr);
    ASSERT_EQ(sizes->count(), 4);
    sizes->setCurrentIndex(3);  // the movie's own
    // The stride offered is the view's; another one chosen is the export's.
    auto* strides = options->findChild<QComboBox*>(QStringLiteral("strideBox"));
    ASSERT_NE(strides, nullptr);
    EXPECT_EQ(strides->currentData().toInt(), 10);
    strides->setCurrentIndex(strides->findData(5));
    // So is the speed.
    auto* speeds = options->findChild<QComboBox*>(QStringLiteral("speedBox"));
    ASSERT_NE(speeds, nullptr);
    EXPECT_EQ(speeds->currentData().toDouble(), 0.5);
    speeds->setCurrentIndex(speeds->findData(2.0));
    options->accept();
    auto* save = dialog<QFileDialog>("exportFileDialog");
    ASSERT_NE(save, nullptr);
    const QString path = dir.filePath(QStringLiteral("trail.mp4"));
    save->setDirectory(dir.path());
    typeName(save, QStringLiteral("trail.mp4"));
    QSignalSpy ended(&view->exports(), &ExportControl::exportEnded);
    static_cast<QDialog*>(save)->accept();
    ASSERT_NE(view->exports().current(), nullptr) << view->failures().last().toStdString();
    EXPECT_EQ(view->exports().current()->width(), 640);
    EXPECT_EQ(view->exports().current()->height(), 480);
    EXPECT_EQ(view->exports().current()->look().stride, 5);
    EXPECT_EQ(view->exports().current()->speed(), 2.0);
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("exportProgress")), nullptr);
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_TRUE(ended.first().first().toBool()) << view->failures().last().toStdString();
    EXPECT_TRUE(QFileInfo(path).size() > 0);
    EXPECT_EQ(view->exports().current(), nullptr);

    view->sources().disposeSource();
    EXPECT_FALSE(item->isEnabled());
}

// Save Picture Now writes at once under the name Save Picture offers: the movie's name and the
// position of the picture in front, in the folder last saved in, never over an earlier one.
TEST_F(KeepMenus, SavePictureNowWritesUnderTheOfferedNameNeverOverAnother) {
    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkdir(pictures));
    ASSERT_NO_FATAL_FAILURE(makeWindow(dir.filePath(QStringLiteral("settings.conf"))));
    view->stores().folderPreferences().setFolderOf(FolderPreferences::Kind::Picture,
                                                   QDir(pictures).filePath(QStringLiteral("a")));
    ASSERT_TRUE(view->sources().openMovie(kSample));
    ASSERT_TRUE(deadline::waitUntil([&] {
        QTest::qWait(5);
        return view->renderer()->frontPosition() >= 0;  // a picture is in front
    }));
    view->sources().playPause();
    ASSERT_TRUE(view->sources().paused());
    // A slow display may still show a picture that was due before the pause: the picture in
    // front is put where it stays.
    view->sources().movie()->goTo(0.5, static_cast<int>(view->renderer()->look().length));
    ASSERT_TRUE(deadline::waitUntil([&] {
        QTest::qWait(5);
        return view->renderer()->frontPosition() >= 0.5;
    }));

    QSignalSpy saved(&view->exports(), &ExportControl::pictureSaved);
    const QString offered = view->exports().proposedPictureFile();
    action("actionSavePictureNow")->trigger();
    ASSERT_EQ(saved.count(), 1) << view->failures().last().toStdString();
    const QString first = saved.at(0).at(0).toString();
    EXPECT_EQ(first.toStdString(), offered.toStdString());
    EXPECT_EQ(QFileInfo(first).absolutePath().toStdString(), pictures.toStdString());
    const QString stem = QFileInfo(first).completeBaseName();
    const QRegularExpression named(
        QRegularExpression::escape(QFileInfo(kSample).completeBaseName()) +
        QStringLiteral(" \\d\\d-\\d\\d-\\d\\d\\.\\d\\d"));
    EXPECT_TRUE(named.match(stem).hasMatch()) << stem.toStdString();
    EXPECT_FALSE(QImage(first).isNull());

    window->activateWindow();  // a menu's key works in the active window
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(saved.count(), 2);
    EXPECT_EQ(saved.at(1).at(0).toString(),
              QDir(pictures).filePath(stem + QStringLiteral(" 2.png")));

    action("actionSavePicture")->trigger();
    QPointer<QFileDialog> save = dialog<QFileDialog>("savePictureDialog");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->directory().absolutePath().toStdString(), pictures.toStdString());
    auto* field = save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text().toStdString(), (stem + QStringLiteral(" 3.png")).toStdString());
    save->reject();
}

// The movies opened, however, are listed newest first in this run and the next; one that has
// gone is taken off with a message when chosen; File ▸ Open starts beside the newest.
TEST_F(KeepMenus, OpenRecentListsTheMoviesOpenedAndOpenStartsBesideTheNewest) {
    const QString settings = dir.filePath(QStringLiteral("settings.conf"));
    const QString movies = dir.filePath(QStringLiteral("movies"));
    ASSERT_TRUE(QDir().mkdir(movies));
    const QString first = QDir(movies).filePath(QStringLiteral("first & only.mp4"));
    const QString second = QDir(movies).filePath(QStringLiteral("second.mp4"));
    ASSERT_TRUE(QFile::copy(kSample, first));
    ASSERT_TRUE(QFile::copy(kSample, second));
    ASSERT_NO_FATAL_FAILURE(makeWindow(settings));
    ASSERT_TRUE(view->sources().openMovie(first));
    ASSERT_TRUE(view->sources().openMovie(second));
    ASSERT_TRUE(view->sources().openMovie(first));  // listed already: it moves up

    ASSERT_NO_FATAL_FAILURE(makeWindow(settings));  // the next run
    auto* menu = window->findChild<QMenu*>(QStringLiteral("menuOpenRecent"));
    ASSERT_NE(menu, nullptr);
    // What the submenu lists as it opens: each movie's item text and its file.
    auto listed = [&] {
        emit menu->aboutToShow();
        std::vector<std::pair<std::string, std::string>> items;
        for (QAction* item : menu->actions()) {
            if (!item->isSeparator() && !item->data().isNull()) {
                items.emplace_back(item->text().toStdString(),
                                   QFile::decodeName(item->data().toByteArray()).toStdString());
            }
        }
        return items;
    };
    using Items = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(listed(), (Items{{"&1 first && only.mp4", first.toStdString()},
                               {"&2 second.mp4", second.toStdString()}}));

    action("actionOpen")->trigger();
    QPointer<QFileDialog> open = dialog<QFileDialog>("openDialog");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->directory().absolutePath(), movies);
    open->reject();

    // Gone since: chosen, it is taken off and a message names it; the current movie stays.
    ASSERT_TRUE(QFile::remove(first));
    menu->actions().at(0)->trigger();
    EXPECT_TRUE(view->failures().last().contains(first)) << view->failures().last().toStdString();
    EXPECT_EQ(listed(), (Items{{"&1 second.mp4", second.toStdString()}}));

    // Still there: chosen, it opens as File ▸ Open would.
    menu->actions().at(0)->trigger();
    EXPECT_TRUE(deadline::waitUntil([&] {
        QTest::qWait(5);
        return view->sources().moviePath() == QFile::encodeName(second);
    }));

    auto* clear = menu->findChild<QAction*>(QStringLiteral("clearRecentItem"));
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    EXPECT_TRUE(listed().empty());
    clear = menu->findChild<QAction*>(QStringLiteral("clearRecentItem"));
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isEnabled());
}

// The list's own rules, on a file of its own: ten at most, newest first, none twice, a
// relative name made absolute, and entries it did not write left out.
TEST(RecentMovies, KeepsTheTenNewestOnceEachByTheirAbsoluteNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings = dir.filePath(QStringLiteral("settings.conf"));
    {
        QSettings raw(settings, QSettings::IniFormat);
        raw.setValue(QStringLiteral("RecentMovies"),
                     QVariantList{QByteArray("relative.mp4"), QByteArray("/kept.mp4")});
    }
    RecentMovies recent(settings);
    EXPECT_EQ(recent.files(), std::vector<QByteArray>{QByteArray("/kept.mp4")});
    for (int i = 0; i < 12; ++i) {
        recent.add("/movie" + QByteArray::number(i) + ".mp4");
    }
    recent.add("/movie5.mp4");
    recent.add("here.mp4");
    const std::vector<QByteArray> expected{QFile::encodeName(QDir::currentPath()) + "/here.mp4",
                                           "/movie5.mp4",
                                           "/movie11.mp4",
                                           "/movie10.mp4",
                                           "/movie9.mp4",
                                           "/movie8.mp4",
                                           "/movie7.mp4",
                                           "/movie6.mp4",
                                           "/movie4.mp4",
                                           "/movie3.mp4"};
    EXPECT_EQ(recent.files(), expected);
    EXPECT_EQ(RecentMovies(settings).files(), expected);  // as the next run reads them
    recent.remove("/movie5.mp4");
    EXPECT_EQ(recent.files().size(), expected.size() - 1);
    recent.clear();
    EXPECT_TRUE(RecentMovies(settings).files().empty());
}

}  // namespace
}  // namespace corvinel
