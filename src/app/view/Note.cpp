/*
 * Places the text as a tool tip at the widget's lower left, 40 px above its bottom edge.
 */
#include "app/view/Note.h"

#include <QString>
#include <QToolTip>
#include <QWidget>

namespace corvinel {

void showNote(QWidget* over, const QString& text) {
    constexpr int kShownMs = 4000;
    QToolTip::showText(over->mapToGlobal(QPoint(8, over->height() - 40)), text, over, over->rect(),
                       kShownMs);
}

}  // namespace corvinel
