// Files reaching the view: the open command and drops.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>

#include "app/MyView.h"

namespace corvinel {

void MyView::open(QAction*) {}

void MyView::dragEnterEvent(QDragEnterEvent* event) { event->ignore(); }
void MyView::dragMoveEvent(QDragMoveEvent* event) { event->ignore(); }
void MyView::dropEvent(QDropEvent* event) { event->ignore(); }

}  // namespace corvinel
