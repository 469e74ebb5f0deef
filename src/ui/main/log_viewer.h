// The built-in viewer of the day's event log, for machines without a desktop opener (xdg-open).
// GUI thread only. The window is modeless, deletes itself when closed and reads the file again
// on Refresh; the log is stored in GBK and shown decoded.
#pragma once

#include <string>

class QWidget;

namespace twap {

// Opens a viewer on `path`. Returns false (and opens nothing) when the file cannot be read.
bool OpenLogViewer(QWidget* parent, const std::string& path);

}  // namespace twap
