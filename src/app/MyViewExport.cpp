// Export Movie…: the options dialog, the save dialog and the progress of the export, which
// runs on threads of its own (MovieExport) while the view plays on.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <cmath>

#include "app/MovieExport.h"
#include "app/MyView.h"
#include "app/PresetStore.h"
#include "app/SettingsFile.h"
#include "app/TrailRenderer.h"
#include "sources/Movie.h"
#include "ui_ExportDialog.h"

namespace corvinel {

namespace {
// chooseExportFile() reads this key to pick the starting folder and writes it once a file is
// chosen.
const QString kExportFolderKey = QStringLiteral("ExportMovieFolder");

QString sizeText(int w, int h) {
    return QStringLiteral("%1\u00D7%2").arg(w).arg(h);
}

QString progressText(const MovieExport::Progress& p) {
    // A total of zero or less counts as unknown, and then just the frames done are shown.
    QString text = p.total > 0 ? QStringLiteral("%1 of %2 frames").arg(p.done).arg(p.total)
                               : QStringLiteral("%1 frames").arg(p.done);
    text += QStringLiteral(", %1 frames per second").arg(p.rate, 0, 'f', 1);
    if (p.secondsLeft >= 0) {
        // Rounded up before the split into minutes: 59.2 becomes 60 and reads "1 min 0 s left",
        // where rounding later could show 60 s. A negative estimate leaves this part out.
        const int left = static_cast<int>(std::ceil(p.secondsLeft));
        text += left >= 60 ? QStringLiteral(", %1 min %2 s left").arg(left / 60).arg(left % 60)
                           : QStringLiteral(", %1 s left").arg(left);
    }
    return text;
}
}  // namespace

void MyView::sourceChanged() {
    if (_items.exportMovieItem) {
        _items.exportMovieItem->setEnabled(_movie != nullptr);
    }
}

void MyView::exportMovie(QAction*) {
    if (!_movie) {
        return;  // live video is not exported
    }
    if (_export) {
        reportFailure(
            QStringLiteral("An export is already under way; it has to end before "
                           "another begins."));
        return;
    }
    // What the view shows now; the dialogs take their time, and the view plays on.
    ExportRequest request;
    request.movie = _moviePath.toStdString();
    request.look = _renderer->look();
    // Resolved to an orientation at this instant, so a camera still in motion is pinned where it
    // stands now.
    request.from = _renderer->camera().orientationForTime(TimeStamp::current());
    const SizeF view = _renderer->surfaceSize();
    const SizeF movie = _movie->naturalSize();

    auto* dialog = new QDialog(window());
    // Shared with the accepted handler below, which needs the widgets' pointers after this
    // function has returned.
    auto ui = std::make_shared<Ui::ExportDialog>();
    ui->setupUi(dialog);
    dialog->setObjectName(QStringLiteral("exportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The rows must stay in the order of the sizeBox entries added below, because the chosen index
    // picks the row directly.
    const int sizes[4][2] = {
        {static_cast<int>(std::lround(view.width)), static_cast<int>(std::lround(view.height))},
        {1280, 720},
        {1920, 1080},
        {static_cast<int>(std::lround(movie.width)), static_cast<int>(std::lround(movie.height))}};
    ui->sizeBox->addItem(QStringLiteral("The view's, %1").arg(sizeText(sizes[0][0], sizes[0][1])));
    ui->sizeBox->addItem(sizeText(1280, 720));
    ui->sizeBox->addItem(sizeText(1920, 1080));
    ui->sizeBox->addItem(QStringLiteral("The movie's, %1").arg(sizeText(sizes[3][0], sizes[3][1])));
    ui->sizeBox->setCurrentIndex(0);
    QStringList letters;
    for (char c = 'a'; c <= 'z'; ++c) {
        // Just the letters that hold a viewpoint are offered.
        if (presetStore().recall(QLatin1Char(c))) {
            letters.append(QString(QLatin1Char(c)));
        }
    }
    ui->fromBox->addItems(letters);
    ui->toBox->addItems(letters);
    if (letters.size() > 1) {
        // Starts the glide's two ends on different letters; with a single letter both boxes show
        // the same one.
        ui->toBox->setCurrentIndex(1);
    }
    const bool glides = !letters.isEmpty();
    ui->glideButton->setEnabled(glides);
    ui->fromBox->setEnabled(glides);
    ui->toBox->setEnabled(glides);
    if (!glides) {
        ui->glideButton->setToolTip(
            QStringLiteral("Keep viewpoints on letters first (Ctrl+Alt+Super+letter)."));
    }

    // The handler works on its own copies of the request and the sizes, since the dialog is
    // answered after this function's locals are gone. It is mutable so that it can fill in that
    // copy.
    connect(dialog, &QDialog::accepted, this, [this, ui, request, sizes]() mutable {
        const int size = ui->sizeBox->currentIndex();
        request.width = sizes[size][0];
        request.height = sizes[size][1];
        request.passes = ui->passesBox->value();
        if (ui->glideButton->isChecked()) {
            const auto letterOf = [](const QComboBox* box) {
                const QString text = box->currentText();
                // Taking at(0) of an empty text would be out of range, so an empty box yields a
                // null QChar.
                return text.isEmpty() ? QChar() : text.at(0);
            };
            // Looked up again because the presets may have changed while the dialog was open. If
            // either is missing, the request keeps the orientation captured when the command was
            // given.
            const auto from = presetStore().recall(letterOf(ui->fromBox));
            const auto to = presetStore().recall(letterOf(ui->toBox));
            if (from && to) {
                // One time serves both ends, so the two orientations are taken for the same
                // moment.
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

void MyView::chooseExportFile(const ExportRequest& request) {
    auto* dialog = new QFileDialog(window());
    dialog->setObjectName(QStringLiteral("exportFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("mp4"));
    dialog->setNameFilters({QStringLiteral("MP4 movie, H.264 (*.mp4)")});
    const QString folder = folderPreferences().value(kExportFolderKey).toString();
    // A remembered folder may have been moved or deleted since; the dialog then keeps its own
    // default.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        dialog->setDirectory(folder);
    }
    // Drops the last suffix alone: "a.b.mov" gives "a.b", and the suggested name is "a.b
    // trail.mp4".
    const QString stem = QFileInfo(QFile::decodeName(_moviePath)).completeBaseName();
    dialog->selectFile(stem + QStringLiteral(" trail.mp4"));
    connect(dialog, &QFileDialog::fileSelected, this, [this, request](const QString& path) {
        if (path.isEmpty()) {
            return;
        }
        // Remembered as soon as a file is picked, whether or not the export then starts.
        folderPreferences().setValues({{kExportFolderKey, QFileInfo(path).absolutePath()}});
        ExportRequest chosen = request;
        chosen.target = QFile::encodeName(path).toStdString();
        startExport(chosen);
    });
    dialog->open();
}

bool MyView::startExport(const ExportRequest& request) {
    // Asked again here because another export may have begun while the dialogs were open.
    if (_export) {
        reportFailure(
            QStringLiteral("An export is already under way; it has to end before "
                           "another begins."));
        return false;
    }
    auto job = std::make_unique<MovieExport>(request);
    QString error;
    if (!job->start(&error)) {
        reportFailure(error);
        return false;
    }
    // Taken over after a successful start, so a failed one leaves _export null and does not block
    // the next attempt.
    _export = std::move(job);
    const QString name =
        QFileInfo(QFile::decodeName(QByteArray::fromStdString(request.target))).fileName();
    auto* progress = new QProgressDialog(window());
    progress->setObjectName(QStringLiteral("exportProgress"));
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setWindowModality(Qt::NonModal);
    progress->setWindowTitle(QStringLiteral("Exporting \u201c%1\u201d").arg(name));
    progress->setLabelText(QStringLiteral("Starting\u2026"));
    progress->setRange(0, 1000);
    // Without this, QProgressDialog would hold back its appearance for short jobs.
    progress->setMinimumDuration(0);
    // Reaching the maximum would otherwise reset and hide the dialog, though the export may not
    // have finished. exportTick() closes it instead.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    connect(progress, &QProgressDialog::canceled, this, [this] {
        if (_export) {
            // Cancelling does not drop the job here; exportTick() releases it once it reports that
            // it has finished.
            _export->cancel();
        }
    });
    _exportProgress = progress;
    auto* timer = new QTimer(progress);
    timer->setInterval(200);
    connect(timer, &QTimer::timeout, this, [this] { exportTick(); });
    timer->start();
    progress->show();
    return true;
}

void MyView::exportTick() {
    if (!_export) {
        return;
    }
    const MovieExport::Progress p = _export->progress();
    if (_exportProgress) {
        // Multiplied before dividing to keep the integer fraction: 150 of 600 frames gives 250 of
        // 1000. Capping done at total keeps the bar within its range, and an unknown total leaves
        // it at 0.
        _exportProgress->setValue(
            p.total > 0 ? static_cast<int>(1000 * std::min<int64_t>(p.done, p.total) / p.total)
                        : 0);
        _exportProgress->setLabelText(progressText(p));
    }
    if (!_export->finished()) {
        return;
    }
    QString error;
    const bool ok = _export->result(&error);
    // Released after the result is read but before the dialog closes: closing a QProgressDialog
    // emits canceled, whose handler must find no job. It also lets a slot on exportEnded start
    // another export.
    _export.reset();
    if (_exportProgress) {
        _exportProgress->close();
    }
    if (!ok) {
        reportFailure(error);
    }
    emit exportEnded(ok);
}

}  // namespace corvinel
