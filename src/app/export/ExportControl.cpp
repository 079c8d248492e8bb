/*
 * Turns the window's commands into picture and movie files. Each command checks the source, then
 * opens a dialog that does not block, and the dialog's callback carries the request or the still
 * on to the code that writes. Pictures are rendered and written on the main thread; a
 * chronophotograph and a movie are made on threads of their own. The chronophotograph comes back
 * by a queued call, while the movie export is polled by a timer until it is finished. `_chrono`
 * and `_export` double as the marks that a job is under way, so both are emptied before the
 * signals that tell of its end.
 */
#include "app/export/ExportControl.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

#include "app/control/MovingPartsControl.h"
#include "app/control/SourceControl.h"
#include "app/export/ChronoCommand.h"
#include "app/store/FolderPreferences.h"
#include "app/store/PreferenceStores.h"
#include "app/store/PresetStore.h"
#include "core/InfoText.h"
#include "core/Speed.h"
#include "core/Stride.h"
#include "sources/Chronophotograph.h"
#include "sources/Movie.h"
#include "sources/PictureKeyer.h"
#include "ui_ExportDialog.h"

namespace corvinel {

namespace {
// The dialog's filters, one per scale: the scale is chosen with the file.
struct PictureScale {
    // Multiplies the view's size after rounding: a view of 801 by 600 at factor 2 gives 1602 by
    // 1200.
    int factor;
    // Only marked for translation here; savePicture translates it when it fills the dialog.
    const char* filter;
};
// The order counts: savePicture offers the filters in this order and finds the factor again by the
// position of the filter chosen.
constexpr PictureScale kPictureScales[] = {
    {1, QT_TRANSLATE_NOOP("Export", "PNG picture, the view's size (*.png)")},
    {2, QT_TRANSLATE_NOOP("Export", "PNG picture, twice the view's size (*.png)")},
    {4, QT_TRANSLATE_NOOP("Export", "PNG picture, four times the view's size (*.png)")},
};

QString sizeText(int w, int h) {
    return QStringLiteral("%1\u00D7%2").arg(w).arg(h);
}

// With 150 frames done of 600 at a rate of 30 and 15 seconds left, this gives "150 of 600 frames,
// 30.0 frames per second, 15 s left".
QString progressText(const MovieExport::Progress& p) {
    QString text =
        p.total > 0
            ? QCoreApplication::translate("Export", "%1 of %2 frames").arg(p.done).arg(p.total)
            : QCoreApplication::translate("Export", "%1 frames").arg(p.done);
    text += QCoreApplication::translate("Export", ", %1 frames per second").arg(p.rate, 0, 'f', 1);
    // A negative value stands for no estimate, and the text then ends with the rate.
    if (p.secondsLeft >= 0) {
        // Rounded up, so that a last fraction of a second reads as 1 s and not 0 s. 125.3 seconds
        // become 126, shown as 2 min 6 s.
        const int left = static_cast<int>(std::ceil(p.secondsLeft));
        text += left >= 60 ? QCoreApplication::translate("Export", ", %1 min %2 s left")
                                 .arg(left / 60)
                                 .arg(left % 60)
                           : QCoreApplication::translate("Export", ", %1 s left").arg(left);
    }
    return text;
}

// What a save dialog asks for.
struct SaveDialog {
    const char* name;  // its object name
    // Selects which kept folder the dialog opens in, and which one is replaced by the folder
    // chosen.
    FolderPreferences::Kind kind;
    QString suffix;
    QStringList filters;
    QString file;  // the name offered; with a folder, where the dialog opens unless one is kept
};

// A save dialog over the window, window-modal and not blocking (the trail keeps moving behind
// it), that opens in the folder last saved in for that kind of file. Once a file is chosen
// its folder is kept and `chosen` runs with the dialog and the file's path.
void openSaveDialog(QWidget* parent, QObject* context, PreferenceStores& stores,
                    const SaveDialog& what,
                    std::function<void(QFileDialog* dialog, const QString& path)> chosen) {
    // Deletes itself when it closes, so nobody keeps a pointer to it; the callback gets it as an
    // argument while it is still there.
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QLatin1String(what.name));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(what.suffix);
    dialog->setNameFilters(what.filters);
    const QString folder = stores.folderPreferences().folder(what.kind);
    // Only the name part is offered when a folder is kept. A bare name, such as the one
    // chooseExportFile passes, sets no folder at all and leaves that to Qt.
    const QFileInfo offered(what.file);
    if (!folder.isEmpty()) {
        dialog->setDirectory(folder);
    } else if (offered.isAbsolute()) {
        dialog->setDirectory(offered.absolutePath());
    }
    dialog->selectFile(offered.fileName());
    // Copied out because `what` is the caller's temporary, gone by the time the user answers.
    const FolderPreferences::Kind kind = what.kind;
    // Tied to `context`: if that object goes while the dialog is up, the callback is not run. The
    // stores are held by reference and have to live as long as the connection.
    QObject::connect(dialog, &QFileDialog::fileSelected, context,
                     [&stores, dialog, kind, chosen = std::move(chosen)](const QString& path) {
                         if (path.isEmpty()) {
                             return;
                         }
                         // Kept before the file is written, so the folder is remembered even when
                         // the writing then fails.
                         stores.folderPreferences().setFolderOf(kind, path);
                         chosen(dialog, path);
                     });
    // Returns at once; everything after the choice happens in the lambda above.
    dialog->open();
}
}  // namespace

