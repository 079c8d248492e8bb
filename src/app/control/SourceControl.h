// The view's source and its commands: movie files probed and opened, the movie's playback
// (play and pause, steps, jumps, its speed) and its sound (mute, volume), live video started and
// switched between cameras and modes, and the source disposed of. The source's pictures go into the
// renderer's frame queue, and the trail's look follows the source (its size, and mirroring for
// live video).
//
// Threads: main thread, except the probes. Each probe runs Movie::open on a thread of its own,
// puts the result under the probe's mutex and then asks the main thread, through the event
// queue, to take it (takeProbed), which it does under that mutex; so the movie's state reaches
// the main thread by that lock, not by the queue. A superseded probe is given up (its cancel
// flag, set by the main thread) and its result dropped.
// Owns the movie, the live source, the movie's path and the probes.
// Tells by signal, on the main thread: sourceChanged (a movie or live video came or went),
// movieStarted (a movie has become the source: the window takes its name and its size),
// movieOpened (a requested open has ended), sectionChanged (the section the movie loops within
// was set, changed or cleared, also by a new movie) and failed (what could not be done, for the
// user); soundChanged, speedChanged and strideChanged follow each sound, speed and stride
// command.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;

namespace corvinel {

struct CaptureDevice;
struct CaptureMode;
class LiveVideo;
class Movie;
class PictureKeyer;
class PreferenceStores;
class TrailRenderer;

class SourceControl : public QObject {
    Q_OBJECT

public:
    SourceControl(TrailRenderer& renderer, PreferenceStores& stores, QObject* parent = nullptr);
    // Gives up every probe and joins its thread, then lets the source go.
    ~SourceControl() override;

    // The Playback menu's items, enabled while a movie is the source (guarded: the window's
    // tear-down deletes them before the source goes), and the mute item, which shows the
    // preference.
    void bindItems(std::vector<QPointer<QAction>> playbackItems, QAction* muteItem);
    // The Speed submenu's items, each with its speed: enabled with a movie, the one of the
    // speed marked.
    void bindSpeedItems(std::vector<std::pair<QPointer<QAction>, double>> speedItems);
    // The Stride submenu's items, each with its stride, and its two steps: enabled with a
    // source, the one of the stride marked.
    void bindStrideItems(std::vector<std::pair<QPointer<QAction>, int>> strideItems,
                         std::vector<QPointer<QAction>> stepItems);

    // ---- movies
    // Opens the movie in the background, for a file named as the file system spells it (any
    // bytes, also those that no QString holds): the file is probed on a thread of its own
    // while the current source goes on and the window answers; then the movie takes over, or
    // the failure is told and nothing changes. A later open, or a live source started,
    // supersedes a probe under way. movieOpened tells the end. Asked for before the view's
    // OpenGL is set up (the file named at the start), the probe runs beside the set-up and
    // its movie waits for viewSetUp.
    void requestMovieFile(const QByteArray& fileName);
    // The view's OpenGL set-up has ended: a movie probed before it plays now, or is dropped
    // when there is no OpenGL to show it (the caller tells the user).
    void viewSetUp(bool ok);
    // A requested open is under way.
    bool opening() const { return _opening; }
    // Some probe thread, current or superseded, has not been taken yet; for tests.
    bool probing() const { return !_probes.empty(); }
    // Opens the movie at once, probing it on this thread; false (and a failure) when it
    // cannot be played. Supersedes a requested open. For tools and tests.
    bool openMovie(const QString& path);
    bool openMovieFile(const QByteArray& fileName);
    // The rate (pictures a second) the movies opened from now on were recorded at, and so
    // play at; 0 for each file's own (25 for an image sequence). The movie shown, if any, is
    // opened again at the new rate, as an open from the window is.
    void setRecordedRate(double rate);
    double recordedRate() const { return _recordedRate; }

    // ---- live video
    // Live video from the camera kept for it (or the first there is, in its best mode), unless
    // live video is the source already.
    void live();
    // Live video from that device in that mode (its best for null), kept for the next runs. A
    // camera is opened by one capture at a time, so the running one stops first; it comes back
    // when the new one cannot start. Nothing changes when that is what runs already.
    void switchLive(const CaptureDevice& device, const CaptureMode* mode);
    // The device id and mode key of live video now, or of what live video would start with
    // among those devices.
    std::pair<std::string, std::string> cameraInUse(const std::vector<CaptureDevice>& devices);
    // Live video's pictures mirrored or not, from the next render on; a movie is never
    // mirrored.
    void mirrorLive(bool on);
    // The Delay submenu's items, each with its delay in seconds (0: off), the one set marked.
    void bindDelayItems(std::vector<std::pair<QPointer<QAction>, double>> delayItems);
    // Live video shown that many seconds after its capture (0: as it comes), from now on and
    // for every camera started in this run; a bound the memory sets is told as a failure.
    void setDelay(double seconds);
    // The next delay offered, off again after the longest.
    void nextDelay();
    double delay() const { return _delay; }

