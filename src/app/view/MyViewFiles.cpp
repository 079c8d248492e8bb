// Files reaching the view: the open command and drops.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <string>

#include "app/control/SourceControl.h"
#include "app/store/PreferenceStores.h"
#include "app/store/RecentMovies.h"
#include "app/view/MyView.h"
#include "sources/ImageSequence.h"
#include "sources/Movie.h"

namespace corvinel {

namespace {
QStringList localPaths(const QMimeData* data) {
    QStringList paths;
    if (data) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                paths.append(url.toLocalFile());
            }
        }
    }
    return paths;
}

// The file is opened where it is, so the drop is a copy (or a link): never a move, after which
// some file managers delete the source. False when the drag offers neither.
bool acceptAsCopyOrLink(QDropEvent* event) {
    const Qt::DropAction proposed = event->proposedAction();
    if (proposed == Qt::CopyAction || proposed == Qt::LinkAction) {
        event->acceptProposedAction();
        return true;
    }
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    event->ignore();
    return false;
}
}  // namespace

void MyView::open(QAction*) {
    // Window-modal and not blocking: the trail keeps moving behind the dialog.
    auto* dialog = new QFileDialog(window());
    dialog->setObjectName(QStringLiteral("openDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Where the last movie came from, else the user's movies.
    QString folder = _stores->recentMovies().newestFolder();
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    }
    if (QFileInfo(folder).isDir()) {
        dialog->setDirectory(folder);
    }
    QStringList patterns;
    for (const std::string& extension : Movie::fileExtensions()) {
        patterns.append(QStringLiteral("*.") + QString::fromStdString(extension));
    }
    QStringList pictures;
    for (const std::string& extension : pictureExtensions()) {
        pictures.append(QStringLiteral("*.") + QString::fromStdString(extension));
    }
    // Movies first (a numbered picture among them: it opens its sequence); a file with
    // another name may still play.
    patterns.append(pictures);
    dialog->setNameFilters(
        {tr("Movie files (%1)").arg(patterns.join(QLatin1Char(' '))), tr("All files (*)")});
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (!path.isEmpty()) {
            _sources->requestMovieFile(QFile::encodeName(path));
        }
    });
    dialog->open();
}

// Whether the drop would work is judged once, when the drag enters; the updates after it
// accept whatever the drag holds, and the drop opens its first file.
void MyView::dragEnterEvent(QDragEnterEvent* event) {
    const QStringList paths = localPaths(event->mimeData());
    if (paths.size() == 1 && QFileInfo(paths.first()).isReadable()) {
        acceptAsCopyOrLink(event);
    } else {
        event->ignore();
    }
}

void MyView::dragMoveEvent(QDragMoveEvent* event) {
    acceptAsCopyOrLink(event);
}

void MyView::dropEvent(QDropEvent* event) {
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    if (acceptAsCopyOrLink(event)) {
        _sources->requestMovieFile(QFile::encodeName(paths.first()));
    }
}

}  // namespace corvinel
