// The application shell on a real window under Xvfb: the interface the window builds, file
// drops and the open dialog, files handed over at launch and by later launches, quitting,
// and the window fit applied to the window itself.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/CommandLine.h"
#include "app/shell/MyWindow.h"
#include "app/shell/SingleInstance.h"
#include "app/store/PreferenceStores.h"
#include "app/store/SettingsFile.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "app/view/Timeline.h"
#include "core/Camera.h"
#include "core/Identity.h"
#include "core/Manual.h"
#include "sources/Movie.h"
#include "support/ChildProcess.h"
#include "support/Clips.h"

namespace corvinel {
namespace {

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<MyWindow>();
        view = window->view();
        view->failures().setQuiet(true);
    }
    void TearDown() override { window.reset(); }

    // A file that exists and is readable but is no movie: opening it fails and the failure
    // names it, which shows that it was opened.
    QString notAMovie(const QString& name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a movie\n");
        return path;
    }
    // The same under a name that QString may not hold; empty when it could not be made.
    static QByteArray notAMovieNamed(const QByteArray& path) {
        std::FILE* f = std::fopen(path.constData(), "wb");
        if (!f) {
            return {};
        }
        std::fputs("not a movie\n", f);
        std::fclose(f);
        return path;
    }
    // Opens from the window are probed in the background: told once the probe has ended.
    bool triedToOpen(const QString& path) {
        return QTest::qWaitFor(
            [&] { return view->failures().last().contains(QFileInfo(path).fileName()); }, 20000);
    }

    void showAndSetUp() {
        QSignalSpy ready(view, &MyView::openGLInitialized);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(view->renderer()->ready() || ready.wait(20000));
        ASSERT_TRUE(view->renderer()->ready());
    }

    QAction* action(const char* name) {
        auto* a = window->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    QTemporaryDir dir;
    std::unique_ptr<MyWindow> window;
    MyView* view = nullptr;
};

TEST_F(Shell, WindowGivesTheViewEveryInterfaceReference) {
    QAction* const sizes[] = {
        view->interfaceItems().halfSizeItem, view->interfaceItems().normalSizeItem,
        view->interfaceItems().doubleSizeItem, view->interfaceItems().fillScreenItem};
    QAction* const modes[] = {view->interfaceItems().normalModeItem,
                              view->interfaceItems().stackedModeItem,
                              view->interfaceItems().spinningModeItem};
    int sizesOn = 0;
    int modesOn = 0;
    for (QAction* a : sizes) {
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isCheckable());
        sizesOn += a->isChecked();
    }
    for (QAction* a : modes) {
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isCheckable());
        modesOn += a->isChecked();
    }
    EXPECT_EQ(sizesOn, 1);
    EXPECT_EQ(modesOn, 1);
    EXPECT_TRUE(view->interfaceItems().normalModeItem->isChecked());
    EXPECT_FALSE(view->renderer()->look().spinning());

    ASSERT_NE(view->interfaceItems().infoPanel, nullptr);
    EXPECT_TRUE(view->interfaceItems().infoPanel->isWindow());
    EXPECT_EQ(view->interfaceItems().infoPanel->windowType(), Qt::Tool);
    const QPointer<QLineEdit> fields[] = {
        view->interfaceItems().quickTimeSizeField, view->interfaceItems().quickTimeRateField,
        view->interfaceItems().quickTimeCountField, view->interfaceItems().openGLSizeField,
        view->interfaceItems().openGLRateField};
    for (const auto& field : fields) {
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->isReadOnly());
        EXPECT_EQ(field->window(), view->interfaceItems().infoPanel.data());
    }
    // The view is the window's content, above the timeline.
    EXPECT_EQ(view->parentWidget(), window->centralWidget());
    EXPECT_EQ(window->timeline()->parentWidget(), window->centralWidget());
}

