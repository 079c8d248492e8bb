// Movies as the view's source, and disposing of the current source.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPointer>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "app/MyView.h"
#include "app/SoundPreferences.h"
#include "app/TrailRenderer.h"
#include "sources/LiveVideo.h"
#include "sources/Movie.h"

namespace corvinel {

// A probe on its own thread. The thread writes the result under the mutex and then asks the
// view, through the event queue, to take it; the view takes it under the mutex, so the
// movie's state reaches the main thread by that lock, not by the queue. A probe that is
// superseded is given up (`cancel`, set by the main thread): the demuxer may be waiting for
// a playlist still being written, for as long as the list says.
struct MyView::Probe {
    uint64_t generation = 0;
    QByteArray fileName;  // set before the thread starts
    std::atomic<bool> cancel{false};
    std::thread thread;
    std::mutex mutex;  // guards the three below
    bool done = false;
    std::unique_ptr<Movie> movie;
    std::string error;
};

bool MyView::openMovie(const QString& path) {
    return openMovieFile(QFile::encodeName(path));
}

bool MyView::refuseNotReady(const QByteArray& fileName) {
    if (_renderer->ready()) {
        return false;
    }
    // The same message as any other file that cannot be shown.
    const QString name =
        fileName.isEmpty() ? QString() : QFileInfo(QFile::decodeName(fileName)).fileName();
    reportFailure(QStringLiteral("Could not open \u201c%1\u201d: %2.")
                      .arg(name, _renderer->setUpAttempted()
                                     ? QStringLiteral("OpenGL could not be set up")
                                     : QStringLiteral("the view is not ready yet")));
    return true;
}

bool MyView::openMovieFile(const QByteArray& fileName) {
    supersedeProbes();
    if (refuseNotReady(fileName)) {
        return false;
    }
    std::string error;
    std::unique_ptr<Movie> movie = Movie::open(fileName.toStdString(), &error);
    return playMovie(std::move(movie), error, fileName);
}

void MyView::requestMovieFile(const QByteArray& fileName) {
    supersedeProbes();
    if (refuseNotReady(fileName)) {
        emit movieOpened(false);
        return;
    }
    auto probe = std::make_shared<Probe>();
    probe->generation = ++_probeGeneration;
    probe->fileName = fileName;
    Probe* p = probe.get();
    p->thread = std::thread([this, p, name = fileName.toStdString()] {
        std::string error;
        std::unique_ptr<Movie> movie = Movie::open(name, &error, &p->cancel);
        {
            std::lock_guard lock(p->mutex);
            p->movie = std::move(movie);
            p->error = std::move(error);
            p->done = true;
        }
        // The view outlives the thread (it joins it before it goes).
        QMetaObject::invokeMethod(this, "takeProbed", Qt::QueuedConnection);
    });
    _probes.push_back(std::move(probe));
    _opening = true;
}

void MyView::takeProbed() {
    std::vector<std::shared_ptr<Probe>> ended;
    for (auto it = _probes.begin(); it != _probes.end();) {
        bool done = false;
        {
            std::lock_guard lock((*it)->mutex);
            done = (*it)->done;
        }
        if (done) {
            ended.push_back(std::move(*it));
            it = _probes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& probe : ended) {
        probe->thread.join();
        if (_opening && probe->generation == _probeGeneration) {
            _opening = false;
            std::unique_ptr<Movie> movie;
            std::string error;
            {
                std::lock_guard lock(probe->mutex);
                movie = std::move(probe->movie);
                error = std::move(probe->error);
            }
            const bool ok = playMovie(std::move(movie), error, probe->fileName);
            emit movieOpened(ok);
        }
        // A superseded probe's movie goes here, never started.
    }
}

void MyView::supersedeProbes() {
    ++_probeGeneration;
    _opening = false;
    for (auto& probe : _probes) {
        probe->cancel = true;  // its result would be dropped
    }
}

void MyView::joinProbes() {
    supersedeProbes();
    for (auto& probe : _probes) {
        probe->thread.join();
    }
    _probes.clear();
}

// Probed first: a file that does not play leaves the current source, the title, the size and
// the camera as they are.
bool MyView::playMovie(std::unique_ptr<Movie> movie, const std::string& error,
                       const QByteArray& fileName) {
    if (!movie) {
        reportFailure(QFile::decodeName(QByteArray::fromStdString(error)));
        return false;
    }
    disposeVideo();
    dropHint();
    _movie = std::move(movie);
    _moviePath = fileName;
    sourceChanged();
    const SizeF size = _movie->naturalSize();
    _renderer->changeLook([size](TrailLook& look) {
        look.mirrored = false;
        look.source = size;
    });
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
    if (_quietFailures) {
        return;
    }
    // One box at a time, telling the latest: a row of failures (a script's hand-overs, say)
    // would otherwise leave a window for each.
    if (_failureBox) {
        ++_failuresInBox;
        _failureBox->setText(message);
        _failureBox->setInformativeText(
            QStringLiteral("The latest of %1 failures.").arg(_failuresInBox));
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvinel"), message,
                                QMessageBox::Ok, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: Qt drops a close request to a window that a modal box blocks, so the
    // window could not be closed while the message is up. A child of the window, it stays
    // above it and goes with it (MyWindow::closeEvent).
    box->setWindowModality(Qt::NonModal);
    _failureBox = box;
    _failuresInBox = 1;
    // Closed, it is deleted only later: a failure that came in between would go unseen.
    connect(box, &QDialog::finished, this, [this, box] {
        if (_failureBox == box) {
            _failureBox = nullptr;
        }
    });
    // Over the window: a failure at launch comes before the window manager has placed
    // the window, and the box would be centred on where Qt guessed it to be.
    QPointer<QMessageBox> guarded(box);
    whenMapped([guarded] {
        if (guarded) {
            guarded->show();
        }
    });
}

void MyView::dropHint() {
    if (_hintWanted) {
        _hintWanted = false;
        _renderer->setHint(QImage());
    }
}

void MyView::disposeVideo() {
    _movie.reset();
    _moviePath.clear();
    _liveVideo.reset();
    sourceChanged();
    updatePlaybackItems();
}

}  // namespace corvinel
