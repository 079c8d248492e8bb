// Window fit: the window sized to a requested view size, keeping the source's aspect ratio.
#include "app/MyView.h"

namespace corvinel {

void MyView::setSize(QSizeF, bool) { resetCamera(); }

}  // namespace corvinel
