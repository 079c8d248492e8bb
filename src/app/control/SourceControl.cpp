// Movies as the view's source: the probes, the open, and disposing of the current source.
#include "app/control/SourceControl.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>
#include <thread>

#include "app/render/TrailRenderer.h"
#include "app/store/PreferenceStores.h"
#include "app/store/SoundPreferences.h"
#include "sources/LiveVideo.h"
#include "sources/Movie.h"

namespace corvinel {

// A probe on its own thread. The thread writes the result under the mutex and then asks the
// control, through the event queue, to take it; the control takes it under the mutex. A
// probe that is superseded is given up (`cancel`, set by the main thread): the demuxer may be
// waiting for a playlist still being written, for as long as the list says.
struct SourceControl::Probe {
    uint64_t generation = 0;
    QByteArray fileName;  // set before the thread starts
    std::atomic<bool> cancel{false};
    std::thread thread;
    std::mutex mutex;  // guards the three below
    bool done = false;
    std::unique_ptr<Movie> movie;
    std::string error;
};

SourceControl::SourceControl(TrailRenderer& renderer, PreferenceStores& stores, QObject* parent)
    : QObject(parent), _renderer(renderer), _stores(stores) {
    connect(&_stores, &PreferenceStores::replaced, this, &SourceControl::showSoundState);
    connect(this, &SourceControl::sourceChanged, this, &SourceControl::showStride);
    // The movie keeps the pictures a step back behind the trail shown would want.
    connect(&_renderer, &TrailRenderer::ticked, this, [this] {
        if (_movie) {
            _movie->setTrailLength(static_cast<int>(_renderer.look().length));
        }
    });
}

SourceControl::~SourceControl() {
    joinProbes();
    // The movie's decoder may wait on the frame queue, which the renderer outlives us with.
    _movie.reset();
    _liveVideo.reset();
}

void SourceControl::bindItems(std::vector<QPointer<QAction>> playbackItems, QAction* muteItem) {
    _playbackItems = std::move(playbackItems);
    _muteItem = muteItem;
    showSoundState();
    updatePlaybackItems();
}

void SourceControl::bindSpeedItems(std::vector<std::pair<QPointer<QAction>, double>> speedItems) {
    _speedItems = std::move(speedItems);
    updatePlaybackItems();
    showSpeed();
}

bool SourceControl::openMovie(const QString& path) {
    return openMovieFile(QFile::encodeName(path));
}

bool SourceControl::refuseNotReady(const QByteArray& fileName) {
    if (_renderer.ready()) {
        return false;
    }
    // The same message as any other file that cannot be shown.
    const QString name =
        fileName.isEmpty() ? QString() : QFileInfo(QFile::decodeName(fileName)).fileName();
    emit failed(tr("Could not open \u201c%1\u201d: %2.")
                    .arg(name, _renderer.setUpAttempted() ? tr("OpenGL could not be set up")
                                                          : tr("the view is not ready yet")));
    return true;
}

bool SourceControl::openMovieFile(const QByteArray& fileName) {
    supersedeProbes();
    if (refuseNotReady(fileName)) {
        return false;
    }
    std::string error;
    std::unique_ptr<Movie> movie =
        Movie::open(fileName.toStdString(), &error, nullptr, _recordedRate);
    return playMovie(std::move(movie), error, fileName);
}

void SourceControl::requestMovieFile(const QByteArray& fileName) {
    supersedeProbes();
    if (_renderer.setUpAttempted() && refuseNotReady(fileName)) {
        emit movieOpened(false);
        return;
    }
    auto probe = std::make_shared<Probe>();
    probe->generation = ++_probeGeneration;
    probe->fileName = fileName;
    Probe* p = probe.get();
    p->thread = std::thread([this, p, name = fileName.toStdString(), rate = _recordedRate] {
        std::string error;
        std::unique_ptr<Movie> movie = Movie::open(name, &error, &p->cancel, rate);
        {
            std::lock_guard lock(p->mutex);
            p->movie = std::move(movie);
            p->error = std::move(error);
            p->done = true;
        }
        // The control outlives the thread (it joins it before it goes).
        QMetaObject::invokeMethod(this, "takeProbed", Qt::QueuedConnection);
    });
    _probes.push_back(std::move(probe));
    _opening = true;
}

void SourceControl::takeProbed() {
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
            if (_renderer.setUpAttempted()) {
                takeCurrent(*probe);
            } else {
                _probedBeforeView = std::move(probe);
            }
        }
        // A superseded probe's movie goes here, never started.
    }
}

