// Live video from the default camera as the view's source.
#include <QAction>

#include "app/MyView.h"
#include "sources/LiveVideo.h"

namespace corvinel {

void MyView::live(QAction*) {}

}  // namespace corvinel
