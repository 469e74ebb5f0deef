/*
 * Translates between the numeric codes of price types, market types, cancel modes, directions,
 * states and commands and the texts shown or stored for them. Price and market types come from
 * tables whose row position is the code, so one table serves both directions; the rest are
 * switches. Display functions give English only for kLangEnglish and Chinese for any other
 * language value. A code outside the known ones yields an empty text instead of an error.
 */
#include "strategy/strategy_types.h"

#include "platform/string_table.h"

namespace twap {

namespace {

// The Chinese name is the key that PriceTypeCode matches, while the English one is only for
// display. A row's position is the code written to strategy files, so inserting or moving rows
// would change the meaning of saved files.
struct PriceTypeRow {
  const char* name;
  const char* english;
  char letter;
};

// Indexed by code; the order of the file codes.
constexpr PriceTypeRow kPriceTypes[kPriceTypeCount] = {
    {"最新价", "LastPrice", 'a'},  {"卖一价", "AskPrice1", 'c'}, {"买一价", "BidPrice1", 'b'},
    {"市价", "Market price", 'd'}, {"卖二价", "AskPrice2", 'f'}, {"买二价", "BidPrice2", 'e'},
    {"卖三价", "AskPrice3", 'h'},  {"买三价", "BidPrice3", 'g'}, {"卖四价", "AskPrice4", 'j'},
    {"买四价", "BidPrice4", 'i'},  {"卖五价", "AskPrice5", 'l'}, {"买五价", "BidPrice5", 'k'},
    {"限价", "Limit price", 'm'},
};

// Position is the code here too. The first entry matters most: the file export writes a market
// type only when the code is 0.
constexpr const char* kMarketTypes[kMarketTypeCount] = {
    "最优五档成交剩余转撤销", "最优五档成交剩余转限价", "本方最优", "对手方最优",
    "盘后定价交易",           "立即成交剩余转撤销",     "全额成交或撤销",
};

bool English(int lang) { return lang == kLangEnglish; }

}  // namespace

// The match is exact, with no trimming: "市价" gives 3, "限价" gives 12. Callers must expect -1, which
// is no valid index; the lookups below turn it into an empty text or letter 0.
int PriceTypeCode(std::string_view name) {
  for (int i = 0; i < kPriceTypeCount; ++i) {
    if (name == kPriceTypes[i].name) return i;
  }
  return -1;
}

std::string PriceTypeName(int code) {
  if (code < 0 || code >= kPriceTypeCount) return {};
  return kPriceTypes[code].name;
}

std::string PriceTypeDisplay(int code, int lang) {
  if (code < 0 || code >= kPriceTypeCount) return {};
  return English(lang) ? kPriceTypes[code].english : kPriceTypes[code].name;
}

char PriceTypeLetter(int code) {
  if (code < 0 || code >= kPriceTypeCount) return 0;
  return kPriceTypes[code].letter;
}

int MarketTypeCode(std::string_view name) {
  for (int i = 0; i < kMarketTypeCount; ++i) {
    if (name == kMarketTypes[i]) return i;
  }
  // One past the last listed name (0 to 6), unlike the -1 of PriceTypeCode.
  return 7;
}

int OrderMarketTypeCode(std::string_view priceTypeName, std::string_view marketTypeName) {
  // A market type counts only for market-price orders. A limit order that still carries the first
  // market type's name therefore yields kMarketTypeCount, not 0, and MarketTypeName turns that
  // into an empty text.
  if (priceTypeName != kPriceTypeMarketName) return kMarketTypeCount;
  return MarketTypeCode(marketTypeName);
}

std::string MarketTypeName(int code) {
  if (code < 0 || code >= kMarketTypeCount) return {};
  return kMarketTypes[code];
}

std::string MarketTypeDisplay(int code, int lang) {
  // Only the default type has an English twin of its own; the others show their Chinese name.
  if (code == 0 && English(lang)) return "FAK";
  return MarketTypeName(code);
}

std::string CancelModeName(int code) {
  switch (code) {
    case kCancelFullAuto: return "自动撤单自动补";
    case kCancelSemiAuto: return "自动撤单不补单";
    case kCancelManual: return "手动撤单";
    default: return {};
  }
}

std::string CancelModeDisplay(int code, int lang) {
  // Chinese comes from CancelModeName, so a new mode needs a case in both switches.
  if (!English(lang)) return CancelModeName(code);
  switch (code) {
    case kCancelFullAuto: return "Full-Auto";
    case kCancelSemiAuto: return "Semi-Auto";
    case kCancelManual: return "Manual";
    default: return {};
  }
}

std::string OptimizeUnitText(int mode) { return mode == kOptimizePercent ? "%" : "tick"; }

std::string OptimizeCaption(int mode, int lang) {
  if (mode == kOptimizePercent) return English(lang) ? "Optimize(RMB)" : "报价优化(元)";
  return English(lang) ? "Optimize ticks" : "报价优化价差";
}

// The blanks are part of the text: they put buys on the left and sells on the right. The short
// Chinese forms are padded to the width of the four-character credit ones, two characters plus
// four blanks.
std::string DirectionDisplay(char code, int lang) {
  bool en = English(lang);
  switch (code) {
    case kDirBuy: return en ? "B  " : "买入    ";
    case kDirSell: return en ? "  S" : "    卖出";
    case kDirCreditBuy: return en ? "CB  " : "融资买入";
    case kDirCreditSell: return en ? "  CS" : "融券卖出";
    default: return {};
  }
}

// oneKey and lastSliceEndText affect the finished state alone, where the end time is appended to
// the wording oneKey selects.
std::string StateName(int state, int lang, bool oneKey, const std::string& lastSliceEndText) {
  bool en = English(lang);
  switch (state) {
    case kStateNeverStarted: return en ? "Unstart" : "未启动";
    case kStateRunning: return en ? "Started" : "已启动";
    case kStateStopped: return en ? "stopped" : "已停止";
    case kStateFinished:
      return std::string(oneKey ? "时间片结束，一键撤补结束时间" : "时间片结束，策略结束时间") + lastSliceEndText;
    case kStateManualStop: return en ? "manual stop" : "手动停止";
    case kStatePaused: return en ? "Pause" : "暂停";
    case kStateAutoPaused: return en ? "Auto Pause" : "自动暂停";
    default: return {};
  }
}

// Takes no language and words some states differently from StateName, for example 正在运行 instead of
// 已启动 for a running strategy. An unknown state returns nothing at all, not even the prefix.
std::string StateStatusLine(int state) {
  const char* prefix = "状      态:   ";
  switch (state) {
    case kStateNeverStarted: return std::string(prefix) + "未启动";
    case kStateRunning: return std::string(prefix) + "正在运行";
    case kStateStopped: return std::string(prefix) + "已停止";
    case kStateFinished: return std::string(prefix) + "执行结束";
    case kStateManualStop: return std::string(prefix) + "手动终止";
    case kStatePaused: return std::string(prefix) + "手动暂停";
    case kStateAutoPaused: return std::string(prefix) + "自动暂停";
    default: return {};
  }
}

std::string CommandText(StrategyCommand command, int lang) {
  bool en = English(lang);
  switch (command) {
    case StrategyCommand::kStart: return en ? " Start" : "启动";
    case StrategyCommand::kStop: return en ? " Stop" : "停止";
    case StrategyCommand::kPause: return en ? " Pause" : "暂停";
    case StrategyCommand::kAutoPause: return en ? " Auto Pause" : "自动暂停";
  }
  // Reached only by a value outside the four commands; leaving out a default case lets compilers
  // warn when a new command is not handled.
  return {};
}

}  // namespace twap