void SourceControl::takeCurrent(Probe& probe) {
    _opening = false;
    std::unique_ptr<Movie> movie;
    std::string error;
    {
        std::lock_guard lock(probe.mutex);
        movie = std::move(probe.movie);
        error = std::move(probe.error);
    }
    const bool ok = playMovie(std::move(movie), error, probe.fileName);
    emit movieOpened(ok);
}

void SourceControl::viewSetUp(bool ok) {
    if (ok) {
        // A probe that has ended may not have told it yet (its notice waits behind the
        // window's first paint): taken now, the movie starts without that wait.
        takeProbed();
    }
    std::shared_ptr<Probe> probe = std::move(_probedBeforeView);
    if (!ok) {
        supersedeProbes();
    } else if (probe && _opening && probe->generation == _probeGeneration) {
        takeCurrent(*probe);
    }
}

void SourceControl::supersedeProbes() {
    ++_probeGeneration;
    _opening = false;
    _probedBeforeView.reset();
    for (auto& probe : _probes) {
        probe->cancel = true;  // its result would be dropped
    }
}

void SourceControl::joinProbes() {
    supersedeProbes();
    for (auto& probe : _probes) {
        probe->thread.join();
    }
    _probes.clear();
}

// Probed first: a file that does not play leaves the current source, the title, the size and
// the camera as they are.
bool SourceControl::playMovie(std::unique_ptr<Movie> movie, const std::string& error,
                              const QByteArray& fileName) {
    if (!movie) {
        emit failed(QFile::decodeName(QByteArray::fromStdString(error)));
        return false;
    }
    disposeSource();
    _movie = std::move(movie);
    _moviePath = fileName;
    _speed = 1.0;  // the speed goes with the movie
    showSpeed();
    _renderer.changeLook([size = _movie->naturalSize()](TrailLook& look) {
        look.mirrored = false;
        look.source = size;
    });
    emit sourceChanged();
    SoundPreferences& sound = _stores.soundPreferences();
    _movie->setVolume(sound.volume());
    _movie->setMuted(sound.muted());
    _movie->setKeyer(_keyer);
    _movie->setTrailLength(static_cast<int>(_renderer.look().length));
    _movie->attach(_renderer.frameQueue());
    updatePlaybackItems();
    emit movieStarted();
    return true;
}

void SourceControl::setRecordedRate(double rate) {
    if (rate != 0 && !(rate >= Movie::kLeastRecordedRate && rate <= Movie::kMostRecordedRate)) {
        return;
    }
    const bool changed = rate != _recordedRate;
    _recordedRate = rate;
    if (changed && _movie && !_opening && !_moviePath.isEmpty()) {
        requestMovieFile(_moviePath);
    }
}

void SourceControl::disposeSource() {
    clearSection();  // the section goes with the movie
    _movie.reset();
    _moviePath.clear();
    _liveVideo.reset();
    _stride = 1;  // the stride goes with the source
    _renderer.changeLook([](TrailLook& look) { look.stride = 1; });
    if (_keyer) {
        _keyer->forget();  // the next source's background is its own
    }
    emit sourceChanged();
    updatePlaybackItems();
}

void SourceControl::stop() {
    // A movie probed from now on has no display to play on.
    supersedeProbes();
    // Before the display: a movie's decoder may be waiting to hand a picture to the queue.
    disposeSource();
}

void SourceControl::updatePlaybackItems() {
    for (const QPointer<QAction>& item : _playbackItems) {
        if (item) {
            item->setEnabled(_movie != nullptr);
        }
    }
    for (const auto& [item, speed] : _speedItems) {
        if (item) {
            item->setEnabled(_movie != nullptr);
        }
    }
    showStride();
}

}  // namespace corvinel