ExportControl::ExportControl(TrailRenderer& renderer, SourceControl& sources,
                             PreferenceStores& stores, QWidget* owner, QObject* parent)
    : QObject(parent), _renderer(renderer), _sources(sources), _stores(stores), _owner(owner) {
    connect(&_sources, &SourceControl::sourceChanged, this, [this] {
        // The window may have deleted the item, in which case the QPointer has become null.
        if (_exportMovieItem) {
            _exportMovieItem->setEnabled(_sources.movie() != nullptr);
        }
    });
}

// What the main thread and the chronophotograph's thread share. It lives on the heap so that the
// raw pointer the thread holds stays good when chronophotographDone moves the owner. Its
// destructor joins the thread, so the thread cannot outlast the data it writes.
struct ExportControl::ChronoJob {
    // Set before the thread starts and read on the main thread only.
    QString path;
    // Set by the destructor; composeChronophotograph is given its address, and the thread looks at
    // it once more before it posts its answer.
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::unique_ptr<Chronophotograph> result;  // mutex
    std::string why;                           // mutex
    std::thread thread;
    ~ChronoJob() {
        cancel = true;
        // False once chronophotographDone has joined the thread; joining a second time would
        // throw.
        if (thread.joinable()) {
            thread.join();
        }
    }
};

// Written here because ChronoJob has to be a complete type for its unique_ptr to delete it. The
// members go before the QObject base does, so a thread still running is joined while `this` can
// still receive its posted call.
ExportControl::~ExportControl() = default;

// ---- Save Chronophotograph

void ExportControl::saveChronophotograph() {
    // The same test comes again in startChronophotograph, since the source can change, or another
    // job begin, while the dialog is up.
    if (!_sources.movie() || _chrono) {
        return;
    }
    // Only the last suffix is taken off: "clip.part1.mp4" gives "clip.part1".
    const QString movie = QFileInfo(QFile::decodeName(_sources.moviePath())).completeBaseName();
    // Borrows just the folder from the proposed picture. The name is replaced, so no " 2" is added
    // here when the file exists.
    const QString offered = QFileInfo(proposedPictureFile())
                                .dir()
                                .filePath(movie + QStringLiteral(" chronophotograph.png"));
    openSaveDialog(_owner->window(), this, _stores,
                   {"saveChronophotographDialog",
                    FolderPreferences::Kind::Picture,
                    QStringLiteral("png"),
                    {QStringLiteral("PNG picture (*.png)")},
                    offered},
                   [this](QFileDialog*, const QString& path) { startChronophotograph(path); });
}

