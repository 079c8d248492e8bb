// The settings file that the view's stores share, and how their failures reach the user.
#include <QPointer>

#include "app/CameraSettings.h"
#include "app/MyView.h"
#include "app/PresetStore.h"
#include "app/SettingsFile.h"
#include "app/SoundPreferences.h"

namespace corvinel {

const std::shared_ptr<SettingsFile>& MyView::settingsFile() {
    if (!_settingsFile) {
        _settingsFile = std::make_shared<SettingsFile>();
        tellRefusal(*_settingsFile);
    }
    return _settingsFile;
}

void MyView::setSettingsFile(std::shared_ptr<SettingsFile> file) {
    _settingsFile = std::move(file);
    tellRefusal(*_settingsFile);
    setPresetStore(std::make_shared<PresetStore>(_settingsFile));
    setSoundPreferences(std::make_shared<SoundPreferences>(_settingsFile));
    setCameraSettings(std::make_shared<CameraSettings>(_settingsFile));
    _folderPreferences.reset();
}

Preferences& MyView::folderPreferences() {
    if (!_folderPreferences) {
        _folderPreferences = std::make_unique<Preferences>(
            settingsFile(), QStringLiteral("The folder last saved in"));
        _folderPreferences->setFailureHandler(storeFailureHandler());
    }
    return *_folderPreferences;
}

std::function<void(const QString&)> MyView::storeFailureHandler() {
    // A viewpoint or a setting that could not be kept would otherwise be gone after a restart
    // without a word.
    return [view = QPointer<MyView>(this)](const QString& message) {
        if (view) {
            view->reportFailure(message);
        }
    };
}

void MyView::tellRefusal(SettingsFile& file) {
    if (file.claimRefusal()) {
        reportFailure(file.refusal());
    }
}

}  // namespace corvinel
