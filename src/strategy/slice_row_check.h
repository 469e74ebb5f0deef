// The row checks of a strategy-file line: fields 2 to 18 are checked in field order, the first
// failure ends the line with its message, and a line that passes adds its slice to the strategy
// (sorted in). Fields 16 to 18 are optional trailing fields that hold the strategy's child-order
// settings (participation cap, time variation, size variation).
//
// Messages are logged as stamped messages (",策略号【N】..." with N as written in the file) and
// also handed to the optional sink (the check command prints them).
//
// Thread safety: call from the thread that imports; the strategy's slice lock is taken inside.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "strategy/strategy.h"

namespace twap {

// Fields of the child-order settings, after the sixteen of every line.
inline constexpr size_t kFieldParticipationCap = 16;
inline constexpr size_t kFieldTimeVariation = 17;
inline constexpr size_t kFieldSizeVariation = 18;
inline constexpr size_t kStrategyLineFields = 16;  // fields of a line without the settings

// Receives each message text as logged, without the stamp and the line end.
using ImportMessageSink = std::function<void(const std::string& text)>;

// Logs a stamped message and hands it to `sink` when set.
void ReportImportMessage(const ImportMessageSink& sink, const std::string& text);

// Applies the row checks to the fields of one line (fields[0] the strategy number, fields[1] the
// code; both already checked by the import). Fields beyond 18 are ignored; missing fields leave
// the slice fields zero and their checks unapplied. Fields 16 to 18 that hold a value set the
// strategy's settings when the line passes; empty or missing ones leave them as they are. On
// success the slice is added to `strategy` and true is returned. The direction of the first accepted direction field stays on the strategy
// even when a later field of the same line fails.
bool ValidateRow(Strategy& strategy, const std::vector<std::string>& fields, bool creditMode,
                 const ImportMessageSink& sink = {});

}  // namespace twap
