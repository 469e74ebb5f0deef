/*
 * Converts record texts between GBK fields and UTF-8, builds trade list rows from trade reports,
 * and gives access to the quotation book by level number. The book functions share one constant
 * table of member pointers, so a level maps to its fields in a single place. Nothing here locks; a
 * caller working on a shared record must guard it.
 */
#include "gateway/api/broker_records.h"

#include <cstring>

#include "platform/gbk.h"

namespace twap {

std::string TextOfField(const char* field, size_t size) { return GbkFieldToUtf8(field, size); }

void SetTextField(char* field, size_t size, std::string_view utf8) { CopyToGbkField(field, size, utf8); }

TradeRow MakeTradeRow(const TradeRecord& trade) {
  TradeRow row{};
  // Copies all 13 bytes whatever they hold, so the last one is then forced to NUL, leaving at most
  // 12 bytes of text.
  std::memcpy(row.m_text, trade.m_text12, sizeof row.m_text);
  row.m_text[sizeof row.m_text - 1] = 0;
  row.m_exchange = trade.m_exchange;
  // The row's code field has 7 bytes against 31 in the report, so SetRaw keeps the first 6
  // characters.
  SetRaw(row.m_code, RawOf(trade.m_code));
  row.m_side = trade.m_side;
  SetRaw(row.m_orderSysId, RawOf(trade.m_orderSysId));
  SetRaw(row.m_tradeId, RawOf(trade.m_tradeId));
  row.m_orderRef = trade.m_orderRef;
  SetRaw(row.m_tradeTime, RawOf(trade.m_tradeTime));
  row.m_price = trade.m_price;
  row.m_volume = trade.m_volume;
  return row;
}

namespace {
// Member pointers are used because the book is not evenly laid out: level 1 has its prices at 192
// and 200 but its volumes at 264 and 272, while later levels alternate price and volume.
struct Level {
  double QuoteSnapshot::*bid;
  int64_t QuoteSnapshot::*bidVolume;
  double QuoteSnapshot::*ask;
  int64_t QuoteSnapshot::*askVolume;
};
constexpr Level kLevels[5] = {
    {&QuoteSnapshot::m_bidPrice1, &QuoteSnapshot::m_bidVolume1, &QuoteSnapshot::m_askPrice1, &QuoteSnapshot::m_askVolume1},
    {&QuoteSnapshot::m_bidPrice2, &QuoteSnapshot::m_bidVolume2, &QuoteSnapshot::m_askPrice2, &QuoteSnapshot::m_askVolume2},
    {&QuoteSnapshot::m_bidPrice3, &QuoteSnapshot::m_bidVolume3, &QuoteSnapshot::m_askPrice3, &QuoteSnapshot::m_askVolume3},
    {&QuoteSnapshot::m_bidPrice4, &QuoteSnapshot::m_bidVolume4, &QuoteSnapshot::m_askPrice4, &QuoteSnapshot::m_askVolume4},
    {&QuoteSnapshot::m_bidPrice5, &QuoteSnapshot::m_bidVolume5, &QuoteSnapshot::m_askPrice5, &QuoteSnapshot::m_askVolume5},
};
// Must pass before kLevels is indexed: level 5 reads entry 4, while 0 and 6 would fall outside the
// table.
bool ValidLevel(int level) { return level >= 1 && level <= 5; }
}  // namespace

double BidPrice(const QuoteSnapshot& q, int level) { return ValidLevel(level) ? q.*kLevels[level - 1].bid : 0.0; }
double AskPrice(const QuoteSnapshot& q, int level) { return ValidLevel(level) ? q.*kLevels[level - 1].ask : 0.0; }
int64_t BidVolume(const QuoteSnapshot& q, int level) { return ValidLevel(level) ? q.*kLevels[level - 1].bidVolume : 0; }
int64_t AskVolume(const QuoteSnapshot& q, int level) { return ValidLevel(level) ? q.*kLevels[level - 1].askVolume : 0; }
void SetBid(QuoteSnapshot& q, int level, double price, int64_t volume) {
  if (!ValidLevel(level)) return;
  q.*kLevels[level - 1].bid = price;
  q.*kLevels[level - 1].bidVolume = volume;
}
void SetAsk(QuoteSnapshot& q, int level, double price, int64_t volume) {
  if (!ValidLevel(level)) return;
  q.*kLevels[level - 1].ask = price;
  q.*kLevels[level - 1].askVolume = volume;
}

}  // namespace twap
