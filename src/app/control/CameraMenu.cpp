/*
 * Rebuilds the submenu from a fresh device search and turns a click on an item into a switch of
 * the live source. An item carries its identity as a string list in its data: one entry for a
 * device, two for a mode, none for a separator or a notice. The choose methods look that identity
 * up in the devices of the last listing. Check marks are not kept here: markItems derives them
 * from what the source control reports in use.
 */
#include "app/control/CameraMenu.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

#include <algorithm>
#include <string>

#include "app/control/SourceControl.h"
#include "app/store/CameraSettings.h"
#include "app/store/PreferenceStores.h"
#include "sources/CaptureDevices.h"
#include "sources/LiveVideo.h"

namespace corvinel {

CameraMenu::CameraMenu(SourceControl& sources, PreferenceStores& stores, QObject* parent)
    : QObject(parent), _sources(sources), _stores(stores) {
    // A source changed from elsewhere moves the marks without a new device search, so _devices and
    // the items stay as last listed.
    connect(&_sources, &SourceControl::sourceChanged, this, &CameraMenu::markItems);
    connect(&_stores, &PreferenceStores::replaced, this, &CameraMenu::showMirror);
}

void CameraMenu::bindMenu(QMenu* menu, QAction* mirrorItem) {
    _menu = menu;
    _mirrorItem = mirrorItem;
    if (_menu) {
        // Cameras come and go: the submenu looks for them each time it opens.
        connect(_menu, &QMenu::aboutToShow, this, &CameraMenu::update);
    }
    markItems();
}

void CameraMenu::update() {
    QMenu* menu = _menu;
    if (!menu) {
        return;
    }
    // An item the menu has already deleted reads as null here, and deleting null does nothing.
    for (const QPointer<QAction>& item : _items) {
        delete item.data();  // leaves the menu as it goes
    }
    _items.clear();
    _devices = captureDevices();
    const std::string inUse = _sources.cameraInUse(_devices).first;

    // Inserting before Mirror keeps it below everything listed; without a Mirror item, Qt appends
    // instead.
    auto add = [&](QAction* item) {
        menu->insertAction(_mirrorItem, item);
        _items.push_back(item);
        return item;
    };
    auto separator = [&] {
        auto* item = new QAction(menu);
        item->setSeparator(true);
        add(item);
    };
    if (const std::string why = captureUnavailable(); !why.empty()) {
        // Without libavdevice no camera opens: the menu says why in place of the cameras.
        _devices.clear();
        add(new QAction(QString::fromStdString(why), menu))->setEnabled(false);
    } else if (_devices.empty()) {
        add(new QAction(tr("No camera found"), menu))->setEnabled(false);
    }
    // Points into _devices, so the vector must stay unchanged until the modes below are listed.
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
    markItems();
}

void CameraMenu::chooseDevice(QAction* item) {
    const QStringList data = item ? item->data().toStringList() : QStringList();
    const auto device = std::find_if(_devices.begin(), _devices.end(), [&](const CaptureDevice& d) {
        return !data.isEmpty() && d.id == data.front().toStdString();
    });
    // The click has already toggled the checkable item, so a device that is no longer listed needs
    // the marks put back.
    if (device == _devices.end()) {
        markItems();
        return;
    }
    const CaptureDevice chosen = *device;  // _devices may be looked for again meanwhile
    const LiveVideo* live = _sources.liveVideo();
    if (live && live->device().id == chosen.id) {
        markItems();  // already in use, in the mode chosen for it
        return;
    }
    // The mode kept for it when it is the kept device, else its best.
    CameraSettings& settings = _stores.cameraSettings();
    // The list passed holds just the chosen camera, so the result can be used as an index into its
    // modes; a negative one becomes a null mode.
    const int mode = chooseCapture({chosen}, settings.device(), settings.mode()).mode;
    _sources.switchLive(chosen, mode >= 0 ? &chosen.modes[mode] : nullptr);
    markItems();
}

void CameraMenu::chooseMode(QAction* item) {
    const QStringList data = item ? item->data().toStringList() : QStringList();
    // Both entries are read below, so a device's item, with its single entry, stops here.
    if (data.size() != 2) {
        return;
    }
    for (const CaptureDevice& d : _devices) {
        if (d.id != data[0].toStdString()) {
            continue;
        }
        for (const CaptureMode& m : d.modes) {
            if (m.key() == data[1].toStdString()) {
                // Copied because d and m refer into _devices, and a new listing during the switch
                // would leave them dangling.
                const CaptureDevice device = d;
                const CaptureMode mode = m;
                _sources.switchLive(device, &mode);
                markItems();
                return;
            }
        }
    }
    markItems();
}

// Flips the stored setting, not the item's check mark, so the toggle Qt makes on a click cannot
// invert the result.
void CameraMenu::mirror() {
    CameraSettings& settings = _stores.cameraSettings();
    const bool on = !settings.mirror();
    settings.setMirror(on);
    showMirror();
    _sources.mirrorLive(on);
}

// A mode must match by device and key together. With device "a" in mode "k1", the items {a} and
// {a, k1} are checked, while {a, k2} and {b} are not. An item already deleted yields an empty list
// and is skipped before it is dereferenced.
void CameraMenu::markItems() {
    const auto [device, mode] = _sources.cameraInUse(_devices);
    for (const QPointer<QAction>& item : _items) {
        const QStringList data = item ? item->data().toStringList() : QStringList();
        if (data.isEmpty() || !item->isCheckable()) {
            continue;
        }
        const bool isDevice = data.size() == 1 && data[0].toStdString() == device;
        const bool isMode =
            data.size() == 2 && data[0].toStdString() == device && data[1].toStdString() == mode;
        item->setChecked(isDevice || isMode);
    }
    showMirror();
}

void CameraMenu::showMirror() {
    if (_mirrorItem) {
        _mirrorItem->setChecked(_stores.cameraSettings().mirror());
    }
}

}  // namespace corvinel
