// The parameter editor's rules, without any toolkit: the security facts it reads, the add-slice
// checks in their order with their messages, the live estimate and the estimate box of the
// in-place volume edits, the commit rules of the in-place editors, the checks of the save prompt
// and the order test of Save and Close.
//
// The editor's price-type list has its own order (最新价, 卖五价 … 卖一价, 买一价 … 买五价, 市价,
// 限价 at indexes 0 to 12); names stored in slices are always the Chinese names.
//
// Every check returns a RuleResult: message id 0 when the input passes, otherwise the string-table
// id and its text formatted in the calling thread's language (the caller shows it in a box).
// Checks never change anything when they refuse, except where a rule says otherwise (the first
// slice's direction is given to the strategy before the remaining add-slice checks).
//
// Thread safety: pure functions of their arguments, except LookupSecurityFacts (reads the store
// it is given, any thread) and the texts (the calling thread's language). Times are ticks
// of the installed clock on today's date.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "strategy/strategy_types.h"

namespace twap {

class AccountBook;

struct RuleResult {
  int messageId = 0;
  std::string text;
  bool Ok() const { return messageId == 0; }
};
RuleResult Refuse(int messageId);  // the message's text, unformatted

// ---- Security facts ----------------------------------------------------------------------------
struct SecurityFacts {
  bool found = false;
  std::string name;          // display name (UTF-8): credit record's short name, stock record's name
  int32_t lot = 100;         // trading unit (100 when unknown or not above 0)
  bool starProduct = false;  // product byte 'i': volume rules (lot multiple / 200 minimum)
  bool starShare = false;    // type byte rule ('i' credit, '*' stock): protective price rules
  int32_t maxLimitBuy = 1000000;
  int32_t maxLimitSell = 1000000;
  int32_t maxMarket = 1000000;
  double tick = 0;
};
// The security of a strategy code in the current mode's map of `store` (credit map in credit mode).
// When it is not found or there is no store (an editor without a connection), the code's class decides STAR (688/689 codes count as STAR for both rules).
SecurityFacts LookupSecurityFacts(const AccountBook* store, const std::string& code, bool creditMode);
// Same, from a record (exposed for tests and the add-strategy dialog).
struct SecurityRecord;
SecurityFacts FactsFromRecord(const SecurityRecord* rec, const std::string& code, bool creditMode);

// ---- Code classes ------------------------------------------------------------------------------
enum class CodeClass { kShanghai, kShenzhen, kBeijing, kUnprefixed };
CodeClass ClassOfCode(std::string_view code);
// A market-order slice of this code must carry a protective (limit) price: a Beijing code, or a
// Shanghai or unprefixed code whose security is a STAR share. Shenzhen codes never.
bool NeedsProtectivePrice(std::string_view code, const SecurityFacts& facts);
// Price types a Shenzhen-Hong Kong connect slice may use: 买一价, 卖一价, 最新价.
bool ConnectAllowsPriceType(std::string_view priceTypeName);

// ---- The editor's price-type list -------------------------------------------------------------
inline constexpr int kEditorPriceTypeCount = 13;
inline constexpr int kEditorPriceMarket = 11;
inline constexpr int kEditorPriceLimit = 12;
inline constexpr int kEditorPriceAsk1 = 5;
inline constexpr int kEditorPriceBid1 = 6;
std::string EditorPriceTypeName(int index);  // Chinese name at a list index; empty when outside
int EditorPriceTypeIndex(std::string_view name);  // -1 when unknown
std::string EditorPriceTypeDisplay(int index, int lang);

// ---- Times -------------------------------------------------------------------------------------
// "%H:%M:%S" of a tick time.
std::string TimeText(int64_t ticks);
// Noon adjustment in seconds of the estimate and the pace check, decided on the clock texts.
int64_t NoonAdjustmentSeconds(const std::string& startText, const std::string& endText);
// Seconds between two tick times, truncated to whole seconds.
int64_t WholeSeconds(int64_t start, int64_t end);

// ---- Live estimate -----------------------------------------------------------------------------
struct EstimateResult {
  std::string text;     // the estimate static's text ("\r\n" line breaks); empty: cleared
  RuleResult box;       // a message to show in a box (179), or Ok
};
EstimateResult LiveEstimate(const std::string& totalText, const std::string& perOrderText, int64_t start, int64_t end);
// Estimate box of the in-place volume edits; empty when it is hidden.
std::string EstimateBoxText(int64_t total, int64_t perOrder, int64_t start, int64_t end);

// ---- Add slice ---------------------------------------------------------------------------------
// What the entry controls hold when "add slice" is pressed.
struct SliceEntry {
  int64_t start = 0;
  int64_t end = 0;
  char direction = 0;              // the checked radio button's code, 0 when none
  int priceTypeIndex = 0;          // list 1063
  std::string marketTypeName;      // list 1064 (Chinese)
  int optimizeMode = 0;            // list 1200
  std::string optimizeText;        // edit 1108
  std::string totalText;           // edit 1070
  std::string perOrderText;        // edit 1044
  int cancelIndex = 0;             // list 1178
  std::string cancelText;          // edit 1113
  std::string orderPriceText;      // edit 1109
  std::string limitPriceText;      // edit 1106
  bool risingGate = false;         // box 1189
};

struct SliceEntryContext {
  bool hasStrategy = false;
  bool running = false;            // the current strategy's state is 1
  std::string code;                // m_code
  bool creditMode = false;
  char* strategyDirection = nullptr;  // m_direction of the current strategy (set by the first slice)
  const std::vector<TimeSlice>* working = nullptr;
  SecurityFacts facts;
};

// Runs the add-slice checks in order; on success fills `out`.
RuleResult CheckNewSlice(const SliceEntry& entry, const SliceEntryContext& ctx, TimeSlice* out);
// Inserts before the first slice whose start text is at or after the new slice's end text.
void InsertSliceOrdered(std::vector<TimeSlice>& working, TimeSlice slice);

// ---- In-place editing --------------------------------------------------------------------------
// Slice-list columns.
enum SliceColumn {
  kColNumber = 0, kColStart, kColEnd, kColRatio, kColTotal, kColSingle, kColPriceType, kColOrderPrice,
  kColOptimize, kColOptimizeMode, kColCancelMode, kColCancelSeconds, kColLimitPrice, kColMarketType,
  kColRisingGate, kSliceColumnCount
};
enum class CellEditor { kNone, kTime, kEdit, kList };
// Which in-place editor a column of a slice opens.
CellEditor EditorForCell(int column, const TimeSlice& slice, std::string_view code, const SecurityFacts& facts);

// Time picker commit of column 1 or 2 (`ticks` on today's date).
RuleResult CommitTimeCell(TimeSlice& slice, int column, int64_t ticks);
// Edit box commit of columns 4, 5, 7, 8, 11, 12. Refused edits leave `slice` unchanged.
RuleResult CommitEditCell(TimeSlice& slice, int column, const std::string& text, std::string_view code,
                          const SecurityFacts& facts);
// Drop-down list commit of columns 6, 9, 10, 13, 14 (the chosen index and its text; for column 6
// the text is the Chinese price-type name).
RuleResult CommitListCell(TimeSlice& slice, int column, int index, const std::string& text, std::string_view code);

// ---- Save --------------------------------------------------------------------------------------
// The checks of the save prompt's Yes, slice by slice in order.
RuleResult CheckSlicesForSave(const std::vector<TimeSlice>& slices, std::string_view code, const SecurityFacts& facts);
// Save and Close accept the working copy when every slice starts before it ends and no slice
// starts before the end of the slice before it (list order).
bool SlicesInOrder(const std::vector<TimeSlice>& slices);

// ---- Texts of the slice list -------------------------------------------------------------------
// Cell text of a slice row (row 0-based); `sum` is the sum of all totals; prices have
// `priceDecimals` decimals (those of the security).
std::string SliceCellText(const TimeSlice& slice, int row, int column, int64_t sum, bool connectCode, int lang,
                          int priceDecimals = 2);
// Cell text of the total row.
std::string SliceTotalCellText(int column, int64_t sum, int lang);

}  // namespace twap
