// The trail's stride: the Stride submenu and its keys, for a movie and for live video alike.
#include <QAction>

#include <algorithm>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "core/Stride.h"
#include "sources/LiveVideo.h"
#include "sources/Movie.h"

namespace corvinel {

void SourceControl::bindStrideItems(std::vector<std::pair<QPointer<QAction>, int>> strideItems,
                                    std::vector<QPointer<QAction>> stepItems) {
    _strideItems = std::move(strideItems);
    _strideStepItems = std::move(stepItems);
    showStride();
}

void SourceControl::setStride(int stride) {
    if (!_movie && !_liveVideo) {
        return;
    }
    if (std::find(kStrides.begin(), kStrides.end(), stride) == kStrides.end()) {
        return;  // not one of the steps
    }
    if (stride == _stride) {
        showStride();
        emit strideChanged(_stride);
        return;
    }
    _stride = stride;
    _renderer.changeLook([stride](TrailLook& look) { look.stride = stride; });
    if (_liveVideo) {
        _liveVideo->setStride(stride);
    }
    if (_movie) {
        _movie->setStride(stride);
        // Playing, the trail fills in as it goes; paused, nothing would come: it is made
        // again behind the picture in front.
        const double front = _renderer.frontPosition();
        if (paused() && front >= 0) {
            _movie->goTo(front, static_cast<int>(_renderer.look().length));
        }
    }
    _renderer.redraw();
    showStride();
    emit strideChanged(_stride);
}

void SourceControl::strideUp() {
    setStride(longerStride(_stride));
}

void SourceControl::strideDown() {
    setStride(shorterStride(_stride));
}

void SourceControl::showStride() {
    const bool source = _movie || _liveVideo;
    for (const auto& [item, stride] : _strideItems) {
        if (item) {
            item->setEnabled(source);
            item->setChecked(stride == _stride);
        }
    }
    for (const QPointer<QAction>& item : _strideStepItems) {
        if (item) {
            item->setEnabled(source);
        }
    }
}

}  // namespace corvinel
