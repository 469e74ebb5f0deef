// Conversions between the simulated exchange's own values and the broker records of gateway/api.
//
// Fields the system names are filled as the records define them. Fields whose roles the system
// leaves open are filled by the simulated broker as follows (the views show them as received):
// - FundRecord / CreditFundRecord: 48 frozen cash, 56 available, 80 frozen commission (0),
//   88 commission and fees paid today, 96 withdrawn today, 112 deposited today, 128 the cash
//   balance (available + frozen); credit: 40 credit line, 200 market value of the positions,
//   208 financing in use, 224 total assets.
// - PositionRecord: 176 market value, 184 last price, 192 bought today, 196 sold today,
//   216 balance at the start of the day.
// - SecurityRecord: the name at 122 and at 41 for both accounts; the STAR type character is '*'
//   on the stock front and 'i' on the credit front.
// - OrderRecord: the second status code repeats the status.
// - TradeRecord: the text at 12 is the shareholder account.
//
// Pure functions; texts are converted to GBK at this boundary.
#pragma once

#include <string>

#include "gateway/api/broker_records.h"
#include "sim/sim_exchange.h"

namespace twap::sim {

OrderRecord ToOrderRecord(const SimOrder& order);
TradeRecord ToTradeRecord(const SimTrade& trade);
QuoteSnapshot ToQuoteSnapshot(const SecuritySpec& security, const Book& book, const std::string& tradingDay,
                              const std::string& updateTime);
SecurityRecord ToSecurityRecord(const SecuritySpec& security, bool creditFront);
PositionRecord ToPositionRecord(const SimPosition& position, int64_t startBalance, double lastPrice);
FundRecord ToFundRecord(const SimAccount& account);
CreditFundRecord ToCreditFundRecord(const SimAccount& account, double marketValue);
// Frozen cash, net assets and the maintenance ratio (total assets over debt in percent, 0 without debt).
CreditInfoRecord ToCreditInfoRecord(const SimAccount& account, double marketValue);
RspInfo MakeRspInfo(int errorId, const std::string& utf8Text);

}  // namespace twap::sim
