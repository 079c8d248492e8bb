/*
 * Builds the main window around a MyView, lends the view the menu items and info fields it
 * updates, and routes menu commands, key presses and files to it. A triggered action calls the
 * view's member function paired with it in connectCommands. A file opens at once if OpenGL is
 * ready; while that is undecided its path waits in _pendingFile for openGLInitialized, which leads
 * to opening it or to a message on stderr. The info panel is a separate window, so it is closed
 * along with this one.
 */
#include "app/MyWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>

#include <cstdio>
#include <utility>

#include "app/MyView.h"
#include "ui_InfoPanel.h"
#include "ui_MainWindow.h"

// The resources live in a static library, so nothing registers them until asked; this has to
// be outside any namespace.
static void initResources() {
    Q_INIT_RESOURCE(resources);
}

namespace corvinel {

MyWindow::MyWindow(QWidget* parent)
    : QMainWindow(parent),
      _ui(std::make_unique<Ui::MyWindow>()),
      _infoPanelUi(std::make_unique<Ui::InfoPanel>()) {
    // Before setupUi, so that whatever the forms take from the resources can be found.
    initResources();
    _ui->setupUi(this);
    _myView = new MyView(this);
    setCentralWidget(_myView);
    setMouseTracking(true);

    // A tool window over the main one; it must not keep the application alive on its own.
    _infoPanel = new QWidget(this, Qt::Tool);
    _infoPanelUi->setupUi(_infoPanel);
    _infoPanel->setAttribute(Qt::WA_QuitOnClose, false);
    // Showing the figures must not take the keys away from the view.
    _infoPanel->setAttribute(Qt::WA_ShowWithoutActivating);

    _myView->_halfSizeItem = _ui->actionHalfSize;
    _myView->_normalSizeItem = _ui->actionNormalSize;
    _myView->_doubleSizeItem = _ui->actionDoubleSize;
    _myView->_fillScreenItem = _ui->actionFillScreen;
    _myView->_normalModeItem = _ui->actionNormalMode;
    _myView->_stackedModeItem = _ui->actionStackedMode;
    _myView->_spinningModeItem = _ui->actionSpinningMode;
    _myView->_infoPanel = _infoPanel;
    _myView->_quickTimeSizeField = _infoPanelUi->quickTimeSizeField;
    _myView->_quickTimeRateField = _infoPanelUi->quickTimeRateField;
    _myView->_quickTimeCountField = _infoPanelUi->quickTimeCountField;
    _myView->_openGLSizeField = _infoPanelUi->openGLSizeField;
    _myView->_openGLRateField = _infoPanelUi->openGLRateField;
    // The form's mark decides whether the view starts out spinning, so item and view agree from
    // the start.
    _myView->setSpinning(_ui->actionSpinningMode->isChecked());
    _myView->updateInfo();

    connectCommands();

    connect(_myView, &MyView::openGLInitialized, this, [this](bool ok) {
        // Taking the path out first means that a repeated signal cannot open the file twice.
        const QString path = std::exchange(_pendingFile, QString());
        if (path.isEmpty()) {
            return;
        }
        if (ok) {
            _myView->openMovie(path);
        } else {
            std::fprintf(stderr, "corvinel: %s not opened: OpenGL could not be set up\n",
                         path.toLocal8Bit().constData());
        }
    });

    // The menu bar's height is added so that 480 remains below it: with a hint of 22 the window is
    // 502 high.
    resize(640, 480 + menuBar()->sizeHint().height());
    _myView->setFocus();
}

// Defined here, where the Ui types are complete, as unique_ptr needs to delete them.
MyWindow::~MyWindow() = default;

void MyWindow::connectCommands() {
    using Command = void (MyView::*)(QAction*);
    const std::pair<QAction*, Command> commands[] = {
        {_ui->actionOpen, &MyView::open},
        {_ui->actionLive, &MyView::live},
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
    };
    for (const auto& [action, command] : commands) {
        // Qt flips a checkable item before it reports the trigger; the commands keep their
        // items' marks themselves (a size command with no source leaves them as they were).
        connect(action, &QAction::triggered, _myView,
                [view = _myView, action = action, command = command] {
                    // setChecked emits toggled but not triggered, so undoing the flip does not run
                    // the command again.
                    if (action->isCheckable()) {
                        action->setChecked(!action->isChecked());
                    }
                    (view->*command)(action);
                });
    }
    connect(_ui->actionQuit, &QAction::triggered, this, &QWidget::close);
}

void MyWindow::openFile(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    if (_myView->openGLReady()) {
        _myView->openMovie(path);
    } else if (_myView->openGLFailed()) {
        std::fprintf(stderr, "corvinel: %s not opened: OpenGL could not be set up\n",
                     path.toLocal8Bit().constData());
    } else {
        // Only one path waits: a second file named before OpenGL is up replaces the first.
        _pendingFile = path;
    }
}

void MyWindow::handOver(const QString& path) {
    // Only a minimized window is restored, as showNormal would also take a maximized or
    // full-screen one out of that state.
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
    openFile(path);
}

bool MyWindow::event(QEvent* event) {
    // The type is tested before the cast. A press that the view refuses goes on to QMainWindow.
    if (event->type() == QEvent::KeyPress && _myView->keyDown(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QMainWindow::event(event);
}

void MyWindow::closeEvent(QCloseEvent* event) {
    // The base class goes first, so that the test below sees its decision; a refused close leaves
    // the panel open.
    QMainWindow::closeEvent(event);
    if (!event->isAccepted()) {
        return;
    }
    _infoPanel->close();
}

}  // namespace corvinel
