/*
 * Asks for the movie's recorded rate and returns while the dialog is still open; an accepted value
 * reaches the source control later through a signal, with 0 standing for the rate as recorded.
 */
#include "app/control/FrameRateDialog.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QInputDialog>

#include <algorithm>

#include "app/control/SourceControl.h"
#include "sources/Movie.h"

namespace corvinel {

void askFrameRate(QWidget* window, SourceControl& sources) {
    // Window-modal and not blocking, as the open dialog.
    auto* dialog = new QInputDialog(window);
    dialog->setObjectName(QStringLiteral("frameRateDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QCoreApplication::translate("FrameRateDialog", "Frame Rate"));
    dialog->setInputMode(QInputDialog::DoubleInput);
    dialog->setLabelText(QCoreApplication::translate(
        "FrameRateDialog",
        "The pictures a second the movie was recorded at, and plays at\n(as recorded: the "
        "file's own rate, 25 for an image sequence):"));
    // Set before the value, which would otherwise be rounded to fewer places: 23.976 needs all
    // three.
    dialog->setDoubleDecimals(3);
    dialog->setDoubleRange(0, Movie::kMostRecordedRate);
    dialog->setDoubleValue(sources.recordedRate());
    // With sources as the context object, the connection ends if it is destroyed first. A positive
    // entry below the least rate is raised to it, while 0 passes unchanged.
    QObject::connect(dialog, &QInputDialog::doubleValueSelected, &sources, [&sources](double rate) {
        sources.setRecordedRate(rate > 0 ? std::max(rate, Movie::kLeastRecordedRate) : 0);
    });
    dialog->open();
    // The spin box is there once the dialog is shown.
    if (auto* box = dialog->findChild<QDoubleSpinBox*>()) {
        // Qt shows this text in place of the minimum, here 0, and without the suffix.
        box->setSpecialValueText(QCoreApplication::translate("FrameRateDialog", "as recorded"));
        box->setSuffix(QCoreApplication::translate("FrameRateDialog", " per second"));
    }
}

}  // namespace corvinel
