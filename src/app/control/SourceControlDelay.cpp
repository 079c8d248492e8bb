// The source's delay: live video shown a set time after its capture, the Delay submenu's
// marks, and the bound the memory budget sets told once.
#include <QAction>

#include <algorithm>
#include <cmath>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "core/LiveDelay.h"
#include "sources/LiveVideo.h"

namespace corvinel {

void SourceControl::bindDelayItems(std::vector<std::pair<QPointer<QAction>, double>> delayItems) {
    _delayItems = std::move(delayItems);
    showDelay();
}

void SourceControl::setDelay(double seconds) {
    _delay = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, LiveVideo::kLongestDelay);
    if (_liveVideo) {
        _liveVideo->setDelay(_delay, _renderer.look().length);
    }
    showDelay();
}

void SourceControl::nextDelay() {
    setDelay(corvinel::nextDelay(_delay));
}

void SourceControl::delayLive(LiveVideo& live) {
    connect(&live, &LiveVideo::delayBounded, this, &SourceControl::failed);
}

void SourceControl::showDelay() {
    for (const auto& [item, seconds] : _delayItems) {
        if (item) {
            item->setChecked(std::abs(seconds - _delay) < 1e-6);
        }
    }
}

}  // namespace corvinel
