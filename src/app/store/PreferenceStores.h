// The stores of what is kept across runs, on the one settings file they share: the viewpoints
// on the letters, the sound's volume and mute, the camera chosen and its mirroring, the folders
// last saved in, the movies last opened, the window's layout (the timeline shown or not). Each is
// the user's unless another was set. A settings file that is not used is told once, as the stores
// take it (so too one that a store set here brings), and each store tells its own first failed
// write.
//
// Main thread only. Owns the settings file (shared with the stores) and the stores; the preset
// store writes on a thread of its own and tells its failure later, on the main thread. Tells
// by signal: failed (a file not used, or a write that failed, in words for the user) and
// replaced (a store was set in place of another: whatever shows a store's state shows it
// again).
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace corvinel {

class CameraSettings;
class FolderPreferences;
class PresetStore;
class RecentMovies;
class SettingsFile;
class SoundPreferences;
class ViewPreferences;

class PreferenceStores : public QObject {
    Q_OBJECT

public:
    explicit PreferenceStores(QObject* parent = nullptr);
    ~PreferenceStores() override;

    // The settings file the stores share: the user's, unless one was set.
    const std::shared_ptr<SettingsFile>& settingsFile();
    // Every store on that file.
    void setSettingsFile(std::shared_ptr<SettingsFile> file);

    PresetStore& presetStore();
    void setPresetStore(std::shared_ptr<PresetStore> store);
    SoundPreferences& soundPreferences();
    void setSoundPreferences(std::shared_ptr<SoundPreferences> preferences);
    CameraSettings& cameraSettings();
    void setCameraSettings(std::shared_ptr<CameraSettings> settings);
    FolderPreferences& folderPreferences();
    RecentMovies& recentMovies();
    // The timeline and the feedback notes, shown or not.
    ViewPreferences& viewPreferences();

signals:
    void failed(const QString& message);
    void replaced();

private:
    // Where a store tells its first failed write: failed, while this object lives.
    std::function<void(const QString&)> failureHandler();
    void tellRefusal(SettingsFile& file);

    std::shared_ptr<SettingsFile> _settingsFile;
    std::shared_ptr<PresetStore> _presetStore;
    std::shared_ptr<SoundPreferences> _soundPreferences;
    std::shared_ptr<CameraSettings> _cameraSettings;
    std::unique_ptr<FolderPreferences> _folderPreferences;
    std::unique_ptr<RecentMovies> _recentMovies;
    std::unique_ptr<ViewPreferences> _viewPreferences;
};

}  // namespace corvinel
