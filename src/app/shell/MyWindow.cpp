#include "app/shell/MyWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cstdio>
#include <utility>

#include "app/control/FrameRateDialog.h"
#include "app/control/MovingPartsControl.h"
#include "app/control/SourceControl.h"
#include "app/export/ExportControl.h"
#include "app/export/RecordControl.h"
#include "app/render/TrailRenderer.h"
#include "app/shell/HelpWindows.h"
#include "app/store/PreferenceStores.h"
#include "app/store/ViewPreferences.h"
#include "app/view/FeedbackNotes.h"
#include "app/view/InfoPanelLayout.h"
#include "app/view/MyView.h"
#include "app/view/Note.h"
#include "app/view/Timeline.h"
#include "core/Stride.h"
#include "ui_InfoPanel.h"
#include "ui_MainWindow.h"

// The resources live in a static library, so nothing registers them until asked; this has to
// be outside any namespace.
static void initResources() {
    Q_INIT_RESOURCE(resources);
}

namespace corvinel {

namespace {
// A file handed over at launch: the red view already says what is wrong; standard error
// names the file.
void refuseWithoutOpenGL(const QByteArray& fileName) {
    std::fprintf(
        stderr, "corvinel: %s\n",
        QCoreApplication::translate("MyWindow", "%1 not opened: OpenGL could not be set up")
            .arg(QFile::decodeName(fileName))
            .toLocal8Bit()
            .constData());
}
}  // namespace

MyWindow::MyWindow(QWidget* parent, std::function<uint64_t()> infoClock)
    : QMainWindow(parent),
      _ui(std::make_unique<Ui::MyWindow>()),
      _infoPanelUi(std::make_unique<Ui::InfoPanel>()) {
    initResources();
    _ui->setupUi(this);
    _myView = new MyView(this, std::move(infoClock));
    // The view above the timeline: the fit counts the timeline as the window's, like the menu
    // bar, so that the view itself gets the size asked for.
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_myView, 1);
    _timeline = new Timeline(_myView->sources(), *_myView->renderer(), content);
    column->addWidget(_timeline);
    setCentralWidget(content);
    setMouseTracking(true);

