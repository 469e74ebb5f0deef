// The rules a time slice must satisfy, shared by the file import, the parameter editor and the
// runner's start checks: security classes, the clock-text pattern, the overlap and noon-break
// rules, and the direction field of a strategy file.
//
// Thread safety: pure functions (TimeTextToday reads the installed clock); any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace twap {

// Security classes, decided from the last six characters of a strategy code (SH688981,
// BJ430090, SZH00700).
bool IsStarCode(std::string_view code);      // they begin with "688" or "689"
bool IsBeijingCode(std::string_view code);   // they begin with '8' or '4'
bool IsConnectCode(std::string_view code);   // they begin with 'H' (written SZH + five digits)

// Smallest order volume of a STAR-market slice, in shares.
inline constexpr int64_t kStarMinOrderVolume = 200;
// Smallest slice total at start, in shares.
inline constexpr int64_t kMinSliceTotal = 100;
// Noon break bounds, compared as clock texts.
inline constexpr const char* kNoonBreakStart = "11:30:00";
inline constexpr const char* kNoonBreakEnd = "13:00:00";

// Largest participation cap and largest time or size variation, in percent. A variation up to half
// an interval keeps every order at or after the one before it.
inline constexpr int32_t kMaxParticipationCap = 100;
inline constexpr int32_t kMaxVariation = 50;

// A child-order setting as the file and the editor give it: empty means 0; otherwise whole
// percent, 0 to `max`. False when the text is not such a number.
bool ParsePercentSetting(std::string_view text, int32_t max, int32_t* value);

// The strategy file keeps prices to three decimals: a price written there as 0.000 (such as 1e-40
// or 0.0004) is no price and counts as empty, like 0 or a negative one.
bool IsPriceGiven(double price);

// True when `text` is a complete "HH:MM:SS" clock text (00:00:00 to 23:59:59, two digits each).
bool IsClockText(std::string_view text);
// The point of that clock time on the current local date; -1 when the text is not a clock text.
int64_t ClockTextToday(std::string_view text);

// Overlap rule, differences in whole seconds (truncated): the candidate [s, e] overlaps [S, E]
// when it starts strictly inside it, or starts at or before S and ends after S. Touching slices
// do not overlap.
bool SliceIntervalsOverlap(int64_t s, int64_t e, int64_t S, int64_t E);

// Noon-break rule on clock texts: a slice that starts at or after 11:30:00 and ends at or before
// 13:00:00 lies inside the break and is rejected. A slice spanning the break is allowed.
bool LiesInNoonBreak(std::string_view startText, std::string_view endText);

// Direction field of a strategy-file line. The texts of strings 260..263 of the active language
// ("买入", "卖出", "融资买入", "融券卖出") are accepted; in stock mode the credit texts read as buy
// and sell. Otherwise the first character is the code and must be '0' or '1' (stock mode) or
// '0', '1', 'i', 'j' (credit mode). Returns 0 when the field is not a direction.
char ParseDirectionField(std::string_view field, bool creditMode);

}  // namespace twap