// The view's keys (letters, comma, period, space, arrows, Escape) must reach it: a menu
// shortcut on one of them would take it first.
TEST_F(Shell, MenuShortcutsLeaveThePlainKeysToTheView) {
    const auto actions = window->findChildren<QAction*>();
    ASSERT_GE(actions.size(), 15);
    for (QAction* a : actions) {
        for (const QKeySequence& seq : a->shortcuts()) {
            const QKeyCombination first = seq[0];
            EXPECT_TRUE(first.keyboardModifiers() & Qt::ControlModifier)
                << a->objectName().toStdString() << " " << seq.toString().toStdString();
        }
    }
    EXPECT_EQ(action("actionOpen")->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(action("actionQuit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// Each menu item reaches its command with itself as the sender.
TEST_F(Shell, MenuItemsReachTheViewWithThemselves) {
    action("actionStackedMode")->trigger();
    EXPECT_TRUE(view->interfaceItems().stackedModeItem->isChecked());
    EXPECT_FALSE(view->interfaceItems().normalModeItem->isChecked());
    action("actionSpinningMode")->trigger();
    EXPECT_TRUE(view->renderer()->look().spinning());
    EXPECT_FALSE(view->interfaceItems().stackedModeItem->isChecked());

    const uint32_t length = view->renderer()->look().length;
    action("actionIncreaseLength")->trigger();
    EXPECT_GT(view->renderer()->look().length, length);
    action("actionDecreaseLength")->trigger();
    EXPECT_EQ(view->renderer()->look().length, length);

    view->renderer()->changeLook([&](TrailLook& look) { look.source = {640, 480}; });
    action("actionHalfSize")->trigger();
    EXPECT_TRUE(view->interfaceItems().halfSizeItem->isChecked());
    EXPECT_FALSE(view->interfaceItems().normalSizeItem->isChecked());
}

struct DragCase {
    const char* name;
    QStringList files;  // names in the test folder; "http:" marks a remote URL
    bool acceptedAtEntry;
};
void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.name;
}

class Drags : public Shell, public ::testing::WithParamInterface<DragCase> {
protected:
    // Straight to the view's handlers: QApplication routes moves and drops only to the target
    // of a drag in progress, and there is none here.
    void deliver(QEvent& event) { static_cast<QObject*>(view)->event(&event); }
};

TEST_P(Drags, EntryJudgesUpdatesAcceptDropOpensTheFirst) {
    const DragCase& c = GetParam();
    showAndSetUp();  // a movie can only be opened once the view can show it
    QList<QUrl> urls;
    QString first;
    for (const QString& name : c.files) {
        if (name.startsWith(QStringLiteral("http:"))) {
            urls.append(QUrl(name));
            continue;
        }
        const QString path =
            name.startsWith(QStringLiteral("missing")) ? dir.filePath(name) : notAMovie(name);
        if (first.isEmpty()) {
            first = path;
        }
        urls.append(QUrl::fromLocalFile(path));
    }
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(10, 10);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    deliver(enter);
    EXPECT_EQ(enter.isAccepted(), c.acceptedAtEntry);
    if (c.acceptedAtEntry) {
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    }

    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    move.ignore();
    deliver(move);
    EXPECT_TRUE(move.isAccepted());

    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    deliver(drop);
    if (first.isEmpty()) {
        EXPECT_FALSE(drop.isAccepted());
        EXPECT_TRUE(view->failures().last().isEmpty());
    } else {
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_TRUE(triedToOpen(first)) << view->failures().last().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Drags,
    ::testing::Values(DragCase{"OneReadableFile", {"one.mp4"}, true},
                      DragCase{"TwoFiles", {"first.mp4", "second.mp4"}, false},
                      DragCase{"MissingFile", {"missing.mp4"}, false},
                      DragCase{"RemoteUrlOnly", {"http://example.com/a.mp4"}, false},
                      DragCase{"RemoteUrlBesideAFile", {"http://example.com/a.mp4", "b.mp4"}, true},
                      DragCase{"Nothing", {}, false}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

// A drop is taken as a copy, or a link when that is all the drag offers, never as a move
// (some file managers delete the source after one), whatever the drag proposes.
TEST_F(Shell, ADropIsACopyOrALinkNeverAMove) {
    showAndSetUp();
    const QString path = notAMovie(QStringLiteral("dropped.mp4"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    struct Case {
        const char* name;
        Qt::DropActions offered;
        Qt::KeyboardModifiers modifiers;  // Shift proposes a move, Ctrl+Shift a link
        Qt::DropAction taken;             // IgnoreAction: refused
    };
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const Case cases[] = {
        {"a copy proposed", all, Qt::NoModifier, Qt::CopyAction},
        {"a move proposed", all, Qt::ShiftModifier, Qt::CopyAction},
        {"a link proposed", all, Qt::ControlModifier | Qt::ShiftModifier, Qt::LinkAction},
        {"a move or a link offered", Qt::MoveAction | Qt::LinkAction, Qt::ShiftModifier,
         Qt::LinkAction},
        {"only a move offered", Qt::MoveAction, Qt::NoModifier, Qt::IgnoreAction},
    };
    const QPoint at(10, 10);
    const auto deliver = [&](QEvent& event) { static_cast<QObject*>(view)->event(&event); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool taken = c.taken != Qt::IgnoreAction;
        QDragEnterEvent enter(at, c.offered, &data, Qt::LeftButton, c.modifiers);
        deliver(enter);
        EXPECT_EQ(enter.isAccepted(), taken);
        QDragMoveEvent move(at, c.offered, &data, Qt::LeftButton, c.modifiers);
        deliver(move);
        EXPECT_EQ(move.isAccepted(), taken);
        QDropEvent drop(QPointF(at), c.offered, &data, Qt::LeftButton, c.modifiers);
        deliver(drop);
        EXPECT_EQ(drop.isAccepted(), taken);
        if (taken) {
            EXPECT_EQ(enter.dropAction(), c.taken);
            EXPECT_EQ(move.dropAction(), c.taken);
            EXPECT_EQ(drop.dropAction(), c.taken);
        }
    }
    EXPECT_TRUE(triedToOpen(path)) << view->failures().last().toStdString();
}

// Window ▸ Keys lists the manual's own keys (F1 too), About names the version, and a letter with
// no viewpoint kept on it says how to keep one, in a note over the view.
TEST_F(Shell, HelpShowsTheManualsKeysAndALetterWithNothingKeptSaysHowToKeepOne) {
    view->stores().setSettingsFile(
        std::make_shared<SettingsFile>(dir.filePath(QStringLiteral("settings.conf"))));
    showAndSetUp();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));

    QTest::keyClick(view, Qt::Key_F1);
    auto* keys = window->findChild<QDialog*>(QStringLiteral("keysDialog"));
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(keys->isVisible());
    const QString shown = keys->findChild<QTextBrowser*>(QStringLiteral("keysText"))->toPlainText();
    size_t listed = 0;
    for (const manual::Section& section : programManual().sections) {
        if (section.title == "Keys") {
            for (const manual::Item& item : section.items) {
                EXPECT_TRUE(shown.contains(QString::fromStdString(item.term))) << item.term;
                EXPECT_TRUE(shown.contains(QString::fromStdString(item.text))) << item.text;
                ++listed;
            }
        }
    }
    EXPECT_GT(listed, 10u);
    keys->hide();
    action("actionKeys")->trigger();  // the same window again
    EXPECT_EQ(window->findChildren<QDialog*>(QStringLiteral("keysDialog")).size(), 1);

    action("actionAbout")->trigger();
    auto* about = window->findChild<QMessageBox*>(QStringLiteral("aboutBox"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->text().contains(QLatin1String(identity::kVersion)))
        << about->text().toStdString();
    about->close();

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
    QTest::keyClick(view, Qt::Key_B);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text().toStdString(),
              "Nothing kept on b: Ctrl+Alt+Super+b keeps the view there");
}

TEST_F(Shell, OpenShowsAWindowModalDialogThatOpensTheChosenFile) {
    showAndSetUp();
    const QString path = notAMovie(QStringLiteral("chosen.mov"));
    action("actionOpen")->trigger();  // returns at once: the dialog does not block
    auto* dialog = window->findChild<QFileDialog*>(QStringLiteral("openDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Movies first, everything second.
    const QStringList filters = dialog->nameFilters();
    ASSERT_EQ(filters.size(), 2) << filters.join(QStringLiteral(" | ")).toStdString();
    for (const char* pattern : {"*.mp4", "*.mkv", "*.mov", "*.webm", "*.avi"}) {
        EXPECT_TRUE(filters.at(0).startsWith(QStringLiteral("Movie files (")) &&
                    filters.at(0)
                        .split(QRegularExpression(QStringLiteral("[ ()]")))
                        .contains(QLatin1String(pattern)))
            << pattern << " in " << filters.at(0).toStdString();
    }
    // Numbered pictures open their sequence.
    EXPECT_TRUE(filters.at(0).contains(QStringLiteral(" *.png")) &&
                filters.at(0).contains(QStringLiteral(" *.tif")))
        << filters.at(0).toStdString();
    EXPECT_EQ(filters.at(1), QStringLiteral("All files (*)"));
    EXPECT_EQ(dialog->selectedNameFilter(), filters.at(0));
    EXPECT_TRUE(view->failures().last().isEmpty());
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
    EXPECT_TRUE(triedToOpen(path)) << view->failures().last().toStdString();
}

TEST_F(Shell, CancellingTheOpenDialogOpensNothing) {
    showAndSetUp();
    action("actionOpen")->trigger();
    QPointer<QFileDialog> dialog = window->findChild<QFileDialog*>(QStringLiteral("openDialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(notAMovie(QStringLiteral("listed.mov")));
    dialog->reject();
    EXPECT_TRUE(view->failures().last().isEmpty());
    // Not left behind as a hidden child: each command makes a fresh dialog.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(Shell, FileHandedOverAtLaunchOpensOnceOpenGLIsSetUp) {
    const QString path = notAMovie(QStringLiteral("launch.mp4"));
    window->openFile(QFile::encodeName(path));
    EXPECT_TRUE(view->failures().last().isEmpty());  // not yet: the view cannot show it
    showAndSetUp();
    EXPECT_TRUE(triedToOpen(path)) << view->failures().last().toStdString();

    // After the set-up a file opens at once.
    const QString later = notAMovie(QStringLiteral("later.mp4"));
    window->openFile(QFile::encodeName(later));
    EXPECT_TRUE(triedToOpen(later)) << view->failures().last().toStdString();
}

TEST_F(Shell, FileHandedOverIsDroppedWhenOpenGLFails) {
    window->openFile(QFile::encodeName(notAMovie(QStringLiteral("launch.mp4"))));
    emit view->openGLInitialized(false);
    EXPECT_TRUE(view->failures().last().isEmpty());
    // Nor is it kept for a later success.
    emit view->openGLInitialized(true);
    EXPECT_TRUE(view->failures().last().isEmpty());
}

// A movie handed over is probed beside the one playing: the call returns at once, the
// playing movie and the title stay until the new one is ready, a later open supersedes an
// earlier one still being probed, and a file that is refused leaves what plays.
TEST_F(Shell, HandedOverMoviesAreProbedBesideThePlayingOneAndTheLastOneWins) {
    showAndSetUp();
    auto makeMovie = [&](const char* name) {
        const QString path = dir.filePath(QLatin1String(name));
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=25 -t 1 "
            "-c:v mpeg4 '" +
            path.toStdString() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    };
    const QString first = makeMovie("first.mp4");
    const QString second = makeMovie("second.mp4");
    const QString third = makeMovie("third.mp4");
    ASSERT_TRUE(view->sources().openMovie(first)) << view->failures().last().toStdString();
    Movie* playing = view->sources().movie();
    QSignalSpy opened(&view->sources(), &SourceControl::movieOpened);

    window->handOver(QFile::encodeName(second));
    EXPECT_TRUE(view->sources().opening());
    EXPECT_EQ(view->sources().movie(), playing);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("first.mp4"));
    window->openFile(QFile::encodeName(third));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !view->sources().opening() && !view->sources().probing(); }, 20000));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("third.mp4"));
    EXPECT_NE(view->sources().movie(), playing);
    ASSERT_EQ(opened.count(), 1);  // the superseded one says nothing
    EXPECT_TRUE(opened.at(0).at(0).toBool());
    EXPECT_TRUE(view->failures().last().isEmpty()) << view->failures().last().toStdString();

    playing = view->sources().movie();
    const QString refused = notAMovie(QStringLiteral("refused.mp4"));
    window->openFile(QFile::encodeName(refused));
    EXPECT_EQ(view->sources().movie(), playing);
    EXPECT_TRUE(triedToOpen(refused)) << view->failures().last().toStdString();
    EXPECT_EQ(view->sources().movie(), playing);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("third.mp4"));
    ASSERT_EQ(opened.count(), 2);
    EXPECT_FALSE(opened.at(1).at(0).toBool());
}

// Numbered pictures through the window: a dropped folder opens the sequence in it, a picture
// handed over opens its run, File > Frame Rate sets the rate they play at (the one shown is
// opened again), and a run that does not decode, or a pattern typed as a name, is told by
// its name while the sequence shown plays on.
TEST_F(Shell, ImageSequencesOpenAtTheFrameRateSetAndBadOnesLeaveWhatPlays) {
    showAndSetUp();
    QDir(dir.path()).mkdir(QStringLiteral("seq"));
    QDir(dir.path()).mkdir(QStringLiteral("bad"));
    const QString seq = dir.filePath(QStringLiteral("seq"));
    ASSERT_TRUE(clips::makeNumberedPictures((seq + QStringLiteral("/frame_%04d.png")).toStdString(),
                                            1, 10));
    const auto waitForOpen = [&] {
        return QTest::qWaitFor(
            [&] { return !view->sources().opening() && !view->sources().probing(); }, 20000);
    };

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(seq)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    static_cast<QObject*>(view)->event(&enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(view)->event(&drop);
    ASSERT_TRUE(waitForOpen());
    ASSERT_NE(view->sources().movie(), nullptr) << view->failures().last().toStdString();
    EXPECT_TRUE(view->sources().movie()->isSequence());
    EXPECT_EQ(view->sources().movie()->sequenceLength(), 10);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("frame_0001.png"));

    window->handOver(QFile::encodeName(seq + QStringLiteral("/frame_0004.png")));
    ASSERT_TRUE(waitForOpen());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("frame_0004.png"));
    EXPECT_DOUBLE_EQ(view->sources().movie()->frameDuration(), 1.0 / 25);

    action("actionFrameRate")->trigger();
    auto* rateDialog = window->findChild<QInputDialog*>(QStringLiteral("frameRateDialog"));
    ASSERT_NE(rateDialog, nullptr);
    EXPECT_EQ(rateDialog->windowModality(), Qt::WindowModal);
    rateDialog->setDoubleValue(240);
    rateDialog->accept();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const Movie* m = view->sources().movie();
            return m && !view->sources().opening() &&
                   std::abs(m->frameDuration() - 1.0 / 240) < 1e-9;
        },
        20000))
        << "the sequence is not shown at the rate set";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("frame_0004.png"));
    EXPECT_EQ(view->sources().recordedRate(), 240);

    Movie* playing = view->sources().movie();
    const QString broken = dir.filePath(QStringLiteral("bad/shot_002.png"));
    for (const char* name : {"bad/shot_001.png", "bad/shot_002.png"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture\n");
    }
    const QString pattern = seq + QStringLiteral("/frame_%04d.png");
    for (const QString& path : {broken, pattern}) {
        SCOPED_TRACE(path.toStdString());
        window->openFile(QFile::encodeName(path));
        EXPECT_TRUE(triedToOpen(path)) << view->failures().last().toStdString();
        ASSERT_TRUE(waitForOpen());
        EXPECT_EQ(view->sources().movie(), playing);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("frame_0004.png"));
    }
    EXPECT_TRUE(view->failures().last().contains(QStringLiteral("does not exist")))
        << view->failures().last().toStdString();
    EXPECT_FALSE(view->sources().movie()->ended());
}

