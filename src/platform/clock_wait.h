// Waiting for a condition with a limit in clock time: polls `done` at short intervals (10 ms of
// clock time, turned into real time by the installed clock; a manual clock polls every few real
// milliseconds) until it holds or `timeoutMs` of clock time have passed. For conditions that other
// threads change without signalling anything (flags set by broker callbacks).
//
// Thread safety: any thread.
#pragma once

#include <cstdint>
#include <functional>

namespace twap {

// True when `done` held before the limit (negative timeout: no limit).
bool WaitForCondition(const std::function<bool()>& done, int64_t timeoutMs);

}  // namespace twap
