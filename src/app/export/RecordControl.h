// File ▸ Record: the view recorded while it runs, the camera's live view (delayed or not) or
// a movie (with the sound heard), into a movie named by the time it began in the user's
// Videos folder. A red mark over the view's corner
// and the elapsed time in the info panel while it runs; at the end, a note says where it went
// and how many pictures were dropped, and a failure (a full disk, a folder gone) one message
// naming the file, what was recorded before being kept.
//
// Main thread only. Owns the recording under way and the mark; the item is the window's.
// The recording ends with its source: another source, or a camera that goes away.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QLabel;
class QTimer;

namespace corvinel {

class MyView;
class Recording;

class RecordControl : public QObject {
    Q_OBJECT

public:
    explicit RecordControl(MyView& view, QObject* parent = nullptr);
    ~RecordControl() override;

    // The Record item: checked while recording, enabled while there is live video or a
    // movie.
    void bindItem(QAction* item);
    // Starts a recording, or ends the one under way.
    void toggle();
    void start();
    void stop();
    bool recording() const { return _recording != nullptr; }
    // "recording 00:01:05" while one runs, else empty.
    QString elapsedText() const;
    // Where the recordings go: the Videos folder (made if missing), else the home folder.
    static QString folder();

private:
    // The source a recording would be of (the live video or the movie), or null.
    const void* recordable() const;
    void sourceChanged();
    void look();
    void showItem();

    MyView& _view;
    QPointer<QAction> _item;
    std::unique_ptr<Recording> _recording;
    const void* _source = nullptr;  // what _recording is of: compared, never followed
    QTimer* _timer = nullptr;       // child: the mark and the failure, while recording
    QLabel* _mark = nullptr;        // a tool window of its own over the view's corner
};

}  // namespace corvinel