// Qt decides about quitting only inside its event loop, so the close happens in one.
bool eventLoopEndsWhen(const std::function<void()>& close) {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(5000);
    QTimer::singleShot(0, close);
    return QApplication::exec() == 0;
}

TEST_F(Shell, ClosingTheWindowQuitsEvenWithTheInfoPanelOpen) {
    for (const bool viaMenu : {false, true}) {
        SCOPED_TRACE(viaMenu ? "Quit item" : "window closed");
        window = std::make_unique<MyWindow>();
        view = window->view();
        window->show();
        view->interfaceItems().infoPanel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        EXPECT_TRUE(eventLoopEndsWhen([&] {
            if (viaMenu) {
                action("actionQuit")->trigger();
            } else {
                window->close();
            }
        }));
        EXPECT_EQ(lastClosed.count(), 1);
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(view->interfaceItems().infoPanel->isVisible());
    }
}

// ---- the hand-over between launches

// Bytes sent on a local socket that its peer has not read yet; -1 when that cannot be told.
int unreadByPeer(const QLocalSocket& socket) {
    int unread = -1;
    return ::ioctl(static_cast<int>(socket.socketDescriptor()), SIOCOUTQ, &unread) == 0 ? unread
                                                                                        : -1;
}

QString uniqueServerName(const QTemporaryDir& dir) {
    return dir.filePath(QStringLiteral("sock"));
}

