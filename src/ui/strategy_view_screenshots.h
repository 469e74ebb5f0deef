// Screenshot of the strategy view with demo data: the demo's strategy 1 (a buy of SH600000 in
// three slices, 09:20-10:00, 10:00-10:30 and 13:00-13:30) after a finished run over a
// deterministic market day (strategy_view.png). Needs a QApplication; GUI thread.
#pragma once

#include <string>

namespace twap {

// Returns true when the file was written.
bool RenderStrategyViewScreenshots(const std::string& dir);

}  // namespace twap
