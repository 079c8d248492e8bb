// A short note over the lower left corner of a widget for a few seconds, with nothing to close
// and no box (a tool tip: it shows over the GL surface, and it takes no room from the view as
// a status bar would). Main thread only.
#pragma once

class QString;
class QWidget;

namespace corvinel {

void showNote(QWidget* over, const QString& text);

}  // namespace corvinel