// Gathers the request from the source and the moving parts as they are now, once the path is
// known, and not as they were when the dialog opened.
void ExportControl::startChronophotograph(const QString& path) {
    if (!_sources.movie() || _chrono) {
        return;
    }
    ChronoRequest request;
    request.movie = _sources.moviePath().toStdString();
    request.recordedRate = _sources.recordedRate();
    // The view's stride, or about sixteen pictures when it shows every one; the section the
    // movie loops within, when one is set.
    request.stride = _sources.stride() > 1 ? _sources.stride() : 0;
    // Without a section, the request's ends stay as ChronoRequest sets them.
    if (const auto section = _sources.section()) {
        request.from = section->first;
        request.to = section->second;
    }
    if (_movingParts) {
        request.sensitivity = _movingParts->sensitivity();
        // With no keyer to give, the background is left unset and only the sensitivity is passed
        // on.
        if (std::shared_ptr<PictureKeyer> keyer = _movingParts->exportKeyer()) {
            request.background = keyer->background();
        }
    }
    // Stored before the thread starts: from here on chronophotographUnderWay is true and a second
    // start is turned away.
    _chrono = std::make_unique<ChronoJob>();
    ChronoJob* job = _chrono.get();
    job->path = path;
    // The request is copied into the thread, so later changes to the view or the source do not
    // reach it. `job` stays valid because its destructor waits for this thread.
    job->thread = std::thread([this, job, request] {
        std::string why;
        std::unique_ptr<Chronophotograph> chrono =
            composeChronophotograph(request, &why, &job->cancel);
        {
            // Held only while the result is handed over, and let go before the call is posted.
            std::lock_guard lock(job->mutex);
            job->result = std::move(chrono);
            job->why = std::move(why);
        }
        // A cancelled job is being destroyed, and nobody waits for its answer.
        if (!job->cancel) {
            // Queued, so that it runs on the main thread. Called directly it would join this very
            // thread from within itself. The method is found by its name, which is why the header
            // marks it Q_INVOKABLE.
            QMetaObject::invokeMethod(this, "chronophotographDone", Qt::QueuedConnection);
        }
    });
}

// The main thread's half of the job: takes the result, writes the file and tells how it went.
void ExportControl::chronophotographDone() {
    if (!_chrono) {
        return;
    }
    // Taken out of the member first, so that whoever hears the signals below can start another
    // chronophotograph at once.
    std::unique_ptr<ChronoJob> job = std::move(_chrono);
    job->thread.join();  // it has handed its result over
    // Declared after `job`, and so released before the job and its mutex are destroyed.
    std::lock_guard lock(job->mutex);
    // Starts as the reason the composing gave. When there is a result, writeChronophotograph gets
    // the same string to put its own reason in.
    QString error = QString::fromStdString(job->why);
    if (job->result && writeChronophotograph(*job->result, job->path, &error)) {
        emit pictureSaved(job->path);
    } else {
        emit failed(error);
    }
}

// Leaves the item's enabled state as it stands; the next sourceChanged sets it.
void ExportControl::bindItem(QPointer<QAction> exportMovieItem) {
    _exportMovieItem = std::move(exportMovieItem);
}

// ---- Save Picture

