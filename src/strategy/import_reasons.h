// The reasons a strategy file's line is refused, in the reader's language. The file reader writes
// each reason to the log in the program's own (Chinese) words; the import report shows it in the
// window's language. Pure functions; any thread.
#pragma once

#include <string>

namespace twap {

// `reason` (a per-line message without its leading comma) in `lang`: unchanged in Chinese; in
// English every known phrase is replaced by its English one, the values between them (strategy
// number, code, times) kept.
std::string ImportReasonText(const std::string& reason, int lang);

}  // namespace twap
