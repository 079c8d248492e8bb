#include "app/view/FailureBox.h"

#include <QMessageBox>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace corvinel {

FailureBox::FailureBox(QWidget* owner, std::function<void(std::function<void()>)> whenMapped)
    : _owner(owner), _whenMapped(std::move(whenMapped)) {}

void FailureBox::report(const QString& message) {
    _last = message;
    std::fprintf(stderr, "corvinel: %s\n", message.toLocal8Bit().constData());
    if (_quiet) {
        return;
    }
    if (_box) {
        ++_inBox;
        _box->setText(message);
        _box->setInformativeText(tr("The latest of %1 failures.").arg(_inBox));
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvinel"), message,
                                QMessageBox::Ok, _owner->window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: Qt drops a close request to a window that a modal box blocks, so the
    // window could not be closed while the message is up. A child of the window, it stays
    // above it and goes with it (MyWindow::closeEvent).
    box->setWindowModality(Qt::NonModal);
    _box = box;
    _inBox = 1;
    // Closed, it is deleted only later: a failure that came in between would go unseen.
    connect(box, &QDialog::finished, this, [this, box] {
        if (_box == box) {
            _box = nullptr;
        }
    });
    QPointer<QMessageBox> guarded(box);
    _whenMapped([guarded] {
        if (guarded) {
            guarded->show();
        }
    });
}

}  // namespace corvinel
