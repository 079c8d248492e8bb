// How the view is shown: whether the timeline shows under it and whether the feedback notes
// are drawn over it (View ▸ Timeline, View ▸ Feedback Notes). Kept in the user's preferences
// under "View/" and written through at once, like the other stores
// (SettingsFile: the first write that fails is told, and nothing is kept while the file is not
// used).
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "app/store/SettingsFile.h"

namespace corvinel {

class ViewPreferences {
public:
    explicit ViewPreferences(std::shared_ptr<SettingsFile> file);
    // A preferences file of its own in QSettings' INI format; tests use this.
    explicit ViewPreferences(const QString& fileName);

    // Shown unless hidden by the user (an unreadable entry counts as never set).
    bool timelineShown() const;
    void setTimelineShown(bool shown);
    // On unless turned off, as the timeline.
    bool notesShown() const;
    void setNotesShown(bool shown);

    void setFailureHandler(std::function<void(const QString&)> handler) {
        _entries.setFailureHandler(std::move(handler));
    }
    const std::shared_ptr<SettingsFile>& settingsFile() const { return _entries.file(); }

private:
    // A switch that only a plain "false" turns off: a missing or garbled entry leaves it on.
    bool shownUnlessOff(const QString& key) const;

    Preferences _entries;
};

}  // namespace corvinel
