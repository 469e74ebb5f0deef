// The rules of the manual order ticket that need no window: the volume in Chinese numerals, the
// price format, the maximum buy and reverse repurchase figures, the price and volume steps (also
// with the connect price-step tables), the checks before an order, the market-order confirmation
// and the sending of a ticket order with its log line.
//
// Contract: pure functions unless they take the store (then they read or send through it).
// SendTicketOrder calls the trader API of the mode in use and may run on any thread, but the ticket
// calls it on the GUI thread. Errors come back as message numbers of the string table; nothing
// throws.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/api/broker_records.h"
#include "platform/message_box.h"

namespace twap {

class AccountBook;
class Store;

// One row of a connect price-step table: between `lower` and `upper` prices move by `step`.
struct ConnectStepRow {
  double lower = 0;
  double upper = 0;
  double step = 0;
};

// "一十万零一十" for "100010"; empty for an empty text. `digits` holds decimal digits only.
std::string VolumeInChineseNumerals(std::string_view digits);

// The decimals of the security's prices (PriceDecimalsOfTick of its step); 2 without security.
int PriceDecimalsOf(const SecurityRecord* security);
// The same for the security under `codeKey` in the store's security map of the mode in use.
int PriceDecimalsOfCodeKey(AccountBook& store, std::string_view codeKey);

// A Shanghai code beginning with "204" or a Shenzhen code beginning with "1318".
bool IsReverseRepoCode(char exchange, std::string_view code);

// Texts of the max-buy and max-sell statics after a price change. Reverse repurchase codes: max
// sell is the number of lots the funds allow (Shanghai 100,000 a lot counted in 1000s, Shenzhen
// 1,000 a lot counted in 10s) and max buy is empty; other codes: max buy from the funds and the
// price with the fee margin 1.0003, in hundreds; max sell the sellable volume.
struct MaxFigures {
  std::string maxBuy;
  std::string maxSell;
};
MaxFigures ComputeMaxFigures(char exchange, std::string_view code, double funds, double price, int sellable);

// Volume step: nothing (nullopt) without a security; volume ± lot, never below 0; an empty volume
// becomes "0" in stock mode and stays empty in credit mode.
std::optional<std::string> StepVolumeText(const std::string& volume, int lot, bool up, bool hasSecurity,
                                          bool credit);
// Price step by the security's price step, held at the upper (up) or lower (down) limit when that
// limit is above 0.0005; a result within 0.00005 of the limit, or beyond it, becomes the limit. A
// step down never goes below 0.
double StepPrice(double price, double step, bool up, double upperLimit, double lowerLimit);
// Connect securities: the step of the row holding the price (up: lower <= price < upper; down:
// lower < price <= upper); nullopt when no row holds it.
std::optional<double> ConnectStep(const std::vector<ConnectStepRow>& rows, double price, bool up);
// The connect price-step table of a security type character, read from the store.
std::vector<ConnectStepRow> ConnectStepRows(const AccountBook& store, char securityType);

// Checks of every order button, first failure wins.
enum class TicketFocus { kNone, kCode, kPrice, kVolume };
struct TicketInput {
  std::string code, price, volume;
  bool credit = false;
  bool hasSecurity = false;
  bool hasShareholder = false;  // a shareholder account for the exchange
};
struct TicketCheck {
  bool ok = true;
  int messageId = 0;  // 0: no message box
  MsgIcon icon = MsgIcon::kNone;
  TicketFocus focus = TicketFocus::kNone;
  bool markUnknown = false;  // the name static shows "未知"
};
TicketCheck CheckTicketOrder(const TicketInput& input);

// Market orders: a price below 0.00005 asks message 362 (Yes/No).
bool NeedsMarketConfirmation(double price);
// The answer to 362: No gives 363 (no order); Yes makes a market order, except for a reverse
// repurchase code (364, no order).
struct MarketDecision {
  bool send = false;
  int messageId = 0;
  TicketFocus focus = TicketFocus::kNone;
};
MarketDecision DecideMarketOrder(bool yes, bool reverseRepo);

enum class TicketButton { kBuy, kSell, kCreditBuy, kCreditSell, kOddLotSell };
struct TicketOrder {
  TicketButton button = TicketButton::kBuy;
  bool credit = false;
  char exchange = '0';
  std::string code;
  double price = 0;
  int volume = 0;
  bool market = false;
};
struct TicketSendResult {
  bool sent = false;       // InsertOrder was called
  int result = 0;          // its result (-1 when there is no API object)
  int messageId = 0;       // a box to show (273 or 365), 0 for none
  int orderRef = 0;
  char side = 0;
  bool clearFields = false;
  std::string logLine;     // the complete log line (also appended to the log)
};
// Builds and sends the order (stock or credit trader API), records the OrderKey in
// m_placedOrderKeys when it was sent, appends the log line.
TicketSendResult SendTicketOrder(Store& store, const TicketOrder& order);
// The log line of a ticket order (stamp included).
std::string TicketOrderLogLine(const char* request, char exchange, const std::string& code, int volume, double price,
                               int orderRef, int result);

// Sends the maximum-volume queries of a price (stock: side '0'; credit: 'i' then 'j'), only while
// the trading session is logged in. Returns the number of queries sent.
int SendMaxVolumeQueries(Store& store, char exchange, const std::string& code, double price);

// Available funds for the max-buy figure: stock fund record (56) or credit fund record (48).
double TicketFunds(const AccountBook& store);

}  // namespace twap
