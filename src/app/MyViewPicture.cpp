// Save Picture: what the view shows, kept as a PNG at the view's size in device pixels or at
// 2× or 4× of it.
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <cmath>

#include "app/MyView.h"
#include "app/SettingsFile.h"
#include "app/TrailRenderer.h"

namespace corvinel {

namespace {
const QString kPictureFolderKey = QStringLiteral("SavePictureFolder");

// The dialog's filters, one per scale: the scale is chosen with the file.
struct PictureScale {
    int factor;
    const char* filter;
};
constexpr PictureScale kPictureScales[] = {
    {1, "PNG picture, the view's size (*.png)"},
    {2, "PNG picture, twice the view's size (*.png)"},
    {4, "PNG picture, four times the view's size (*.png)"},
};
}  // namespace

void MyView::savePicture(QAction*) {
    // The trail as it is now: the dialog takes its time, and the view plays on meanwhile.
    std::shared_ptr<const TrailRenderer::Still> still = _renderer->still();
    auto* dialog = new QFileDialog(window());
    dialog->setObjectName(QStringLiteral("savePictureDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("png"));
    QStringList filters;
    for (const PictureScale& scale : kPictureScales) {
        filters.append(QString::fromUtf8(scale.filter));
    }
    dialog->setNameFilters(filters);
    const QString folder = folderPreferences().value(kPictureFolderKey).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        dialog->setDirectory(folder);
    }
    dialog->selectFile(QStringLiteral("Corvinel.png"));
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog, still](const QString& path) {
        if (path.isEmpty()) {
            return;
        }
        const qsizetype chosen = dialog->nameFilters().indexOf(dialog->selectedNameFilter());
        const int factor = chosen >= 0 ? kPictureScales[chosen].factor : 1;
        folderPreferences().setValues({{kPictureFolderKey, QFileInfo(path).absolutePath()}});
        writePicture(still, path, factor);
    });
    dialog->open();
}

bool MyView::writePicture(const QString& path, int factor) {
    return writePicture(_renderer->still(), path, factor);
}

bool MyView::writePicture(std::shared_ptr<const TrailRenderer::Still> still, const QString& path,
                          int factor) {
    const QString name = QFileInfo(path).fileName();
    auto fail = [&](const QString& reason) {
        reportFailure(
            QStringLiteral("Could not save the picture \u201c%1\u201d: %2.").arg(name, reason));
        return false;
    };
    const SizeF size = still->scene.viewport;
    const int width = static_cast<int>(std::lround(size.width)) * factor;
    const int height = static_cast<int>(std::lround(size.height)) * factor;
    QString error;
    const QImage image = _renderer->renderStill(std::move(still), width, height, &error);
    if (image.isNull()) {
        return fail(error);
    }
    // Written beside the target and renamed over it once complete: a failure leaves no part
    // of a picture, and an earlier file of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(file.errorString());
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        file.cancelWriting();
        return fail(writer.errorString());
    }
    if (!file.commit()) {
        return fail(file.errorString());
    }
    return true;
}

}  // namespace corvinel
