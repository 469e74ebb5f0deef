// The core of the simulated broker: accounts at the broker's counter and the exchange's books
// for one scenario. It checks and matches orders, keeps funds, frozen funds, fees and positions
// (shares bought today are not sellable today), runs the quote models and the fault schedule in
// the order of their times, and reports every change to its sink.
//
// Time: the exchange never reads the clock. Requests carry the time they happen at; RunUntil
// moves the day forward and handles every due event (faults, then timed events, then snapshots at
// one time) at its own scheduled time, so the same scenario, seed and request times always give
// the same day. Callers run RunUntil(now) before a request so the books are current.
//
// Reports: an accepted order is reported with status '2' and its exchange order number, each fill
// as an order report ('3' part traded, '4' all traded) followed by a trade report with its own
// trade number, a cancel as '5' (part traded) or '6'; an order the exchange refuses as '7'.
// Counter refusals (funds, shares, lots, maxima, refused-order faults) are returned by PlaceOrder
// and produce no report. While a delay fault is active reports are held back; reports never
// overtake each other.
//
// Thread safety: none. SimBroker serialises every call under its lock; the sink is called from
// inside these calls and must not call back into the exchange.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "sim/matching.h"
#include "sim/quote_model.h"
#include "sim/scenario.h"
#include "sim/trading_phases.h"

namespace twap::sim {

// Error numbers of refusals (the texts say what happened).
enum SimError : int {
  kOk = 0,
  kErrNotLoggedIn = 1001,
  kErrLogin = 1002,
  kErrWrongFront = 1003,
  kErrUnknownSecurity = 1010,
  kErrShareholder = 1011,
  kErrSide = 1012,
  kErrVolume = 1013,
  kErrLot = 1014,
  kErrAboveMaximum = 1015,
  kErrPrice = 1016,
  kErrFunds = 1017,
  kErrShares = 1018,
  kErrRefusedByFault = 1019,
  kErrOrderNotFound = 1020,
  kErrOrderFinished = 1021,
  kErrDuplicateRef = 1022,
  kErrCancelWindow = 1023,
  kErrTransfer = 1030,
  kErrFrontDown = 1040,
};

struct Status {
  int code = kOk;
  std::string text;
  bool ok() const { return code == kOk; }
};

struct SimOrder {
  int64_t seq = 0;  // arrival order
  std::string accountId;
  bool credit = false;
  int frontId = 0;
  int sessionId = 0;
  int orderRef = 0;
  int requestId = 0;
  char exchange = '1';
  std::string code;
  std::string marketKey;
  std::string investor;
  std::string shareholder;
  char side = '0';  // '0' buy, '1' sell, 'i' credit buy, 'j' credit sell
  char priceKind = '2';
  char timeCond = '3';
  char volCond = '1';
  double price = 0;
  int volume = 0;
  int traded = 0;
  double tradedAmount = 0;
  char status = '2';
  std::string statusText;
  std::string sysId;  // exchange order number
  std::string insertTime;
  std::string cancelTime;
  std::string updateTime;
  std::string remark;
  int userInt = 0;
  double fundsAfter = 0;  // available funds after the latest change of this order
  // Counter bookkeeping.
  double frozenLeft = 0;       // buy: funds still frozen for this order
  double commissionPaid = 0;
  bool resting = false;        // waits in the book at restPrice
  double restPrice = 0;
  bool released = false;       // frozen funds or shares given back

