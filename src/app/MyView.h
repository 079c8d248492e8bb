// The window's one view: the widget that holds the GL surface, the keyboard and mouse
// navigation, the menu commands and the current source. Drawing is the renderer's, which
// the view owns and which ticks on a thread of its own.
//
// Main thread only, except where the renderer says otherwise. The camera, the trail and the
// GL context are the renderer's and are reached under its view lock.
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
#include <string>
#include <utility>
#include <vector>

#include "app/MovieExport.h"
#include "app/TrailRenderer.h"
#include "core/CaptureMode.h"
#include "core/InfoText.h"
#include "core/Size.h"

class QAction;
class QLineEdit;
class QMenu;
class QMessageBox;
class QKeyEvent;
class QMouseEvent;
class QProgressDialog;

namespace corvinel {

class Movie;
class LiveVideo;
class GLSurface;
class CameraSettings;
class Preferences;
class PresetStore;
class SettingsFile;
class SoundPreferences;

class MyView : public QWidget {
    Q_OBJECT

public:
    // The window's items and fields that the commands mark and the info refresh fills.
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
        QAction* mirrorItem = nullptr;
        // The Playback menu's items, which need a movie (guarded: the window's tear-down
        // deletes them before the view disposes of its movie), and the Size menu's full screen.
        std::vector<QPointer<QAction>> playbackItems;
        QPointer<QAction> fullScreenItem;
        QPointer<QWidget> infoPanel;
        QPointer<QLineEdit> quickTimeSizeField;
        QPointer<QLineEdit> quickTimeRateField;
        QPointer<QLineEdit> quickTimeCountField;
        QPointer<QLineEdit> openGLSizeField;
        QPointer<QLineEdit> openGLRateField;
        QPointer<QLineEdit> positionField;
    };

    explicit MyView(QWidget* parent = nullptr);
    ~MyView() override;

    // Binds the window's interface references, once, as the window builds itself.
    void bindInterface(const Interface& items);
    const Interface& interfaceItems() const { return _items; }
    TrailRenderer* renderer() const { return _renderer.get(); }

    // ---- GL set-up and tear-down
    void initializeOpenGL();
    // Disposes of the source and stops the display. For tear-down, and when the window's
    // native surface goes away.
    void shutDownOpenGL();
    // The display connection is gone and the process ends: the sources and the display
    // thread stop without touching the display (see TrailRenderer::abandon).
    void abandonDisplay(bool displayThreadStuck);
    bool openGLReady() const;
    bool openGLFailed() const;
    // Asks the renderer for a render with the host time of this moment; no GL here.
    void redraw();
    // What the empty view says (how to open a movie), one line per line; shown until a source
    // is chosen.
    void setHintText(const QString& text);

    // ---- sources
    // Opens the movie in the background, for a file named as the file system spells it (any
    // bytes, also those that no QString holds): the file is probed on a thread of its own
    // while the current source goes on and the window answers; then the movie takes over, or
    // the failure is told and nothing changes. A later open, or a live source started,
    // supersedes a probe under way. movieOpened tells the end.
    void requestMovieFile(const QByteArray& fileName);
    // A requested open is under way.
    bool opening() const { return _opening; }
    // Some probe thread, current or superseded, has not been taken yet; for tests.
    bool probing() const { return !_probes.empty(); }
    // Opens the movie at once, probing it on this thread; false (and a message) when it
    // cannot be played. Supersedes a requested open. For tools and tests.
    bool openMovie(const QString& path);
    bool openMovieFile(const QByteArray& fileName);
    void disposeVideo();
    Movie* movie() const { return _movie.get(); }
    LiveVideo* liveVideo() const { return _liveVideo.get(); }
    // Tells the user why something could not be done: a message box over the window that
    // blocks neither it nor the event loop, and one line on standard error. While a box is
    // up, later failures take its place in it, and it says how many came.
    void reportFailure(const QString& message);
    QString lastFailure() const { return _lastFailure; }
    // Tests: failures go to standard error and lastFailure() only, no message box.
    void setQuietFailures(bool quiet) { _quietFailures = quiet; }

    // ---- window fit
    // The window fitted to a view of that size, and the camera reset.
    void setSize(QSizeF size, bool animate);

