// The configured interface language applied to the calling thread: 0 gives Chinese (2052), 1 gives
// English (1033), any other value leaves the thread's language as it is. Every thread that loads
// texts from the string tables for the user applies it first (the GUI thread at start-up, the
// dispatch and runner threads, the broker callbacks that report login results).
#pragma once

namespace twap {

void ApplyUiLanguage(int lang);

}  // namespace twap
