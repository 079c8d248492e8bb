// The Playback menu (play, steps, jumps, the start) and full screen.
#include <QAction>

#include <utility>

#include "app/MyView.h"
#include "app/TrailRenderer.h"
#include "core/KeyMap.h"
#include "sources/Movie.h"

namespace corvinel {

// Must run after each change of _movie, as playMovie and disposeVideo do. An action that has been
// deleted reads as null here and is skipped.
void MyView::updatePlaybackItems() {
    for (const QPointer<QAction>& item : _items.playbackItems) {
        if (item) {
            item->setEnabled(_movie != nullptr);
        }
    }
}

void MyView::playPause(QAction*) {
    if (_movie) {
        // A rate other than 0 counts as playing, so 2.0 pauses just as 1.0 does, and play then
        // resumes at 1.0, not 2.0.
        _movie->setRate(_movie->rate() == 0.0f ? 1.0f : 0.0f);
    }
}

void MyView::stepForward(QAction*) {
    if (_movie) {
        _movie->stepForward();
    }
}

void MyView::stepBack(QAction*) {
    if (_movie) {
        _movie->stepBack(_renderer->frontPosition(), static_cast<int>(_renderer->look().length));
    }
}

// The sign of seconds gives the direction. Without a movie the four jump commands end here with no
// effect.
void MyView::jumpBy(double seconds) {
    if (_movie) {
        _movie->jump(_renderer->frontPosition(), seconds,
                     static_cast<int>(_renderer->look().length));
    }
}

void MyView::jumpForward(QAction*) {
    jumpBy(kJumpSeconds);
}
void MyView::jumpBack(QAction*) {
    jumpBy(-kJumpSeconds);
}
void MyView::jumpFarForward(QAction*) {
    jumpBy(kFarJumpSeconds);
}
void MyView::jumpFarBack(QAction*) {
    jumpBy(-kFarJumpSeconds);
}

void MyView::goToStart(QAction*) {
    if (_movie) {
        _movie->goTo(0, static_cast<int>(_renderer->look().length));
    }
}

void MyView::fullScreen(QAction* sender) {
    QWidget* win = window();
    const bool on = !win->isFullScreen();
    if (on) {
        // Read before showFullScreen, which changes the geometry.
        _beforeFullScreen = win->geometry();
        win->showFullScreen();
    } else {
        win->showNormal();
        if (_beforeFullScreen) {
            // Emptied as it is read, so that a later exit cannot bring back an old rectangle.
            win->setGeometry(*std::exchange(_beforeFullScreen, std::nullopt));
        }
    }
    // playbackKey passes null, so the menu item is looked up here to keep its mark in step with
    // the window.
    QAction* item = sender ? sender : _items.fullScreenItem.data();
    if (item) {
        item->setChecked(on);
    }
    redraw();
}

bool MyView::playbackKey(int action) {
    // Right and Left step while paused and jump while playing.
    const bool paused = _movie && _movie->rate() == 0.0f;
    // Without a movie paused is false, so Forward goes to jumpForward, which does nothing, and the
    // key still counts as handled.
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
        case KeyAction::FullScreen:
            fullScreen(nullptr);
            return true;
        default:
            return false;
    }
}

}  // namespace corvinel
