/*
 * Turns changes in sound, speed, stride, section, trail length and mode into one line of text,
 * paints it into an image and hands that to the renderer. The source control's signals and the
 * view's commands all end in show(), which remembers the text before it asks the preference
 * whether to draw. The preference is read afresh from the stores each time, so no copy of it here
 * can go stale.
 */
#include "app/view/FeedbackNotes.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "app/store/PreferenceStores.h"
#include "app/store/ViewPreferences.h"
#include "core/InfoText.h"
#include "core/Speed.h"
#include "core/Stride.h"

namespace corvinel {

namespace {
// One line of light text on a dark, half-clear rounded ground, so that it reads over any
// picture, in device pixels.
QImage noteImage(const QString& text, qreal ratio, QFont font) {
    // A QFont has its size in points or in pixels, and the unused one reads -1. Both branches
    // enlarge by 1.15; in whole pixels 13 becomes 299 / 20 = 14.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 1.15);
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(font.pixelSize() * 23 / 20);
    }
    const QFontMetricsF metrics(font);
    const qreal padX = metrics.height() * 0.6;
    const qreal padY = metrics.height() * 0.3;
    const QSizeF size(metrics.horizontalAdvance(text) + 2 * padX, metrics.height() + 2 * padY);
    // toSize() rounds to nearest and may round down, so one more pixel each way keeps the edge:
    // 100.3 by 20.2 at ratio 1 gives 101 by 21.
    QImage image((size * ratio).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so that everything below is drawn in the same logical units
    // as the metrics.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath ground;
    ground.addRoundedRect(QRectF(QPointF(0, 0), size), padY * 1.5, padY * 1.5);
    painter.fillPath(ground, QColor(0, 0, 0, 150));
    painter.setFont(font);
    painter.setPen(QColor(235, 235, 235));
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, text);
    return image;
}

QString modeName(TrailMode mode) {
    switch (mode) {
        case TrailMode::Stacked:
            return QCoreApplication::translate("FeedbackNotes", "Stacked mode");
        case TrailMode::Spinning:
            return QCoreApplication::translate("FeedbackNotes", "Spinning mode");
        case TrailMode::Normal:
            break;
    }
    return QCoreApplication::translate("FeedbackNotes", "Normal mode");
}
}  // namespace

FeedbackNotes::FeedbackNotes(TrailRenderer& renderer, PreferenceStores& stores,
                             SourceControl& sources, QWidget* over)
    : _renderer(renderer), _stores(stores), _sources(sources), _over(over) {
    connect(&sources, &SourceControl::soundChanged, this, &FeedbackNotes::tellSound);
    connect(&sources, &SourceControl::speedChanged, this, &FeedbackNotes::tellSpeed);
    connect(&sources, &SourceControl::strideChanged, this, &FeedbackNotes::tellStride);
    connect(&sources, &SourceControl::sectionChanged, this, &FeedbackNotes::tellSection);
    connect(&_stores, &PreferenceStores::replaced, this, &FeedbackNotes::markItem);
}

void FeedbackNotes::show(const QString& text) {
    _lastText = text;
    // The view is held by a QPointer, so it reads as null once the widget is gone.
    if (!enabled() || !_over) {
        return;
    }
    _renderer.showNote(noteImage(text, _over->devicePixelRatioF(), _over->font()));
}

bool FeedbackNotes::enabled() const {
    return _stores.viewPreferences().notesShown();
}

void FeedbackNotes::bindItem(QAction* item) {
    _item = item;
    markItem();
}

void FeedbackNotes::toggle() {
    const bool on = !enabled();
    // Stored before the item is marked: enabled() then reads the new value, even when writing it
    // to the file failed.
    _stores.viewPreferences().setNotesShown(on);
    if (!on) {
        _renderer.showNote(QImage());  // one showing goes at once
    }
    markItem();
}

void FeedbackNotes::markItem() {
    if (_item) {
        _item->setChecked(enabled());
    }
}

void FeedbackNotes::tellLength(uint32_t length) {
    show(tr("Trail %1").arg(length));
}

void FeedbackNotes::tellMode(TrailMode mode) {
    show(modeName(mode));
}

void FeedbackNotes::tellSound(double volume, bool muted) {
    // Rounded, not cut off: 0.29 * 100 comes out just below 29 in a double and would otherwise be
    // told as 28.
    const long percent = std::lround(volume * 100);
    show(muted ? tr("Muted (volume %1 %)").arg(percent) : tr("Volume %1 %").arg(percent));
}

void FeedbackNotes::tellSpeed(double speed) {
    show(tr("Speed %1").arg(QString::fromStdString(formatSpeed(speed))));
}

void FeedbackNotes::tellStride(int stride) {
    show(tr("Stride: %1").arg(QString::fromStdString(formatStride(stride))));
}

void FeedbackNotes::tellSection() {
    // The signal's handler takes no values, so the section is asked for here; with none set, no
    // note is shown and the last text stays.
    if (const auto section = _sources.section()) {
        show(tr("Section %1 to %2")
                 .arg(QString::fromStdString(formatInfoPosition(section->first, 0)),
                      QString::fromStdString(formatInfoPosition(section->second, 0))));
    }
}

}  // namespace corvinel