TEST_F(Shell, LaterLaunchHandsItsFileToTheRunningOne) {
    showAndSetUp();
    SingleInstance running(uniqueServerName(dir));
    ASSERT_TRUE(running.listen());
    QObject::connect(&running, &SingleInstance::fileReceived, window.get(), &MyWindow::handOver);
    QSignalSpy received(&running, &SingleInstance::fileReceived);

    // Names arrive whole, byte for byte, and open as the file they name: spaces and
    // non-ASCII letters; a newline, with a file named by what comes before it beside it; bytes
    // that are not UTF-8, which no QString holds.
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    ASSERT_FALSE(notAMovieNamed(folder + "first").isEmpty());
    const QByteArray names[] = {QFile::encodeName(QStringLiteral("\u00dcber den Wolken.mkv")),
                                "first\nsecond.mkv", "\xff\xfe not UTF-8.mkv"};
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toHex().toStdString());
        const QByteArray path = notAMovieNamed(folder + name);
        ASSERT_FALSE(path.isEmpty());
        const qsizetype before = received.count();
        SingleInstance later(uniqueServerName(dir));
        ASSERT_TRUE(later.sendToRunning(path));
        ASSERT_TRUE(received.count() > before || received.wait(20000));
        EXPECT_EQ(received.last().at(0).toByteArray(), path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->sources().opening(); }, 20000));
        // Opened and refused as no movie: the name reached the file itself.
        EXPECT_TRUE(view->failures().last().contains(QStringLiteral("Could not open")));
        EXPECT_FALSE(view->failures().last().contains(QStringLiteral("does not exist")))
            << view->failures().last().toStdString();
        EXPECT_TRUE(view->failures().last().contains(QStringLiteral("second.mkv")) ||
                    !name.contains('\n'))
            << view->failures().last().toStdString();
    }

    // A launch without a file only brings the window forward.
    SingleInstance later(uniqueServerName(dir));
    const qsizetype before = received.count();
    ASSERT_TRUE(later.sendToRunning(QByteArray()));
    ASSERT_TRUE(received.count() > before || received.wait(20000));
    EXPECT_EQ(received.last().at(0).toByteArray(), QByteArray());

    // Only this user may connect.
    const QFileDevice::Permissions p = QFileInfo(running.serverName()).permissions();
    EXPECT_FALSE(p & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup |
                      QFileDevice::WriteGroup));
}

