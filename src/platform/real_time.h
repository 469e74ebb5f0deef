// Real elapsed time, whatever clock is installed: for the bounds of waits on peers that keep real
// time (a network connection's logon timeout, a session's reconnection), never for anything the
// program does by the clock. Kept apart from clock.h so that code built as C++14 (the FIX wire
// layer, next to QuickFIX's headers) can read it too.
#pragma once

#include <cstdint>

namespace twap {

// Milliseconds of a monotonic real clock since an arbitrary start.
int64_t RealElapsedMs();

}  // namespace twap
