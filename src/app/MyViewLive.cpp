// Live video from a camera as the view's source: the live command, the camera submenu (its
// devices, their modes, mirroring) and the choice kept across runs.
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "app/CameraSettings.h"
#include "app/MyView.h"
#include "app/TrailRenderer.h"
#include "sources/CaptureDevices.h"
#include "sources/LiveVideo.h"

namespace corvinel {

namespace {
std::string modeKey(const LiveVideo& live) {
    return live.mode() ? live.mode()->key() : std::string();
}
}  // namespace

CameraSettings& MyView::cameraSettings() {
    if (!_cameraSettings) {
        _cameraSettings = std::make_shared<CameraSettings>(settingsFile());
        _cameraSettings->setFailureHandler(storeFailureHandler());
    }
    return *_cameraSettings;
}

void MyView::setCameraSettings(std::shared_ptr<CameraSettings> settings) {
    _cameraSettings = std::move(settings);
    _cameraSettings->setFailureHandler(storeFailureHandler());
    tellRefusal(*_cameraSettings->settingsFile());
    if (_items.mirrorItem) {
        _items.mirrorItem->setChecked(cameraSettings().mirror());
    }
}

void MyView::live(QAction*) {
    if (_liveVideo) {
        return;
    }
    _devices = captureDevices();
    CameraSettings& settings = cameraSettings();
    const CaptureChoice choice = chooseCapture(_devices, settings.device(), settings.mode());
    if (!choice.notice.empty()) {
        std::fprintf(stderr, "corvinel: %s\n", choice.notice.c_str());
    }
    if (choice.device < 0) {
        startLive(defaultCaptureDevice(), nullptr);
    } else {
        const CaptureDevice& device = _devices[choice.device];
        startLive(device, choice.mode >= 0 ? &device.modes[choice.mode] : nullptr);
    }
    markCameraItems();
}

bool MyView::startLive(const CaptureDevice& device, const CaptureMode* mode) {
    // The camera is started before the current source is given up, so that a missing or
    // busy camera costs the user nothing but the message.
    std::string error;
    std::unique_ptr<LiveVideo> live = LiveVideo::initWithVisualContext(
        _renderer->ready() ? &_renderer->frameQueue() : nullptr, device, mode, &error);
    if (!live) {
        reportFailure(QString::fromStdString(error));
        return false;
    }
    supersedeProbes();  // the camera chosen last wins over a movie still being opened
    disposeVideo();
    dropHint();
    _liveVideo = std::move(live);
    // Pictures come at the mode's size; the trail's frames take its aspect.
    _renderer->changeLook(
        [mirrored = cameraSettings().mirror(), size = _liveVideo->size()](TrailLook& look) {
            look.mirrored = mirrored;
            look.source = size;
        });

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
    return true;
}

void MyView::switchLive(const CaptureDevice& device, const CaptureMode* mode) {
    const std::string key = mode ? mode->key() : std::string();
    if (_liveVideo && _liveVideo->device().id == device.id && modeKey(*_liveVideo) == key) {
        markCameraItems();
        return;
    }
    // A camera is opened by one capture at a time: the running one stops before the next
    // starts, and comes back when the next cannot start.
    std::optional<std::pair<CaptureDevice, std::optional<CaptureMode>>> previous;
    if (_liveVideo) {
        previous.emplace(_liveVideo->device(), _liveVideo->mode());
        _liveVideo.reset();
    }
    if (startLive(device, mode)) {
        cameraSettings().setChoice(device.id, key);
    } else if (previous) {
        startLive(previous->first, previous->second ? &*previous->second : nullptr);
    }
    markCameraItems();
}

void MyView::chooseDevice(QAction* sender) {
    const QStringList data = sender ? sender->data().toStringList() : QStringList();
    const auto device = std::find_if(_devices.begin(), _devices.end(), [&](const CaptureDevice& d) {
        return !data.isEmpty() && d.id == data.front().toStdString();
    });
    if (device == _devices.end()) {
        markCameraItems();
        return;
    }
    const CaptureDevice chosen = *device;  // _devices may be looked for again meanwhile
    if (_liveVideo && _liveVideo->device().id == chosen.id) {
        markCameraItems();  // already in use, in the mode chosen for it
        return;
    }
    // The mode kept for it when it is the kept device, else its best.
    CameraSettings& settings = cameraSettings();
    const int mode = chooseCapture({chosen}, settings.device(), settings.mode()).mode;
    switchLive(chosen, mode >= 0 ? &chosen.modes[mode] : nullptr);
}

void MyView::chooseMode(QAction* sender) {
    const QStringList data = sender ? sender->data().toStringList() : QStringList();
    if (data.size() != 2) {
        return;
    }
    for (const CaptureDevice& d : _devices) {
        if (d.id != data[0].toStdString()) {
            continue;
        }
        for (const CaptureMode& m : d.modes) {
            if (m.key() == data[1].toStdString()) {
                const CaptureDevice device = d;
                const CaptureMode mode = m;
                switchLive(device, &mode);
                return;
            }
        }
    }
    markCameraItems();
}

void MyView::mirror(QAction*) {
    const bool on = !cameraSettings().mirror();
    cameraSettings().setMirror(on);
    if (_items.mirrorItem) {
        _items.mirrorItem->setChecked(on);
    }
    if (_liveVideo) {
        _renderer->changeLook([on](TrailLook& look) { look.mirrored = on; });
        redraw();
    }
}

std::pair<std::string, std::string> MyView::cameraInUse() {
    if (_liveVideo) {
        return {_liveVideo->device().id, modeKey(*_liveVideo)};
    }
    CameraSettings& settings = cameraSettings();
    const CaptureChoice choice = chooseCapture(_devices, settings.device(), settings.mode());
    if (choice.device < 0) {
        return {};
    }
    const CaptureDevice& device = _devices[choice.device];
    return {device.id, choice.mode >= 0 ? device.modes[choice.mode].key() : std::string()};
}

void MyView::updateCameraMenu() {
    QMenu* menu = _items.cameraMenu;
    if (!menu) {
        return;
    }
    for (QAction* item : _cameraItems) {
        delete item;  // leaves the menu as it goes
    }
    _cameraItems.clear();
    _devices = captureDevices();
    const std::string inUse = cameraInUse().first;

    auto add = [&](QAction* item) {
        menu->insertAction(_items.mirrorItem, item);
        _cameraItems.push_back(item);
        return item;
    };
    auto separator = [&] {
        auto* item = new QAction(menu);
        item->setSeparator(true);
        add(item);
    };
    if (_devices.empty()) {
        add(new QAction(tr("No camera found"), menu))->setEnabled(false);
    }
    const CaptureDevice* shown = nullptr;
    for (const CaptureDevice& d : _devices) {
        QAction* item = add(new QAction(QString::fromStdString(d.name), menu));
        item->setCheckable(true);
        item->setData(QStringList{QString::fromStdString(d.id)});
        connect(item, &QAction::triggered, this, [this, item] { chooseDevice(item); });
        if (d.id == inUse) {
            shown = &d;
        }
    }
    if (shown && !shown->modes.empty()) {
        separator();
        for (const CaptureMode& m : shown->modes) {
            QAction* item = add(new QAction(QString::fromStdString(m.label()), menu));
            item->setCheckable(true);
            item->setData(
                QStringList{QString::fromStdString(shown->id), QString::fromStdString(m.key())});
            connect(item, &QAction::triggered, this, [this, item] { chooseMode(item); });
        }
    }
    separator();
    markCameraItems();
}

void MyView::markCameraItems() {
    const auto [device, mode] = cameraInUse();
    for (QAction* item : _cameraItems) {
        const QStringList data = item->data().toStringList();
        if (!item->isCheckable() || data.isEmpty()) {
            continue;
        }
        const bool isDevice = data.size() == 1 && data[0].toStdString() == device;
        const bool isMode =
            data.size() == 2 && data[0].toStdString() == device && data[1].toStdString() == mode;
        item->setChecked(isDevice || isMode);
    }
    if (_items.mirrorItem) {
        _items.mirrorItem->setChecked(cameraSettings().mirror());
    }
}

}  // namespace corvinel