// A peer that sends its message in pieces is waited for; one that announces more than any
// file name is dropped unheard.
TEST(SingleInstance, MessagesAreTakenWholeAndOversizedOnesRefused) {
    QTemporaryDir dir;
    SingleInstance running(uniqueServerName(dir));
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::fileReceived);

    QLocalSocket split;
    split.connectToServer(running.serverName());
    ASSERT_TRUE(split.waitForConnected(5000));
    split.write(
        QByteArray("\0\0\0\x05"
                   "ab",
                   6));
    ASSERT_TRUE(split.waitForBytesWritten(5000));
    // The instance has read what came so far once none of it waits in the socket any more
    // (on this end's count); the half message is in, and has not been taken for a whole one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return unreadByPeer(split) == 0; }, 20000));
    EXPECT_EQ(received.count(), 0);
    split.write("c\nd");
    ASSERT_TRUE(split.waitForBytesWritten(5000));
    ASSERT_TRUE(received.wait(20000));
    EXPECT_EQ(received.at(0).at(0).toByteArray(), QByteArray("abc\nd"));

    QLocalSocket huge;
    huge.connectToServer(running.serverName());
    ASSERT_TRUE(huge.waitForConnected(5000));
    huge.write(QByteArray("\x7f\xff\xff\xff/x", 6));
    // Both ends live on this thread, so the wait has to run its event loop.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return huge.state() == QLocalSocket::UnconnectedState; }, 20000));
    EXPECT_EQ(received.count(), 1);
}