    // ---- menu commands (each receives the item that sent it)
    void open(QAction* sender);
    void live(QAction* sender);
    // The camera submenu's items: a device (its data: the device's id) or one of its modes
    // (the device's id and the mode's key) becomes the live source, at once and kept for the
    // next runs; Mirror turns mirroring of live video on or off, kept as well.
    void chooseDevice(QAction* sender);
    void chooseMode(QAction* sender);
    void mirror(QAction* sender);
    // Lists the devices there are now, and the modes of the one in use (or that live video
    // would use), marked. Run as the submenu opens.
    void updateCameraMenu();
    void showInfo(QAction* sender);
    // View > Default View: the glide back to the default camera that Esc makes.
    void defaultView(QAction* sender);
    void halfSize(QAction* sender);
    void normalSize(QAction* sender);
    void doubleSize(QAction* sender);
    void fillScreen(QAction* sender);
    void toggleSize(QAction* item);
    // Full screen: the window covers its screen without its frame; again, it goes back to
    // the size and place it had.
    void fullScreen(QAction* sender);
    // The Playback menu (a movie only; the items are disabled otherwise). A step pauses.
    void playPause(QAction* sender);
    void stepForward(QAction* sender);
    void stepBack(QAction* sender);
    void jumpForward(QAction* sender);
    void jumpBack(QAction* sender);
    void jumpFarForward(QAction* sender);
    void jumpFarBack(QAction* sender);
    void goToStart(QAction* sender);
    // Jumps by that many seconds (back when negative) from the picture in front.
    void jumpBy(double seconds);
    // Enables the Playback items when there is a movie.
    void updatePlaybackItems();
    void normalMode(QAction* sender);
    void stackedMode(QAction* sender);
    void spinningMode(QAction* sender);
    void toggleMode(QAction* item);
    void toggleItem(QAction* item, QAction* const* others, int count);
    void increaseLength(QAction* sender);
    void decreaseLength(QAction* sender);
    void changeLength(int32_t step);
    void updateInfo();
    void mute(QAction* sender);
    void setMuted(bool muted);
    void louder(QAction* sender);
    void quieter(QAction* sender);
    void changeVolume(double step);
    // File ▸ Save Picture…: a save dialog, then the picture of the view as it was when the
    // item was chosen.
    void savePicture(QAction* sender);
    // The view of this moment (or a still taken before) as a PNG at `factor` times the view's
    // size in device pixels; false, and a message naming the file and the reason, on failure.
    bool writePicture(const QString& path, int factor);
    bool writePicture(std::shared_ptr<const TrailRenderer::Still> still, const QString& path,
                      int factor);
    // File ▸ Export Movie…: the options dialog, then the save dialog, then the export with
    // its progress dialog. Only while a movie is the source.
    void exportMovie(QAction* sender);
    // Starts an export of the movie in view with a progress dialog (Cancel stops it); false,
    // and a message, when it cannot begin. exportEnded follows when it is over.
    bool startExport(const ExportRequest& request);
    // The export under way, or null.
    MovieExport* currentExport() const { return _export.get(); }

    // ---- keyboard and mouse
    // Acts on a key press; false when the key has no command here.
    bool keyDown(QKeyEvent* event);
    // Whether the view has just declined this very press (it then travels on to the window);
    // asking forgets it.
    bool declined(const QKeyEvent* event) { return std::exchange(_declined, nullptr) == event; }
    // Key presses acted on so far.
    uint64_t keyDowns() const { return _keyDowns; }
    void keyUp(QKeyEvent* event);
    void mouseMotion(QMouseEvent* event, bool dragged);

