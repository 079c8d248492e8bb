// The section the movie loops within: its ends set at the picture in front or given, checked
// against each other and the movie, and handed to the movie.
#include <algorithm>

#include "app/control/SourceControl.h"
#include "app/render/TrailRenderer.h"
#include "core/InfoText.h"
#include "sources/Movie.h"

namespace corvinel {

namespace {
// The end of a movie that does not say how long it is: later than any picture.
constexpr double kUnknownEnd = 1e7;

QString clock(double seconds) {
    return QString::fromStdString(formatInfoPosition(seconds, 0));
}
}  // namespace

void SourceControl::setSectionStart() {
    const double front = _renderer.frontPosition();
    if (!_movie || front < 0) {
        return;
    }
    // Without an end, the section runs to the movie's.
    const double end = _section                 ? _section->second
                       : _movie->duration() > 0 ? std::max(front, _movie->duration())
                                                : kUnknownEnd;
    setSection(front, end);
}

void SourceControl::setSectionEnd() {
    const double front = _renderer.frontPosition();
    if (!_movie || front < 0) {
        return;
    }
    setSection(_section ? _section->first : 0, front);
}

bool SourceControl::setSection(double start, double end) {
    if (!_movie) {
        return false;
    }
    const double duration = _movie->duration();
    // Half a picture's leeway: the ends are pictures' places, rounded.
    const double leeway = _movie->frameDuration() / 2;
    if (!(start >= 0) || !(end >= 0) || (duration > 0 && end > duration + leeway)) {
        emit failed(tr("The section %1 to %2 is not within the movie, which lasts %3.")
                        .arg(clock(start), clock(end), clock(duration)));
        return false;
    }
    if (end < start - leeway) {
        emit failed(tr("The section's end (%1) would come before its start (%2): its end goes "
                       "after its start.")
                        .arg(clock(end), clock(start)));
        return false;
    }
    _section = std::pair(start, std::max(start, end));
    _movie->setSection(_section, _renderer.frontPosition());
    emit sectionChanged();
    return true;
}

void SourceControl::clearSection() {
    if (!_section) {
        return;
    }
    _section.reset();
    if (_movie) {
        _movie->setSection(std::nullopt, -1);
    }
    emit sectionChanged();
}

}  // namespace corvinel