TEST(SingleInstance, NoRunningInstanceMeansNoHandOver) {
    QTemporaryDir dir;
    SingleInstance first(uniqueServerName(dir));
    EXPECT_FALSE(first.sendToRunning("/a.mp4", 500));
}

// A socket left by an instance that crashed does not keep the next one from running.
TEST(SingleInstance, StaleSocketIsReplaced) {
    QTemporaryDir dir;
    const QString name = uniqueServerName(dir);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(name);
    ASSERT_LT(static_cast<size_t>(native.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, native.constData(), static_cast<size_t>(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);  // the file stays, nobody listens
    ASSERT_TRUE(QFileInfo::exists(name));

    SingleInstance later(name);
    EXPECT_FALSE(later.sendToRunning("/a.mp4", 500));
    SingleInstance next(name);
    ASSERT_TRUE(next.listen());
    QSignalSpy received(&next, &SingleInstance::fileReceived);
    ASSERT_TRUE(later.sendToRunning("/b.mp4"));
    ASSERT_TRUE(received.wait(20000));
    EXPECT_EQ(received.at(0).at(0).toByteArray(), QByteArray("/b.mp4"));
}

// Launches at the same moment: exactly one becomes the running instance and every other one
// hands its file to it. Each launch is a process of its own (this program again), and all of
// them call start() at one agreed instant, which is when the race is closest.
TEST(SingleInstance, LaunchesAtTheSameMomentMakeOneInstance) {
    const QByteArray child = qgetenv("CORVINEL_LAUNCH_CHILD");
    constexpr int kLaunches = 6;
    if (!child.isEmpty()) {
        const QList<QByteArray> parts = child.split(' ');  // socket name, start instant
        const qint64 at = parts.at(1).toLongLong();
        while (QDateTime::currentMSecsSinceEpoch() < at) {
            QThread::usleep(200);
        }
        SingleInstance launch(QString::fromLocal8Bit(parts.at(0)));
        QSignalSpy received(&launch, &SingleInstance::fileReceived);
        if (launch.start(QByteArray::number(QCoreApplication::applicationPid())) ==
            SingleInstance::Role::HandedOver) {
            std::printf("handed over\n");
            return;
        }
        // The running one stays until every other launch has reached it, or gives up.
        (void)QTest::qWaitFor([&] { return received.count() >= kLaunches - 1; }, 15000);
        std::printf("running, received %lld\n", static_cast<long long>(received.count()));
        return;
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        const qint64 at = QDateTime::currentMSecsSinceEpoch() + 1500;
        std::vector<std::unique_ptr<ChildProcess>> launches;
        for (int i = 0; i < kLaunches; ++i) {
            auto process = std::make_unique<ChildProcess>();
            ASSERT_TRUE(process->start(
                QCoreApplication::applicationFilePath().toStdString(),
                {"--gtest_filter=SingleInstance.LaunchesAtTheSameMomentMakeOneInstance"},
                {{"CORVINEL_LAUNCH_CHILD",
                  (uniqueServerName(dir) + QLatin1Char(' ') + QString::number(at)).toStdString()}}))
                << process->why();
            launches.push_back(std::move(process));
        }
        std::vector<std::string> running;
        int handedOver = 0;
        for (auto& process : launches) {
            ASSERT_TRUE(process->waitForFinished(std::chrono::seconds(30)));
            EXPECT_EQ(process->exitCode(), 0) << process->errorOutput();
            for (const QByteArray& line :
                 QByteArray::fromStdString(process->output()).split('\n')) {
                if (line.startsWith("running")) {
                    running.push_back(line.toStdString());
                }
                handedOver += line == "handed over";
            }
        }
        EXPECT_EQ(running,
                  std::vector<std::string>{"running, received " + std::to_string(kLaunches - 1)});
        EXPECT_EQ(handedOver, kLaunches - 1);
    }
}

// The shared temporary folder would let another user take the name first, and every later
// launch would then hand its file to that user's program instead of opening it.
TEST(SingleInstance, DefaultSocketLivesInAFolderOnlyThisUserCanWrite) {
    const QString name = SingleInstance::defaultServerName();
    // A bare name is what QLocalServer puts in the temporary folder.
    const QString path = QDir::isAbsolutePath(name) ? name : QDir(QDir::tempPath()).filePath(name);
    const QFileInfo folder(QFileInfo(path).absolutePath());
    ASSERT_TRUE(folder.isDir()) << folder.filePath().toStdString();
    EXPECT_EQ(folder.ownerId(), ::getuid()) << folder.filePath().toStdString();
    EXPECT_FALSE(folder.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        << folder.filePath().toStdString();
}

// ---- the fit on the real window (no window manager: frame and geometry agree)

class Fit : public Shell {
protected:
    void SetUp() override {
        Shell::SetUp();
        showAndSetUp();
        view->renderer()->changeLook([&](TrailLook& look) { look.source = {640, 480}; });
        available = window->screen()->availableGeometry();
        chrome = window->frameGeometry().height() - view->height();
    }
    bool viewIs(QSize size) {
        return QTest::qWaitFor(
            [&] {
                return std::abs(view->width() - size.width()) <= 1 &&
                       std::abs(view->height() - size.height()) <= 1;
            },
            3000);
    }
    void place(QPoint topLeft) {
        window->move(topLeft);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry().topLeft() == topLeft; }));
    }
    QRect available;
    int chrome = 0;
};

