// The broker interfaces over a standard FIX 4.4 sell side: one that speaks only the messages and
// fields FIX 4.4 defines (no channels, no user-defined messages or tags). The client's connection
// uses it when the counterparty's Logon answer announces none of our extras.
//
// Contract:
// - Request turns one request of a channel into the standard messages to send (NewOrderSingle,
//   OrderCancelRequest, OrderMassStatusRequest, RequestForPositions, CollateralInquiry,
//   SecurityListRequest, MarketDataRequest) and the answers given at once without the wire: the
//   channel's opening (the FIX Logon stands for the front), the interfaces' login and logout (the
//   FIX Logon's Username and Password stand for them), the queries FIX 4.4 has no message for
//   (an empty answer, logged once per query).
// - Incoming turns a received message into the callbacks it means: ExecutionReports of every
//   ExecType into order reports (and trade reports for fills), OrderCancelReject into the cancel's
//   answer, the query answers into their rows. A refusal of any kind (session Reject,
//   BusinessMessageReject, ExecType 8, OrderCancelReject, a query's negative acknowledgement) is
//   logged with the counterparty's reason; a refused query is an empty answer, a refused order
//   the order entry's error answer, a refused cancel the cancel's error answer.
// - Expire answers a query nobody answered within the query timeout with an empty answer, logged.
// - Orders and reports are matched by ClOrdID (our order reference), OrigClOrdID and OrderID.
// Thread safety: every function may be called from any thread (one lock inside).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fix_adapter/broker_call.h"
#include "fix_wire/fix_message.h"

namespace twap::fix {

// The error number of a refusal by a standard sell side (its reason is in the text).
inline constexpr int kStandardRefusal = 0x3001;

struct StandardOutgoing {
  FixMessage message;
  int pending = 0;  // the pending request it answers to (0: none)
};

struct StandardOutcome {
  std::vector<StandardOutgoing> send;
  std::vector<BrokerCall> answers;  // for their channels, in order
  std::vector<std::string> logLines;
};

class StandardDialect {
 public:
  // `queryTimeoutMs`: real milliseconds a query waits for its answer.
  explicit StandardDialect(int64_t queryTimeoutMs) : m_queryTimeoutMs(queryTimeoutMs) {}

  void Request(const BrokerCall& call, int64_t nowRealMs, StandardOutcome* out);
  // After the send of a message of Request: its sequence number, or the send failed (the pending
  // request is forgotten).
  void Sent(int pending, int seqNum);
  void Unsent(int pending);
  void Incoming(const FixMessage& message, StandardOutcome* out);
  void Expire(int64_t nowRealMs, StandardOutcome* out);
  // The earliest deadline of a query waiting, INT64_MAX when none.
  int64_t NextDeadline() const;

 private:
  struct Pending {
    BrokerMethod method = BrokerMethod::kOpenChannel;
    BrokerApiKind api = BrokerApiKind::kStockTrader;
    int channel = 0;
    int requestId = 0;
    std::string messageType;
    std::string id;  // ClOrdID, PosReqID, CollInquiryID, SecurityReqID, MassStatusReqID
    int seqNum = 0;
    int64_t deadlineMs = 0;  // queries: when an empty answer is given
    int rows = 0;            // rows answered so far
    std::string record;      // orders and cancels: the request's record
  };
  struct Order {
    int channel = 0;
    BrokerApiKind api = BrokerApiKind::kStockTrader;
    int requestId = 0;
    std::string entry;  // OrderEntryRecord
    std::string orderId;
    int64_t cumQty = 0;
    double amount = 0;
    char status = 0;
    std::string insertTime;
  };

  int AddPendingLocked(Pending pending);
  void AnswerEmptyLocked(const Pending& pending, const std::string& why, StandardOutcome* out);
  void RefusedLocked(const Pending& pending, const std::string& reason, StandardOutcome* out);
  void ExecutionReportLocked(const FixMessage& m, StandardOutcome* out);
  void OrderQueryRowLocked(const FixMessage& m, Pending& pending, bool* done, StandardOutcome* out);
  void CancelRejectLocked(const FixMessage& m, StandardOutcome* out);
  void RejectLocked(const FixMessage& m, StandardOutcome* out);
  void PositionsLocked(const FixMessage& m, StandardOutcome* out);
  void CollateralLocked(const FixMessage& m, StandardOutcome* out);
  void SecurityListLocked(const FixMessage& m, StandardOutcome* out);
  void SnapshotLocked(const FixMessage& m, StandardOutcome* out);
  void IncrementalLocked(const FixMessage& m, StandardOutcome* out);
  Pending* FindPendingLocked(const std::string& type, const std::string& id);
  void ErasePendingLocked(int key);
  // The order a ClOrdID names: an order's own or one of its cancels'.
  Order* OrderOfLocked(const std::string& clOrdId, std::string* orderClOrdId);

  const int64_t m_queryTimeoutMs;
  mutable std::mutex m_mu;
  int m_lastPending = 0;
  std::map<int, Pending> m_pending;
  std::map<std::string, Order> m_orders;          // by ClOrdID
  std::map<std::string, std::string> m_cancels;   // cancel ClOrdID -> the order's ClOrdID
  std::map<std::string, std::string> m_orderIds;  // OrderID -> ClOrdID
  std::set<std::string> m_execIds;                // fills already reported
  std::map<std::string, int> m_marketDataRequests;        // MDReqID -> channel
  std::map<std::string, int> m_marketDataSymbols;         // Symbol -> channel
  std::map<std::string, BrokerCall> m_books;              // Symbol -> the last quote given, changed by X
  std::set<std::string> m_toldUnserved;           // queries logged once as not served
  int m_lastId = 0;
  int m_frontId = 1;
  int m_sessionId = 0;
  std::string m_account;
};

}  // namespace twap::fix
