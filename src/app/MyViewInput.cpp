// Keyboard and mouse navigation, and the viewpoint presets.
#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/MyView.h"

namespace corvinel {

bool MyView::keyDown(QKeyEvent*) { return false; }
void MyView::keyUp(QKeyEvent*) {}
void MyView::mouseMotion(QMouseEvent*, bool) {}

void MyView::keyPressEvent(QKeyEvent* event) {
    // A key that keyDown() does not claim goes to QWidget, whose default handling lets it travel
    // on to the parent.
    if (!keyDown(event)) {
        QWidget::keyPressEvent(event);
    }
}
void MyView::keyReleaseEvent(QKeyEvent* event) { keyUp(event); }
void MyView::mouseMoveEvent(QMouseEvent* event) {
    // The flag is true while a button is held, which tells a drag from plain movement.
    mouseMotion(event, event->buttons() != Qt::NoButton);
}
void MyView::mousePressEvent(QMouseEvent* event) { _lastMouse = event->globalPosition().toPoint(); }

}  // namespace corvinel
