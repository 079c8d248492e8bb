// Keyboard and mouse navigation, and the viewpoint presets.
#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "app/control/MovingPartsControl.h"
#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/store/PreferenceStores.h"
#include "app/store/PresetStore.h"
#include "app/view/MyView.h"
#include "app/view/Note.h"
#include "core/KeyMap.h"

namespace corvinel {

// The key map reads Qt's codes as plain integers; they must be Qt's.
static_assert(qtkey::kEscape == Qt::Key_Escape && qtkey::kUp == Qt::Key_Up &&
              qtkey::kDown == Qt::Key_Down && qtkey::kLeft == Qt::Key_Left &&
              qtkey::kRight == Qt::Key_Right && qtkey::kTab == Qt::Key_Tab &&
              qtkey::kBacktab == Qt::Key_Backtab && qtkey::kBackspace == Qt::Key_Backspace &&
              qtkey::kReturn == Qt::Key_Return && qtkey::kEnter == Qt::Key_Enter &&
              qtkey::kInsert == Qt::Key_Insert && qtkey::kDelete == Qt::Key_Delete &&
              qtkey::kHome == Qt::Key_Home && qtkey::kEnd == Qt::Key_End &&
              qtkey::kPageUp == Qt::Key_PageUp && qtkey::kPageDown == Qt::Key_PageDown &&
              qtkey::kF1 == Qt::Key_F1 && qtkey::kF35 == Qt::Key_F35);
static_assert(qtkey::kShiftModifier == Qt::ShiftModifier &&
              qtkey::kControlModifier == Qt::ControlModifier &&
              qtkey::kAltModifier == Qt::AltModifier && qtkey::kMetaModifier == Qt::MetaModifier);

bool MyView::keyDown(QKeyEvent* event) {
    const KeyStroke stroke =
        keyStrokeForQtKey(event->key(), static_cast<uint32_t>(event->modifiers().toInt()));
    if (stroke.character == kNoCharacter) {
        return false;  // a modifier key alone: nothing to act on, nothing to redraw
    }
    ++_keyDowns;
    const KeyCommand command = keyCommandFor(stroke);
    // Steps, jumps and full screen reach the movie and the window, not the view's state.
    if (playbackKey(static_cast<int>(command.action))) {
        redraw();
        return true;
    }
    const QChar letter(stroke.character);

    // The presets are read and written outside the view lock (the store writes on a thread of
    // its own), so that neither the display tick nor the window waits on the disk.
    switch (command.action) {
        case KeyAction::ResetCamera:
            _renderer->moveCamera(
                [&](Camera& camera) { camera.animateTo(Camera(), command.duration); });
            break;
        case KeyAction::PlayPause:
            _sources->playPause();
            break;
        case KeyAction::DecreaseLength:
            decreaseLength(nullptr);
            break;
        case KeyAction::IncreaseLength:
            increaseLength(nullptr);
            break;
        case KeyAction::LessSensitive:
            _movingParts->changeSensitivity(-1);
            break;
        case KeyAction::MoreSensitive:
            _movingParts->changeSensitivity(1);
            break;
        case KeyAction::ZoomIn:
            _renderer->setZooming(kZoomStep);
            break;
        case KeyAction::ZoomOut:
            _renderer->setZooming(-kZoomStep);
            break;
        case KeyAction::StorePreset: {
            // The pose of this moment, at rest, even in the middle of a glide.
            KeyedArchive archive;
            _renderer->camera().encodeWithCoder(archive);
            if (const std::optional<Camera> pose = Camera::initWithCoder(archive)) {
                _stores->presetStore().store(letter, *pose);
            }
        } break;
        case KeyAction::RecallPreset:
            if (const std::optional<Camera> recalled = _stores->presetStore().recall(letter)) {
                _renderer->moveCamera(
                    [&](Camera& camera) { camera.animateTo(*recalled, command.duration); });
            } else {
                showNote(this, tr("Nothing kept on %1: Ctrl+Alt+Super+%1 keeps the "
                                  "view there")
                                   .arg(letter.toLower()));
            }
            break;
        case KeyAction::Forward:
        case KeyAction::Backward:
        case KeyAction::FarForward:
        case KeyAction::FarBackward:
        case KeyAction::GoToStart:
        case KeyAction::FullScreen:
        case KeyAction::Faster:
        case KeyAction::Slower:
        case KeyAction::StrideUp:
        case KeyAction::StrideDown:
        case KeyAction::None:
            break;
    }
    redraw();
    return command.handled();
}

bool MyView::playbackKey(int action) {
    // Right and Left step while paused and jump while playing.
    const bool paused = _sources->paused();
    switch (static_cast<KeyAction>(action)) {
        case KeyAction::Forward:
            paused ? stepForward(nullptr) : jumpForward(nullptr);
            return true;
        case KeyAction::Backward:
            paused ? stepBack(nullptr) : jumpBack(nullptr);
            return true;
        case KeyAction::FarForward:
            jumpFarForward(nullptr);
            return true;
        case KeyAction::FarBackward:
            jumpFarBack(nullptr);
            return true;
        case KeyAction::GoToStart:
            goToStart(nullptr);
            return true;
        case KeyAction::Faster:
            _sources->faster();
            return true;
        case KeyAction::Slower:
            _sources->slower();
            return true;
        case KeyAction::StrideUp:
            _sources->strideUp();
            return true;
        case KeyAction::StrideDown:
            _sources->strideDown();
            return true;
        case KeyAction::FullScreen:
            fullScreen(nullptr);
            return true;
        default:
            return false;
    }
}

void MyView::keyUp(QKeyEvent* event) {
    // X11 sends a release before every repeated press of a held key.
    if (event->isAutoRepeat()) {
        return;
    }
    // Stopping needs no render of its own: the last zoomed frame is already shown.
    _renderer->setZooming(0.0);
}

void MyView::mouseMotion(QMouseEvent* event, bool dragged) {
    const QPointF position = event->globalPosition();
    const QPointF delta = _lastMouse ? position - *_lastMouse : QPointF();
    _lastMouse = position;
    const float dx = static_cast<float>(delta.x());
    const float dy = static_cast<float>(delta.y());
    const bool orbit = event->modifiers() & Qt::ControlModifier;
    if (orbit || dragged) {
        _renderer->moveCamera([&](Camera& camera) {
            const TimeStamp now = TimeStamp::current();
            if (orbit) {
                camera.rotateX(dx * 0.2, dy * 0.2, now);
            } else {
                // Screen y grows downwards, the scene's upwards.
                camera.panX(dx * 0.01, dy * -0.01, 0, now);
            }
        });
    }
    redraw();
}

void MyView::keyPressEvent(QKeyEvent* event) {
    if (!keyDown(event)) {
        _declined = event;
        QWidget::keyPressEvent(event);
    }
}
void MyView::keyReleaseEvent(QKeyEvent* event) {
    keyUp(event);
}
void MyView::mouseMoveEvent(QMouseEvent* event) {
    mouseMotion(event, event->buttons() != Qt::NoButton);
}
void MyView::mousePressEvent(QMouseEvent* event) {
    _lastMouse = event->globalPosition();
}
void MyView::mouseDoubleClickEvent(QMouseEvent* event) {
    _lastMouse = event->globalPosition();
    if (event->button() == Qt::LeftButton) {
        fullScreen(nullptr);
    }
}

void MyView::wheelEvent(QWheelEvent* event) {
    // A notch is 120 (eighths of a degree) and moves the camera as far as one render of a held
    // zoom key; a touchpad's finer steps, or one that tells only pixels, in proportion.
    const int angle = event->angleDelta().y();
    const double notches = (angle != 0 ? angle : event->pixelDelta().y()) / 120.0;
    if (notches == 0) {
        event->ignore();
        return;
    }
    _renderer->moveCamera(
        [&](Camera& camera) { camera.panX(0, 0, notches * kZoomStep, TimeStamp::current()); });
    redraw();
    event->accept();
}

// Motion outside the view is not seen: the next entry starts afresh instead of jumping.
void MyView::leaveEvent(QEvent* event) {
    _lastMouse.reset();
    QWidget::leaveEvent(event);
}

}  // namespace corvinel