    // The settings file the view's stores share: the user's, unless one was set. One that is
    // not used is told once, as the view takes it (so too a file that a store set below
    // brings); each store tells its own first failed write.
    const std::shared_ptr<SettingsFile>& settingsFile();
    // Every store of the view on that file.
    void setSettingsFile(std::shared_ptr<SettingsFile> file);
    // The viewpoint presets; the user's preferences unless another store was set.
    PresetStore& presetStore();
    void setPresetStore(std::shared_ptr<PresetStore> store);
    // The sound's volume and mute; the user's preferences unless others were set.
    SoundPreferences& soundPreferences();
    void setSoundPreferences(std::shared_ptr<SoundPreferences> preferences);
    // The kept camera choice and mirroring; the user's preferences unless another was set.
    CameraSettings& cameraSettings();
    void setCameraSettings(std::shared_ptr<CameraSettings> settings);
    // The folders that Save Picture and Export Movie last wrote to.
    Preferences& folderPreferences();
    // The bounds in logical pixels.
    SizeF boundsSize() const;

signals:
    // Emitted on the main thread once the GL set-up has been attempted.
    void openGLInitialized(bool ok);
    // A requested open has ended (not one superseded): the movie plays, or it was refused.
    void movieOpened(bool ok);
    // An export has ended: ok when its file is complete (otherwise the failure was told).
    void exportEnded(bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void leaveEvent(QEvent* event) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Probe;
    // The probes that have ended are taken: the current one's movie plays or its failure is
    // told; a superseded one's result is dropped. Called through the event queue by a probe
    // thread once its result is in place.
    Q_INVOKABLE void takeProbed();
    // Ends waiting for any probe under way: it is given up, and its result will be dropped.
    void supersedeProbes();
    // Gives up every probe and joins its thread (the view is going).
    void joinProbes();
    bool refuseNotReady(const QByteArray& fileName);
    bool playMovie(std::unique_ptr<Movie> movie, const std::string& error,
                   const QByteArray& fileName);
    void surfaceResized();
    // The source has changed: the items that depend on it follow.
    void sourceChanged();
    void chooseExportFile(const ExportRequest& request);
    void exportTick();
    // A key of the Playback menu or full screen (KeyAction); false for any other.
    bool playbackKey(int action);
    // The mute item shows the preference.
    void showSoundState();
    void fitWindow(QSizeF size, bool animate);
    // A source has been chosen: the empty view's hint goes for good.
    void dropHint();
    // Runs fn once the window is mapped, at once when it is.
    void whenMapped(std::function<void()> fn);
    void watchForMapping();
    bool startLive(const CaptureDevice& device, const CaptureMode* mode);
    void switchLive(const CaptureDevice& device, const CaptureMode* mode);
    // The device id and mode key of live video now, or of what live video would start with.
    std::pair<std::string, std::string> cameraInUse();
    void markCameraItems();
    // Where a store tells its first failed write: reportFailure, while the view lives.
    std::function<void(const QString&)> storeFailureHandler();
    void tellRefusal(SettingsFile& file);

    Interface _items;
    const QKeyEvent* _declined = nullptr;  // compared, never dereferenced
    uint64_t _keyDowns = 0;
    std::optional<QPointF> _lastMouse;  // global position of the last mouse event
    std::shared_ptr<PresetStore> _presetStore;
    std::shared_ptr<SoundPreferences> _soundPreferences;
    std::shared_ptr<CameraSettings> _cameraSettings;
    std::shared_ptr<SettingsFile> _settingsFile;
    std::unique_ptr<Preferences> _folderPreferences;
    std::vector<CaptureDevice> _devices;  // as last looked for
    std::vector<QAction*> _cameraItems;   // made by updateCameraMenu, owned by the menu
    InfoRefreshLimiter _infoLimiter;
    QString _lastFailure;
    bool _quietFailures = false;
    // The failure message up now (closed, it deletes itself) and the failures it has told.
    QPointer<QMessageBox> _failureBox;
    int _failuresInBox = 0;
    QString _hintText;
    bool _hintWanted = true;  // no source chosen yet
    // What waits for the window manager to map the window (its place and frame known then):
    // the latest fit asked for before, and whatever is to be shown over the window.
    std::optional<QSizeF> _fitWhenMapped;
    std::vector<std::function<void()>> _whenMapped;
    // Where the window was before full screen, to go back to.
    std::optional<QRect> _beforeFullScreen;

    GLSurface* _surface = nullptr;  // owned through its container widget
    QWidget* _surfaceContainer = nullptr;
    std::unique_ptr<TrailRenderer> _renderer;

    std::unique_ptr<Movie> _movie;
    QByteArray _moviePath;  // the movie's file, for an export
    std::unique_ptr<MovieExport> _export;
    QPointer<QProgressDialog> _exportProgress;
    std::unique_ptr<LiveVideo> _liveVideo;
    // Probes under way or ended and not yet taken, oldest first; the last one asked for is
    // the current one while _opening holds.
    std::vector<std::shared_ptr<Probe>> _probes;
    uint64_t _probeGeneration = 0;
    bool _opening = false;
};

}  // namespace corvinel
