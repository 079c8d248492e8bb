// Live video from the default camera as the view's source.
#include <QAction>
#include <QPointer>

#include <string>

#include "app/MyView.h"
#include "app/TrailRenderer.h"
#include "sources/LiveVideo.h"

namespace corvinel {

void MyView::live(QAction*) {
    if (_liveVideo) {
        return;
    }
    // The camera is started before the current source is given up, so that a missing or
    // busy camera costs the user nothing but the message.
    std::string error;
    std::unique_ptr<LiveVideo> live = LiveVideo::initWithVisualContext(
        _renderer->ready() ? &_renderer->frameQueue() : nullptr, &error);
    if (!live) {
        reportFailure(QString::fromStdString(error));
        return;
    }
    disposeVideo();
    dropHint();
    _renderer->setFlipped(true);
    _liveVideo = std::move(live);
    _renderer->setMovieSize(_liveVideo->size());

    // Queued: the source emits from its own timer, and dropping it there would delete it
    // under its own feet.
    QPointer<LiveVideo> source(_liveVideo.get());
    connect(
        _liveVideo.get(), &LiveVideo::failed, this,
        [this, source](const QString& message) {
            reportFailure(message);
            if (source && _liveVideo.get() == source.data()) {
                _liveVideo.reset();  // the trail keeps its frames; live can be chosen again
            }
        },
        Qt::QueuedConnection);
}

}  // namespace corvinel
