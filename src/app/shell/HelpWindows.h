// Window ▸ Keys and Window ▸ About (a Help menu of their own would widen the menu bar past a
// half-size window). The keys are the manual's own list (core/Manual, which --help
// and the manual page are laid out from too), so the window cannot tell another story.
//
// Main thread only. The keys window is a child of the window it is shown over, made once and
// raised again when asked for; About is a message box of the moment.
#pragma once

class QWidget;

namespace corvinel {

// Shows the keys window over `window` (made the first time).
void showKeys(QWidget* window);
// Names the program, its version and its licence.
void showAbout(QWidget* window);

}  // namespace corvinel
