// AccountBook: what the broker told us about the account and the market (shareholder accounts,
// positions, orders, funds, securities, quotations, fees, price steps) and the bookkeeping that ties
// strategy orders to the broker's order numbers.
//
// Contract:
// - Part of the Store (one per process, handed by reference); functions that only read or file
//   account and market data take an AccountBook.
// - The containers start empty; records never move once inserted; see account_containers.h for the
//   thread-safety of each container.
// - Single records written by a callback thread and read elsewhere (funds, inquiry answers) are
//   GuardedRecords: read them as copies. Counters read by several threads are atomics.
// - The account kind in use (stock or credit) chooses the containers Orders(), Positions() and
//   Securities() answer with.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gateway/account_containers.h"

namespace twap {

class AccountBook {
 public:
  AccountBook() = default;
  AccountBook(const AccountBook&) = delete;
  AccountBook& operator=(const AccountBook&) = delete;

  // True while the credit account is in use (set by the login's mode).
  std::atomic<bool> m_creditMode{false};

  // Shareholder accounts and positions.
  ShareholderList m_shareholders{AccountKind::kStock};
  ShareholderList m_creditShareholders{AccountKind::kCredit};
  PositionStore m_positions;
  PositionStore m_creditPositions;

  // Price-step tables: kind key -> (int -> row).
  void SetPriceTick(const std::string& kind, int index, const PriceTickRow& row);
  // A row of a price-tick answer: it replaces the row of its kind with the same range (every funds
  // refresh answers the whole table again), or is added after the kind's last row.
  void UpsertPriceTick(const PriceTickRow& row);
  std::optional<PriceTickRow> FindPriceTick(const std::string& kind, int index) const;
  std::vector<PriceTickRow> PriceTicksOf(const std::string& kind) const;
  size_t PriceTickKinds() const;

  // Funds and inquiry answers.
  GuardedRecord<FundRecord> m_fund;
  GuardedRecord<CreditFundRecord> m_creditFund;
  GuardedRecord<RealTimeMarginRecord> m_realTimeMargin;
  GuardedRecord<CreditInfoRecord> m_creditInfo;
  GuardedRecord<FastSystemFundBalance> m_jzFund;        // stock
  GuardedRecord<FastSystemFundBalance> m_creditJzFund;  // credit
  GuardedRecord<BankAccountFundRecord> m_bankFund;      // IsPresent(): the bank answer has arrived

  // Security maps, subscribed codes, maximum order volumes.
  SecurityStore m_securities;
  SecurityStore m_creditSecurities;
  SubscribedCodes m_subscribedCodes;
  std::atomic<int> m_maxCreditBuyVolume{0};
  std::atomic<int> m_maxCreditSellVolume{0};
  std::atomic<int> m_maxBuyVolume{0};
  std::atomic<int> m_maxSellVolume{0};

  OrderStore m_orders;
  OrderStore m_creditOrders;
  // Every order of the account today that the broker's books and this session's reports tell of,
  // whatever the tabs show (QryOldTrade): what strategies started again continue from.
  DayOrderBook m_dayOrders;
  DayOrderBook m_creditDayOrders;
  QuoteStore m_quotes;
  CommissionList m_commissions;
  CommissionList m_creditCommissions;
  RowList<ExchangeFeeRate> m_exchangeFees;
  RowList<ExchangeFeeRate> m_creditExchangeFees;
  TradeRowList m_tradeRows;
  // Set when every position had its share of snapshots; the views clear it when they redraw.
  std::atomic<int> m_quotesChanged{0};
  std::atomic<double> m_repoInTransit{0.0};
  GuardedMap<double> m_repoAnswers;  // request number -> rows added up so far (answers in flight)
  std::atomic<double> m_totalAssets{0.0};
  void AddRepoInTransit(double value);
  // Available funds of the account in use: the stock fund record (56) or the credit fund record
  // (48); none before that answer arrived.
  std::optional<double> AvailableFunds() const;

  // The containers of the account kind in use.
  OrderStore& Orders() { return m_creditMode ? m_creditOrders : m_orders; }
  DayOrderBook& DayOrders() { return m_creditMode ? m_creditDayOrders : m_dayOrders; }
  PositionStore& Positions() { return m_creditMode ? m_creditPositions : m_positions; }
  SecurityStore& Securities() { return m_creditMode ? m_creditSecurities : m_securities; }

  // Strategy bookkeeping shared by the dispatch thread, the report routing and the export.
  struct StrategySysId {
    std::string orderKey;
    int strategyId = 0;
  };
  GuardedMap<StrategySysId> m_strategySysIds;  // exchange order number -> order and strategy
  GuardedMap<int> m_placedOrderKeys;           // OrderKey -> -1 when sent, +2 per later report
  GuardedMap<int> m_refusedOrderKeys;          // OrderKey -> request number, refused at entry
  // Strategy order entries sent and not yet reported, by request number: a refusal whose callback
  // carries no record still finds its order (and its volume goes back to the offset).
  GuardedMap<OrderEntryRecord> m_entriesInFlight;

  // Every order and cancel the account sends (strategies, the ticket, the cancel dialog, the
  // position monitors) is noted once the broker's API took it; the hook (the desk's count against
  // the risk limits) gets the installed clock's time of the send. Any thread.
  // Setting returns the hook's registration; clearing removes the hook only while that registration
  // is the one in place (a newer hook stays).
  using RequestSentHook = std::function<void(int64_t sentAt)>;
  int SetRequestSentHook(RequestSentHook hook);
  void ClearRequestSentHook(int registration);
  void NoteRequestSent();

 private:
  std::mutex m_requestHookLock;
  RequestSentHook m_requestSentHook;
  int m_requestHookRegistration = 0;
  mutable std::mutex m_priceTickLock;
  std::map<std::string, std::map<int, PriceTickRow>, std::less<>> m_priceTicks;
};

}  // namespace twap
