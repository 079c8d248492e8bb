// File ▸ Open Recent: the movies last opened (RecentMovies), newest first, listed anew each
// time the submenu opens, and Clear Menu. A movie becomes the newest once it plays, however it
// was opened. Choosing one opens it as File ▸ Open does; one that is no longer there is taken
// off the list, and a failure says so.
//
// Main thread only. Owns the items it puts into the submenu (the menu deletes them with
// itself); the list is the preference stores', the opening the source control's. Tells by
// signal: failed (a chosen movie that is gone, in words for the user).
#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

namespace corvinel {

class PreferenceStores;
class SourceControl;

class RecentMenu : public QObject {
    Q_OBJECT

public:
    RecentMenu(SourceControl& sources, PreferenceStores& stores, QObject* parent = nullptr);

    void bindMenu(QMenu* menu);
    // Lists the movies as they are kept now.
    void update();
    // A movie's item (its data: the file as the file system spells it).
    void choose(QAction* item);
    void clear();

signals:
    void failed(const QString& message);

private:
    SourceControl& _sources;
    PreferenceStores& _stores;
    // The window's tear-down deletes the menu before the view.
    QPointer<QMenu> _menu;
};

}  // namespace corvinel