    // A tool window over the main one; it must not keep the application alive on its own.
    // It only shows figures, so it takes no keyboard focus: a click on it, or a window
    // manager's focus shortcut, leaves the keys with the view.
    _infoPanel = new QWidget(this, Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    _infoPanelUi->setupUi(_infoPanel);
    _infoPanel->setAttribute(Qt::WA_QuitOnClose, false);
    // Showing the figures must not take the keys away from the view.
    _infoPanel->setAttribute(Qt::WA_ShowWithoutActivating);

    MyView::Interface items;
    items.halfSizeItem = _ui->actionHalfSize;
    items.normalSizeItem = _ui->actionNormalSize;
    items.doubleSizeItem = _ui->actionDoubleSize;
    items.fillScreenItem = _ui->actionFillScreen;
    items.normalModeItem = _ui->actionNormalMode;
    items.stackedModeItem = _ui->actionStackedMode;
    items.spinningModeItem = _ui->actionSpinningMode;
    items.muteItem = _ui->actionMute;
    items.exportMovieItem = _ui->actionExportMovie;
    items.cameraMenu = _ui->menuCamera;
    items.recentMenu = _ui->menuOpenRecent;
    items.mirrorItem = _ui->actionMirror;
    items.playbackItems = {_ui->actionPlayPause,   _ui->actionStepForward,
                           _ui->actionStepBack,    _ui->actionJumpForward,
                           _ui->actionJumpBack,    _ui->actionJumpFarForward,
                           _ui->actionJumpFarBack, _ui->actionGoToStart,
                           _ui->actionFaster,      _ui->actionSlower};
    items.playbackItems.insert(
        items.playbackItems.end(),
        {_ui->actionSectionStart, _ui->actionSectionEnd, _ui->actionClearSection});
    const std::pair<QAction*, double> speeds[] = {
        {_ui->actionSpeedSixteenth, 1.0 / 16}, {_ui->actionSpeedEighth, 1.0 / 8},
        {_ui->actionSpeedQuarter, 1.0 / 4},    {_ui->actionSpeedHalf, 1.0 / 2},
        {_ui->actionSpeedNormal, 1.0},         {_ui->actionSpeedDouble, 2.0},
        {_ui->actionSpeedQuadruple, 4.0}};
    for (const auto& [item, speed] : speeds) {
        item->setData(speed);
        items.speedItems.push_back(item);
        connect(item, &QAction::triggered, &_myView->sources(),
                [sources = &_myView->sources(), speed = speed] { sources->setSpeed(speed); });
    }
    // View ▸ Stride: one item for each stride, then its two steps.
    for (int stride : kStrides) {
        QString text = QString::fromStdString(formatStride(stride));  // "every 10th"
        text[0] = text[0].toUpper();
        QAction* item = _ui->menuStride->addAction(stride == 1 ? tr("Every Picture") : text);
        item->setCheckable(true);
        item->setEnabled(false);
        item->setData(stride);
        items.strideItems.push_back(item);
        connect(item, &QAction::triggered, &_myView->sources(),
                [sources = &_myView->sources(), stride] { sources->setStride(stride); });
    }
    _ui->menuStride->addSeparator();
    QAction* strideUp = _ui->menuStride->addAction(tr("&Larger Stride\t}"));
    QAction* strideDown = _ui->menuStride->addAction(tr("&Smaller Stride\t{"));
    strideUp->setObjectName(QStringLiteral("actionStrideUp"));
    strideDown->setObjectName(QStringLiteral("actionStrideDown"));
    connect(strideUp, &QAction::triggered, &_myView->sources(), &SourceControl::strideUp);
    connect(strideDown, &QAction::triggered, &_myView->sources(), &SourceControl::strideDown);
    items.strideStepItems = {strideUp, strideDown};
    // File ▸ Camera ▸ Delay: the camera shown that long after.
    const std::pair<QAction*, double> delays[] = {
        {_ui->actionDelayOff, 0}, {_ui->actionDelay1, 1},  {_ui->actionDelay2, 2},
        {_ui->actionDelay3, 3},   {_ui->actionDelay5, 5},  {_ui->actionDelay10, 10},
        {_ui->actionDelay20, 20}, {_ui->actionDelay30, 30}};
    std::vector<std::pair<QPointer<QAction>, double>> delayItems;
    for (const auto& [item, delay] : delays) {
        item->setData(delay);
        delayItems.emplace_back(item, delay);
        connect(item, &QAction::triggered, &_myView->sources(),
                [sources = &_myView->sources(), delay = delay] { sources->setDelay(delay); });
    }
    _myView->sources().bindDelayItems(std::move(delayItems));
    connect(_ui->actionNextDelay, &QAction::triggered, &_myView->sources(),
            &SourceControl::nextDelay);
    // File ▸ Record: the live view recorded while it runs.
    auto* record = new RecordControl(*_myView, this);
    record->bindItem(_ui->actionRecord);
    connect(_ui->actionRecord, &QAction::triggered, record, [item = _ui->actionRecord, record] {
        item->setChecked(!item->isChecked());  // the control marks it
        record->toggle();
    });
    _myView->setInfoExtra([record] { return record->elapsedText(); });
    items.fullScreenItem = _ui->actionFullScreen;
    items.infoPanel = _infoPanel;
    items.quickTimeSizeField = _infoPanelUi->quickTimeSizeField;
    items.quickTimeRateField = _infoPanelUi->quickTimeRateField;
    items.quickTimeCountField = _infoPanelUi->quickTimeCountField;
    items.openGLSizeField = _infoPanelUi->openGLSizeField;
    items.openGLRateField = _infoPanelUi->openGLRateField;
    items.positionField = _infoPanelUi->positionField;
    items.movingPartsField = _infoPanelUi->movingPartsField;
    // Each field as wide as the longest text it shows, so that none shows cut.
    const QStringList longest = longestInfoTexts();
    QLineEdit* const fields[] = {items.quickTimeSizeField,  items.quickTimeRateField,
                                 items.quickTimeCountField, items.openGLSizeField,
                                 items.openGLRateField,     items.positionField};
    for (int i = 0; i < longest.size() && i < 6; ++i) {
        fitFieldToText(fields[i], longest[i]);
    }
    items.hint = tr("Open a movie with File \u25B8 Open\u2026 (%1),\nor drop a movie file "
                    "here,\nor show the camera with File \u25B8 Live (%2).")
                     .arg(_ui->actionOpen->shortcut().toString(QKeySequence::NativeText),
                          _ui->actionLive->shortcut().toString(QKeySequence::NativeText));
    _myView->bindInterface(items);
    // However the panel goes (its title bar, the window manager), its item follows; keys it
    // gets all the same (a window manager that focuses it anyway) go on to the view.
    _infoPanel->installEventFilter(this);

    connectCommands();

    for (QAction* top : menuBar()->actions()) {
        if (QMenu* menu = top->menu()) {
            // Queued: Qt hands the keyboard to the menu bar after the menu has hidden.
            connect(
                menu, &QMenu::aboutToHide, this, [this] { menusClosed(); }, Qt::QueuedConnection);
        }
    }
    // The items' shortcuts work while the menu bar is hidden (full screen): the window holds
    // them too.
    for (QAction* item : findChildren<QAction*>()) {
        if (!item->shortcuts().isEmpty()) {
            addAction(item);
        }
    }
    // The pointer at the top edge of a full screen view shows the menu bar, and leaving it
    // hides it again.
    _myView->installEventFilter(this);
    menuBar()->installEventFilter(this);

    connect(_myView, &MyView::openGLInitialized, this, [this](bool ok) {
        const QByteArray fileName = std::exchange(_pendingFile, QByteArray());
        _myView->sources().viewSetUp(ok);
        if (!ok && !fileName.isEmpty()) {
            refuseWithoutOpenGL(fileName);
        }
    });

    const auto timelineKept = [this] {
        _ui->actionTimeline->setChecked(_myView->stores().viewPreferences().timelineShown());
        showTimeline();
    };
    timelineKept();
    connect(&_myView->stores(), &PreferenceStores::replaced, this, timelineKept);
    connect(_ui->actionTimeline, &QAction::triggered, this, [this](bool shown) {
        _myView->stores().viewPreferences().setTimelineShown(shown);
        showTimeline(true);
    });

    resize(640, 480 + menuBar()->sizeHint().height() +
                    (_timeline->isVisibleTo(this) ? _timeline->sizeHint().height() : 0));
    _myView->setFocus();
}

MyWindow::~MyWindow() = default;

void MyWindow::connectCommands() {
    using Command = void (MyView::*)(QAction*);
    const std::pair<QAction*, Command> commands[] = {
        {_ui->actionOpen, &MyView::open},
        {_ui->actionLive, &MyView::live},
        {_ui->actionSavePicture, &MyView::savePicture},
        {_ui->actionExportMovie, &MyView::exportMovie},
        {_ui->actionMirror, &MyView::mirror},
        {_ui->actionShowInfo, &MyView::showInfo},
        {_ui->actionHalfSize, &MyView::halfSize},
        {_ui->actionNormalSize, &MyView::normalSize},
        {_ui->actionDoubleSize, &MyView::doubleSize},
        {_ui->actionFillScreen, &MyView::fillScreen},
        {_ui->actionNormalMode, &MyView::normalMode},
        {_ui->actionStackedMode, &MyView::stackedMode},
        {_ui->actionSpinningMode, &MyView::spinningMode},
        {_ui->actionIncreaseLength, &MyView::increaseLength},
        {_ui->actionDecreaseLength, &MyView::decreaseLength},
        {_ui->actionMute, &MyView::mute},
        {_ui->actionLouder, &MyView::louder},
        {_ui->actionQuieter, &MyView::quieter},
        {_ui->actionPlayPause, &MyView::playPause},
        {_ui->actionStepForward, &MyView::stepForward},
        {_ui->actionStepBack, &MyView::stepBack},
        {_ui->actionJumpForward, &MyView::jumpForward},
        {_ui->actionJumpBack, &MyView::jumpBack},
        {_ui->actionJumpFarForward, &MyView::jumpFarForward},
        {_ui->actionJumpFarBack, &MyView::jumpFarBack},
        {_ui->actionGoToStart, &MyView::goToStart},
        {_ui->actionFullScreen, &MyView::fullScreen},
        {_ui->actionDefaultView, &MyView::defaultView},
    };
    for (const auto& [action, command] : commands) {
        // Qt flips a checkable item before it reports the trigger; the commands keep their
        // items' marks themselves (a size command with no source leaves them as they were).
        connect(action, &QAction::triggered, _myView,
                [view = _myView, action = action, command = command] {
                    if (action->isCheckable()) {
                        action->setChecked(!action->isChecked());
                    }
                    (view->*command)(action);
                });
    }
    connect(_ui->actionQuit, &QAction::triggered, this, &QWidget::close);
    // Commands of the source's own, which need nothing of the view.
    SourceControl& sources = _myView->sources();
    connect(_ui->actionFrameRate, &QAction::triggered, this,
            [this] { askFrameRate(this, _myView->sources()); });
    connect(_ui->actionFaster, &QAction::triggered, &sources, &SourceControl::faster);
    connect(_ui->actionSlower, &QAction::triggered, &sources, &SourceControl::slower);
    // The notes over the view that tell a change, and their item.
    FeedbackNotes& feedback = _myView->feedback();
    feedback.bindItem(_ui->actionFeedbackNotes);
    connect(_ui->actionFeedbackNotes, &QAction::triggered, &feedback, &FeedbackNotes::toggle);
    connect(_ui->actionSectionStart, &QAction::triggered, &sources,
            &SourceControl::setSectionStart);
    connect(_ui->actionSectionEnd, &QAction::triggered, &sources, &SourceControl::setSectionEnd);
    connect(_ui->actionClearSection, &QAction::triggered, &sources, [this, &sources] {
        sources.clearSection();
        _myView->feedback().show(tr("The whole movie loops"));
    });
    connect(_ui->actionKeys, &QAction::triggered, this, [this] { showKeys(this); });
    connect(_ui->actionAbout, &QAction::triggered, this, [this] { showAbout(this); });
    ExportControl& exports = _myView->exports();
    connect(_ui->actionSavePictureNow, &QAction::triggered, &exports,
            &ExportControl::savePictureNow);
    connect(&exports, &ExportControl::pictureSaved, this, [this](const QString& path) {
        showNote(_myView, tr("Saved %1").arg(QDir::toNativeSeparators(path)));
    });
    connectMovingParts();
    // "Ctrl++" wants Shift on most layouts; the unshifted key does the same.
    _ui->actionLouder->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
}

void MyWindow::connectMovingParts() {
    MovingPartsControl& moving = _myView->movingParts();
    moving.bindItems(_ui->actionMovingParts, _ui->actionKeyFront, _ui->actionTakeBackground);
    // The control marks its items itself, whatever Qt's flip of a checkable item made them.
    connect(_ui->actionMovingParts, &QAction::triggered, &moving, [&moving] { moving.toggle(); });
    connect(_ui->actionKeyFront, &QAction::triggered, &moving,
            [&moving] { moving.setKeyFront(!moving.keyFront()); });
    connect(_ui->actionTakeBackground, &QAction::triggered, &moving,
            &MovingPartsControl::takeBackground);
    connect(_ui->actionMoreSensitive, &QAction::triggered, &moving,
            [&moving] { moving.changeSensitivity(1); });
    connect(_ui->actionLessSensitive, &QAction::triggered, &moving,
            [&moving] { moving.changeSensitivity(-1); });
    // File ▸ Save Chronophotograph…: a movie's, with the same background and threshold.
    ExportControl& exports = _myView->exports();
    connect(_ui->actionSaveChronophotograph, &QAction::triggered, &exports,
            &ExportControl::saveChronophotograph);
    connect(&_myView->sources(), &SourceControl::sourceChanged, _ui->actionSaveChronophotograph,
            [item = _ui->actionSaveChronophotograph, sources = &_myView->sources()] {
                item->setEnabled(sources->movie() != nullptr);
            });
}

void MyWindow::openFile(const QByteArray& fileName) {
    if (fileName.isEmpty()) {
        return;
    }
    const TrailRenderer& renderer = *_myView->renderer();
    if (renderer.ready()) {
        _myView->sources().requestMovieFile(fileName);
    } else if (renderer.setUpAttempted()) {
        refuseWithoutOpenGL(fileName);
    } else {
        // Probed while the view sets up its OpenGL; it plays once that is done.
        _pendingFile = fileName;
        _myView->sources().requestMovieFile(fileName);
    }
}

void MyWindow::setRecordedRate(double rate) {
    _myView->sources().setRecordedRate(rate);
}

void MyWindow::abandonDisplay(std::thread::id held) {
    _myView->sources().stop();
    _myView->renderer()->abandon(held);
}

void MyWindow::setVisible(bool visible) {
    if (!visible) {
        _myView->renderer()->setSurfaceShown(false);
    }
    QMainWindow::setVisible(visible);
}

void MyWindow::handOver(const QByteArray& fileName) {
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
    openFile(fileName);
}

bool MyWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange) {
        // On Wayland Qt draws the title bar itself, into the window's own picture, and only
        // when the window paints; this one's content is the GL surface, which paints apart
        // from it, so nothing else would show the new title.
        update();
    }
    if (event->type() == QEvent::WindowStateChange) {
        // Full screen may also end by the window manager's hand.
        _ui->actionFullScreen->setChecked(isFullScreen());
        showMenuBar(!isFullScreen());
        showTimeline();
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A press the view has declined travels on to here: it is not offered twice.
        if (!_myView->declined(key) && _myView->keyDown(key)) {
            return true;
        }
        // F10 opens the menu bar, as on most desktops: the menus have no Alt letters, which
        // glide to the viewpoints.
        // F1 is the keys' list, as help is on most desktops; like F10 not a menu shortcut,
        // which all take Ctrl so that plain keys stay the view's.
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            showKeys(this);
            return true;
        }
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
            if (!menuBar()->actions().isEmpty()) {
                showMenuBar(true);
                menuBar()->setActiveAction(menuBar()->actions().first());
            }
            return true;
        }
    }
    return QMainWindow::event(event);
}

