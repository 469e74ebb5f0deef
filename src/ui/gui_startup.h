// The GUI program: `twap [--workdir DIR]` and `twap --screenshots DIR`.
//
// RunGui creates the application, installs the GUI dispatcher and the Qt message boxes, applies
// the interface language and runs the start-up sequence with its windows (disclaimer, login, main
// window), or renders every window with demo data into PNG files. Returns the process exit code.
#pragma once

#include <string>

namespace twap {

int RunGui(int argc, char** argv);

// Renders the windows with demo data into DIR (main.png, main_en.png, login.png, disclaimer.png,
// lock.png, details.png, msgbox.png, about.png). Needs a QApplication. Returns 0 when every file
// was written.
int RenderScreenshots(const std::string& dir);

}  // namespace twap
