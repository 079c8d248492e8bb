// The times a looping movie's pictures are given on its clock. A file's time stamps may begin
// anywhere, be missing, go back, jump by hours, and begin again with every pass through the
// file; the clock's only go forward. Each pass follows on from the end of the one before, a
// trail made again after a seek follows on from everything given out before it, and within a
// pass the pictures keep their stamps' spacing, or the frame rate's where the stamps say
// nothing of use.
//
// "Raw" times are the file's stream seconds, shifted past any jump in the stamps; a pass's
// media time is its start on the clock plus the raw time since its first picture.
//
// Threads: one owner (the movie's decoder thread); no locks.
#pragma once

#include <optional>

namespace corvinel {

class PassTiming {
public:
    // A step between stamps beyond this (or beyond three frames of a slow movie) is a jump,
    // not the movie's pace: the pictures keep the frame rate's spacing across it.
    static constexpr double kMaxStampStep = 5.0;

    // `frameDuration`: one picture at the stream's frame rate, in seconds.
    explicit PassTiming(double frameDuration = 1.0 / 25) : _frameDuration(frameDuration) {}
    void setFrameDuration(double seconds) { _frameDuration = seconds; }

    struct Placed {
        double pts;  // on the clock
        double raw;  // the stream seconds it counts as
    };
    // The next picture decoded: its stamp in stream seconds (none when it has none) and its
    // duration (0 when not known).
    Placed place(std::optional<double> stamp, double duration);
    // The picture placed last is shown: a pass that shows none is no pass.
    void shown() { ++_passPictures; }
    int passPictures() const { return _passPictures; }

    // The movie begins again at its start: the next pass follows the end of the last picture.
    void loop();
    // The same, with the next pass at `start` on the clock instead: the pictures placed after
    // the one it follows were never shown (a section's end set behind them).
    void loopAt(double start);
    // A trail made again (after a seek) begins: its pictures follow everything placed so far.
    void restart();

    // Where the pass starts on the clock.
    double passStart() const { return _passStart; }
    // What turns the stream's seconds of this pass into media time (the sound's offset).
    double offset() const { return _passStart - _passFirstRaw; }
    // Stream seconds of the movie's first picture; 0 before it.
    double origin() const { return _originRaw; }
    // Seconds into the movie, from its first picture, of a picture at raw time `raw`.
    double position(double raw) const { return raw > _originRaw ? raw - _originRaw : 0.0; }

private:
    double _frameDuration;
    bool _passHasFirst = false;
    double _passFirstRaw = 0;  // raw time of this pass's first picture
    double _passStart = 0;     // its time on the clock
    double _lastRaw = 0;
    double _lastDuration = 0;
    double _lastPts = -1e300;
    double _rawShift = 0;  // added to this pass's stamps after a jump in them
    int _passPictures = 0;
    bool _originSet = false;
    double _originRaw = 0;
};

}  // namespace corvinel
