// The timeline under the view: the movie's position along its duration, as a bar and as
// figures, and the marks of the section that loops. A click goes to the picture under the
// pointer and a drag scrubs (Scrub): the picture follows the pointer, and the trail is made
// again behind it when the drag ends. Drawn with the window's
// palette; disabled (drawn so, and deaf to the mouse) without a movie, with live video among
// them. It takes no keyboard focus: its keys are the view's jumps (arrows, Shift+arrows, Home).
//
// Main thread only. Owns its scrub and the timer that follows the position while a movie is
// shown; the movie and the renderer are the view's.
#pragma once

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

namespace corvinel {

class Scrub;
class SourceControl;
class TrailRenderer;

class Timeline : public QWidget {
    Q_OBJECT

public:
    Timeline(SourceControl& sources, TrailRenderer& renderer, QWidget* parent = nullptr);
    ~Timeline() override;

    // The section that loops, in seconds from the movie's start; none for the whole movie.
    void setSection(std::optional<std::pair<double, double>> section);
    const std::optional<std::pair<double, double>>& section() const { return _section; }

    // Where the bar runs, in the widget's pixels, and the seconds at a point of it (clamped
    // to the movie).
    QRectF bar() const;
    double secondsAt(double x) const;
    // The x of a place in the movie on the bar.
    double xOf(double seconds) const;

    Scrub& scrub() const { return *_scrub; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A movie has come or gone.
    void sourceChanged();
    // The position and duration read again; a repaint when they moved.
    void follow();
    // The figures' text and the room it takes at the right.
    QString figures() const;
    double figuresWidth() const;

    SourceControl& _sources;
    TrailRenderer& _renderer;
    std::unique_ptr<Scrub> _scrub;
    QTimer _follow;
    std::optional<std::pair<double, double>> _section;
    double _position = -1;  // the picture in front, seconds; -1 for none
    double _duration = 0;
    bool _dragging = false;
};

}  // namespace corvinel