void MyWindow::menusClosed() {
    if (QApplication::activePopupWidget()) {
        return;  // another menu took over
    }
    if (menuBar()->hasFocus()) {
        _myView->setFocus(Qt::OtherFocusReason);  // the menu bar lets its keyboard mode go
    }
    if (isFullScreen() && !menuBar()->rect().contains(menuBar()->mapFromGlobal(QCursor::pos()))) {
        showMenuBar(false);
    }
}

void MyWindow::showMenuBar(bool shown) {
    if (menuBar()->isVisible() != shown) {
        menuBar()->setVisible(shown);
    }
}

void MyWindow::showTimeline(bool keepViewSize) {
    const bool shown = _ui->actionTimeline->isChecked() && !isFullScreen();
    if (_timeline->isVisibleTo(this) == shown) {
        return;
    }
    _timeline->setVisible(shown);
    if (keepViewSize && isVisible() && !isFullScreen() && !isMaximized()) {
        const int change = _timeline->sizeHint().height();
        resize(width(), height() + (shown ? change : -change));
    }
}

bool MyWindow::eventFilter(QObject* watched, QEvent* event) {
    if (isFullScreen()) {
        if (watched == _myView && event->type() == QEvent::MouseMove &&
            static_cast<QMouseEvent*>(event)->position().y() < 1) {
            showMenuBar(true);
        }
        if (watched == menuBar() && event->type() == QEvent::Leave &&
            !QApplication::activePopupWidget() && !menuBar()->hasFocus()) {
            showMenuBar(false);
        }
    }
    if (watched == _infoPanel) {
        switch (event->type()) {
            case QEvent::Hide:
                _ui->actionShowInfo->setChecked(false);
                break;
            case QEvent::KeyPress:
                if (_myView->keyDown(static_cast<QKeyEvent*>(event))) {
                    return true;
                }
                break;
            case QEvent::KeyRelease:
                _myView->keyUp(static_cast<QKeyEvent*>(event));
                return true;
            default:
                break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MyWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (!event->isAccepted()) {
        return;
    }
    _infoPanel->close();
    // Failure messages left open go with the window.
    for (QMessageBox* box : findChildren<QMessageBox*>()) {
        box->close();
    }
}

}  // namespace corvinel
