// The window's one view: the widget that holds the GL surface, the keyboard and mouse
// navigation, the window fit and full screen, the empty view's hint and the info refresh. It
// is the target of every menu command, which it hands to the object that does the work: the
// source control (movies, live video, playback, sound), the export control (Save Picture,
// Export Movie) and the camera menu. Drawing is the renderer's, which the view owns and which
// ticks on a thread of its own.
//
// Main thread only, except where the renderer says otherwise. The camera, the trail and the
// GL context are the renderer's.
#pragma once

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/InfoText.h"
#include "core/Size.h"

class QAction;
class QLineEdit;
class QMenu;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace corvinel {

class CameraMenu;
class RecentMenu;
class ExportControl;
class FailureBox;
class FeedbackNotes;
class GLSurface;
class MovingPartsControl;
class PreferenceStores;
class SourceControl;
class TrailRenderer;

class MyView : public QWidget {
    Q_OBJECT

public:
    // The window's items and fields that the commands mark and the info refresh fills, and
    // what the empty view says.
    struct Interface {
        QAction* halfSizeItem = nullptr;
        QAction* normalSizeItem = nullptr;
        QAction* doubleSizeItem = nullptr;
        QAction* fillScreenItem = nullptr;
        QAction* normalModeItem = nullptr;
        QAction* stackedModeItem = nullptr;
        QAction* spinningModeItem = nullptr;
        QAction* muteItem = nullptr;
        // Enabled while a movie is the source; the window may take it away before the view.
        QPointer<QAction> exportMovieItem;
        // The camera submenu: its devices and modes are filled in above the Mirror item.
        QMenu* cameraMenu = nullptr;
        // File ▸ Open Recent, filled with the movies last opened as it opens.
        QMenu* recentMenu = nullptr;
        QAction* mirrorItem = nullptr;
        // The Playback menu's items, which need a movie (guarded: the window's tear-down
        // deletes them before the view disposes of its movie), and the Size menu's full screen.
        std::vector<QPointer<QAction>> playbackItems;
        // The Speed submenu's items for one speed each (its value in the item's data).
        std::vector<QPointer<QAction>> speedItems;
        // View ▸ Stride's items for one stride each (its value in the item's data), and its
        // two steps.
        std::vector<QPointer<QAction>> strideItems;
        std::vector<QPointer<QAction>> strideStepItems;
        QPointer<QAction> fullScreenItem;
        QPointer<QWidget> infoPanel;
        QPointer<QLineEdit> quickTimeSizeField;
        QPointer<QLineEdit> quickTimeRateField;
        QPointer<QLineEdit> quickTimeCountField;
        QPointer<QLineEdit> openGLSizeField;
        QPointer<QLineEdit> openGLRateField;
        QPointer<QLineEdit> positionField;
        QPointer<QLineEdit> movingPartsField;
        // How to open a movie, one line per line; shown until a source is chosen. Empty: the
        // view's own words.
        QString hint;
    };

    // The info refresh reads the host clock (HostClock::now) unless given another.
    explicit MyView(QWidget* parent = nullptr, std::function<uint64_t()> clock = {});
    ~MyView() override;

    // Binds the window's interface references, once, as the window builds itself.
    void bindInterface(const Interface& items);
    const Interface& interfaceItems() const { return _items; }

    // What the view hands its commands to.
    TrailRenderer* renderer() const { return _renderer.get(); }
    SourceControl& sources() const { return *_sources; }
    ExportControl& exports() const { return *_exports; }
    PreferenceStores& stores() const { return *_stores; }
    FailureBox& failures() const { return *_failures; }
    // The notes over the view that tell a change; show() is what any command calls.
    FeedbackNotes& feedback() const { return *_feedback; }
    // A text the info panel shows after the position while it is not empty (a recording's
    // time). Main thread.
    void setInfoExtra(std::function<QString()> text) { _infoExtra = std::move(text); }
    MovingPartsControl& movingParts() const { return *_movingParts; }

    // ---- window fit
    // The window fitted to a view of that size, and the camera reset.
    void setSize(QSizeF size, bool animate);

