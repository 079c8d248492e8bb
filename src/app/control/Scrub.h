// Scrubbing the movie: a press, moves and a release at places in it (seconds), as the timeline
// is dragged. The picture at each place is asked for in turn, alone; while one is still on its
// way (decoded, or going to the display) the newest place waits until it is shown (a new
// request would give the one under way up, and a fast drag would then show nothing until it
// stopped), so that the pictures keep up with the pointer. Once the drag ends and its last
// picture is shown, the trail is made again behind it. The movie pauses for the drag and
// plays on after it, if it was playing.
//
// Main thread only; the movie answers on its decoder thread, which this polls for. Owns
// nothing but its timer; the movie is the source control's.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <optional>

namespace corvinel {

class Movie;
class SourceControl;
class TrailRenderer;

class Scrub : public QObject {
    Q_OBJECT

public:
    Scrub(SourceControl& sources, TrailRenderer& renderer, QObject* parent = nullptr);

    // The place of the picture under `seconds`: the start of the picture that shows then, at
    // most the movie's last; -1 without a movie.
    double placeOf(double seconds) const;

    // A drag starting at `seconds` (a click is a press and a release).
    void press(double seconds);
    void moveTo(double seconds);
    void release(double seconds);
    // A drag is under way.
    bool active() const { return _movie != nullptr; }
    // The place asked for last in this drag (-1 without one): where the timeline shows the
    // position while the picture is on its way.
    double place() const { return _place; }

private:
    // Asks for the newest place wanted unless a request is still on its way; then again once
    // it is answered. After the release, plays on once the last place is answered.
    void send();
    // The movie asked for at the press is still the source.
    Movie* movie() const;

    SourceControl& _sources;
    TrailRenderer& _renderer;
    QTimer _poll;
    const Movie* _movie = nullptr;  // compared, never dereferenced
    std::optional<double> _wanted;  // a place not yet asked for
    double _asked = -1;             // the place asked for last
    QElapsedTimer _sinceAsked;
    double _place = -1;
    bool _resume = false;  // the movie played before the drag
    bool _released = false;
    bool _rebuilding = false;  // the trail behind the last place asked for
};

}  // namespace corvinel
