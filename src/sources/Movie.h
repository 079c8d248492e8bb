// A movie file played in a loop into the frame queue, decoded on a thread of its own.
//
// Threads:
// - main thread: every public call (open, attach, setRate, rate, naturalSize, displayName,
//   ended, the destructor);
// - the movie's decoder thread (started by attach): demux, decode (FFmpeg's frame threads
//   beneath it), conversion to BGRA and delivery; it talks only to its FrameProducer. It
//   also decodes the sound (MovieSound), whose output's clock the producer then follows.
// The FrameProducer is thread-safe; the decoder's FFmpeg contexts belong to the probe on the
// main thread until attach, and to the decoder thread after it. Stopping sets the stop flag,
// detaches the producer (which wakes a blocked deliver) and joins.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Size.h"
#include "sources/ImageSequence.h"
#include "sources/LocalFile.h"

namespace corvinel {

class FrameQueue;
struct MovieDecoder;
class PictureKeyer;

class Movie {
public:
    struct AttachOptions {
        double rate = 1.0;
        // Pictures decoded ahead of the display.
        int queueCapacity = 3;
    };

    // Opens and probes the file (a decodable video stream whose first picture decodes),
    // without touching any view. Null, with *error naming the file and saying why, when it
    // cannot be played. The path is always a local file name, never a URL or protocol; the
    // files it names are held to LocalFile's rules. Once `cancel` is set (from any thread),
    // the probe ends soon, with no movie.
    //
    // A numbered picture (frame_0001.png) opens the run of pictures it belongs to as one
    // movie, from the run's first number to the first gap; a folder opens the one image
    // sequence it holds. A picture without neighbours is a movie of one picture.
    //
    // `recordedRate`, when above 0, is the rate (pictures a second) the movie was recorded
    // at, and so plays at: a high-speed camera's file, stored at 30 a second, plays in real
    // time at 240. Its sound is then not played (it would no longer match). An image sequence
    // plays at 25 pictures a second unless told.
    static std::unique_ptr<Movie> open(const std::string& path, std::string* error,
                                       const std::atomic<bool>* cancel = nullptr,
                                       double recordedRate = 0);
    // The rate of an image sequence whose rate is not given.
    static constexpr double kSequenceRate = 25;
    // The range of rates a movie may be said to be recorded at.
    static constexpr double kLeastRecordedRate = 0.01;
    static constexpr double kMostRecordedRate = 100000;
    // The file name extensions (lowercase, no dot) of the movie formats this FFmpeg reads,
    // for an open dialog's filter. Any thread.
    static std::vector<std::string> fileExtensions();
    // The same for a movie held in memory (name is what messages call it), read in place: the
    // bytes must outlive the movie. Nothing beyond them is read; a demuxer's nested opens
    // (playlist entries, references) find nothing.
    static std::unique_ptr<Movie> openMemory(const uint8_t* data, size_t size,
                                             const std::string& name, std::string* error);
    // The same with more files in memory for it to name, as LocalFile::openMemory finds them:
    // files[0] is the movie, and "/N..." names files[N].
    static std::unique_ptr<Movie> openMemory(const std::vector<MemoryFile>& files,
                                             const std::string& name, std::string* error,
                                             const std::atomic<bool>* cancel = nullptr);
    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // Starts decoding into the queue, looping (a stream that cannot seek is opened again;
    // time stamps that jump are spaced at the frame rate), at rate 1. Call once; the queue must
    // outlive the movie.
    void attach(FrameQueue& queue);
    void attach(FrameQueue& queue, const AttachOptions& options);
    // Keys the moving parts into each picture's alpha as the decoder converts it; null for
    // none. Before attach.
    void setKeyer(std::shared_ptr<PictureKeyer> keyer);
    // 0 pauses at the current frame, 1 is normal speed, another positive rate that speed:
    // the pictures follow it (those the display cannot show are passed over) and so does the
    // sound, time-stretched with its pitch kept, from a quarter to four times normal speed.
    void setRate(float rate);
    float rate() const;
    // The sound's level (0..1 of the server's normal volume) and mute; kept for a sound that
    // starts later. Rates outside a quarter to four are silent whatever these say.
    void setVolume(double volume);
    void setMuted(bool muted);
    // Whether the file has a sound stream (it may still play silently: no server).
    bool hasSound() const;
    // Times the sound server ran out of the movie's sound while it played (a stutter), for
    // tests and benchmarks.
    int soundUnderflows() const;
    // Display size of the video: the coded size with the sample aspect ratio applied, turned
    // by the rotation the file asks for (a phone's portrait clip is tall). The pictures carry
    // that rotation; their rows stay as stored.
    SizeF naturalSize() const;
    // Degrees clockwise (0, 90, 180, 270) the pictures are turned for display.
    int rotation() const;
    // The file's name, without its folder (for an image sequence, its first picture's).
    std::string displayName() const;
    // Whether the movie is an image sequence, and how many pictures it has.
    bool isSequence() const;
    int64_t sequenceLength() const;
    // The run, for an image sequence.
    const std::optional<ImageSequence>& sequence() const;
    // ---- stepping and seeking (after attach). A seek is made on the decoder thread, and the
    // trail comes back as it would have been had the movie played to the new place: up to
    // trailLength pictures, the newest in front. The sound moves with the pictures.
    // Pauses, then brings the next picture in: the trail moves on by one, as it plays.
    void stepForward();
    // Pauses, then shows the picture before the one at frontPosition (seconds into the movie);
    // before the first comes the last. Steps asked for before the last one was answered
    // count on from it.
    void stepBack(double frontPosition, int trailLength);
    // Goes `seconds` on (back when negative) from frontPosition to the first picture at or
    // after that time, around the movie's ends as it loops; the rate stays.
    void jump(double frontPosition, double seconds, int trailLength);
    // To the first picture at or after `position` seconds.
    void goTo(double position, int trailLength);
    // How many pictures the trail shows now (any thread): the pictures kept for steps back
    // without a seek reach the last second behind that many. The steps and seeks tell it too.
    void setTrailLength(int trailLength);
    // ---- a section (after attach): the movie loops within it, from the picture at `start`
    // to the one at `end` (seconds into the movie, start <= end; the caller keeps them inside
    // the movie), its sound too, as it loops through the whole movie otherwise. Steps and
    // jumps go round within it. When the picture in front (at frontPosition) is at or past
    // the end, the start comes next, in place of the pictures already decoded beyond it.
    // None: the whole movie again.
    void setSection(std::optional<std::pair<double, double>> section, double frontPosition);
    std::optional<std::pair<double, double>> section() const;
    // Above 1, the trail keeps behind the newest picture only those whose number in the
    // movie (from its first picture, 0) is a multiple of it: they are never passed over as
    // it plays, and a step or a seek makes the trail again from those before the new place.
    void setStride(int stride);
    int stride() const;
    // A step or seek asked for has not been answered yet (its newest picture is not on its
    // way to the display): a new request now would give it up. A scrub waits for the answer
    // before it asks for the next place, so that its pictures keep coming.
    bool seekUnderWay() const;
    // Seconds from the first picture to the end; 0 when the file does not say.
    double duration() const;
    // One picture at the stream's frame rate, in seconds.
    double frameDuration() const;
    // True once the decoder thread gave up (decoding failed for a whole pass of the file);
    // the last picture stays shown. A movie that gave only its first picture says so on
    // standard error.
    bool ended() const;
    // The movie is a still picture (one picture from its start to its end, and no sound),
    // shown once: its decoder waits for a seek or the close instead of delivering the same
    // picture again at every pass.
    bool waitsAsStill() const;

private:
    Movie();
    std::unique_ptr<MovieDecoder> _decoder;
};

}  // namespace corvinel