    // ---- the source
    // What every source from now on keys its moving parts with (MovingPartsControl's); it
    // forgets its background whenever the source goes.
    void setKeyer(std::shared_ptr<PictureKeyer> keyer) { _keyer = std::move(keyer); }
    Movie* movie() const { return _movie.get(); }
    LiveVideo* liveVideo() const { return _liveVideo.get(); }
    // The movie's file as the file system spells it; empty without a movie.
    const QByteArray& moviePath() const { return _moviePath; }
    // Lets the movie or the live video go, whichever is the source.
    void disposeSource();
    // The display is going: any probe under way is given up, and the source goes.
    void stop();

    // ---- the movie's playback (nothing without a movie); a step pauses
    void playPause();
    void stepForward();
    void stepBack();
    // Jumps by that many seconds (back when negative) from the picture in front.
    void jumpBy(double seconds);
    void goToStart();
    bool paused() const;
    // The speed the movie plays at (1 normal; kSpeeds' range), kept while it is the source:
    // a new movie starts at 1. A change while paused is the speed it plays on at.
    double speed() const { return _speed; }
    void setSpeed(double speed);
    void faster();
    void slower();

    // ---- the section the movie loops within: seconds into the movie of its first and last
    // pictures; it goes with the movie (a new one has none)
    std::optional<std::pair<double, double>> section() const { return _section; }
    // Its start, or its end, at the picture in front; the other end stays as it was (the
    // movie's start or end when there was none). Refused, with a failure, when the end would
    // come before the start.
    void setSectionStart();
    void setSectionEnd();
    // Both ends at once; false, with a failure, when the end comes before the start or either
    // lies outside the movie.
    bool setSection(double start, double end);
    void clearSection();
    // ---- the trail's stride (SourceControlStride.cpp): behind the newest picture, only those
    // whose number in the movie (or among the camera's pictures) is a multiple of it (one of
    // kStrides). Kept while the source is: a new source starts at 1. A change keeps what lies
    // on the new stride at once; a paused movie's trail is made again behind the front.
    int stride() const { return _stride; }
    void setStride(int stride);
    void strideUp();
    void strideDown();

    // ---- the sound: the playing movie's, if any, and the preferences that the next movie
    // and the next run start from
    void mute();
    void setMuted(bool muted);
    void changeVolume(double step);

signals:
    void sourceChanged();
    void movieStarted();
    void movieOpened(bool ok);
    // A sound or speed command has been carried out (also one that changed nothing: the
    // loudest made louder), with the state it left.
    void soundChanged(double volume, bool muted);
    void speedChanged(double speed);
    // A stride command has been carried out (also one that changed nothing), with the stride.
    void strideChanged(int stride);
    void sectionChanged();
    void failed(const QString& message);

private:
    struct Probe;
    // The probes that have ended are taken: the current one's movie plays or its failure is
    // told; a superseded one's result is dropped. Called through the event queue by a probe
    // thread once its result is in place.
    Q_INVOKABLE void takeProbed();
    // Ends waiting for any probe under way: it is given up, and its result will be dropped.
    void supersedeProbes();
    // Gives up every probe and joins its thread.
    void joinProbes();
    bool refuseNotReady(const QByteArray& fileName);
    bool playMovie(std::unique_ptr<Movie> movie, const std::string& error,
                   const QByteArray& fileName);
    // The current probe's result: its movie plays, or its failure is told; movieOpened.
    void takeCurrent(Probe& probe);
    bool startLive(const CaptureDevice& device, const CaptureMode* mode);
    // The delay's telling on a live source just made.
    void delayLive(LiveVideo& live);
    void showDelay();
    void updatePlaybackItems();
    void showSpeed();
    void showStride();
    void showSoundState();

    TrailRenderer& _renderer;
    PreferenceStores& _stores;
    std::vector<QPointer<QAction>> _playbackItems;
    std::vector<std::pair<QPointer<QAction>, double>> _speedItems;
    double _speed = 1.0;
    std::vector<std::pair<QPointer<QAction>, int>> _strideItems;
    std::vector<QPointer<QAction>> _strideStepItems;
    int _stride = 1;
    QPointer<QAction> _muteItem;

    std::unique_ptr<Movie> _movie;
    QByteArray _moviePath;  // the movie's file, for an export
    std::unique_ptr<LiveVideo> _liveVideo;
    std::shared_ptr<PictureKeyer> _keyer;
    // Probes under way or ended and not yet taken, oldest first; the last one asked for is
    // the current one while _opening holds.
    std::vector<std::shared_ptr<Probe>> _probes;
    uint64_t _probeGeneration = 0;
    bool _opening = false;
    // The current probe, ended before the view could show its movie.
    std::shared_ptr<Probe> _probedBeforeView;
    double _recordedRate = 0;
    std::optional<std::pair<double, double>> _section;
    double _delay = 0;
    std::vector<std::pair<QPointer<QAction>, double>> _delayItems;
};

}  // namespace corvinel
