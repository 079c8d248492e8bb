// Movies as the view's source, and disposing of the current source.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

#include "app/MyView.h"
#include "app/SoundPreferences.h"
#include "app/TrailRenderer.h"
#include "sources/LiveVideo.h"
#include "sources/Movie.h"

namespace corvinel {

bool MyView::openMovie(const QString& path) {
    return openMovieFile(QFile::encodeName(path));
}

bool MyView::openMovieFile(const QByteArray& fileName) {
    if (!_renderer->ready()) {
        // The same message as any other file that cannot be shown.
        const QString name =
            fileName.isEmpty() ? QString() : QFileInfo(QFile::decodeName(fileName)).fileName();
        reportFailure(QStringLiteral("Could not open \u201c%1\u201d: %2.")
                          .arg(name, _renderer->tried()
                                         ? QStringLiteral("OpenGL could not be set up")
                                         : QStringLiteral("the view is not ready yet")));
        return false;
    }
    // Probe first: a file that does not play leaves the current source, the title, the size
    // and the camera as they are.
    std::string error;
    std::unique_ptr<Movie> movie = Movie::open(fileName.toStdString(), &error);
    if (!movie) {
        reportFailure(QFile::decodeName(QByteArray::fromStdString(error)));
        return false;
    }
    disposeVideo();
    dropHint();
    _renderer->setFlipped(false);
    _movie = std::move(movie);
    const SizeF size = _movie->naturalSize();
    _renderer->setMovieSize(size);
    _movie->setVolume(soundPreferences().volume());
    _movie->setMuted(soundPreferences().muted());
    _movie->attach(_renderer->frameQueue());
    updatePlaybackItems();
    if (QWidget* w = window()) {
        w->setWindowTitle(QFile::decodeName(QByteArray::fromStdString(_movie->displayName())));
    }
    // A new movie opens at its normal size, and the size items say so.
    toggleSize(_items.normalSizeItem);
    setSize(QSizeF(size.width, size.height), true);
    return true;
}

void MyView::reportFailure(const QString& message) {
    _lastFailure = message;
    std::fprintf(stderr, "corvinel: %s\n", message.toLocal8Bit().constData());
    if (!_quietFailures) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvinel"), message,
                                    QMessageBox::Ok, window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // Over the window: a failure at launch comes before the window manager has placed
        // the window, and the box would be centred on where Qt guessed it to be.
        QPointer<QMessageBox> guarded(box);
        whenMapped([guarded] {
            if (guarded) {
                guarded->open();
            }
        });
    }
}

void MyView::dropHint() {
    if (_hintWanted) {
        _hintWanted = false;
        _renderer->setHint(QImage());
    }
}

void MyView::disposeVideo() {
    _movie.reset();
    _liveVideo.reset();
    updatePlaybackItems();
}

}  // namespace corvinel
