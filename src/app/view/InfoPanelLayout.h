// The info panel's layout: its fields as wide as the longest text each shows, and its place
// beside the main window, or where there is no room beside it over the view's lower right
// corner, never over the menu bar. Main thread only; owns nothing.
#pragma once

#include <QRect>
#include <QSize>

class QLineEdit;
class QWidget;

namespace corvinel {

// The field at least as wide as the longest text it is meant to show, and wider whenever a
// text longer than that is set (the panel, a window of its own, grows with it; it never
// shrinks while it runs, so that it does not jump about).
void fitFieldToText(QLineEdit* field, const QString& longest);
// The longest texts of the panel's fields, in the order of InfoTexts, and then the position.
QStringList longestInfoTexts();

// Where the panel's frame goes (its top left corner, on the screen): `window` is the main
// window's frame, `view` the view's area, `panel` the panel's frame size, `visible` the
// screen's available area. Beside the window on the right, else on the left, at its top,
// when the panel has the room there; else inside the view at its lower right corner, no
// higher than the view's top (the menu bar is above it).
QPoint infoPanelPlace(const QRect& window, const QRect& view, const QSize& panel,
                      const QRect& visible);
// Moves the panel there, before it is shown: its frame guessed from the main window's until
// the window manager has framed it once.
void placeInfoPanel(QWidget* panel, QWidget* window, QWidget* view);

}  // namespace corvinel
