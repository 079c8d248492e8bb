// Movies as the view's source, and disposing of the current source.
#include <QAction>
#include <QMessageBox>

#include <cstdio>

#include "app/MyView.h"
#include "sources/LiveVideo.h"
#include "sources/Movie.h"

namespace corvinel {

bool MyView::openMovie(const QString&) { return false; }

void MyView::reportFailure(const QString& message) {
    _lastFailure = message;
    std::fprintf(stderr, "corvinel: %s\n", message.toLocal8Bit().constData());
    if (!_quietFailures) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvinel"), message,
                                    QMessageBox::Ok, window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
    }
}

void MyView::disposeVideo() {
    _movie.reset();
    _liveVideo.reset();
}

}  // namespace corvinel
