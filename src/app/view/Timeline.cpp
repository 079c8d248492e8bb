/*
 * Draws a movie's position as a bar with a handle and figures, and turns mouse presses and drags
 * on it into seconds for the scrub. A timer copies the renderer's front position and the movie's
 * duration into cached fields, and a repaint is asked for when either differs. Painting and mouse
 * handling both go through bar(), so a point on the bar means the same second to both. While the
 * scrub is active with a place of its own, that place is shown instead of the cached position. The
 * timer runs only while the widget is visible and enabled.
 */
#include "app/view/Timeline.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/control/Scrub.h"
#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "core/InfoText.h"
#include "sources/Movie.h"

namespace corvinel {

namespace {
// How often the position is read again while a movie is shown: smooth enough for the eye.
constexpr int kFollowMs = 40;
constexpr double kPad = 8;
constexpr double kHandleRadius = 6;
constexpr double kGrooveHeight = 6;
// As wide as the widest figures of a movie under a hundred hours, so that the bar keeps its
// length as they change.
const QString kWidestFigures = QStringLiteral("88:88:88.88 / 88:88:88.88");
}  // namespace

Timeline::Timeline(SourceControl& sources, TrailRenderer& renderer, QWidget* parent)
    : QWidget(parent),
      _sources(sources),
      _renderer(renderer),
      _scrub(std::make_unique<Scrub>(sources, renderer)) {
    setObjectName(QStringLiteral("timeline"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(tr("Timeline"));
    setAccessibleDescription(tr("The movie's position; the arrow keys and Home move it"));
    _follow.setInterval(kFollowMs);
    connect(&_follow, &QTimer::timeout, this, &Timeline::follow);
    connect(&sources, &SourceControl::sourceChanged, this, &Timeline::sourceChanged);
    connect(&sources, &SourceControl::sectionChanged, this,
            [this] { setSection(_sources.section()); });
    // The signals tell only of later changes, so the present source and section are read here. The
    // widget is not visible yet, so the timer stays stopped until showEvent() comes through
    // sourceChanged() again.
    sourceChanged();
    setSection(_sources.section());
}

// Defined here because the header only forward-declares Scrub, and unique_ptr needs the complete
// type to delete it.
Timeline::~Timeline() = default;

void Timeline::setSection(std::optional<std::pair<double, double>> section) {
    // An infinite, NaN or reversed section counts as none; equal ends are kept and painted as a
    // sliver 1 px wide.
    if (section && !(std::isfinite(section->first) && std::isfinite(section->second) &&
                     section->first <= section->second)) {
        section.reset();
    }
    if (section != _section) {
        _section = section;
        update();
    }
}

QSize Timeline::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double height = std::max(metrics.height(), 2 * kHandleRadius) + 2 * kPad;
    return {static_cast<int>(std::ceil(figuresWidth() + 3 * kPad + 100)),
            static_cast<int>(std::ceil(height))};
}

QSize Timeline::minimumSizeHint() const {
    // 36 px: bar() then drops the figures and keeps 8 px of groove, from 14 to 22.
    return {static_cast<int>(3 * kPad + 2 * kHandleRadius), sizeHint().height()};
}

double Timeline::figuresWidth() const {
    return QFontMetricsF(font()).horizontalAdvance(kWidestFigures);
}

QRectF Timeline::bar() const {
    // The handle's middle reaches both ends, so the whole handle stays inside.
    const double left = kPad + kHandleRadius;
    double right = width() - kPad - kHandleRadius;
    // The figures take the right when there is room for a bar beside them.
    if (right - left - figuresWidth() - kPad > 4 * kHandleRadius) {
        // With a width of 400 and figures 150 wide, right goes from 386 to 228, leaving a bar of
        // 214 px.
        right -= figuresWidth() + kPad;
    }
    // The width is at least 1, since secondsAt() and xOf() divide by it or scale with it even in a
    // very narrow widget.
    return {left, height() / 2.0 - kGrooveHeight / 2, std::max(1.0, right - left), kGrooveHeight};
}

double Timeline::secondsAt(double x) const {
    const QRectF b = bar();
    // A drag may leave the bar at either side; the clamp turns that into the movie's start or end.
    const double share = std::clamp((x - b.left()) / b.width(), 0.0, 1.0);
    return share * _duration;
}

double Timeline::xOf(double seconds) const {
    const QRectF b = bar();
    if (_duration <= 0) {
        return b.left();
    }
    return b.left() + std::clamp(seconds / _duration, 0.0, 1.0) * b.width();
}

QString Timeline::figures() const {
    // A negative place means the scrub has none to show, so the followed position stands in.
    const double shown = _scrub->active() && _scrub->place() >= 0 ? _scrub->place() : _position;
    // The seconds' decimal point as the info panel gives it, the locale's.
    return QString::fromStdString(formatInfoPosition(shown, _duration))
        .replace(QLatin1Char('.'), QLocale().decimalPoint());
}

void Timeline::sourceChanged() {
    const Movie* movie = _sources.movie();
    _duration = movie ? movie->duration() : 0;
    // Forgets the old movie's position, so that follow() takes the next one as a change.
    _position = -1;
    setEnabled(movie && _duration > 0);
    if (isEnabled() && isVisible()) {
        _follow.start();
    } else {
        _follow.stop();
    }
    follow();
    // follow() returns early when nothing differs, as with no movie (-1 and 0), so the repaint is
    // asked for here as well.
    update();
}

void Timeline::follow() {
    const Movie* movie = _sources.movie();
    const double position = movie ? _renderer.frontPosition() : -1;
    const double duration = movie ? movie->duration() : 0;
    // A paused movie gives the same values at each tick and costs no repaint.
    if (position == _position && duration == _duration) {
        return;
    }
    // Both fields are set before figures() is called, because it reads them.
    _position = position;
    _duration = duration;
    const QString text = figures();
    if (!text.isEmpty() && text != accessibleDescription()) {
        setAccessibleDescription(text);
    }
    update();
}

void Timeline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    // Disabled is tested first, so that a timeline without a movie looks disabled in an active
    // window too.
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    const auto color = [&](QPalette::ColorRole role) { return pal.color(group, role); };
    p.fillRect(rect(), color(QPalette::Window));
    p.setPen(QPen(color(QPalette::Mid), 1));
    // The half pixel centres the 1 px pen on the top row; at 0 antialiasing would smear it.
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));

    const QRectF groove = bar();
    p.setPen(QPen(color(QPalette::Mid), 1));
    p.setBrush(color(QPalette::Base));
    p.drawRoundedRect(groove, kGrooveHeight / 2, kGrooveHeight / 2);
    if (_duration <= 0) {
        return;
    }

    QColor highlight = color(QPalette::Highlight);
    if (_section) {
        const double a = xOf(_section->first);
        const double b = xOf(_section->second);
        QColor span = highlight;
        // Only this copy is made translucent; the end marks and the played part use the full
        // highlight.
        span.setAlphaF(0.3f);
        p.setPen(Qt::NoPen);
        p.setBrush(span);
        p.drawRect(QRectF(a, groove.top() - 4, std::max(1.0, b - a), groove.height() + 8));
        // Each end a mark across the bar, a notch pointing in at its top.
        p.setPen(QPen(highlight, 2));
        const double top = groove.top() - kHandleRadius;
        const double bottom = groove.bottom() + kHandleRadius;
        for (const auto& [x, inward] : {std::pair{a, 1.0}, std::pair{b, -1.0}}) {
            p.drawLine(QPointF(x, top), QPointF(x, bottom));
            QPainterPath notch;
            notch.moveTo(x, top);
            notch.lineTo(x + inward * 5, top);
            notch.lineTo(x, top + 5);
            notch.closeSubpath();
            p.fillPath(notch, highlight);
        }
    }

    const double shown = _scrub->active() && _scrub->place() >= 0 ? _scrub->place() : _position;
    if (shown >= 0) {
        const double x = xOf(shown);
        p.setPen(Qt::NoPen);
        p.setBrush(highlight);
        // The played part ends at the handle's middle, and the handle, drawn after it, covers that
        // end.
        p.drawRoundedRect(QRectF(groove.left(), groove.top(), x - groove.left(), groove.height()),
                          kGrooveHeight / 2, kGrooveHeight / 2);
        p.setPen(QPen(color(QPalette::Dark), 1));
        p.setBrush(color(QPalette::Button));
        p.drawEllipse(QPointF(x, groove.center().y()), kHandleRadius, kHandleRadius);
    }

    const double textLeft = groove.right() + kHandleRadius + kPad;
    // Where bar() made room, exactly the figures' width is left, and the 1 px of slack absorbs
    // rounding. Where it did not, textLeft equals the widget's width, the room comes to -8 and the
    // figures are left out.
    if (width() - kPad - textLeft >= figuresWidth() - 1) {
        p.setPen(color(QPalette::WindowText));
        p.drawText(QRectF(textLeft, 0, width() - kPad - textLeft, height()),
                   Qt::AlignRight | Qt::AlignVCenter, figures());
    }
}

void Timeline::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || _duration <= 0) {
        event->ignore();
        return;
    }
    _dragging = true;
    _scrub->press(secondsAt(event->position().x()));
    update();
}

void Timeline::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) {
        event->ignore();
        return;
    }
    _scrub->moveTo(secondsAt(event->position().x()));
    update();
}

void Timeline::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag does not end it.
    if (event->button() != Qt::LeftButton || !_dragging) {
        event->ignore();
        return;
    }
    _dragging = false;
    // The release passes its own position, so the end of the drag does not depend on a last move
    // event.
    _scrub->release(secondsAt(event->position().x()));
    update();
}

void Timeline::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer does not run while hidden, so the source and position are read afresh and
    // following resumes.
    sourceChanged();
}

void Timeline::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _follow.stop();
}

void Timeline::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // paintEvent() picks its colours by enabled and active state, and bar() depends on the font's
    // width, so each of these changes needs a repaint.
    switch (event->type()) {
        case QEvent::EnabledChange:
        case QEvent::PaletteChange:
        case QEvent::ActivationChange:
        case QEvent::FontChange:
            update();
            break;
        default:
            break;
    }
}

}  // namespace corvinel
