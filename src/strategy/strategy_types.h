// The time slice record and the enumerations of a strategy: price types, market-order types,
// cancel modes, optimisation modes, directions and states, with their codes and display texts.
//
// Names that the engine compares (price-type and market-type names) are always the Chinese names,
// in every interface language; the English texts are for display only. Files carry the codes of
// the Chinese names.
//
// Thread safety: everything here is a pure function of its arguments or a plain value; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace twap {

// One time slice of a strategy. A plain value record, copied as a whole. A new slice is all zero
// (texts empty) until its fields are set; the runner fills the run-time fields at start.
struct TimeSlice {
  int64_t start = 0;              // planned start, ticks of the installed clock
  int64_t end = 0;                // planned end, ticks
  int64_t totalVolume = 0;        // 片内总量
  int32_t orderVolume = 0;        // 每笔数量
  std::string priceTypeName;      // Chinese price-type name (kPriceType*); compared by the engine
  int32_t cancelSeconds = 0;      // 撤单时间(秒)
  double orderPrice = 0;          // 报单价格, used by 限价; negative = none (the editor stores -1)
  int32_t optimizeMode = 0;       // 0 ticks, 1 percent
  double optimizeValue = 0;       // 报价优化; may be negative
  double limitPrice = 0;          // 限价价格; negative = none (the editor stores -1)
  int64_t orderCount = 0;         // orders planned for the slice (runner)
  int64_t currentOrder = 0;       // 1-based number of the next order (runner)
  char direction = 0;             // direction code of the row as imported
  int64_t tradedVolume = 0;       // traded so far in this slice (return routing)
  int32_t cancelType = 0;         // cancel mode code
  std::string marketTypeName;     // Chinese market-order type name; empty for non-market types
  int64_t volumeToSend = 0;       // volume to send in this run (runner)
  int32_t keyOrderSeconds = 0;    // one-key mode fields, written into the last slice
  int32_t keyCancelSeconds = 0;
  std::string keyPriceTypeName;
  int32_t keyOrderVolume = 0;
  std::string keyMarketTypeName;
  int32_t maxOrderVolume = 0;     // largest volume per order (runner sets it at start; default 1,000,000)
  int32_t risingGate = 0;         // 1 = one-minute rising-candle gate on this slice
};

// How a strategy shapes its child orders beyond the fixed grid (all three 0: the plain grid).
// The participation cap keeps the strategy's volume within a share of the market's; the two
// variations move each order's time and size by seeded draws so that the grid cannot be read
// from the market. Written before a run (the import, the editor), read by the runner.
struct ChildOrderSettings {
  int32_t participationCap = 0;  // percent of the market's volume since the slice started; 0 = off
  int32_t timeVariation = 0;     // percent of the order interval, either way; 0 = on the grid
  int32_t sizeVariation = 0;     // percent of the order volume, either way, in whole lots
  bool Any() const { return participationCap != 0 || timeVariation != 0 || sizeVariation != 0; }
  bool operator==(const ChildOrderSettings&) const = default;
};

// Byte limits of the text fields as the files and order records know them (GBK bytes, terminator
// included): names longer than this are cut on a character boundary when imported.
inline constexpr size_t kPriceTypeNameBytes = 15;
inline constexpr size_t kMarketTypeNameBytes = 25;

// ---- Price types -------------------------------------------------------------------------------
inline constexpr int kPriceTypeCount = 13;
inline constexpr int kPriceLast = 0;     // 最新价
inline constexpr int kPriceAsk1 = 1;     // 卖一价
inline constexpr int kPriceBid1 = 2;     // 买一价
inline constexpr int kPriceMarket = 3;   // 市价
inline constexpr int kPriceLimit = 12;   // 限价

inline constexpr const char* kPriceTypeMarketName = "市价";
inline constexpr const char* kPriceTypeLimitName = "限价";

// Code of a Chinese price-type name (exact match), -1 when it is none of the thirteen.
int PriceTypeCode(std::string_view name);
// Chinese name of a code; empty for an invalid code.
std::string PriceTypeName(int code);
// Display text in a language (2052 Chinese, 1033 English).
std::string PriceTypeDisplay(int code, int lang);
// Letter an order message carries for the price type ('a'..'m'); 0 for an invalid code.
char PriceTypeLetter(int code);

// ---- Market-order types ------------------------------------------------------------------------
inline constexpr int kMarketTypeCount = 7;
inline constexpr const char* kMarketTypeDefaultName = "最优五档成交剩余转撤销";  // code 0

// Code of a Chinese market-order type name: 0..6, 7 for any other text.
int MarketTypeCode(std::string_view name);
// Chinese name of codes 0..6; empty otherwise.
std::string MarketTypeName(int code);
std::string MarketTypeDisplay(int code, int lang);
// Market type code an order of this price type carries: the market type's code for 市价, 7 (a limit
// order, "231") for every other price type, whatever market type name the slice holds.
int OrderMarketTypeCode(std::string_view priceTypeName, std::string_view marketTypeName);

// ---- Cancel modes ------------------------------------------------------------------------------
inline constexpr int kCancelFullAuto = 0;  // 自动撤单自动补
inline constexpr int kCancelSemiAuto = 1;  // 自动撤单不补单
inline constexpr int kCancelManual = 2;    // 手动撤单

std::string CancelModeName(int code);  // Chinese name; empty for an invalid code
std::string CancelModeDisplay(int code, int lang);

// ---- Optimisation modes ------------------------------------------------------------------------
inline constexpr int kOptimizeTicks = 0;
inline constexpr int kOptimizePercent = 1;

std::string OptimizeUnitText(int mode);                 // "tick" / "%"
std::string OptimizeCaption(int mode, int lang);        // column caption of the mode

// ---- Directions --------------------------------------------------------------------------------
inline constexpr char kDirBuy = '0';
inline constexpr char kDirSell = '1';
inline constexpr char kDirCreditBuy = 'i';
inline constexpr char kDirCreditSell = 'j';

// Buy class: '0' and 'i'.
inline bool IsBuyDirection(char d) { return d == kDirBuy || d == kDirCreditBuy; }
// Padded display text of a direction ("买入    ", "    卖出", ... / "B  ", "  S", ...); empty for
// an unknown code.
std::string DirectionDisplay(char code, int lang);

// ---- States ------------------------------------------------------------------------------------
inline constexpr int kStateNeverStarted = 0;
inline constexpr int kStateRunning = 1;
inline constexpr int kStateStopped = -1;       // stopped by the engine
inline constexpr int kStateFinished = -2;      // last slice ended or everything traded
inline constexpr int kStateManualStop = -3;
inline constexpr int kStatePaused = -4;
inline constexpr int kStateAutoPaused = -5;

// State name of the log lines and tips. For -2 it is the "finished" text followed by
// `lastSliceEndText` (the clock text of m_lastSliceEnd); `oneKey` selects the one-key form.
// Log lines use the Chinese names in every language (lang 2052).
std::string StateName(int state, int lang, bool oneKey = false, const std::string& lastSliceEndText = "");
// Status line of the details view ("状      态:   正在运行"); Chinese only.
std::string StateStatusLine(int state);

// Command texts naming what caused a state change in the tips ("启动" / " Start", ...).
enum class StrategyCommand { kStart, kStop, kPause, kAutoPause };
std::string CommandText(StrategyCommand command, int lang);

}  // namespace twap
