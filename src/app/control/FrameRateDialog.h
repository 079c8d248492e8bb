// File ▸ Frame Rate…: a window-modal dialog, not blocking (as the open dialog), that sets the
// rate the movies opened from then on were recorded at (the movie shown opens again at it), or
// "as recorded" for each file's own. Main thread only; the dialog deletes itself when closed.
#pragma once

class QWidget;

namespace corvinel {

class SourceControl;

void askFrameRate(QWidget* window, SourceControl& sources);

}  // namespace corvinel