void ExportControl::savePicture() {
    // The trail as it is now: the dialog takes its time, and the view plays on meanwhile.
    std::shared_ptr<const TrailRenderer::Still> still = _renderer.still();
    // Same order as kPictureScales, which the callback below relies on.
    QStringList filters;
    for (const PictureScale& scale : kPictureScales) {
        filters.append(QCoreApplication::translate("Export", scale.filter));
    }
    // The lambda shares ownership of the still, which keeps it alive until the dialog and its
    // connection are gone.
    openSaveDialog(_owner->window(), this, _stores,
                   {"savePictureDialog", FolderPreferences::Kind::Picture, QStringLiteral("png"),
                    filters, proposedPictureFile()},
                   [this, still](QFileDialog* dialog, const QString& path) {
                       // The third filter has index 2 and so factor 4. A filter that is not in the
                       // list gives -1, and the picture is then written at factor 1.
                       const qsizetype chosen =
                           dialog->nameFilters().indexOf(dialog->selectedNameFilter());
                       writePicture(still, path, chosen >= 0 ? kPictureScales[chosen].factor : 1);
                   });
}

// Needs no question about overwriting, because proposedPictureFile looks for a name not yet taken.
void ExportControl::savePictureNow() {
    const QString path = proposedPictureFile();
    if (!writePicture(path, 1)) {
        return;
    }
    // Only after a picture was written: a failure leaves the kept folder as it was.
    _stores.folderPreferences().setFolderOf(FolderPreferences::Kind::Picture, path);
    emit pictureSaved(path);
}

QString ExportControl::proposedPictureFile() const {
    QString folder = _stores.folderPreferences().folder(FolderPreferences::Kind::Picture);
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    }
    // Also catches a kept folder that has since been removed; the choice then is home, not the
    // user's pictures.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::homePath();
    }
    QString stem;
    if (_sources.movie()) {
        const QString movie = QFileInfo(QFile::decodeName(_sources.moviePath())).completeBaseName();
        stem = QString::fromStdString(pictureStem(movie.toStdString(), _renderer.frontPosition()));
    } else if (_sources.liveVideo()) {
        // Hyphens in the time too, since a colon is not allowed in file names everywhere.
        stem = tr("Live %1").arg(
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")));
    } else {
        stem = QStringLiteral("Corvinel");
    }
    // A name of its own: " 2", " 3"... after the stem when the folder has it already.
    const QDir dir(folder);
    QString file = dir.filePath(stem + QStringLiteral(".png"));
    // Counts from 2 until a name is free: with "clip.png" and "clip 2.png" there, the result is
    // "clip 3.png".
    for (int n = 2; QFileInfo::exists(file); ++n) {
        file = dir.filePath(QStringLiteral("%1 %2.png").arg(stem).arg(n));
    }
    return file;
}

// Takes the still at the moment of the call; savePicture uses the other overload with one taken
// earlier.
bool ExportControl::writePicture(const QString& path, int factor) {
    return writePicture(_renderer.still(), path, factor);
}

// Renders the still off screen and writes it as a PNG. Each failure goes through `fail`, which
// emits the signal and returns false, so callers need not report it again.
bool ExportControl::writePicture(std::shared_ptr<const TrailRenderer::Still> still,
                                 const QString& path, int factor) {
    const QString name = QFileInfo(path).fileName();
    auto fail = [&](const QString& reason) {
        emit failed(tr("Could not save the picture \u201c%1\u201d: %2.").arg(name, reason));
        return false;
    };
    // Read before the still is moved into renderStill below.
    const SizeF size = still->scene.viewport;
    // Rounded first and multiplied after, so that the picture is an exact multiple of the view: a
    // width of 800.4 at factor 4 gives 3200, not 3202.
    const int width = static_cast<int>(std::lround(size.width)) * factor;
    const int height = static_cast<int>(std::lround(size.height)) * factor;
    QString error;
    const QImage image = _renderer.renderStill(std::move(still), width, height, &error);
    if (image.isNull()) {
        return fail(error);
    }
    // Written beside the target and renamed over it once complete: a failure leaves no part
    // of a picture, and an earlier file of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(file.errorString());
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        // Gives up the temporary file; the target has not been touched yet.
        file.cancelWriting();
        return fail(writer.errorString());
    }
    // The rename happens here, and it can still fail, for instance when the last bytes do not fit
    // on the disk.
    if (!file.commit()) {
        return fail(file.errorString());
    }
    return true;
}

