/*
 * Builds a submenu from the stored list of movies and acts on the item chosen. A movie that starts
 * changes only the store; the menu catches up when update next runs. Each item carries its file
 * name as bytes, which choose checks on disk before asking the source control to open it.
 */
#include "app/control/RecentMenu.h"

#include <sys/stat.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include "app/control/SourceControl.h"
#include "app/store/PreferenceStores.h"
#include "app/store/RecentMovies.h"

namespace corvinel {

RecentMenu::RecentMenu(SourceControl& sources, PreferenceStores& stores, QObject* parent)
    : QObject(parent), _sources(sources), _stores(stores) {
    // playMovie sets the path before it emits movieStarted, so the new movie's path is added, and
    // a file that failed to open never gets here.
    connect(&_sources, &SourceControl::movieStarted, this,
            [this] { _stores.recentMovies().add(_sources.moviePath()); });
}

void RecentMenu::bindMenu(QMenu* menu) {
    _menu = menu;
    if (!_menu) {
        return;
    }
    connect(_menu, &QMenu::aboutToShow, this, &RecentMenu::update);
    update();
}

void RecentMenu::update() {
    if (!_menu) {
        return;
    }
    // Its own items go for good (an item another widget also held would outlive clear()), and
    // later: this may run from an item's own trigger.
    for (QAction* item : _menu->actions()) {
        _menu->removeAction(item);
        item->setParent(nullptr);
        item->deleteLater();
    }
    int number = 0;
    for (const QByteArray& file : _stores.recentMovies().files()) {
        const QString path = QFile::decodeName(file);
        QString name = QFileInfo(path).fileName();
        // A single ampersand would be taken as a shortcut mark, so "R&B.mov" becomes "R&&B.mov"
        // and shows as written.
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        ++number;
        // Items 1 to 9 get their digit as the shortcut key; the tenth reads 10 with 0 as its key.
        // The name goes in last, so a "%1" within it is not replaced.
        const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(name)
                                         : QStringLiteral("1&0 %1").arg(name);
        QAction* item = _menu->addAction(text);
        item->setData(file);
        item->setToolTip(path);
        item->setStatusTip(path);
        connect(item, &QAction::triggered, this, [this, item] { choose(item); });
    }
    _menu->addSeparator();
    QAction* clearItem = _menu->addAction(tr("Clear Menu"));
    clearItem->setObjectName(QStringLiteral("clearRecentItem"));
    clearItem->setEnabled(number > 0);
    connect(clearItem, &QAction::triggered, this, &RecentMenu::clear);
    _menu->setToolTipsVisible(true);
}

void RecentMenu::choose(QAction* item) {
    // A copy of the bytes, still needed for the message after update has taken the item out of the
    // menu.
    const QByteArray file = item->data().toByteArray();
    struct stat status {};
    if (::stat(file.constData(), &status) != 0) {
        _stores.recentMovies().remove(file);
        // The list is rebuilt before the failure is told, so the menu no longer offers the file by
        // then.
        update();
        emit failed(tr("The movie \"%1\" is no longer there; it was taken off the "
                       "recent movies.")
                        .arg(QFile::decodeName(file)));
        return;
    }
    _sources.requestMovieFile(file);
}

void RecentMenu::clear() {
    _stores.recentMovies().clear();
    update();
}

}  // namespace corvinel
