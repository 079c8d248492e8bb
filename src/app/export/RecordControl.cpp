/*
 * Lets the user start and end a recording of whatever the view shows, and keeps the menu item, the
 * red mark and the notes in step with it. A non-null _recording is the one sign that a recording
 * runs; start sets it only after Recording::start has succeeded, and stop clears it first. While
 * it runs, a timer calls look, which moves the mark and ends a recording that has failed. A change
 * of source arrives through sourceChanged and ends it as well.
 */
#include "app/export/RecordControl.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>

#include "app/control/SourceControl.h"
#include "app/export/Recording.h"
#include "app/render/TrailRenderer.h"
#include "app/view/FailureBox.h"
#include "app/view/MyView.h"
#include "app/view/Note.h"
#include "sources/Movie.h"

namespace corvinel {

RecordControl::RecordControl(MyView& view, QObject* parent) : QObject(parent), _view(view) {
    connect(&_view.sources(), &SourceControl::sourceChanged, this, &RecordControl::sourceChanged);
}

// Finishes a recording under way without a note or a message. The mark is a window without a
// parent, so Qt does not delete it along with this object as it does the timer.
RecordControl::~RecordControl() {
    if (_recording) {
        _recording->stop(nullptr);
    }
    delete _mark;
}

void RecordControl::bindItem(QAction* item) {
    _item = item;
    showItem();
}

QString RecordControl::folder() {
    QString path = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (path.isEmpty() || !QDir().mkpath(path)) {
        path = QDir::homePath();
    }
    return path;
}

void RecordControl::toggle() {
    if (_recording) {
        stop();
    } else {
        start();
    }
}

void RecordControl::start() {
    const void* source = recordable();
    if (_recording || !source || !_view.renderer()->ready()) {
        // A checkable action flips its own check mark when clicked, so a refused start has to set
        // it back.
        showItem();
        return;
    }
    const QString name =
        QStringLiteral("Corvinel %1.mp4")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")));
    Recording::Request request;
    request.target = QDir(folder()).filePath(name).toStdString();
    request.sound = _view.sources().movie() && _view.sources().movie()->hasSound();
    auto recording = std::make_unique<Recording>(*_view.renderer(), request);
    QString error;
    if (!recording->start(&error)) {
        _view.failures().report(error);
        showItem();
        return;
    }
    _recording = std::move(recording);
    _source = source;
    // The timer and the mark are made for the first recording and reused by later ones.
    if (!_timer) {
        _timer = new QTimer(this);
        _timer->setInterval(250);
        connect(_timer, &QTimer::timeout, this, &RecordControl::look);
    }
    _timer->start();
    if (!_mark) {
        _mark = new QLabel(QStringLiteral("\u25CF REC"));
        // A frameless tool-tip window floats over the view, and showing it without activation
        // leaves the keyboard focus where it was.
        _mark->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        _mark->setAttribute(Qt::WA_ShowWithoutActivating);
        _mark->setStyleSheet(
            QStringLiteral("QLabel { color: white; background: rgb(200, 0, 0); padding: 2px 6px; "
                           "font-weight: bold; }"));
    }
    look();
    showItem();
}

void RecordControl::stop() {
    if (!_recording) {
        return;
    }
    // Taken out of the member first, so a toggle, look or sourceChanged that comes in while the
    // file is finished or a failure is reported finds no recording and cannot stop this one twice.
    std::unique_ptr<Recording> recording = std::move(_recording);
    _timer->stop();
    _mark->hide();
    QString error;
    if (recording->stop(&error)) {
        const QString name =
            QDir::toNativeSeparators(QString::fromStdString(recording->request().target));
        showNote(
            &_view,
            recording->dropped() > 0
                ? tr("Recorded to %1 (%2 pictures dropped)").arg(name).arg(recording->dropped())
                : tr("Recorded to %1").arg(name));
    } else {
        _view.failures().report(error);
    }
    showItem();
}

QString RecordControl::elapsedText() const {
    if (!_recording) {
        return {};
    }
    // Whole seconds, rounded down: 3725.9 becomes 3725, which gives 1 hour, 62 % 60 = 2 minutes
    // and 5 seconds, shown as 01:02:05.
    const auto seconds = static_cast<long>(std::floor(_recording->elapsed()));
    return tr("recording %1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void RecordControl::look() {
    if (!_recording) {
        return;
    }
    if (_recording->failed()) {
        stop();
        return;
    }
    // Over the view's upper right corner, wherever the window is.
    _mark->adjustSize();
    _mark->move(_view.mapToGlobal(QPoint(_view.width() - _mark->width() - 8, 8)));
    if (_view.isVisible() && !_mark->isVisible()) {
        _mark->show();
    }
}

// Live video goes before a movie. The pointer serves as an identity to compare with _source.
const void* RecordControl::recordable() const {
    SourceControl& sources = _view.sources();
    if (sources.liveVideo()) {
        return sources.liveVideo();
    }
    return sources.movie();
}

void RecordControl::sourceChanged() {
    if (_recording && recordable() != _source) {
        stop();
    }
    showItem();
}

void RecordControl::showItem() {
    if (_item) {
        // Stays enabled during a recording even when the source has gone, so that it can still be
        // ended.
        _item->setEnabled(_recording || recordable());
        _item->setChecked(_recording != nullptr);
    }
}

}  // namespace corvinel