    // ---- menu commands (each receives the item that sent it)
    void open(QAction* sender);
    void live(QAction* sender);
    void savePicture(QAction* sender);
    void exportMovie(QAction* sender);
    void mirror(QAction* sender);
    void showInfo(QAction* sender);
    // View > Default View: the glide back to the default camera that Esc makes.
    void defaultView(QAction* sender);
    void halfSize(QAction* sender);
    void normalSize(QAction* sender);
    void doubleSize(QAction* sender);
    void fillScreen(QAction* sender);
    // Full screen: the window covers its screen without its frame; again, it goes back to
    // the size and place it had.
    void fullScreen(QAction* sender);
    void normalMode(QAction* sender);
    void stackedMode(QAction* sender);
    void spinningMode(QAction* sender);
    void increaseLength(QAction* sender);
    void decreaseLength(QAction* sender);
    void mute(QAction* sender);
    void louder(QAction* sender);
    void quieter(QAction* sender);
    // The Playback menu (a movie only; the items are disabled otherwise). A step pauses.
    void playPause(QAction* sender);
    void stepForward(QAction* sender);
    void stepBack(QAction* sender);
    void jumpForward(QAction* sender);
    void jumpBack(QAction* sender);
    void jumpFarForward(QAction* sender);
    void jumpFarBack(QAction* sender);
    void goToStart(QAction* sender);

    // ---- keyboard
    // Acts on a key press; false when the key has no command here.
    bool keyDown(QKeyEvent* event);
    // Whether the view has just declined this very press (it then travels on to the window);
    // asking forgets it.
    bool declined(const QKeyEvent* event) { return std::exchange(_declined, nullptr) == event; }
    void keyUp(QKeyEvent* event);

signals:
    // Emitted on the main thread once the GL set-up has been attempted.
    void openGLInitialized(bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void leaveEvent(QEvent* event) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tests reach what the program itself does not through ViewHooks (tests/support).
    friend class ViewHooks;
    void initializeOpenGL();
    // Disposes of the source and stops the display. For tear-down, and when the window's
    // native surface goes away.
    void shutDownOpenGL();
    // Asks the renderer for a render with the host time of this moment; no GL here.
    void redraw();
    void surfaceResized();
    // The bounds in logical pixels.
    SizeF boundsSize() const;
    // The info panel's figures, at most twice a second by the view's clock; the display asks
    // after each tick.
    void updateInfo();
    // The source has come or gone; a movie has become the source (the window takes its name
    // and its size).
    void sourceChanged();
    void movieStarted();

    void toggleItem(QAction* item, QAction* const* others, int count);
    void toggleSize(QAction* item);
    // Half, normal and double size: only a source with a size has one to scale.
    void sizeToSource(QAction* sender, float factor);
    void toggleMode(QAction* item);
    // The trail's mode as the mode items are marked.
    void showMode();
    void changeLength(int32_t step);
    // Steps, jumps and full screen from the keys (KeyAction); false for any other action.
    bool playbackKey(int action);
    void mouseMotion(QMouseEvent* event, bool dragged);

    void fitWindow(QSizeF size, bool animate);
    void setHintText(const QString& text);
    // A source has been chosen: the empty view's hint goes for good.
    void dropHint();
    // Runs fn once the window is mapped, at once when it is.
    void whenMapped(std::function<void()> fn);
    void watchForMapping();

    Interface _items;
    const QKeyEvent* _declined = nullptr;  // compared, never dereferenced
    uint64_t _keyDowns = 0;                // key presses acted on so far
    std::optional<QPointF> _lastMouse;     // global position of the last mouse event
    const std::function<uint64_t()> _clock;
    InfoRefreshLimiter _infoLimiter;
    QString _hintText;
    std::function<QString()> _infoExtra;
    bool _hintWanted = true;  // no source chosen yet
    // What waits for the window manager to map the window (its place and frame known then):
    // the latest fit asked for before, and whatever is to be shown over the window.
    std::optional<QSizeF> _fitWhenMapped;
    std::vector<std::function<void()>> _whenMapped;
    // Where the window was before full screen, to go back to.
    std::optional<QRect> _beforeFullScreen;
    // The size of the source's pictures as the source last changed (0 × 0 for none).
    SizeF _sourceShown{0, 0};

    GLSurface* _surface = nullptr;  // owned through its container widget
    QWidget* _surfaceContainer = nullptr;
    // Each after what it uses, so that it goes before it.
    std::unique_ptr<TrailRenderer> _renderer;
    std::unique_ptr<FailureBox> _failures;
    std::unique_ptr<PreferenceStores> _stores;
    std::unique_ptr<SourceControl> _sources;
    std::unique_ptr<MovingPartsControl> _movingParts;
    std::unique_ptr<ExportControl> _exports;
    std::unique_ptr<CameraMenu> _cameras;
    std::unique_ptr<RecentMenu> _recent;
    std::unique_ptr<FeedbackNotes> _feedback;
};

}  // namespace corvinel
