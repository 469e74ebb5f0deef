// What tests read of the event log's in-memory queue: copies taken under the queue's lock, so an
// engine thread may append while a test reads. Lines are complete (stamp, text, terminator).
#pragma once

#include <string>
#include <vector>

namespace twap::testing {

// Every queued line, in order.
std::vector<std::string> AllLogLines();
// Queued lines containing `part`, in order.
std::vector<std::string> LogLinesWith(const std::string& part);

}  // namespace twap::testing
