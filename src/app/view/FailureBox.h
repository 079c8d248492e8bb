// Tells the user why something could not be done: a message box over the window that blocks
// neither it nor the event loop, and one line on standard error. While a box is up, later
// failures take its place in it, and it says how many came (a row of failures, a script's
// hand-overs say, would otherwise leave a window for each).
//
// Main thread only. Owns nothing but its bookkeeping: the box, while it is up, is a child of
// the window and deletes itself once closed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace corvinel {

class FailureBox : public QObject {
    Q_OBJECT

public:
    // Boxes go over the window of `owner`; `whenMapped` runs what it is given once that window
    // is mapped (a failure at launch comes before the window manager has placed the window,
    // and the box would be centred on where Qt guessed it to be).
    FailureBox(QWidget* owner, std::function<void(std::function<void()>)> whenMapped);

    void report(const QString& message);
    // The latest failure told, empty before the first.
    QString last() const { return _last; }
    // Tests: failures go to standard error and last() only, no message box.
    void setQuiet(bool quiet) { _quiet = quiet; }

private:
    QWidget* const _owner;
    const std::function<void(std::function<void()>)> _whenMapped;
    QString _last;
    bool _quiet = false;
    // The box up now (closed, it deletes itself) and the failures it has told.
    QPointer<QMessageBox> _box;
    int _inBox = 0;
};

}  // namespace corvinel