  bool IsBuy() const { return side == '0' || side == 'i'; }
  bool Finished() const { return status == '4' || status == '5' || status == '6' || status == '7'; }
  int Leaves() const { return volume - traded; }
};

struct SimTrade {
  std::string accountId;
  bool credit = false;
  std::string tradeId;
  std::string sysId;
  int frontId = 0;
  int sessionId = 0;
  int orderRef = 0;
  char exchange = '1';
  std::string code;
  std::string investor;
  std::string shareholder;
  std::string remark;
  char side = '0';
  double price = 0;
  int volume = 0;
  double fee = 0;
  std::string time;
};

struct SimPosition {
  std::string marketKey;
  char exchange = '1';
  std::string code;
  std::string name;
  int64_t balance = 0;
  int64_t sellable = 0;
  int64_t frozen = 0;       // held by live sell orders
  int64_t boughtToday = 0;
  int64_t soldToday = 0;
  double cost = 0;          // total cost
};

struct SimAccount {
  AccountSpec spec;
  double available = 0;
  double frozen = 0;
  double bank = 0;
  double fast = 0;
  double fees = 0;  // paid today
  double deposited = 0;  // moved in today (transfers '7' and '2')
  double withdrawn = 0;  // moved out today (transfers '6' and '3')
  std::map<std::string, SimPosition> positions;  // by market key
  std::map<std::string, int64_t> lending;        // credit: shares that may still be sold short
  int maxOrderRef = 0;
};

struct OrderRequest {
  std::string accountId;
  bool credit = false;
  int frontId = 0;
  int sessionId = 0;
  int requestId = 0;
  int orderRef = 0;
  char exchange = '1';
  std::string code;
  std::string investor;
  std::string shareholder;
  char side = '0';
  char priceKind = '2';
  char timeCond = '3';
  char volCond = '1';
  double price = 0;
  int volume = 0;
  std::string remark;
  int userInt = 0;
};

struct CancelRequest {
  std::string accountId;
  int frontId = 0;
  int sessionId = 0;
  int orderRef = 0;
  std::string sysId;
};

class ExchangeSink {
 public:
  virtual ~ExchangeSink() = default;
  virtual void OnOrderReport(const SimOrder& order) = 0;
  virtual void OnTradeReport(const SimTrade& trade) = 0;
  virtual void OnSnapshot(const SecuritySpec& security, const Book& book, int64_t ticks) = 0;
  virtual void OnFrontDown(Front front, int reason) = 0;
  virtual void OnFrontUp(Front front) = 0;
  // The requests that change the day, before they are handled, with the time RunUntil had brought
  // the day to (RanUntil) and their own time: handled again in the same order against the same
  // scenario they give the same day (the journal of a day that survives a restart).
  virtual void OnOrderRequest(const OrderRequest&, int64_t /*ranUntil*/, int64_t /*now*/) {}
  virtual void OnCancelRequest(const CancelRequest&, int64_t /*ranUntil*/, int64_t /*now*/) {}
  virtual void OnTransferRequest(const std::string& /*accountId*/, char /*kind*/, double /*amount*/,
                                 int64_t /*ranUntil*/, int64_t /*now*/) {}
};

// Reason of a scheduled disconnection.
inline constexpr int kDisconnectReason = 4097;

class SimExchange {
 public:
  // `dayStartTicks`: local midnight of the simulated day; `nowTicks`: when the day is opened.
  SimExchange(Scenario scenario, int64_t dayStartTicks, int64_t nowTicks, ExchangeSink* sink);
  ~SimExchange();

  const Scenario& scenario() const { return m_scenario; }
  int64_t dayStartTicks() const { return m_dayStart; }
  // "YYYYMMDD" of the simulated day.
  const std::string& TradingDay() const { return m_tradingDay; }

  // Handles every event due at or before `ticks`, each at its own time.
  void RunUntil(int64_t ticks);
  // The latest time RunUntil was given (INT64_MIN before the first call).
  int64_t RanUntil() const { return m_ranUntil; }
  // Time of the next event (INT64_MAX when none is left today).
  int64_t NextEventTicks() const;

  // Login check (constant-time password compare); `credit` names the front kind.
  Status CheckLogin(const std::string& accountId, const std::string& password, bool credit) const;
  bool FrontUp(Front front) const;
  // A trading login under a refuse_login fault: the refusal it takes (ok when none is pending).
  Status TakeLoginFault();
  // The fault pending for the next request of a named query (query_error, drop_answer), taken.
  enum class QueryFault { kNone, kError, kDrop };
  QueryFault TakeQueryFault(const std::string& query, std::string* text);

