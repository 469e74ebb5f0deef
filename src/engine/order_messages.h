// The order a strategy hands to the dispatch, the strategy order row the orders view shows, and
// the texts shared by the order, cancel and report log lines.
//
// Ownership: a StrategyOrderMsg is a value, moved into the dispatch's queue. StrategyOrderRow
// values live in the desk's row map.
// Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gateway/api/broker_records.h"
#include "gateway/store_keys.h"  // OrderKeyOf

namespace twap {

struct StrategyOrderMsg {
  char exchange = 0;
  std::string code;         // without market prefix; a connect code keeps its leading "H"
  char direction = 0;
  double price = 0;
  int32_t volume = 0;
  std::string strategyText; // "%d" of the strategy number
  int32_t chaseNumber = 0;  // 0 for a scheduled order; request number of the chain's first order
  QuoteSnapshot quote{};    // the snapshot priced from; its phase character holds the price letter
  int32_t sliceIndex = 0;
  int64_t runNumber = 0;
  int32_t marketTypeCode = 7;
  int64_t handedAt = 0;     // when the strategy posted it (the benchmark trace's measure)
};

struct StrategyOrderRow {
  char exchange = 0;
  std::string code;         // a five-character code is stored as "H" + code
  std::string name;
  int32_t price = 0;        // thousandths
  int32_t volume = 0;
  std::string insertTime;
  char side = 0;
  int32_t requestId = 0;
  int32_t orderRef = 0;
  int32_t tradedVolume = 0;
  int64_t tradedAmount = 0; // hundredths of a yuan, rounded per trade
  int32_t cancelledVolume = 0;
  std::string note;
  int32_t chaseNumber = 0;
  int32_t marketTypeCode = 7;
  int32_t strategyId = 0;
};

// Condition characters (price kind, time condition, volume condition) of a market type code.
const char* ConditionChars(int marketTypeCode);
// Market type code from the three condition characters (7 for every limit order).
int MarketTypeFromConditions(char priceKind, char timeCondition, char volumeCondition);

// "SH", "SZ" or "BJ" by exchange character, "H" when the code has 5 characters, then the code.
std::string MarketCodeText(char exchange, const std::string& code);
// "%f" of the value cut to three decimals ("10.010000" -> "10.010").
std::string CutThree(double value);
// OrderKey text of front, session and reference.
std::string MakeOrderKey(int32_t front, int32_t session, int32_t orderRef);

// What the order lines show of a quote: its phase character (the price letter) and its eleven
// prices in the lines' order. A small copy for a line written later.
struct OrderLineQuote {
  char phase = 0;
  std::array<double, 11> prices{};
};
OrderLineQuote OrderLineQuoteOf(const QuoteSnapshot& q);

// The labelled quote prices of the order lines: "卖一价%.3f,买一价%.3f,最新价%.3f,..." (eleven prices).
std::string QuotePricesText(const QuoteSnapshot& q);
// Price-letter text followed by the labelled quote prices, as in the order lines; in credit mode the
// letter of 限价 adds no text.
std::string LetterAndQuoteText(const QuoteSnapshot& q, bool creditMode);
std::string LetterAndQuoteText(const OrderLineQuote& q, bool creditMode);

// Cancel request of the cancel check: a copy of the order's identifying fields with the strategy
// text in the remark.
OrderRecord MakeCancelRequest(const OrderRecord& order, int32_t strategyId);

}  // namespace twap
