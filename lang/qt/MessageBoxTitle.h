#pragma once
// A message box as wide as its title needs. Qt sizes a box by its text, and a short text ("Verify
// OK") makes a box so narrow that the window manager cuts its title short to fit its buttons
// and icon beside it. Every message box of the program goes through this before it is shown.
class QMessageBox;

// Widens box, before it is shown, so that its title fits beside the window manager's
// decorations.
void FitMessageBoxToTitle(QMessageBox& box);
// The width FitMessageBoxToTitle gives a box at the least, in pixels.
int MessageBoxWidthForTitle(const QMessageBox& box);
