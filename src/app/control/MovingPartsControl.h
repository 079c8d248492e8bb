// View ▸ Moving Parts and what goes with it: the keyer every source keys its pictures with
// (sources/PictureKeyer), the movie's background found off the display thread by a decoder of
// its own (BackgroundFinder), live video's Take Background, the sensitivity, and the trail's
// look (behind the front only, or the front keyed too). Until a movie's background is ready
// the trail shows as it always has. A section set or changed has its background found again
// over it; the one found before keys the pictures until then.
//
// Threads: main thread. The finder ends on its own thread and wakes this one through a queued
// call by name (no data goes with it); what it found is read under the finder's own lock.
// Owns the keyer (shared with the sources and an export) and the finder of the movie shown.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

class QAction;

namespace corvinel {

class BackgroundFinder;
class PictureKeyer;
class SourceControl;
class TrailRenderer;

class MovingPartsControl : public QObject {
    Q_OBJECT

public:
    MovingPartsControl(SourceControl& sources, TrailRenderer& renderer, QObject* parent = nullptr);
    ~MovingPartsControl() override;  // the finder is given up and joined

    // The items it marks: Moving Parts, Key the Front, Take Background (live video only).
    void bindItems(QAction* shownItem, QAction* keyFrontItem, QAction* takeItem);

    // ---- commands
    void setShown(bool on);
    void toggle() { setShown(!_shown); }
    bool shown() const { return _shown; }
    // The front picture keyed as well as those behind it.
    void setKeyFront(bool on);
    bool keyFront() const { return _keyFront; }
    // Live video: the scene as it is now becomes the background.
    void takeBackground();
    // Up (more sensitive: less counts as background) or down, by `step` steps.
    void changeSensitivity(int step);
    int sensitivity() const;

    // ---- what shows
    // The info panel's line.
    std::string infoLine() const;
    // The movie's background is known (found, or set for it).
    bool backgroundReady() const;
    // For an export of the movie: a keyer of its own with the background and sensitivity of
    // now, enabled; null while there is no background.
    std::shared_ptr<PictureKeyer> exportKeyer() const;

signals:
    // Something the info panel shows changed.
    void changed();

private:
    void sourceChanged();
    void sectionChanged();
    // Starts looking for the movie's background unless it is known (for the stretch the movie
    // plays now) or being looked for.
    void findBackground();
    // Called by name through the event queue once the finder has ended; what it found is read
    // under the finder's lock.
    Q_INVOKABLE void backgroundFound();
    // A paused movie's trail decoded again, so that its pictures are keyed anew.
    void refreshTrail();
    void updateItems();

    SourceControl& _sources;
    TrailRenderer& _renderer;
    std::shared_ptr<PictureKeyer> _keyer;
    std::unique_ptr<BackgroundFinder> _finder;
    bool _finderFailed = false;
    bool _finderTaken = false;  // what the finder found is the keyer's (or told)
    // The section changed since the keyer's background was found.
    bool _backgroundStale = false;
    bool _shown = false;
    bool _keyFront = false;
    QPointer<QAction> _shownItem;
    QPointer<QAction> _keyFrontItem;
    QPointer<QAction> _takeItem;
};

}  // namespace corvinel
