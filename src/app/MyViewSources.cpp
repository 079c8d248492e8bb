// Movies as the view's source, and disposing of the current source.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

#include "app/MyView.h"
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
    _renderer->setFlipped(false);
    _movie = std::move(movie);
    const SizeF size = _movie->naturalSize();
    _renderer->setMovieSize(size);
    _movie->attach(_renderer->frameQueue());
    if (QWidget* w = window()) {
        w->setWindowTitle(QFile::decodeName(QByteArray::fromStdString(_movie->displayName())));
    }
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
        // Not modal: Qt ignores a close request to a window that a modal box blocks, so the
        // window could not be closed while the message is up. A child of the window, it stays
        // above it and goes with it.
        box->setWindowModality(Qt::NonModal);
        box->show();
    }
}

void MyView::disposeVideo() {
    _movie.reset();
    _liveVideo.reset();
}

}  // namespace corvinel
