/*
 * Builds each store the first time it is asked for, on the one settings file, and gives it a
 * handler that turns a failed write into the failed signal. Setting another file rebuilds three
 * stores at once and drops the other three, which come back on the new file when next asked for.
 * Setting a single store leaves the shared file and the other stores as they are.
 */
#include "app/store/PreferenceStores.h"

#include <QPointer>

#include <utility>

#include "app/store/CameraSettings.h"
#include "app/store/FolderPreferences.h"
#include "app/store/PresetStore.h"
#include "app/store/RecentMovies.h"
#include "app/store/SettingsFile.h"
#include "app/store/SoundPreferences.h"
#include "app/store/ViewPreferences.h"

namespace corvinel {

PreferenceStores::PreferenceStores(QObject* parent) : QObject(parent) {}

// The preset store finishes its queued writes as it goes.
PreferenceStores::~PreferenceStores() = default;

const std::shared_ptr<SettingsFile>& PreferenceStores::settingsFile() {
    // A refusal is told during this first call, so failed has to be connected before any store is
    // asked for, or the message reaches nobody.
    if (!_settingsFile) {
        _settingsFile = std::make_shared<SettingsFile>();
        tellRefusal(*_settingsFile);
    }
    return _settingsFile;
}

void PreferenceStores::setSettingsFile(std::shared_ptr<SettingsFile> file) {
    // Must not be null, as it is dereferenced next. It is assigned before the stores are touched,
    // so that one built on demand from here on takes the new file.
    _settingsFile = std::move(file);
    tellRefusal(*_settingsFile);
    // Before the others tell that they were replaced: whatever shows it reads the new file.
    _viewPreferences.reset();
    // Each of these three calls emits replaced, so directly connected listeners run three times,
    // the first time while sound and camera are still on the old file.
    setPresetStore(std::make_shared<PresetStore>(_settingsFile));
    setSoundPreferences(std::make_shared<SoundPreferences>(_settingsFile));
    setCameraSettings(std::make_shared<CameraSettings>(_settingsFile));
    _folderPreferences.reset();
    _recentMovies.reset();
}

PresetStore& PreferenceStores::presetStore() {
    if (!_presetStore) {
        _presetStore = std::make_shared<PresetStore>(settingsFile());
        // The store writes on a thread of its own and says so later.
        _presetStore->setFailureHandler(failureHandler());
    }
    return *_presetStore;
}

// The store may sit on a file other than the shared one, so that file's refusal is told here too,
// before replaced. Any handler the store came with is overwritten.
void PreferenceStores::setPresetStore(std::shared_ptr<PresetStore> store) {
    _presetStore = std::move(store);
    _presetStore->setFailureHandler(failureHandler());
    tellRefusal(*_presetStore->settingsFile());
    emit replaced();
}

SoundPreferences& PreferenceStores::soundPreferences() {
    if (!_soundPreferences) {
        _soundPreferences = std::make_shared<SoundPreferences>(settingsFile());
        _soundPreferences->setFailureHandler(failureHandler());
    }
    return *_soundPreferences;
}

void PreferenceStores::setSoundPreferences(std::shared_ptr<SoundPreferences> preferences) {
    _soundPreferences = std::move(preferences);
    _soundPreferences->setFailureHandler(failureHandler());
    tellRefusal(*_soundPreferences->settingsFile());
    emit replaced();
}

CameraSettings& PreferenceStores::cameraSettings() {
    if (!_cameraSettings) {
        _cameraSettings = std::make_shared<CameraSettings>(settingsFile());
        _cameraSettings->setFailureHandler(failureHandler());
    }
    return *_cameraSettings;
}

void PreferenceStores::setCameraSettings(std::shared_ptr<CameraSettings> settings) {
    _cameraSettings = std::move(settings);
    _cameraSettings->setFailureHandler(failureHandler());
    tellRefusal(*_cameraSettings->settingsFile());
    emit replaced();
}

// The reference lasts until setSettingsFile drops the store, so callers should ask again rather
// than hold on to it.
FolderPreferences& PreferenceStores::folderPreferences() {
    if (!_folderPreferences) {
        _folderPreferences = std::make_unique<FolderPreferences>(settingsFile());
        _folderPreferences->setFailureHandler(failureHandler());
    }
    return *_folderPreferences;
}

RecentMovies& PreferenceStores::recentMovies() {
    if (!_recentMovies) {
        _recentMovies = std::make_unique<RecentMovies>(settingsFile());
        _recentMovies->setFailureHandler(failureHandler());
    }
    return *_recentMovies;
}

ViewPreferences& PreferenceStores::viewPreferences() {
    if (!_viewPreferences) {
        _viewPreferences = std::make_unique<ViewPreferences>(settingsFile());
        _viewPreferences->setFailureHandler(failureHandler());
    }
    return *_viewPreferences;
}

std::function<void(const QString&)> PreferenceStores::failureHandler() {
    // A viewpoint or a setting that could not be kept would otherwise be gone after a restart
    // without a word.
    return [stores = QPointer<PreferenceStores>(this)](const QString& message) {
        // A shared store can outlive this object when someone else still holds it; the QPointer is
        // null by then and the message is dropped.
        if (stores) {
            emit stores->failed(message);
        }
    };
}

void PreferenceStores::tellRefusal(SettingsFile& file) {
    // Asked repeatedly for the same file: setSettingsFile asks once itself and once through each
    // of its three setters. The claim decides whether there is still something to tell.
    if (file.claimRefusal()) {
        emit failed(file.refusal());
    }
}

}  // namespace corvinel