TEST_F(Fit, ViewTakesTheSizeAndTheCameraIsReset) {
    ASSERT_GT(chrome, 0);  // the menu bar is part of the chrome
    place(available.topLeft() + QPoint(300, 100));
    const QRect before = window->frameGeometry();
    view->renderer()->moveCamera(
        [](Camera& camera) { camera.rotateX(30, 10, TimeStamp::current()); });
    const Orientation turned = view->renderer()->camera().end();

    view->setSize(QSizeF(320, 240), false);
    ASSERT_TRUE(viewIs({320, 240})) << view->width() << "x" << view->height();
    const QRect after = window->frameGeometry();
    EXPECT_EQ(after.top(), before.top());  // the top edge stays
    EXPECT_NEAR(after.center().x(), before.center().x(), 1);
    const Camera camera = view->renderer()->camera();
    EXPECT_NE(camera.end(), turned);
    EXPECT_EQ(camera.start(), camera.end());  // at rest
    const Orientation pose = camera.end();
    const Orientation home = Camera().end();
    EXPECT_EQ(pose.z, home.z);
    EXPECT_EQ(pose.longitude, home.longitude);
    EXPECT_EQ(pose.latitude, home.latitude);
}

TEST_F(Fit, OversizedRequestFillsTheAvailableHeightWithTheAspect) {
    place(available.topLeft() + QPoint(200, 200));
    view->setSize(QSizeF(4000, 3000), false);
    const int h = available.height() - chrome;
    ASSERT_TRUE(viewIs({h * 4 / 3, h})) << view->width() << "x" << view->height();
    EXPECT_TRUE(available.contains(window->frameGeometry()));
    EXPECT_EQ(window->frameGeometry().top(), available.top());
}

