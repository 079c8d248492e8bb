/*
 * Keeps one keyer supplied with a background and the shown trail in step with it. Turning the
 * keying on, a new source or a changed section leads to findBackground, which may start a finder;
 * its wake-up is queued to backgroundFound, which gives the result to the keyer and has a paused
 * trail decoded again. Live video uses no finder, as its background is taken on command.
 * _finderFailed, _finderTaken and _backgroundStale settle whether a search starts and whether its
 * result is still to be read.
 */
#include "app/control/MovingPartsControl.h"

#include <QAction>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "core/MovingParts.h"
#include "sources/BackgroundFinder.h"
#include "sources/LiveVideo.h"
#include "sources/Movie.h"
#include "sources/PictureKeyer.h"

namespace corvinel {

MovingPartsControl::MovingPartsControl(SourceControl& sources, TrailRenderer& renderer,
                                       QObject* parent)
    : QObject(parent),
      _sources(sources),
      _renderer(renderer),
      _keyer(std::make_shared<PictureKeyer>()) {
    // Handed over before a movie is opened, since playMovie gives each movie the keyer set by
    // then.
    _sources.setKeyer(_keyer);
    connect(&_sources, &SourceControl::sourceChanged, this, &MovingPartsControl::sourceChanged);
    connect(&_sources, &SourceControl::sectionChanged, this, &MovingPartsControl::sectionChanged);
}

// Defined here, where BackgroundFinder is a complete type, as the unique_ptr to it needs when it
// is destroyed.
MovingPartsControl::~MovingPartsControl() = default;

void MovingPartsControl::bindItems(QAction* shownItem, QAction* keyFrontItem, QAction* takeItem) {
    _shownItem = shownItem;
    _keyFrontItem = keyFrontItem;
    _takeItem = takeItem;
    updateItems();
}

void MovingPartsControl::setShown(bool on) {
    _shown = on;
    _keyer->setEnabled(on);
    _renderer.changeLook([on](TrailLook& look) { look.movingParts = on; });
    if (on) {
        findBackground();
    }
    // Decodes again only if the keyer already has a background; otherwise backgroundFound does it
    // once the search ends. When turning off it does nothing, and the redraw alone shows the
    // change.
    refreshTrail();
    _renderer.redraw();
    updateItems();
    emit changed();
}

void MovingPartsControl::setKeyFront(bool on) {
    _keyFront = on;
    _renderer.changeLook([on](TrailLook& look) { look.keyFront = on; });
    _renderer.redraw();
    updateItems();
}

void MovingPartsControl::takeBackground() {
    if (!_sources.liveVideo()) {
        return;
    }
    _keyer->takeBackground();
    emit changed();
}

void MovingPartsControl::changeSensitivity(int step) {
    const int before = _keyer->status().sensitivity;
    _keyer->setSensitivity(before + step);
    // The value is read back, so a step that leaves the sensitivity where it was costs no decoding
    // and tells nothing.
    if (_keyer->status().sensitivity != before) {
        refreshTrail();
        emit changed();
    }
}

int MovingPartsControl::sensitivity() const {
    return _keyer->status().sensitivity;
}

std::string MovingPartsControl::infoLine() const {
    const PictureKeyer::Status s = _keyer->status();
    KeyState state = KeyState::Off;
    if (_shown) {
        // A measured share wins over everything else. Without one, a movie's failed search is told
        // even if an older section's background is still kept, while live video counts as keying
        // as soon as a background has been asked for.
        if (s.background && s.movingShare >= 0) {
            state = KeyState::Keying;
        } else if (_sources.liveVideo()) {
            state = s.background || s.takeAsked ? KeyState::Keying : KeyState::NoBackground;
        } else if (_sources.movie()) {
            state = _finderFailed  ? KeyState::Failed
                    : s.background ? KeyState::Keying
                                   : KeyState::Finding;
        } else {
            state = KeyState::NoBackground;
        }
    }
    if (state == KeyState::Keying && s.movingShare < 0) {
        // Ready, and no picture keyed since (a paused movie): the sensitivity alone.
        char text[48];
        std::snprintf(text, sizeof text, "sensitivity %d of %d", s.sensitivity, kMostSensitivity);
        return text;
    }
    return formatMovingParts(state, s.sensitivity, s.movingShare);
}

bool MovingPartsControl::backgroundReady() const {
    return _keyer->status().background;
}

std::shared_ptr<PictureKeyer> MovingPartsControl::exportKeyer() const {
    std::shared_ptr<const Background> background = _keyer->background();
    if (!background || _sources.liveVideo()) {
        return nullptr;
    }
    // A separate keyer, so that later changes of sensitivity or source here do not reach the
    // export.
    auto keyer = std::make_shared<PictureKeyer>();
    keyer->setSensitivity(_keyer->status().sensitivity);
    keyer->setBackground(std::move(background));
    keyer->setEnabled(true);
    return keyer;
}

// Runs twice when a movie is opened: disposeSource emits with no movie, so findBackground returns
// at once, then playMovie emits with the movie and its path in place.
void MovingPartsControl::sourceChanged() {
    // The keyer forgot the last source's background as it went (SourceControl).
    _finder.reset();  // a queued wake-up of it finds no finder, or the next one
    _finderFailed = false;
    _backgroundStale = false;
    if (_shown) {
        findBackground();
    }
    updateItems();
    emit changed();
}

void MovingPartsControl::sectionChanged() {
    if (!_sources.movie()) {
        return;
    }
    _finder.reset();
    _finderFailed = false;
    // The keyer keeps its background; the flag only lets findBackground search despite it. While
    // the keying is off the flag stays set, and setShown starts the search later.
    _backgroundStale = true;
    if (_shown) {
        findBackground();
    }
}

void MovingPartsControl::findBackground() {
    // A finder that has ended stays in _finder, so it also blocks a second search until the source
    // or section changes and resets it.
    if (_finder || _finderFailed || !_sources.movie() || _sources.moviePath().isEmpty() ||
        (_keyer->status().background && !_backgroundStale)) {
        return;
    }
    BackgroundFinder::Request request;
    request.path = _sources.moviePath().toStdString();
    request.recordedRate = _sources.recordedRate();
    request.maxPictureSize = _renderer.frameQueue().maxPictureSize();
    // Over the section the movie loops within, when one is set as the background is found.
    if (const auto section = _sources.section()) {
        request.from = section->first;
        request.to = section->second;
    }
    _finderTaken = false;
    // This callback comes from the finder's thread, so it touches no member and only queues the
    // call.
    _finder = std::make_unique<BackgroundFinder>(std::move(request), [this] {
        QMetaObject::invokeMethod(this, "backgroundFound", Qt::QueuedConnection);
    });
}

void MovingPartsControl::backgroundFound() {
    // Wake-ups carry no sign of which finder sent them. Say finder A queues one and a section
    // change then replaces A with B: A's wake-up finds B unfinished and returns, or finds it
    // finished and takes its result, and then _finderTaken stops B's own wake-up.
    if (!_finder || !_finder->finished() || _finderTaken) {
        return;  // the finder woke for has gone with its source, or is not done
    }
    _finderTaken = true;
    std::shared_ptr<const Background> background = _finder->background();
    if (background) {
        // Set before refreshTrail, which returns early while the keyer has no background.
        _keyer->setBackground(std::move(background));
        _backgroundStale = false;
        refreshTrail();
    } else {
        _finderFailed = true;
        std::fprintf(stderr, "corvinel: %s\n", _finder->error().c_str());
    }
    emit changed();
}

void MovingPartsControl::refreshTrail() {
    Movie* movie = _sources.movie();
    if (!movie || !_sources.paused() || !_shown || !_keyer->status().background) {
        return;  // a playing movie's next pictures are keyed as they come
    }
    const double front = _renderer.frontPosition();
    if (front >= 0) {
        // Going to the place already in front, with the whole trail length, has the same pictures
        // decoded and keyed again. A negative front position asks for nothing.
        movie->goTo(front, static_cast<int>(_renderer.look().length));
    }
}

void MovingPartsControl::updateItems() {
    // Each item is checked because the pointers turn null when the items are deleted.
    if (_shownItem) {
        _shownItem->setChecked(_shown);
    }
    if (_keyFrontItem) {
        _keyFrontItem->setChecked(_keyFront);
        _keyFrontItem->setEnabled(_shown);
    }
    if (_takeItem) {
        _takeItem->setEnabled(_sources.liveVideo() != nullptr);
    }
}

}  // namespace corvinel
