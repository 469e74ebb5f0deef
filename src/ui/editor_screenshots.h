// Screenshots of the parameter editor, the add-strategy dialog and the one-key dialog with demo
// data (editor.png, add_strategy.png, one_key.png). Needs a QApplication; GUI thread.
#pragma once

#include <string>

namespace twap {

// Returns true when every file was written.
bool RenderEditorScreenshots(const std::string& dir);

}  // namespace twap