  // Order entry at `now`; a refusal at the counter is returned (no report). An order reference
  // already used in the same front and session is refused.
  Status PlaceOrder(const OrderRequest& request, int64_t now);
  Status CancelOrder(const CancelRequest& request, int64_t now);

  // Money moves: kind '7' bank -> account, '6' account -> bank, '2' fast system -> account,
  // '3' account -> fast system.
  Status Transfer(const std::string& accountId, char kind, double amount);

  // Largest volume of one order for that side at `price` (0: the last price).
  int MaxOrderVolume(const std::string& accountId, char exchange, const std::string& code, char side, double price) const;

  SimAccount* Account(const std::string& accountId);
  const SimAccount* Account(const std::string& accountId) const;
  std::vector<const SimOrder*> Orders(const std::string& accountId) const;
  std::vector<SimTrade> Trades(const std::string& accountId) const;
  // The latest published book of a security (null before its first snapshot).
  const Book* Published(const std::string& marketKey) const;
  // Published book, or the starting book before the first snapshot.
  Book CurrentBook(const std::string& marketKey) const;
  // Whether a stale fault holds the security's snapshots back at `ticks`.
  bool FeedStale(const std::string& marketKey, int64_t ticks) const;
  // Trading phase of a security at `ticks`.
  char PhaseAt(const std::string& marketKey, int64_t ticks) const;
  // Total value of the account's positions at the latest prices.
  double MarketValue(const std::string& accountId) const;

 private:
  struct SecurityState;
  struct TimedEvent;

