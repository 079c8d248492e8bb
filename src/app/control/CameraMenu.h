// File ▸ Camera: the capture devices there are as the submenu opens, and the modes of the one
// in use (or of the one live video would use), marked. Choosing a device or a mode makes it
// the live source at once and keeps it for the next runs; Mirror turns mirroring of live video
// off or on, kept as well.
//
// Main thread only. Owns the items it puts into the submenu above Mirror (the menu deletes
// them with itself) and the devices as last looked for; the live source is the source
// control's, and the choice and mirroring are the camera settings'.
#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

#include "core/CaptureMode.h"

class QAction;
class QMenu;

namespace corvinel {

class PreferenceStores;
class SourceControl;

class CameraMenu : public QObject {
    Q_OBJECT

public:
    CameraMenu(SourceControl& sources, PreferenceStores& stores, QObject* parent = nullptr);

    // The submenu and its Mirror item; the submenu is listed again each time it opens.
    void bindMenu(QMenu* menu, QAction* mirrorItem);
    // Lists the devices there are now, and the modes of the one in use, marked.
    void update();
    // A device's item (its data: the device's id) or a mode's (the device's id and the
    // mode's key).
    void chooseDevice(QAction* item);
    void chooseMode(QAction* item);
    void mirror();

private:
    void markItems();
    void showMirror();

    SourceControl& _sources;
    PreferenceStores& _stores;
    // The window's tear-down deletes the menu and its items before the source goes.
    QPointer<QMenu> _menu;
    QPointer<QAction> _mirrorItem;
    std::vector<CaptureDevice> _devices;    // as last looked for
    std::vector<QPointer<QAction>> _items;  // made by update, owned by the menu
};

}  // namespace corvinel
