// File ▸ Save Picture… and File ▸ Export Movie…: their dialogs (one save dialog for both, which
// opens in the folder last saved in and keeps the one chosen), the picture of the view written
// as a PNG, and the export of the movie in view with its progress. The export runs on threads
// of its own (MovieExport) while the view plays on; the dialogs take their time meanwhile, so
// each command first takes what the view shows at that moment.
//
// Main thread only. Owns the export under way and its progress dialog (and the dialogs while
// they are up, as children of the window). Tells by signal: exportEnded (an export is over,
// ok when its file is complete), pictureSaved (where Save Picture Now wrote) and failed (what
// could not be done, for the user; an export the user cancelled is not a failure and says
// nothing).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "app/export/MovieExport.h"
#include "app/render/TrailRenderer.h"

class QAction;
class QProgressDialog;
class QWidget;

namespace corvinel {

class MovingPartsControl;
class PreferenceStores;
class SourceControl;

class ExportControl : public QObject {
    Q_OBJECT

public:
    // The dialogs go over the window of `owner`.
    ExportControl(TrailRenderer& renderer, SourceControl& sources, PreferenceStores& stores,
                  QWidget* owner, QObject* parent = nullptr);
    ~ExportControl() override;  // an export under way is cancelled and waited for

    // Enabled while a movie is the source; the window may take it away first.
    void bindItem(QPointer<QAction> exportMovieItem);
    // Where an export takes the moving parts' background and sensitivity from.
    void setMovingParts(MovingPartsControl* movingParts) { _movingParts = movingParts; }

    // File ▸ Save Picture…: a save dialog, then the picture of the view as it was when the
    // command came, at the view's size in device pixels or at 2× or 4× of it (chosen with the
    // file type).
    void savePicture();
    // File ▸ Save Picture Now: the picture of the view at its size, at once, under the name
    // that Save Picture would offer; pictureSaved tells where.
    void savePictureNow();
    // The file a picture of the view is offered as: in the folder last saved in (else the
    // user's pictures, else home), named after the movie and the position of the picture in
    // front ("clip 00-01-23.40.png"; live video by the date and time), " 2", " 3"... added
    // when that name is taken.
    QString proposedPictureFile() const;
    // The view of this moment (or a still taken before) as a PNG at `factor` times the view's
    // size in device pixels; false, and a failure naming the file and the reason, when it
    // cannot be written. An earlier file of that name stays as it was then.
    bool writePicture(const QString& path, int factor);
    bool writePicture(std::shared_ptr<const TrailRenderer::Still> still, const QString& path,
                      int factor);

    // File ▸ Export Movie…: the options dialog, then the save dialog, then the export with
    // its progress dialog. Only while a movie is the source.
    void exportMovie();
    // Starts an export of the movie in view with a progress dialog (Cancel stops it); false,
    // and a failure, when it cannot begin. exportEnded follows when it is over.
    bool startExport(const ExportRequest& request);
    // File ▸ Save Chronophotograph…: a save dialog, then the movie's chronophotograph made
    // off the main thread with the view's background and sensitivity (the background found
    // then when the view has none yet); pictureSaved tells where, failed why not. Only while
    // a movie is the source, one at a time.
    void saveChronophotograph();
    void startChronophotograph(const QString& path);
    bool chronophotographUnderWay() const { return _chrono != nullptr; }
    // Called by name through the event queue once the chronophotograph's thread is done; its
    // result is read under the job's mutex.
    Q_INVOKABLE void chronophotographDone();

    // The export under way, or null.
    MovieExport* current() const { return _export.get(); }

signals:
    void exportEnded(bool ok);
    void pictureSaved(const QString& path);
    void failed(const QString& message);

private:
    void chooseExportFile(const ExportRequest& request);
    void exportTick();

    TrailRenderer& _renderer;
    SourceControl& _sources;
    PreferenceStores& _stores;
    QWidget* const _owner;
    QPointer<QAction> _exportMovieItem;
    MovingPartsControl* _movingParts = nullptr;  // the view's; outlives this
    // The chronophotograph being made: its thread, cancelled and joined when it goes.
    struct ChronoJob;
    std::unique_ptr<ChronoJob> _chrono;
    std::unique_ptr<MovieExport> _export;
    QPointer<QProgressDialog> _exportProgress;
};

}  // namespace corvinel