  int64_t MsOfDay(int64_t ticks) const { return (ticks - m_dayStart) / 10'000; }
  int64_t TicksOf(int64_t msOfDay) const { return m_dayStart + msOfDay * 10'000; }
  std::string TimeText(int64_t ticks) const;
  bool InPublishWindow(const SecuritySpec& s, int64_t msOfDay) const;
  int64_t NextSnapshotMs(SecurityState& st, int64_t afterMs) const;
  void FireFault(const FaultSpec& fault, int64_t ticks);
  // Takes a front down for the fault's duration and brings it up again when no later fault holds it.
  void DisconnectFront(const FaultSpec& fault, int64_t ticks);
  // The steps of PlaceOrder: the counter's checks, the accepted order, the exchange's checks and
  // the matching of a market order.
  Status CounterRefusal(const OrderRequest& req, SimAccount& acc, const SecuritySpec& spec, double* freeze);
  SimOrder& AcceptOrder(const OrderRequest& req, SimAccount& acc, const SecuritySpec& spec, double freeze, int64_t now);
  std::string ExchangeRefusal(const OrderRequest& req, const SecuritySpec& spec, const SecurityState& st, char phase,
                              int64_t now) const;
  void MatchMarketOrder(SimOrder& order, const OrderRequest& req, const SecuritySpec& spec, SecurityState& st,
                        int64_t now);
  // Puts the order's rest into the book at `price`.
  void RestOrder(SimOrder& order, SecurityState& st, double price);
  // Ends an order not fully filled: cancelled after a partial fill ('5') or wholly ('6').
  void CancelUnfilled(SimOrder& order, int64_t now);
  void PublishSnapshot(SecurityState& st, int64_t ticks);
  // The call auction at 09:25 or 15:00: one price for the collected orders, then its snapshot.
  void RunAuction(SecurityState& st, int64_t ticks);
  void Deliver(SecurityState& st, int64_t ticks);
  void MatchResting(SecurityState& st, int64_t ticks);
  // Matches an order against the working book of its security; `levels` and `limit` as in TakeLiquidity.
  void Execute(SimOrder& order, SecurityState& st, double limit, int levels, int64_t ticks);
  void ApplyFill(SimOrder& order, const SecuritySpec& spec, double price, int64_t volume, int64_t ticks);
  // The steps of ApplyFill: the fill's fee (commission on the order's whole traded amount less what
  // it paid already, which the order then records; transfer fee; stamp tax on sells), the account's
  // money and position, and the trade's record and report.
  double ChargeFillFee(SimOrder& order, double amount) const;
  void SettleFill(SimOrder& order, SimAccount& acc, const SecuritySpec& spec, double amount, double fee,
                  int64_t volume, int leavesBefore);
  void RecordTrade(const SimOrder& order, double price, int64_t volume, double fee, int64_t ticks);
  // A trade as the day keeps it: what is the trade's own, the rest read from its order (which never
  // changes the fields a trade repeats once it is accepted).
  struct KeptTrade {
    const SimOrder* order = nullptr;
    int64_t number = 0;
    int64_t ticks = 0;
    double price = 0;
    double fee = 0;
    int volume = 0;
  };
  SimTrade TradeOf(const KeptTrade& kept) const;
  void EndOrder(SimOrder& order, char status, const std::string& text, int64_t ticks);
  void ReleaseOrder(SimOrder& order);
  // The order an order reference names (references are unique per front and session), or null.
  SimOrder* FindOrder(const std::string& accountId, int frontId, int sessionId, int orderRef);
  void Schedule(int64_t ticks, std::function<void()> fn);
  void EmitOrder(const SimOrder& order, int64_t ticks);
  void EmitTrade(const SimTrade& trade, int64_t ticks);
  void Emit(int64_t ticks, std::function<void()> deliver);
  double Commission(double amount) const;
  SecurityState* State(const std::string& marketKey);
  const SecurityState* State(const std::string& marketKey) const;

  Scenario m_scenario;
  int64_t m_dayStart;
  int64_t m_now;  // time of the event being handled (or of the last RunUntil)
  int64_t m_ranUntil = INT64_MIN;
  ExchangeSink* m_sink;
  std::string m_tradingDay;

  std::vector<std::unique_ptr<SecurityState>> m_securities;
  std::unordered_map<std::string, SecurityState*> m_securityIndex;  // by market key
  std::map<std::string, SimAccount> m_accounts;
  std::vector<std::unique_ptr<SimOrder>> m_orders;
  // The orders by account, front, session and order reference (the first order keeps a key).
  using OrderIndexKey = std::tuple<std::string, int, int, int>;
  std::map<OrderIndexKey, SimOrder*> m_orderIndex;
  // The orders by exchange order number (unique in the day), and each account's orders and trades
  // in arrival order: no request looks through the whole day.
  std::unordered_map<std::string, SimOrder*> m_ordersBySysId;
  std::unordered_map<std::string, std::vector<const SimOrder*>> m_accountOrders;
  std::unordered_map<std::string, std::deque<KeptTrade>> m_accountTrades;
  int64_t m_orderSeq = 0;
  int64_t m_nextSysId = 1;
  int64_t m_nextTradeId = 1;

  size_t m_nextFault = 0;
  std::multimap<std::pair<int64_t, uint64_t>, std::function<void()>> m_timed;
  uint64_t m_timedSeq = 0;

  // Fault state.
  int m_refuseOrders = 0;
  std::string m_refuseOrdersText;
  int m_refuseCancels = 0;
  std::string m_refuseCancelsText;
  int64_t m_delayMs = 0;
  int64_t m_delayUntil = 0;
  int64_t m_lastReportDue = 0;
  int m_refuseLogins = 0;
  std::string m_refuseLoginText;
  std::map<std::string, std::pair<QueryFault, std::string>> m_queryFaults;  // query -> fault, text
  int64_t m_duplicateUntil = 0;  // reports are given twice until then
  bool m_frontDown[4] = {false, false, false, false};
  int64_t m_frontUpAt[4] = {0, 0, 0, 0};
};

}  // namespace twap::sim
