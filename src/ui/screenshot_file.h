// One window's screenshot for `twap --screenshots`: the window is shown, given time to be laid out
// (and, on a display with a window manager, framed), and saved as PNG. On X11 the picture is taken
// from the screen, so it holds the title bar the window manager drew; elsewhere (offscreen) it is
// the window's own rendering. In the English window "_en" goes before ".png".
// Needs a QApplication; GUI thread.
#pragma once

#include <string>

class QWidget;

namespace twap {

// The file name for the thread's language: "main.png", or "main_en.png" in English.
std::string ScreenshotName(const std::string& name);
// Returns true when the file was written (a message on stderr when not). The window is hidden after.
bool SaveScreenshot(QWidget& w, const std::string& dir, const std::string& name);

}  // namespace twap
