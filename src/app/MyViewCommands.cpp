// Menu commands: modes, trail length, sizes, the info panel.
#include <QAction>

#include "app/MyView.h"
#include "core/Trail.h"

namespace corvinel {

void MyView::toggleItem(QAction* item, QAction* const* others, int count) {
    for (int i = 0; i < count; ++i) {
        if (others[i]) {
            others[i]->setChecked(others[i] == item);
        }
    }
}

void MyView::toggleMode(QAction* item) {
    QAction* const modes[3] = {_normalModeItem, _stackedModeItem, _spinningModeItem};
    toggleItem(item, modes, 3);
    _spinning.store(_spinningModeItem && _spinningModeItem->isChecked());
}

void MyView::normalMode(QAction* sender) {
    toggleMode(sender);
    resetCamera();
}
void MyView::stackedMode(QAction* sender) { toggleMode(sender); }
void MyView::spinningMode(QAction* sender) { toggleMode(sender); }

void MyView::changeLength(int32_t step) { _length.store(changedLength(_length.load(), step)); }
void MyView::increaseLength(QAction*) { changeLength(5); }
void MyView::decreaseLength(QAction*) { changeLength(-5); }

void MyView::toggleSize(QAction* item) {
    QAction* const sizes[4] = {_halfSizeItem, _normalSizeItem, _doubleSizeItem, _fillScreenItem};
    toggleItem(item, sizes, 4);
}
void MyView::halfSize(QAction*) {}
void MyView::normalSize(QAction*) {}
void MyView::doubleSize(QAction*) {}
void MyView::fillScreen(QAction*) {}

void MyView::showInfo(QAction*) {}
void MyView::updateInfo() {}

}  // namespace corvinel
