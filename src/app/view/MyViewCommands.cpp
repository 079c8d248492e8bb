// Menu commands: the view's own (modes, trail length, sizes, the info panel) and those it
// hands on to the source control, the export control and the camera menu.
#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QTime>

#include <mutex>
#include <utility>

#include "app/control/CameraMenu.h"
#include "app/control/MovingPartsControl.h"
#include "app/control/SourceControl.h"
#include "app/export/ExportControl.h"
#include "app/render/TrailRenderer.h"
#include "app/store/SoundPreferences.h"
#include "app/view/FeedbackNotes.h"
#include "app/view/InfoPanelLayout.h"
#include "app/view/MyView.h"
#include "core/Camera.h"
#include "core/InfoText.h"
#include "core/KeyMap.h"
#include "core/LiveDelay.h"
#include "core/Trail.h"
#include "sources/LiveVideo.h"
#include "sources/Movie.h"

namespace corvinel {

// ---- handed on

void MyView::live(QAction*) {
    _sources->live();
}
void MyView::savePicture(QAction*) {
    _exports->savePicture();
}
void MyView::exportMovie(QAction*) {
    _exports->exportMovie();
}
void MyView::mirror(QAction*) {
    _cameras->mirror();
}
void MyView::mute(QAction*) {
    _sources->mute();
}
void MyView::louder(QAction*) {
    // The step has one size in both directions; only the sign tells louder from quieter, so the
    // two commands undo each other unless a limit is reached.
    _sources->changeVolume(SoundPreferences::kVolumeStep);
}
void MyView::quieter(QAction*) {
    _sources->changeVolume(-SoundPreferences::kVolumeStep);
}
void MyView::playPause(QAction*) {
    _sources->playPause();
}
void MyView::stepForward(QAction*) {
    _sources->stepForward();
}
void MyView::stepBack(QAction*) {
    _sources->stepBack();
}
void MyView::jumpForward(QAction*) {
    _sources->jumpBy(kJumpSeconds);
}
void MyView::jumpBack(QAction*) {
    _sources->jumpBy(-kJumpSeconds);
}
void MyView::jumpFarForward(QAction*) {
    _sources->jumpBy(kFarJumpSeconds);
}
void MyView::jumpFarBack(QAction*) {
    _sources->jumpBy(-kFarJumpSeconds);
}
void MyView::goToStart(QAction*) {
    _sources->goToStart();
}

// ---- the view's own

void MyView::toggleItem(QAction* item, QAction* const* others, int count) {
    // Checks the one entry that is `item` and unchecks the others, which makes the group
    // exclusive. Null entries are skipped, and an `item` that is null or not in the list leaves
    // the whole group unchecked.
    for (int i = 0; i < count; ++i) {
        if (others[i]) {
            others[i]->setChecked(others[i] == item);
        }
    }
}

void MyView::showMode() {
    const auto on = [](const QAction* item) { return item && item->isChecked(); };
    // Spinning is asked first, so it wins if both items are checked. With neither checked, or with
    // the items still null, the mode is Normal.
    const TrailMode mode = on(_items.spinningModeItem)  ? TrailMode::Spinning
                           : on(_items.stackedModeItem) ? TrailMode::Stacked
                                                        : TrailMode::Normal;
    _renderer->changeLook([mode](TrailLook& look) { look.mode = mode; });
}

void MyView::toggleMode(QAction* item) {
    QAction* const modes[3] = {_items.normalModeItem, _items.stackedModeItem,
                               _items.spinningModeItem};
    // The order matters: showMode() reads the marks set here, and the feedback then reads the mode
    // back from the renderer. The marks decide the mode, not the sender itself.
    toggleItem(item, modes, 3);
    showMode();
    _feedback->tellMode(_renderer->look().mode);
    // Spinning changes the picture even when nothing else moves.
    redraw();
}

void MyView::normalMode(QAction* sender) {
    toggleMode(sender);
    // Only Normal also resets the camera; the other two modes keep the current viewpoint.
    _renderer->resetCamera();
}
void MyView::stackedMode(QAction* sender) {
    toggleMode(sender);
}
void MyView::spinningMode(QAction* sender) {
    toggleMode(sender);
}

void MyView::changeLength(int32_t step) {
    _renderer->changeLook(
        [step](TrailLook& look) { look.length = changedLength(look.length, step); });
    // The length is read back from the renderer, so the note tells what changedLength() made of
    // the step rather than a plain sum.
    _feedback->tellLength(_renderer->look().length);
}
void MyView::increaseLength(QAction*) {
    changeLength(5);
}
void MyView::decreaseLength(QAction*) {
    changeLength(-5);
}

void MyView::toggleSize(QAction* item) {
    QAction* const sizes[4] = {_items.halfSizeItem, _items.normalSizeItem, _items.doubleSizeItem,
                               _items.fillScreenItem};
    toggleItem(item, sizes, 4);
}
void MyView::sizeToSource(QAction* sender, float factor) {
    const SizeF size = _renderer->look().source;
    // Written as a negated comparison so that a NaN is turned away as well as zero and negative
    // sizes. Nothing is marked or resized here in that case.
    if (!(size.width > 0) || !(size.height > 0)) {
        return;
    }
    toggleSize(sender);
    // A 640 × 480 source at factor 0.5 asks for a view of 320 × 240.
    setSize(QSizeF(size.width * factor, size.height * factor), true);
}
void MyView::halfSize(QAction* sender) {
    sizeToSource(sender, 0.5f);
}
void MyView::normalSize(QAction* sender) {
    sizeToSource(sender, 1.0f);
}
void MyView::doubleSize(QAction* sender) {
    sizeToSource(sender, 2.0f);
}

void MyView::fillScreen(QAction* sender) {
    toggleSize(sender);
    // The primary screen stands for the main screen; the fit clamps to the window's own.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Qt returns null when there is no screen; the item is then marked but the window keeps its
    // size.
    if (screen) {
        setSize(QSizeF(screen->availableGeometry().size()), true);
    }
}

void MyView::defaultView(QAction*) {
    _renderer->moveCamera([](Camera& camera) { camera.animateTo(Camera(), 1.0); });
    redraw();
}

void MyView::showInfo(QAction* sender) {
    // The panel's own visibility decides, not the item's state: the panel can be closed by
    // its title bar.
    const bool on =
        _items.infoPanel ? !_items.infoPanel->isVisible() : !(sender && sender->isChecked());
    // The mark follows the state just worked out, which brings it back in step after the panel was
    // closed by other means. Without a panel, the mark alone is flipped.
    if (sender) {
        sender->setChecked(on);
    }
    if (!_items.infoPanel) {
        return;
    }
    if (on) {
        // Placed on every showing, so a panel the user had moved starts again from its computed
        // place.
        placeInfoPanel(_items.infoPanel, window(), this);
        _items.infoPanel->show();
        _items.infoPanel->raise();
    } else {
        _items.infoPanel->hide();
    }
}

void MyView::updateInfo() {
    if (!_infoLimiter.due(_clock())) {
        return;
    }
    // A copy, so that the source size, length and stride shown together come from one state of the
    // look.
    const TrailLook look = _renderer->look();
    InfoTexts texts = infoTexts(look.source, _renderer->frameRate().rate(), look.length,
                                boundsSize(), _renderer->renderRate().rate());
    // Replaces the count from infoTexts(), which was not given the stride.
    texts.count = formatInfoCount(look.length, look.stride);
    const Movie* movie = _sources->movie();
    std::string position =
        movie ? formatInfoPosition(_renderer->frontPosition(), movie->duration(), _sources->speed(),
                                   QLocale().decimalPoint().toStdString())
              : std::string();
    // The section the movie loops within, beside the position.
    if (const auto section = _sources->section(); section && !position.empty()) {
        // The three-argument arg() substitutes in one pass, so a percent sign within a text is not
        // taken for a placeholder.
        position = tr("%1, section %2 to %3")
                       .arg(QString::fromStdString(position),
                            QString::fromStdString(formatInfoPosition(section->first, 0)),
                            QString::fromStdString(formatInfoPosition(section->second, 0)))
                       .toStdString();
    }
    // Without a delay, live video leaves the position empty.
    if (const LiveVideo* live = _sources->liveVideo(); live && live->delay() > 0) {
        // The time of day the picture in front was captured.
        const uint64_t origin = _renderer->frontOrigin();
        const uint64_t now = HostClock::now();
        // The difference is unsigned, so an origin later than now would wrap to a huge age; that
        // case, and an origin of 0, use the delay shown instead. At 1000 ticks a second, 2500
        // ticks give an age of 2.5 s.
        const double age = origin > 0 && origin <= now
                               ? static_cast<double>(now - origin) / HostClock::frequency()
                               : live->delayShown();
        // Seconds since midnight less the age: at 10:00:00, which is 36000 s, an age of 2.5 s
        // gives 35997.5.
        position = formatDelayPosition(QTime::currentTime().msecsSinceStartOfDay() / 1000.0 - age,
                                       live->delay(), live->delayShown());
    }
    // An unset function is tested first, because calling an empty std::function throws. The comma
    // is added only when something stands before it.
    if (const QString extra = _infoExtra ? _infoExtra() : QString(); !extra.isEmpty()) {
        position += (position.empty() ? "" : ", ") + extra.toStdString();
    }
    const std::string movingParts = _movingParts->infoLine();
    // The table points into `texts`, `position` and `movingParts`, so these must be complete by
    // now and outlive the loop. A field already deleted reads as null through its QPointer and is
    // skipped.
    const std::pair<QLineEdit*, const std::string*> fields[] = {
        {_items.quickTimeSizeField, &texts.movieSize},
        {_items.quickTimeRateField, &texts.frameRate},
        {_items.quickTimeCountField, &texts.count},
        {_items.openGLSizeField, &texts.viewSize},
        {_items.openGLRateField, &texts.renderRate},
        {_items.positionField, &position},
        {_items.movingPartsField, &movingParts},
    };
    for (const auto& [field, text] : fields) {
        if (field) {
            field->setText(QString::fromStdString(*text));
        }
    }
}

}  // namespace corvinel
