/*
 * Turns the text fields of a slice into values and decides the yes-or-no rules on them. The class
 * tests look only at the end of the code, so prefixed and bare codes get the same answer. Clock
 * texts are matched for shape before their digits are read, and LiesInNoonBreak relies on its
 * callers having done that match. Nothing is kept between calls.
 */
#include "strategy/slice_rules.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {

namespace {

std::string_view LastSix(std::string_view code) {
  return code.size() > 6 ? code.substr(code.size() - 6) : code;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsStarCode(std::string_view code) {
  std::string_view six = LastSix(code);
  return six.substr(0, 3) == "688" || six.substr(0, 3) == "689";
}

bool IsBeijingCode(std::string_view code) {
  std::string_view six = LastSix(code);
  return !six.empty() && (six[0] == '8' || six[0] == '4');
}

bool IsConnectCode(std::string_view code) {
  std::string_view six = LastSix(code);
  return !six.empty() && six[0] == 'H';
}

bool ParsePercentSetting(std::string_view text, int32_t max, int32_t* value) {
  if (text.empty()) {
    *value = 0;
    return true;
  }
  // Three digits reach at most 999, so the sum below cannot overflow. The length counts, not the
  // value: "0050" is refused although 50 may be in range.
  if (text.size() > 3) return false;
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  *value = v;
  return true;
}

bool IsPriceGiven(double price) {
  char text[64];
  // The format rounds, so 0.0004 becomes "0.000" and is refused, while 0.0006 becomes "0.001" and
  // passes.
  std::snprintf(text, sizeof text, "%.3f", price);
  return price > 0 && std::strcmp(text, "0.000") != 0;
}

bool IsClockText(std::string_view t) {
  // ([0-1][0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9]), matched completely.
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return false;
  if (!Digit(t[0]) || !Digit(t[1]) || !Digit(t[3]) || !Digit(t[4]) || !Digit(t[6]) || !Digit(t[7])) return false;
  if (t[0] > '2' || (t[0] == '2' && t[1] > '3')) return false;
  return t[3] <= '5' && t[6] <= '5';
}

int64_t ClockTextToday(std::string_view t) {
  if (!IsClockText(t)) return -1;
  int h = (t[0] - '0') * 10 + (t[1] - '0');
  int m = (t[3] - '0') * 10 + (t[4] - '0');
  int s = (t[6] - '0') * 10 + (t[7] - '0');
  return TodayAt(h, m, s);
}

bool SliceIntervalsOverlap(int64_t s, int64_t e, int64_t S, int64_t E) {
  int64_t sS = (s - S) / kTicksPerSecond;
  int64_t sE = (s - E) / kTicksPerSecond;
  int64_t eS = (e - S) / kTicksPerSecond;
  // Candidate 10:00:00-10:30:00 against 09:30:00-10:00:00 gives sS 1800, sE 0 and eS 3600: sE is
  // not below 0 and sS is above 0, so both branches fail.
  return (sS > 0 && sE < 0) || (sS <= 0 && eS > 0);
}

bool LiesInNoonBreak(std::string_view startText, std::string_view endText) {
  // Plain text comparison follows clock order only because both texts have the fixed two-digit
  // form.
  return startText >= kNoonBreakStart && endText <= kNoonBreakEnd;
}

char ParseDirectionField(std::string_view field, bool creditMode) {
  if (field.empty()) return 0;
  // Whole texts are compared before the first character is read as a code, since the texts do not
  // begin with a code character.
  if (field == LoadText(kTextDirectionBuy)) return '0';
  if (field == LoadText(kTextDirectionSell)) return '1';
  if (field == LoadText(kTextDirectionCreditBuy)) return creditMode ? 'i' : '0';
  if (field == LoadText(kTextDirectionCreditSell)) return creditMode ? 'j' : '1';
  char c = field[0];
  if (c == '0' || c == '1') return c;
  if (creditMode && (c == 'i' || c == 'j')) return c;
  return 0;
}

}  // namespace twap
