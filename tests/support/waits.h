// Waits of a test for what another thread or process does, on the real clock but never for a
// length of time: each ends as soon as its condition holds, and its bound is generous, reached
// only when the other side hangs.
//
// Thread safety: call from the test thread; the conditions may read state that other threads
// write (they lock or read atomics themselves).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"

namespace twap::testing {

// Checks `done` again and again (about once a real millisecond) until it holds, at most `realMs`;
// returns done(). For conditions nobody signals: a file another process writes, a flag of a
// thread.
bool PollUntil(const std::function<bool()>& done, int realMs = 10'000);

// Waits until the file at `path` (what another process writes) holds `text`; its whole content
// goes to `content` when given.
bool WaitForFileText(const std::string& path, const std::string& text, int realMs, std::string* content = nullptr);

// The port of twap-sim's "clients: fix://127.0.0.1:PORT" line in its standard output `outPath`,
// once it is printed; 0 when it is not printed within `realMs`.
int TwapSimPort(const std::string& outPath, int realMs = 30'000);

// The first half of a "nothing at t-1, the event at t" check on a manual clock: after the clock
// was stepped to just before a worker's moment `wake`, waits until the worker has either acted
// (`acted` holds: too early) or sits asleep on the clock until `wake` again. Returns true when it
// is asleep and has not acted.
bool AsleepUntilWithout(ManualClock& clock, int64_t wake, const std::function<bool()>& acted, int realMs = 10'000);

}  // namespace twap::testing
