// Whether the feedback notes are drawn over the view (View ▸ Feedback Notes), kept in the
// user's preferences under "View/FeedbackNotes" and written through at once, like the other
// stores (SettingsFile: the first write that fails is told, and nothing is kept while the
// file is not used). On unless turned off.
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "app/store/SettingsFile.h"

namespace corvinel {

class FeedbackPreferences {
public:
    explicit FeedbackPreferences(std::shared_ptr<SettingsFile> file);
    // A preferences file of its own in QSettings' INI format; tests use this.
    explicit FeedbackPreferences(const QString& fileName);

    bool notesShown() const;
    void setNotesShown(bool shown);

    void setFailureHandler(std::function<void(const QString&)> handler) {
        _entries.setFailureHandler(std::move(handler));
    }
    const std::shared_ptr<SettingsFile>& settingsFile() const { return _entries.file(); }

private:
    Preferences _entries;
};

}  // namespace corvinel
