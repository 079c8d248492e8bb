// File ▸ Record: the camera's live view recorded while it runs, delayed or not, into a movie
// named by the time it began in the user's Videos folder. A red mark over the view's corner
// and the elapsed time in the info panel while it runs; at the end, a note says where it went
// and how many pictures were dropped, and a failure (a full disk, a folder gone) one message
// naming the file, what was recorded before being kept.
//
// Main thread only. Owns the recording under way and the mark; the item is the window's.
// The recording ends with the live source: another source, or a camera that goes away.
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

    // The Record item: checked while recording, enabled while live video is the source.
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
    void sourceChanged();
    void look();
    void showItem();

    MyView& _view;
    QPointer<QAction> _item;
    std::unique_ptr<Recording> _recording;
    QTimer* _timer = nullptr;  // child: the mark and the failure, while recording
    QLabel* _mark = nullptr;   // a tool window of its own over the view's corner
};

}  // namespace corvinel
