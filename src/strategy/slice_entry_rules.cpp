/*
 * Turns what a user enters for a time slice into a TimeSlice, or into a refusal carrying a message
 * id and its text. A new slice passes through CheckNewSlice, whose steps stop at the first refusal
 * and build on fields the earlier steps filled in. Edits of a listed slice go through the Commit
 * functions, which test one cell at a time and leave rules spanning several cells or slices to
 * CheckSlicesForSave and SlicesInOrder. Lot, volume limits and STAR flags come from SecurityFacts,
 * with fallbacks when the security has no record.
 */
#include "strategy/slice_entry_rules.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "gateway/store.h"
#include "platform/clock.h"
#include "platform/gbk.h"
#include "platform/number_text.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "strategy/slice_rules.h"
#include "strategy/strategy.h"

namespace twap {
namespace {

// Stands in as the largest order volume when there is no security record or when the record's own
// limit is not positive.
constexpr int32_t kDefaultMaxVolume = 1000000;

// The editor's list order of the price types (Chinese names).
constexpr const char* kEditorPriceTypes[kEditorPriceTypeCount] = {
    "最新价", "卖五价", "卖四价", "卖三价", "卖二价", "卖一价", "买一价",
    "买二价", "买三价", "买四价", "买五价", "市价",   "限价",
};

// A text of nothing but white space becomes empty, so the callers' tests for a missing value catch
// it too.
std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// An empty text passes, so callers must test for it separately. Signs and decimal points fail,
// which keeps negative volumes out.
bool AllDigits(const std::string& s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Price texts may hold digits, '+' and '.' only.
bool PriceChars(const std::string& s) {
  // A minus sign does not pass, so a typed price cannot be mistaken for the -1 that marks a price
  // as not given.
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '.')) return false;
  }
  return true;
}

// The leading integer of a text as the C library reads it, saturated to 64 bits.
int64_t ReadInt64(const std::string& s) {
  errno = 0;
  // strtoll stops at the first character that is no digit, and a text without a number gives 0;
  // callers that must refuse such texts run AllDigits first.
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  return static_cast<int64_t>(v);
}

