// The viewpoints kept on the letter keys: one camera archive per key in the user's
// preferences, under "Preset-" and the key's characters, as a compact JSON object with the
// keys "X", "Y", "Z", "Longitude" and "Latitude". Entries are written through at once, so
// they survive a crash and are seen by the next run.
//
// Threads: main thread only.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

#include "core/Camera.h"

class QSettings;

namespace corvinel {

class PresetStore {
public:
    // The user's preferences (organization and application "Corvinel").
    PresetStore();
    // A preferences file of its own in QSettings' INI format; tests use this.
    explicit PresetStore(const QString& fileName);
    ~PresetStore();

    // Keeps the camera's pose of this moment under the key.
    void store(const QString& key, const Camera& camera);
    // The camera kept under the key, at rest; nullopt when there is none or the entry does
    // not decode (the preferences may have been edited by hand).
    std::optional<Camera> recall(const QString& key) const;

    static QByteArray encode(const Camera& camera);
    static std::optional<Camera> decode(const QByteArray& data);

private:
    std::unique_ptr<QSettings> _settings;
};

}  // namespace corvinel
