#include "app/MyWindow.h"

#include <QKeyEvent>

#include "app/MyView.h"

namespace corvinel {

MyWindow::MyWindow(QWidget* parent) : QMainWindow(parent) {
    _myView = new MyView(this);
    setCentralWidget(_myView);
    setMouseTracking(true);
    resize(640, 480);
    setWindowTitle(QStringLiteral("Corvinel"));
    _myView->setFocus();
}

bool MyWindow::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress && _myView->keyDown(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QMainWindow::event(event);
}

}  // namespace corvinel