// Clamps instead of casting straight away: 3000000000 becomes 2147483647, where a plain cast would
// wrap to a negative number.
int32_t ReadInt32(const std::string& s) {
  const int64_t v = ReadInt64(s);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

double ReadReal(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// For messages whose numbers are already filled in; Refuse loads the plain text of an id instead.
RuleResult RefuseFormatted(int id, std::string text) { return RuleResult{id, std::move(text)}; }

// Both tests go by the stored name rather than a list index, so they work alike for new slices and
// for slices whose type was changed in a cell.
bool IsMarket(const std::string& priceTypeName) { return priceTypeName == kPriceTypeMarketName; }
bool IsLimit(const std::string& priceTypeName) { return priceTypeName == kPriceTypeLimitName; }

bool English(int lang) { return lang == kLangEnglish; }

}  // namespace

RuleResult Refuse(int messageId) { return RuleResult{messageId, LoadText(messageId)}; }

// ---- Security facts ----------------------------------------------------------------------------

SecurityFacts FactsFromRecord(const SecurityRecord* rec, const std::string& code, bool creditMode) {
  SecurityFacts f;
  if (!rec) {
    // Unknown security: the code's class decides STAR for the volume and protective price rules.
    f.starProduct = f.starShare = IsStarCode(code);
    return f;
  }
  // The flag is set only when a record exists; the volume checks use a lot of 100 without it.
  f.found = true;
  f.name = creditMode ? GbkFieldToUtf8(rec->m_shortName, sizeof(rec->m_shortName))
                      : GbkFieldToUtf8(rec->m_name, sizeof(rec->m_name));
  // A lot of zero or below is not taken over, because the volume checks divide by the lot to find
  // the remainder.
  if (rec->m_lot > 0) f.lot = rec->m_lot;
  // The two STAR flags serve different rules: starProduct selects the volume rules, starShare
  // decides whether a protective price is needed. The mark for starShare depends on whether the
  // record is a credit one.
  f.starProduct = rec->m_productKind == 'i';
  f.starShare = rec->m_securityType == (creditMode ? 'i' : '*');
  f.maxLimitBuy = rec->m_maxLimitBuyVolume > 0 ? rec->m_maxLimitBuyVolume : kDefaultMaxVolume;
  f.maxLimitSell = rec->m_maxLimitSellVolume > 0 ? rec->m_maxLimitSellVolume : kDefaultMaxVolume;
  f.maxMarket = rec->m_maxMarketVolume > 0 ? rec->m_maxMarketVolume : kDefaultMaxVolume;
  f.tick = rec->m_priceTick;
  return f;
}

SecurityFacts LookupSecurityFacts(const AccountBook* store, const std::string& code, bool creditMode) {
  const SecurityRecord* rec = nullptr;
  // Without a store the record stays null and the facts fall back just as they do for an unknown
  // security.
  if (store) {
    const SecurityStore& securities = creditMode ? store->m_creditSecurities : store->m_securities;
    rec = securities.FindByCodeKey(CodeKeyOfStrategyCode(code));
  }
  return FactsFromRecord(rec, code, creditMode);
}

// ---- Code classes ------------------------------------------------------------------------------

CodeClass ClassOfCode(std::string_view code) {
  // Only the first two letters count, so SZH00001 is classed with Shenzhen. A code shorter than
  // two letters is no error for string_view::substr and ends up as unprefixed.
  const std::string_view p = code.substr(0, 2);
  if (p == "BJ") return CodeClass::kBeijing;
  if (p == "SH") return CodeClass::kShanghai;
  if (p == "SZ") return CodeClass::kShenzhen;
  return CodeClass::kUnprefixed;
}

// Beijing codes need the price whatever the facts say, Shenzhen codes never do, and the rest only
// when starShare is set. CheckSlicesForSave spells out the same split to choose its messages, so a
// change here belongs there too.
bool NeedsProtectivePrice(std::string_view code, const SecurityFacts& facts) {
  switch (ClassOfCode(code)) {
    case CodeClass::kBeijing: return true;
    case CodeClass::kShanghai:
    case CodeClass::kUnprefixed: return facts.starShare;
    case CodeClass::kShenzhen: return false;
  }
  return false;
}

// Compares Chinese names, so callers must pass the stored name and not the English display text.
bool ConnectAllowsPriceType(std::string_view name) {
  return name == "买一价" || name == "卖一价" || name == "最新价";
}

// ---- Price-type list ---------------------------------------------------------------------------

std::string EditorPriceTypeName(int index) {
  // An index outside the list, such as -1 from EditorPriceTypeIndex, gives an empty name instead
  // of reading past the array.
  if (index < 0 || index >= kEditorPriceTypeCount) return {};
  return kEditorPriceTypes[index];
}

int EditorPriceTypeIndex(std::string_view name) {
  for (int i = 0; i < kEditorPriceTypeCount; ++i) {
    if (name == kEditorPriceTypes[i]) return i;
  }
  return -1;
}

// Goes from index to name to code to text, because the position in the editor's list is not the
// price type's code.
std::string EditorPriceTypeDisplay(int index, int lang) {
  return PriceTypeDisplay(PriceTypeCode(EditorPriceTypeName(index)), lang);
}

// ---- Times -------------------------------------------------------------------------------------

std::string TimeText(int64_t ticks) { return FormatLocal(ticks, "%H:%M:%S"); }

// Seconds of the slice that fall into the noon break and do not count for pacing. If the break ran
// from 11:30:00 to 13:00:00, a slice from 11:00:00 to 14:00:00 would lose 5400 seconds, one
// starting at 12:00:00 would lose 3600, and one ending at 12:00:00 would lose 1800. The
// comparisons work on text because HH:MM:SS with leading zeros sorts in time order.
int64_t NoonAdjustmentSeconds(const std::string& startText, const std::string& endText) {
  const int s = ParseClockText(startText);
  const int e = ParseClockText(endText);
  const int noonStart = ParseClockText(kNoonBreakStart);
  const int noonEnd = ParseClockText(kNoonBreakEnd);
  if (startText >= kNoonBreakStart && startText <= kNoonBreakEnd) return noonEnd - s;
  if (endText >= kNoonBreakStart && endText <= kNoonBreakEnd) return e - noonStart;
  if (startText < kNoonBreakStart && endText > kNoonBreakEnd) return noonEnd - noonStart;
  return 0;
}

// The division drops part seconds, so a slice shorter than one second counts as 0 and
// CheckSliceTimes refuses it.
int64_t WholeSeconds(int64_t start, int64_t end) { return (end - start) / kTicksPerSecond; }

namespace {
// Seconds per order over a slice, with the noon adjustment.
double SecondsPerOrder(int64_t start, int64_t end, int64_t orders) {
  // The order count must be above zero. Each caller sees to that by first ruling out a per-order
  // volume that is zero or larger than the total.
  const int64_t a = NoonAdjustmentSeconds(TimeText(start), TimeText(end));
  return static_cast<double>(WholeSeconds(start, end) - a) / static_cast<double>(orders);
}
}  // namespace

// ---- Live estimate -----------------------------------------------------------------------------

EstimateResult LiveEstimate(const std::string& totalText, const std::string& perOrderText, int64_t start, int64_t end) {
  EstimateResult r;
  const int32_t s = ReadInt32(perOrderText);
  const int64_t t = ReadInt64(totalText);
  // A field that is empty or reads as 0 gives an empty result without a message, as happens while
  // the user is still typing.
  if (perOrderText.empty() || s == 0 || totalText.empty() || t == 0) return r;
  // This refusal goes into the box member, while estimates and the time hint go into text. Once
  // this test and the next one are passed, both volumes are positive and at least one order
  // results.
  if (t < s) {
    r.box = RefuseFormatted(kTextSingleOverTotal,
                            StrFormat(LoadText(kTextSingleOverTotal).c_str(), static_cast<long long>(t)));
    return r;
  }
  if (s < 0 || t < 0) return r;
  const int64_t n = t / s;
  const double x = SecondsPerOrder(start, end, n);
  // Also reached when the noon adjustment uses up the whole slice, not just when the end lies
  // before the start.
  if (x <= 0) {
    r.text = LoadText(kTextEndNotAfterStart);
    return r;
  }
  r.text = LoadText(kTextEstimatedOrderCount) + StrFormat("%lld", static_cast<long long>(n)) + "\r\n" +
           StrFormat(LoadText(kTextEstimatedSecondsPerOrder).c_str(), x);
  // The remainder joins the last order instead of forming another one: 1050 shares at 100 each
  // give 10 orders, nine of 100 and a last one of 1050 - 9 * 100 = 150.
  if (t - n * s > 0) r.text += StrFormat(LoadText(kTextLastOrderShares).c_str(), static_cast<int>(t - (n - 1) * s));
  return r;
}

std::string EstimateBoxText(int64_t total, int64_t perOrder, int64_t start, int64_t end) {
  // Takes numbers instead of typed text and answers input that plans no order with an empty
  // string. It does not mention a larger last order, unlike LiveEstimate.
  if (total <= 0 || perOrder <= 0) return {};
  const int64_t n = total / perOrder;
  if (n == 0) return {};  // a per-order volume above the total plans no order
  return LoadText(kTextEstimatedOrderCount) + StrFormat("%d", static_cast<int>(n)) + "\r\n" +
         StrFormat(LoadText(kTextEstimatedSecondsPerOrder).c_str(), SecondsPerOrder(start, end, n));
}

// ---- Add slice ---------------------------------------------------------------------------------

namespace {

// Steps 2-4: the slice lies inside the day, outside the noon break and clear of the other slices.
RuleResult CheckSliceTimes(const SliceEntry& in, const SliceEntryContext& ctx) {
  // The limits of the day and the break are compared as clock text, while overlap and length use
  // the full ticks. Overlap is tested before the slice's own shape, so an overlapping slice is
  // reported as such even if its end is wrong as well.
  const std::string startText = TimeText(in.start);
  const std::string endText = TimeText(in.end);
  if (startText < "00:00:00") return Refuse(kTextSliceStartBeforeOpen);
  if (ctx.working) {
    for (const TimeSlice& s : *ctx.working) {
      if (SliceIntervalsOverlap(in.start, in.end, s.start, s.end)) return Refuse(kTextSliceOverlaps);
    }
  }
  if (endText > "24:00:00") return Refuse(kTextSliceEndAfterClose);
  if (endText == startText) return Refuse(kTextSliceStartEqualsEnd);
  if (LiesInNoonBreak(startText, endText)) return Refuse(kTextSliceInNoonBreak);
  // Catches an end before the start, which the text comparisons above let through.
  if (WholeSeconds(in.start, in.end) <= 0) return Refuse(kTextSliceStartAfterEnd);
  return {};
}

// Step 5: the direction; the first slice gives the strategy its direction at once.
RuleResult CheckSliceDirection(char d, const SliceEntryContext& ctx) {
  if (!ctx.creditMode) {
    if (d != kDirBuy && d != kDirSell) return Refuse(kTextChooseBuyOrSell);
  } else if (d != kDirBuy && d != kDirSell && d != kDirCreditSell && d != kDirCreditBuy) {
    return Refuse(kTextChooseAnyDirection);
  }
  // For the first slice the strategy's direction is written here, before the later steps run, so
  // it stays set even if one of them refuses the slice. The list is then still empty, and the next
  // attempt may choose another direction.
  const bool first = !ctx.working || ctx.working->empty();
  if (!first) {
    if (!ctx.strategyDirection || *ctx.strategyDirection != d) return Refuse(kTextSliceDirectionMismatch);
  } else if (ctx.strategyDirection) {
    *ctx.strategyDirection = d;
  }
  return {};
}

// Steps 6-7: the price type, then the optimisation of a priced order or the type of a market one.
RuleResult ReadSlicePriceType(const SliceEntry& in, const SliceEntryContext& ctx, TimeSlice& slice) {
  // The name must be set first: the volume, price and connect checks all read it from the slice.
  slice.priceTypeName = EditorPriceTypeName(in.priceTypeIndex);
  if (IsConnectCode(ctx.code) && !ConnectAllowsPriceType(slice.priceTypeName)) {
    return Refuse(kTextConnectPriceTypesOnly);
  }
  if (!IsMarket(slice.priceTypeName)) {
    slice.optimizeMode = in.optimizeMode;
    std::string v = in.optimizeText;
    if (!v.empty() && v[0] == '+') v.erase(0, 1);
    // A percentage keeps its decimals, a tick count is whole: "0.5" gives 0.5 in percent mode and
    // 0 in tick mode.
    slice.optimizeValue = in.optimizeMode == kOptimizePercent ? ReadReal(v) : static_cast<double>(ReadInt32(v));
  } else {
    slice.marketTypeName = in.marketTypeName;
  }
  return {};
}

// Steps 8-10: the slice total and the per-order volume against the lot and the largest order.
// A per-order volume of 0 would plan a division by zero and counts as not set.
RuleResult ReadSliceVolumes(const SliceEntry& in, const SecurityFacts& f, TimeSlice& slice) {
  const bool market = IsMarket(slice.priceTypeName);
  const bool star = f.starProduct;
  const int32_t lot = f.found ? f.lot : 100;
  int32_t maxVolume = kDefaultMaxVolume;
  // The limit depends on the price type and, for priced orders, on the direction, so both must
  // already be in the slice.
  if (f.found) maxVolume = market ? f.maxMarket : IsBuyDirection(slice.direction) ? f.maxLimitBuy : f.maxLimitSell;
  slice.maxOrderVolume = maxVolume;

  const std::string total = Trim(in.totalText);
  // An empty total passes here, reads as 0 and passes the lot test too, so the later test for a
  // missing total is still needed. For a STAR security the minimum volume test comes first.
  if (!AllDigits(total)) return Refuse(kTextTotalNotNumber);
  const int64_t totalValue = ReadInt64(total);
  // STAR volumes have a minimum but no lot: with a lot of 100, a total of 250 leaves 50 and is
  // refused, while a STAR security may have it.
  if (!star && totalValue % lot != 0) {
    return RefuseFormatted(kTextTotalNotMultipleOf, StrFormat(LoadText(kTextTotalNotMultipleOf).c_str(), lot));
  }
  if (star && totalValue < kStarMinOrderVolume) return Refuse(kTextStarUnder200Shares);
  if (total.empty()) return Refuse(kTextTotalMissing);
  slice.totalVolume = totalValue;

  const std::string single = Trim(in.perOrderText);
  if (!AllDigits(single)) return Refuse(kTextSingleNotNumber);
  const int64_t singleValue = ReadInt64(single);
  if (!star && singleValue % lot != 0) {
    return RefuseFormatted(kTextSingleNotMultipleOf, StrFormat(LoadText(kTextSingleNotMultipleOf).c_str(), lot));
  }
  if (star && singleValue < kStarMinOrderVolume) return Refuse(kTextStarUnder200Shares);
  if (single.empty() || singleValue == 0) return Refuse(kTextSingleMissing);
  if (singleValue > maxVolume) {
    // The message states the limit in units of ten thousand, so 1000000 is shown as 100.
    return RefuseFormatted(kTextSingleOverTenThousands,
                           StrFormat(LoadText(kTextSingleOverTenThousands).c_str(), maxVolume / 10000));
  }
  if (singleValue > slice.totalVolume) {
    return RefuseFormatted(kTextSingleOverTotal, StrFormat(LoadText(kTextSingleOverTotal).c_str(),
                                                           static_cast<long long>(slice.totalVolume)));
  }
  // The cast loses nothing, since the volume is at most maxVolume, itself a 32-bit number. The
  // volume is also above zero and at most the total, so the order count below is at least 1.
  slice.orderVolume = static_cast<int32_t>(singleValue);
  slice.orderCount = slice.totalVolume / slice.orderVolume;
  return {};
}

// Step 12: the cancel mode and its seconds.
RuleResult ReadSliceCancel(const SliceEntry& in, TimeSlice& slice) {
  slice.cancelType = in.cancelIndex;
  // Manual cancelling has no interval; -1 marks that, and the seconds text is not read at all.
  if (in.cancelIndex == kCancelManual) {
    slice.cancelSeconds = -1;
    return {};
  }
  const std::string c = Trim(in.cancelText);
  if (!AllDigits(c)) return Refuse(kTextCancelSecondsNotNumber);
  // An empty text counts as 0 seconds and is refused by the minimum of three.
  const int32_t seconds = c.empty() ? 0 : ReadInt32(c);
  if (seconds < 3) return Refuse(kTextCancelIntervalUnderThreeSeconds);
  slice.cancelSeconds = seconds;
  return {};
}

// Steps 13-14: the order price and the limit (protective) price.
RuleResult ReadSlicePrices(const SliceEntry& in, const SliceEntryContext& ctx, TimeSlice& slice) {
  if (!in.orderPriceText.empty() && !PriceChars(in.orderPriceText)) return Refuse(kTextLimitPriceWrong);
  // -1 means that no price was given. A limit price type cannot go without one, while other types
  // may leave it open.
  slice.orderPrice = in.orderPriceText.empty() ? -1 : ReadReal(in.orderPriceText);
  if (IsLimit(slice.priceTypeName) && !IsPriceGiven(slice.orderPrice)) return Refuse(kTextLimitOrderPriceMissing);
  if (!in.limitPriceText.empty() && !PriceChars(in.limitPriceText)) return Refuse(kTextLimitPriceWrong);
  slice.limitPrice = in.limitPriceText.empty() ? -1 : ReadReal(in.limitPriceText);
  if (in.limitPriceText.empty() && in.priceTypeIndex == kEditorPriceMarket && NeedsProtectivePrice(ctx.code, ctx.facts)) {
    return Refuse(kTextProtectPriceMissing);
  }
  return {};
}

}  // namespace

// Writes to out only after every step has passed, so a refusal leaves the caller's slice
// untouched; out may be null to run the checks alone. The strategy's direction is the exception,
// as step 5 may set it earlier.
RuleResult CheckNewSlice(const SliceEntry& in, const SliceEntryContext& ctx, TimeSlice* out) {
  // 1. A strategy that may be changed.
  if (!ctx.hasStrategy) return Refuse(kTextSelectStrategyBeforeSlice);
  if (ctx.running) return Refuse(kTextStrategyRunningNoModify);
  if (RuleResult r = CheckSliceTimes(in, ctx); !r.Ok()) return r;
  if (RuleResult r = CheckSliceDirection(in.direction, ctx); !r.Ok()) return r;
  TimeSlice slice;
  slice.start = in.start;
  slice.end = in.end;
  slice.direction = in.direction;
  if (RuleResult r = ReadSlicePriceType(in, ctx, slice); !r.Ok()) return r;
  // Has to run before the pace check, which divides by the orderCount set here. A slice with 600
  // trading seconds may hold 3000 orders, exactly 0.2 seconds each, but not 3001.
  if (RuleResult r = ReadSliceVolumes(in, ctx.facts, slice); !r.Ok()) return r;
  // 11. Pace: at most five orders a second.
  if (SecondsPerOrder(in.start, in.end, slice.orderCount) < 0.2) return Refuse(kTextOverFiveOrdersPerSecond);
  if (RuleResult r = ReadSliceCancel(in, slice); !r.Ok()) return r;
  if (RuleResult r = ReadSlicePrices(in, ctx, slice); !r.Ok()) return r;
  // 15. Rising-candle gate.
  slice.risingGate = in.risingGate ? 1 : 0;
  if (out) *out = std::move(slice);
  return {};
}

// Puts the slice before the first one that starts at or after its end: 10:30 to 11:00 goes between
// 09:30 to 10:00 and 13:00 to 14:00. This relies on a list that is in order and on a slice that
// overlaps none of it.
void InsertSliceOrdered(std::vector<TimeSlice>& working, TimeSlice slice) {
  const std::string endText = TimeText(slice.end);
  for (auto it = working.begin(); it != working.end(); ++it) {
    if (TimeText(it->start) >= endText) {
      working.insert(it, std::move(slice));
      // The insertion invalidates the iterator, so the loop must not go on.
      return;
    }
  }
  working.push_back(std::move(slice));
}

// ---- In-place editing --------------------------------------------------------------------------

CellEditor EditorForCell(int column, const TimeSlice& slice, std::string_view code, const SecurityFacts& facts) {
  // Market and priced slices open different cells: the market type only for the former, the
  // optimisation cells only for the latter. The order price opens for a limit price type alone.
  const bool market = IsMarket(slice.priceTypeName);
  switch (column) {
    case kColStart:
    case kColEnd: return CellEditor::kTime;
    case kColTotal:
    case kColSingle:
    case kColCancelSeconds: return CellEditor::kEdit;
    case kColPriceType:
    case kColCancelMode:
    case kColRisingGate: return CellEditor::kList;
    case kColOrderPrice: return IsLimit(slice.priceTypeName) ? CellEditor::kEdit : CellEditor::kNone;
    case kColOptimize: return market ? CellEditor::kNone : CellEditor::kEdit;
    case kColOptimizeMode: return market ? CellEditor::kNone : CellEditor::kList;
    case kColLimitPrice:
      // A priced slice may always carry a limit price; a market slice only where the security
      // demands a protective one.
      return !market || NeedsProtectivePrice(code, facts) ? CellEditor::kEdit : CellEditor::kNone;
    case kColMarketType: return market ? CellEditor::kList : CellEditor::kNone;
    default: return CellEditor::kNone;
  }
}

// Any column other than kColStart changes the end, so callers must pass one of the two time
// columns.
RuleResult CommitTimeCell(TimeSlice& slice, int column, int64_t ticks) {
  const std::string t = TimeText(ticks);
  if (t < "00:00:00") return Refuse(kTextTimeBeforeOpen);
  // Both edges of the break are allowed, so a slice may end just as the break begins or start just
  // as it ends.
  if (t > kNoonBreakStart && t < kNoonBreakEnd) return Refuse(kTextTimeInNoonBreak);
  if (t > "24:00:00") return Refuse(kTextTimeAfterClose);
  // Order and overlap are left to the save, which asks before keeping a disordered list.
  (column == kColStart ? slice.start : slice.end) = ticks;
  return {};
}

// Each case stores its value only after its checks have passed, so a refused text leaves the cell
// as it was.
RuleResult CommitEditCell(TimeSlice& slice, int column, const std::string& text, std::string_view code,
                          const SecurityFacts& facts) {
  const bool star = facts.starProduct;
  const int32_t lot = facts.found ? facts.lot : 100;
  switch (column) {
    case kColTotal: {
      const std::string t = Trim(text);
      // The test for an empty text is needed because AllDigits lets it pass. Empty, non-numeric
      // and zero input share one message here, unlike in ReadSliceVolumes.
      if (t.empty() || !AllDigits(t) || ReadInt64(t) == 0) return Refuse(kTextTotalNotNumber);
      const int64_t v = ReadInt64(t);
      if (!star && v % lot != 0) {
        return RefuseFormatted(kTextTotalNotMultipleOf, StrFormat(LoadText(kTextTotalNotMultipleOf).c_str(), lot));
      }
      if (star && v < kStarMinOrderVolume) return Refuse(kTextStarUnder200Shares);
      slice.totalVolume = v;
      return {};
    }
    case kColSingle: {
      const std::string t = Trim(text);
      if (t.empty() || !AllDigits(t) || ReadInt64(t) == 0) return Refuse(kTextSingleNotNumber);
      const int64_t v = ReadInt64(t);
      if (!star && v % lot != 0) {
        return RefuseFormatted(kTextSingleNotMultipleOf, StrFormat(LoadText(kTextSingleNotMultipleOf).c_str(), lot));
      }
      if (star && v < kStarMinOrderVolume) return Refuse(kTextStarUnder200Shares);
      if (v > slice.totalVolume) {
        return RefuseFormatted(kTextSingleOverTotal, StrFormat(LoadText(kTextSingleOverTotal).c_str(),
                                                               static_cast<long long>(slice.totalVolume)));
      }
      // Part of the slice may have traded already: with a total of 1000 and 700 traded, an order
      // volume of 400 passes the test against the total but exceeds the 300 left.
      const int64_t remaining = slice.totalVolume - slice.tradedVolume;
      if (v > remaining) return RefuseFormatted(kTextSingleOverRemaining, StrFormat(LoadText(kTextSingleOverRemaining).c_str(), static_cast<long long>(remaining)));
      slice.orderVolume = static_cast<int32_t>(v);
      return {};
    }
    case kColOrderPrice:
      // "无" and "None" are what SliceCellText shows for a price not given, so a cell confirmed
      // without a change reads back as -1.
      if (text.empty() || text == "无" || text == "None" || text == "-1") {
        if (IsLimit(slice.priceTypeName)) return Refuse(kTextLimitOrderPriceMissing);
        slice.orderPrice = -1;
      } else {
        slice.orderPrice = ReadReal(text);
      }
      return {};
    case kColOptimize:
      slice.optimizeValue = slice.optimizeMode == kOptimizePercent ? ReadReal(text) : static_cast<double>(ReadInt32(text));
      return {};
    case kColCancelSeconds:
      // The minimum of three seconds is not tested here; CheckSlicesForSave applies it to the two
      // automatic modes.
      slice.cancelSeconds = ReadInt32(text);
      return {};
    case kColLimitPrice: {
      const double v = (text.empty() || text == "无" || text == "None") ? -1 : ReadReal(text);
      if (v <= 0 && NeedsProtectivePrice(code, facts)) return Refuse(kTextProtectPriceMissing);
      slice.limitPrice = v;
      return {};
    }
    default: return {};
  }
}

// Price and market types are stored by name, the other lists by the chosen index, so the entries
// of those lists must stand in the order of their stored codes.
RuleResult CommitListCell(TimeSlice& slice, int column, int index, const std::string& text, std::string_view code) {
  switch (column) {
    case kColPriceType:
      if (IsConnectCode(code) && !ConnectAllowsPriceType(text)) return Refuse(kTextConnectPriceTypesOnly);
      slice.priceTypeName = text;
      // Changing to a market type clears the values entered for the priced order, including the
      // limit price. Where a protective price is required it must be entered again, or
      // CheckSlicesForSave refuses the list.
      if (IsMarket(text)) {
        slice.marketTypeName = kMarketTypeDefaultName;
        slice.optimizeValue = 0;
        slice.limitPrice = -1;
        slice.orderPrice = -1;
      } else {
        slice.marketTypeName.clear();
      }
      return {};
    case kColOptimizeMode: slice.optimizeMode = index; return {};
    case kColCancelMode: slice.cancelType = index; return {};
    case kColMarketType: slice.marketTypeName = text; return {};
    case kColRisingGate: slice.risingGate = index; return {};
    default: return {};
  }
}

// ---- Save --------------------------------------------------------------------------------------

RuleResult CheckSlicesForSave(const std::vector<TimeSlice>& slices, std::string_view code, const SecurityFacts& facts) {
  // Tests the combinations that single cell edits can leave behind, such as a limit price type
  // chosen before its price. The first slice that fails decides the message.
  const CodeClass cls = ClassOfCode(code);
  for (const TimeSlice& s : slices) {
    if (!IsPriceGiven(s.orderPrice) && IsLimit(s.priceTypeName)) return Refuse(kTextLimitOrderPriceMissing);
    if (!IsPriceGiven(s.limitPrice) && IsMarket(s.priceTypeName)) {
      if ((cls == CodeClass::kShanghai || cls == CodeClass::kUnprefixed) && facts.starShare) {
        return Refuse(kTextStarMarketNeedsProtectPrice);
      }
      if (cls == CodeClass::kBeijing) return Refuse(kTextProtectPriceMissing);
    }
    // The manual mode is left out because its seconds are stored as -1.
    if ((s.cancelType == kCancelFullAuto || s.cancelType == kCancelSemiAuto) && s.cancelSeconds < 3) {
      return Refuse(kTextCancelIntervalUnderThreeSeconds);
    }
  }
  return {};
}

// Slices may touch: 09:30 to 10:00 followed by 10:00 to 10:30 is in order, a start at 09:59 is
// not. An empty list counts as in order.
bool SlicesInOrder(const std::vector<TimeSlice>& slices) {
  for (size_t i = 0; i < slices.size(); ++i) {
    if (!(slices[i].start < slices[i].end)) return false;
    if (i > 0 && slices[i].start < slices[i - 1].end) return false;
  }
  return true;
}

// ---- Texts of the slice list -------------------------------------------------------------------

std::string SliceCellText(const TimeSlice& s, int row, int column, int64_t sum, bool connectCode, int lang,
                          int priceDecimals) {
  const bool en = English(lang);
  switch (column) {
    case kColNumber: return StrFormat("   %d", row + 1);
    case kColStart: return TimeText(s.start);
    case kColEnd: return TimeText(s.end);
    case kColRatio:
      // A list without volume has no shares to show, and the test avoids dividing by zero. A slice
      // of 300 in a sum of 1200 shows 25.0%.
      if (sum == 0) return {};
      return StrFormat("%.1f", 100.0 * static_cast<double>(s.totalVolume) / static_cast<double>(sum)) + "%";
    case kColTotal: return StrFormat("%lld", static_cast<long long>(s.totalVolume));
    case kColSingle: return StrFormat("%d", s.orderVolume);
    case kColPriceType: {
      const int code = PriceTypeCode(s.priceTypeName);
      // A name without a known code is shown as stored instead of leaving the cell blank.
      return code < 0 ? s.priceTypeName : PriceTypeDisplay(code, lang);
    }
    case kColOrderPrice: return s.orderPrice < 0 ? (en ? "None" : "无") : PriceText(s.orderPrice, priceDecimals);
    case kColOptimize: return StrFormat(connectCode ? "%.0f" : "%.3f", s.optimizeValue);
    case kColOptimizeMode: return s.optimizeMode == kOptimizePercent ? "%" : "tick";
    case kColCancelMode: {
      std::string t = CancelModeDisplay(s.cancelType, lang);
      return t.empty() ? (en ? "Unknown" : "未知") : t;
    }
    case kColCancelSeconds: return StrFormat("%d", s.cancelSeconds);
    case kColLimitPrice: return s.limitPrice < 0 ? (en ? "None" : "无") : PriceText(s.limitPrice, priceDecimals);
    case kColMarketType: {
      const int code = MarketTypeCode(s.marketTypeName);
      return code < kMarketTypeCount ? MarketTypeDisplay(code, lang) : s.marketTypeName;
    }
    case kColRisingGate:
      if (s.risingGate == 0) return en ? "Stop" : "关闭";
      if (s.risingGate == 1) return en ? "Start" : "开启";
      return {};
    default: return {};
  }
}

// Uses the column numbers of SliceCellText so the sum lines up under the slices; columns without a
// meaningful sum stay blank.
std::string SliceTotalCellText(int column, int64_t sum, int lang) {
  switch (column) {
    case kColNumber: return English(lang) ? "Sum" : "合计";
    case kColRatio: return "100%";
    case kColTotal: return StrFormat("%lld", static_cast<long long>(sum));
    default: return {};
  }
}

}  // namespace twap