// ---- Export Movie

void ExportControl::exportMovie() {
    // Used only until the dialog opens. The callback does not capture it, as the source may change
    // before the user answers.
    const Movie* movie = _sources.movie();
    if (!movie) {
        return;  // live video is not exported
    }
    // Refused here already, to spare the user two dialogs; startExport asks again because an
    // export can begin while they are up.
    if (_export) {
        emit failed(
            tr("An export is already under way; it has to end before "
               "another begins."));
        return;
    }
    // What the view shows now; the dialogs take their time, and the view plays on.
    ExportRequest request;
    request.movie = _sources.moviePath().toStdString();
    request.recordedRate = _sources.recordedRate();
    request.look = _renderer.look();
    // A look without moving parts needs no keyer, and the request then keeps none.
    if (request.look.movingParts && _movingParts) {
        request.keyer = _movingParts->exportKeyer();
    }
    // The camera's pose at this instant. It stays the only viewpoint unless a glide is chosen
    // below.
    request.from = _renderer.camera().orientationForTime(TimeStamp::current());
    const SizeF view = _renderer.surfaceSize();
    const SizeF natural = movie->naturalSize();

    auto* dialog = new QDialog(_owner->window());
    // Shared with the lambda, which needs the widget pointers after this function has returned.
    // The widgets themselves belong to the dialog.
    auto ui = std::make_shared<Ui::ExportDialog>();
    ui->setupUi(dialog);
    dialog->setObjectName(QStringLiteral("exportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Indexed by the size box's current row, so the items added below have to keep this order.
    const int sizes[4][2] = {
        {static_cast<int>(std::lround(view.width)), static_cast<int>(std::lround(view.height))},
        {1280, 720},
        {1920, 1080},
        {static_cast<int>(std::lround(natural.width)),
         static_cast<int>(std::lround(natural.height))}};
    ui->sizeBox->addItem(tr("The view's, %1").arg(sizeText(sizes[0][0], sizes[0][1])));
    ui->sizeBox->addItem(sizeText(1280, 720));
    ui->sizeBox->addItem(sizeText(1920, 1080));
    ui->sizeBox->addItem(tr("The movie's, %1").arg(sizeText(sizes[3][0], sizes[3][1])));
    ui->sizeBox->setCurrentIndex(0);
    // The trail's stride, the view's unless changed here.
    auto* strideBox = new QComboBox(dialog);
    strideBox->setObjectName(QStringLiteral("strideBox"));
    for (int stride : kStrides) {
        // The number travels as the item's data, so reading it back does not depend on the
        // translated text.
        strideBox->addItem(QString::fromStdString(formatStride(stride)), stride);
    }
    // A stride that is not in the list gives -1, which becomes the first entry.
    strideBox->setCurrentIndex(std::max(0, strideBox->findData(request.look.stride)));
    auto* strideLabel = new QLabel(tr("S&tride"), dialog);
    strideLabel->setBuddy(strideBox);
    // Row 2 for now; the part box, when there is one, goes in at the same row later and pushes the
    // stride and the speed one row down.
    ui->formLayout->insertRow(2, strideLabel, strideBox);
    // The speed the movie written plays at, the view's unless changed here.
    auto* speedBox = new QComboBox(dialog);
    speedBox->setObjectName(QStringLiteral("speedBox"));
    for (double speed : kSpeeds) {
        speedBox->addItem(QString::fromStdString(formatSpeed(speed)), speed);
    }
    // Matched by value, as for the stride; a speed that is not in the list selects the first
    // entry.
    speedBox->setCurrentIndex(std::max(0, speedBox->findData(_sources.speed())));
    speedBox->setToolTip(
        tr("Every picture is kept; the sound is stretched with its pitch kept "
           "from 1/4\u00D7 to 4\u00D7 and left out beyond."));
    auto* speedLabel = new QLabel(tr("Spee&d"), dialog);
    speedLabel->setBuddy(speedBox);
    ui->formLayout->insertRow(3, speedLabel, speedBox);
    QStringList letters;
    for (char c = 'a'; c <= 'z'; ++c) {
        // Only letters that hold a viewpoint are offered.
        if (_stores.presetStore().recall(QLatin1Char(c))) {
            letters.append(QString(QLatin1Char(c)));
        }
    }
    ui->fromBox->addItems(letters);
    ui->toBox->addItems(letters);
    // Start and end differ from the outset when they can: with viewpoints on a and d, the glide
    // offered runs from a to d.
    if (letters.size() > 1) {
        ui->toBox->setCurrentIndex(1);
    }
    const bool glides = !letters.isEmpty();
    ui->glideButton->setEnabled(glides);
    ui->fromBox->setEnabled(glides);
    ui->toBox->setEnabled(glides);
    if (!glides) {
        ui->glideButton->setToolTip(
            tr("Keep viewpoints on letters first (Ctrl+Alt+Super+letter)."));
    }

    // The section the movie loops within, when one is set, is offered (and chosen) as the part
    // to write.
    const std::optional<std::pair<double, double>> section = _sources.section();
    // Stays null without a section, and the callback tests for that before it reads the box.
    QComboBox* partBox = nullptr;
    if (section) {
        partBox = new QComboBox(dialog);
        partBox->setObjectName(QStringLiteral("partBox"));
        partBox->addItem(tr("The whole movie"));
        partBox->addItem(tr("The section, %1 to %2")
                             .arg(QString::fromStdString(formatInfoPosition(section->first, 0)),
                                  QString::fromStdString(formatInfoPosition(section->second, 0))));
        partBox->setCurrentIndex(1);
        ui->formLayout->insertRow(2, tr("P&art"), partBox);
    }

    // Captures copies of the request, the sizes and the section. The boxes are children of the
    // dialog and still there while accepted is emitted. The lambda is mutable because it completes
    // its own copy of the request.
    connect(dialog, &QDialog::accepted, this,
            [this, ui, request, sizes, section, partBox, strideBox, speedBox]() mutable {
                // For the whole movie both times stay unset, and MovieExport::start then sets no
                // range.
                if (partBox && partBox->currentIndex() == 1) {
                    request.fromTime = section->first;
                    request.toTime = section->second;
                }
                const int size = ui->sizeBox->currentIndex();
                request.width = sizes[size][0];
                request.height = sizes[size][1];
                request.passes = ui->passesBox->value();
                request.look.stride = strideBox->currentData().toInt();
                request.speed = speedBox->currentData().toDouble();
                if (ui->glideButton->isChecked()) {
                    const auto letterOf = [](const QComboBox* box) {
                        const QString text = box->currentText();
                        // An empty box gives a null character instead of reading past the end of
                        // an empty string.
                        return text.isEmpty() ? QChar() : text.at(0);
                    };
                    const auto from = _stores.presetStore().recall(letterOf(ui->fromBox));
                    const auto to = _stores.presetStore().recall(letterOf(ui->toBox));
                    // Both ends have to be recalled. Otherwise the request keeps the view's own
                    // pose and does not glide.
                    if (from && to) {
                        // One instant for both, so that the two viewpoints are worked out for the
                        // same time.
                        const TimeStamp now = TimeStamp::current();
                        request.from = from->orientationForTime(now);
                        request.to = to->orientationForTime(now);
                        request.glide = true;
                    }
                }
                chooseExportFile(request);
            });
    dialog->open();
}

// The second dialog of an export. It offers a bare name, "clip trail.mp4" for "clip.mp4", and so
// opens in the folder last exported to, when one is kept.
void ExportControl::chooseExportFile(const ExportRequest& request) {
    const QString stem =
        QFileInfo(QFile::decodeName(QByteArray::fromStdString(request.movie))).completeBaseName();
    openSaveDialog(_owner->window(), this, _stores,
                   {"exportFileDialog",
                    FolderPreferences::Kind::Export,
                    QStringLiteral("mp4"),
                    {tr("MP4 movie, H.264 (*.mp4)")},
                    tr("%1 trail.mp4").arg(stem)},
                   [this, request](QFileDialog*, const QString& path) {
                       // A copy to put the target in, since what a plain lambda captures by value
                       // is const.
                       ExportRequest chosen = request;
                       chosen.target = QFile::encodeName(path).toStdString();
                       startExport(chosen);
                   });
}

bool ExportControl::startExport(const ExportRequest& request) {
    if (_export) {
        emit failed(
            tr("An export is already under way; it has to end before "
               "another begins."));
        return false;
    }
    // Kept local until it has started: when start fails, the job is destroyed here and `_export`
    // remains null.
    auto job = std::make_unique<MovieExport>(request);
    QString error;
    if (!job->start(&error)) {
        emit failed(error);
        return false;
    }
    _export = std::move(job);
    const QString name =
        QFileInfo(QFile::decodeName(QByteArray::fromStdString(request.target))).fileName();
    auto* progress = new QProgressDialog(_owner->window());
    progress->setObjectName(QStringLiteral("exportProgress"));
    progress->setAttribute(Qt::WA_DeleteOnClose);
    // Non-modal, so the window can be used while the export runs.
    progress->setWindowModality(Qt::NonModal);
    progress->setWindowTitle(tr("Exporting \u201c%1\u201d").arg(name));
    progress->setLabelText(tr("Starting\u2026"));
    // In thousandths of the movie, whatever its number of frames.
    progress->setRange(0, 1000);
    // Shown at once, without the wait Qt otherwise puts before a progress dialog.
    progress->setMinimumDuration(0);
    // Reaching the end must not close or reset the dialog: the encoder still has its file to
    // finish after the last picture, and exportTick does the closing.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // Only asks the export to stop; `_export` is let go in exportTick once it is finished.
    // QProgressDialog also emits canceled when it is closed, by then with `_export` already null,
    // hence the test.
    connect(progress, &QProgressDialog::canceled, this, [this] {
        if (_export) {
            _export->cancel();
        }
    });
    _exportProgress = progress;
    // A child of the dialog, so the ticks end when the dialog is deleted.
    auto* timer = new QTimer(progress);
    timer->setInterval(200);
    connect(timer, &QTimer::timeout, this, [this] { exportTick(); });
    timer->start();
    progress->show();
    return true;
}

// Shows how far the export is and, once its thread has finished, collects the outcome and clears
// up. The progress is read first, so the last tick still shows the final count.
void ExportControl::exportTick() {
    if (!_export) {
        return;
    }
    const MovieExport::Progress p = _export->progress();
    if (_exportProgress) {
        // 333 frames of 500 give 666 of 1000. The smaller of the two numbers is taken so that the
        // bar cannot pass its end.
        _exportProgress->setValue(
            p.total > 0 ? static_cast<int>(1000 * std::min<int64_t>(p.done, p.total) / p.total)
                        : 0);
        _exportProgress->setLabelText(progressText(p));
    }
    if (!_export->finished()) {
        return;
    }
    QString error;
    // Joins the export's thread, which is at its end by now, so the wait is short.
    const bool ok = _export->result(&error);
    const bool cancelled = _export->cancelled();
    // After the last question to the job and before the dialog closes or a signal goes out: a
    // listener may then start the next export.
    _export.reset();
    if (_exportProgress) {
        _exportProgress->close();
    }
    // The user's own Cancel: the progress dialog's going is all the answer it needs.
    if (!ok && !cancelled) {
        emit failed(error);
    }
    // Sent for a cancelled export as well, with false.
    emit exportEnded(ok);
}

}  // namespace corvinel