// Qt's y axis points down: a window hanging off the bottom is lifted, one off the top or
// left comes back to the edge.
TEST_F(Fit, WindowOutsideTheAvailableAreaIsPushedBack) {
    const struct {
        QPoint topLeft;
        QPoint expected;
    } cases[] = {
        {{available.left() - 200, available.top() + 50}, {available.left(), available.top() + 50}},
        {{available.left() + 50, available.bottom() - 100},
         {available.left() + 50, available.bottom() + 1 - (480 + chrome)}},
        {{available.right() - 100, available.top() - 80},
         {available.right() + 1 - 640, available.top()}},
    };
    for (const auto& c : cases) {
        place(c.topLeft);
        view->setSize(QSizeF(640, 480), false);
        ASSERT_TRUE(viewIs({640, 480}));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window->frameGeometry().topLeft() == c.expected; }, 2000))
            << window->frameGeometry().x() << "," << window->frameGeometry().y();
    }
}

TEST_F(Fit, AnimatedFitArrives) {
    view->setSize(QSizeF(480, 360), true);
    EXPECT_TRUE(viewIs({480, 360})) << view->width() << "x" << view->height();
}

TEST_F(Fit, NoSourceSizeStillFitsTheScreen) {
    view->renderer()->changeLook([&](TrailLook& look) { look.source = {0, 0}; });
    view->setSize(QSizeF(available.width(), available.height()), false);
    ASSERT_TRUE(viewIs({available.width(), available.height() - chrome}));
    EXPECT_EQ(window->frameGeometry(), available);
}

// A source a few pixels wide keeps the window wide enough for every menu title to show in
// the menu bar, none pushed into an overflow.
TEST_F(Fit, ATinySourceKeepsTheMenusUsable) {
    auto* menus = window->findChild<QMenuBar*>();
    ASSERT_NE(menus, nullptr);
    for (const QSize source : {QSize(1, 1), QSize(3, 1000)}) {
        SCOPED_TRACE(source.width());
        view->renderer()->changeLook([&](TrailLook& look) { look.source = {640, 480}; });
        view->setSize(QSizeF(640, 480), false);
        ASSERT_TRUE(viewIs({640, 480}));
        view->renderer()->changeLook([&](TrailLook& look) {
            look.source = {static_cast<float>(source.width()), static_cast<float>(source.height())};
        });
        view->setSize(QSizeF(source), false);
        // Narrower than before, but no narrower than the menus.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window->width() < 640 && window->width() >= menus->sizeHint().width(); },
            3000))
            << window->width() << " for menus of " << menus->sizeHint().width();
        for (QAction* menu : menus->actions()) {
            const QRect title = menus->actionGeometry(menu);
            EXPECT_FALSE(title.isEmpty()) << menu->text().toStdString();
            EXPECT_TRUE(menus->rect().contains(title)) << menu->text().toStdString();
        }
    }
}

}  // namespace
}  // namespace corvinel
