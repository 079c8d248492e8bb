// Menu commands: modes, trail length, sizes, the info panel.
#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include <mutex>
#include <utility>

#include "app/MyView.h"
#include "app/TrailRenderer.h"
#include "core/Camera.h"
#include "core/InfoText.h"
#include "core/Trail.h"
#include "sources/Movie.h"

namespace corvinel {

namespace {
// Half, normal and double size: only a source with a size has one to scale.
void sizeToMovie(MyView& view, QAction* sender, float factor) {
    // Written as negated comparisons so that a NaN size is refused along with zero and negative
    // ones. Returning here leaves the check marks, the window and the camera as they were.
    const SizeF size = view.renderer()->movieSize();
    if (!(size.width > 0) || !(size.height > 0)) {
        return;
    }
    view.toggleSize(sender);
    // A 640 by 480 movie at factor 0.5 asks for 320 by 240.
    view.setSize(QSizeF(size.width * factor, size.height * factor), true);
}
}  // namespace

// Makes the group exclusive by comparing pointers: the entry equal to item is checked and the rest
// are cleared, so a null item clears them all. Entries that are null are skipped.
void MyView::toggleItem(QAction* item, QAction* const* others, int count) {
    for (int i = 0; i < count; ++i) {
        if (others[i]) {
            others[i]->setChecked(others[i] == item);
        }
    }
}

void MyView::toggleMode(QAction* item) {
    QAction* const modes[3] = {_items.normalModeItem, _items.stackedModeItem,
                               _items.spinningModeItem};
    toggleItem(item, modes, 3);
    // Read back from the item after toggleItem() has set it, so this call must come second.
    // Choosing either other mode, or passing a null item, stops the spinning.
    _renderer->setSpinning(_items.spinningModeItem && _items.spinningModeItem->isChecked());
    // Spinning changes the picture even when nothing else moves.
    redraw();
}

void MyView::normalMode(QAction* sender) {
    toggleMode(sender);
    // Stacked and spinning mode leave the camera alone; this mode also resets it.
    _renderer->resetCamera();
}
void MyView::stackedMode(QAction* sender) {
    toggleMode(sender);
}
void MyView::spinningMode(QAction* sender) {
    toggleMode(sender);
}

void MyView::changeLength(int32_t step) {
    _renderer->setLength(changedLength(_renderer->length(), step));
}
void MyView::increaseLength(QAction*) {
    changeLength(5);
}
void MyView::decreaseLength(QAction*) {
    changeLength(-5);
}

void MyView::toggleSize(QAction* item) {
    // Fill screen belongs to the same group, so choosing it clears the three scaled sizes.
    QAction* const sizes[4] = {_items.halfSizeItem, _items.normalSizeItem, _items.doubleSizeItem,
                               _items.fillScreenItem};
    toggleItem(item, sizes, 4);
}
void MyView::halfSize(QAction* sender) {
    sizeToMovie(*this, sender, 0.5f);
}
void MyView::normalSize(QAction* sender) {
    sizeToMovie(*this, sender, 1.0f);
}
void MyView::doubleSize(QAction* sender) {
    sizeToMovie(*this, sender, 2.0f);
}

void MyView::fillScreen(QAction* sender) {
    toggleSize(sender);
    // The primary screen stands for the main screen; the fit clamps to the window's own.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        setSize(QSizeF(screen->availableGeometry().size()), true);
    }
}

void MyView::defaultView(QAction*) {
    {
        // The camera and the render flag change under one hold of the lock. The inner block ends
        // that hold before redraw() is called.
        std::lock_guard lock(_renderer->viewLock());
        _renderer->camera()->animateTo(Camera(), 1.0);
        _renderer->setNeedToRender();
    }
    redraw();
}

void MyView::showInfo(QAction* sender) {
    // The panel's own visibility decides, not the item's state: the panel can be closed by
    // its title bar.
    const bool on =
        _items.infoPanel ? !_items.infoPanel->isVisible() : !(sender && sender->isChecked());
    if (sender) {
        // Set outright rather than flipped, so an item left checked after the panel was closed
        // comes back into step.
        sender->setChecked(on);
    }
    if (!_items.infoPanel) {
        return;
    }
    if (on) {
        _items.infoPanel->show();
        _items.infoPanel->raise();
    } else {
        _items.infoPanel->hide();
    }
}

void MyView::updateInfo() {
    // Calls that come before the limiter is due end here, before any text is built or field
    // touched.
    if (!_infoLimiter.due(HostClock::now())) {
        return;
    }
    const InfoTexts texts =
        infoTexts(_renderer->movieSize(), _renderer->frameRate().rate(), _renderer->length(),
                  boundsSize(), _renderer->renderRate().rate());
    // Without a movie, as with live video, the text is empty and clears whatever position the
    // field still showed.
    const std::string position =
        _movie ? formatInfoPosition(_renderer->frontPosition(), _movie->duration()) : std::string();
    // The table holds pointers to the local strings above, so it must not outlive this call.
    const std::pair<QLineEdit*, const std::string*> fields[] = {
        {_items.quickTimeSizeField, &texts.movieSize},
        {_items.quickTimeRateField, &texts.frameRate},
        {_items.quickTimeCountField, &texts.count},
        {_items.openGLSizeField, &texts.viewSize},
        {_items.openGLRateField, &texts.renderRate},
        {_items.positionField, &position},
    };
    for (const auto& [field, text] : fields) {
        if (field) {
            field->setText(QString::fromStdString(*text));
        }
    }
}

}  // namespace corvinel
