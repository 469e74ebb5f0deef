// The broker interfaces over a standard FIX 4.4 sell side: what our requests become on the wire
// (only standard fields, the ones FIX 4.4 requires present) and what the sell side's answers of
// every kind become for the program: order states from each ExecType, fills once, refusals of
// every kind answered and logged, queries refused or unanswered taken as empty.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fix_adapter/standard_dialect.h"

namespace twap::fix {
namespace {

// Drives a StandardDialect directly, with no session or socket: broker calls go in through
// Request, hand-built sell-side messages through Incoming, and time is a plain number given to
// Request and Expire. Each of these appends to a StandardOutcome, which holds the messages to
// send, the answers for the program and the log lines. The dialect remembers what was asked, so a
// test must first log in and send its order or query before an incoming message can be matched to
// it. Sent ties a sent message to its sequence number, which session-level refusals quote. The
// channel below is put on the requests and expected back on reports and quotes.
constexpr int kChannel = 3;

FixMessage Message(const std::string& type, std::vector<FixField> fields) {
  FixMessage m;
  m.type = type;
  m.fields = std::move(fields);
  return m;
}

// Builds a call without a record: queries go out as they are, while logins, orders and cancels
// must add theirs with SetRecord. The trader interface is preset, so a market data call has to
// change `api` itself.
BrokerCall Request(BrokerMethod method, int requestId) {
  BrokerCall call;
  call.api = BrokerApiKind::kStockTrader;
  call.channel = kChannel;
  call.method = method;
  call.requestId = requestId;
  return call;
}

// googletest builds a new fixture for each test, so no order or query carries over between tests.
// Within one test the dialect keeps its state, which is why orders there use different references.
class StandardDialectTest : public ::testing::Test {
 protected:
  // The login is answered by the dialect itself with nothing put on the wire. The size is
  // asserted, not just expected, because the next step reads answers[0]. The response is kept for
  // its front and session ids, which name this login's orders in later records.
  void SetUp() override {
    LoginRecord login{};
    SetRaw(login.m_account, "100001");
    BrokerCall call = Request(BrokerMethod::kUserLogin, 1);
    SetRecord(call, &login);
    StandardOutcome out;
    dialect.Request(call, 0, &out);
    ASSERT_EQ(out.answers.size(), 1u);
    ASSERT_TRUE(out.send.empty());
    response = RecordOf<LoginResponse>(out.answers[0]);
  }

  // Sends a limit buy of 1,000 SH600000 at 10.5 with order reference `ref`; the message it sent.
  FixMessage Order(int ref, int requestId = 7, int seqNum = 10) {
    OrderEntryRecord e{};
    e.m_exchange = kExchangeShanghai;
    SetRaw(e.m_investorId, "100001");
    SetRaw(e.m_shareholderId, "A100001");
    SetRaw(e.m_code, "600000");
    e.m_side = kSideBuy;
    e.m_price = 10.5;
    e.m_volume = 1000;
    e.m_priceKind = '2';
    e.m_timeCondition = '3';
    e.m_volumeCondition = '1';
    e.m_orderRef = ref;
    BrokerCall call = Request(BrokerMethod::kInsertOrder, requestId);
    SetRecord(call, &e);
    StandardOutcome out;
    dialect.Request(call, 0, &out);
    EXPECT_TRUE(out.answers.empty());
    EXPECT_EQ(out.send.size(), 1u);
    // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so
    // an empty send list has to be caught here before send[0] is read.
    if (out.send.empty()) return FixMessage{};
    // Records the message as sent under `seqNum`, so that a Reject quoting that number in tag 45
    // finds this order. Execution reports are matched by tag 11 instead, so tests of those can
    // leave the default 10 for several orders.
    dialect.Sent(out.send[0].pending, seqNum);
    return out.send[0].message;
  }

  // A new outcome for each message, so the counts a test checks belong to that message alone.
  StandardOutcome In(const FixMessage& m) {
    StandardOutcome out;
    dialect.Incoming(m, &out);
    return out;
  }

  // The argument is how long a query may stay unanswered, in the unit of the time given to
  // Request: asked at 1000, it expires at 6000.
  StandardDialect dialect{5000};
  LoginResponse response{};
};

TEST_F(StandardDialectTest, OrdersAndCancelsCarryTheStandardFieldsOnly) {
  const FixMessage order = Order(41);
  EXPECT_EQ(order.type, "D");
  for (int required : {11, 54, 60, 38, 40, 55}) EXPECT_NE(order.Find(required), nullptr) << "tag " << required;
  // ClOrdID is the order reference in decimal. The reports in these tests send it back in tag 11,
  // and the dialect turns it into m_orderRef again.
  EXPECT_EQ(*order.Find(11), "41");
  EXPECT_EQ(*order.Find(54), "1");
  EXPECT_EQ(*order.Find(40), "2");
  EXPECT_EQ(*order.Find(44), "10.5");
  EXPECT_EQ(*order.Find(207), "XSHG");
  EXPECT_EQ(*order.Find(1), "100001");
  // Only the length is compared. The sample has 21 characters, so a time without milliseconds, 17
  // characters long, would fail.
  EXPECT_EQ(order.Find(60)->size(), std::strlen("20260302-01:30:00.000"));
  // FIX 4.4 keeps tag numbers from 5000 up for user-defined fields, so a lower number is a
  // standard one.
  for (const FixField& f : order.fields) EXPECT_LT(f.tag, 5000) << "user-defined tag " << f.tag;

  // A cancel names its order by front, session and reference; m_cancelRef is the cancel's own
  // reference.
  CancelRecord c{};
  c.m_exchange = kExchangeShanghai;
  c.m_frontId = response.m_frontId;
  c.m_sessionId = response.m_sessionId;
  c.m_orderRef = 41;
  c.m_cancelRef = 42;
  BrokerCall call = Request(BrokerMethod::kCancelOrder, 8);
  SetRecord(call, &c);
  StandardOutcome out;
  dialect.Request(call, 0, &out);
  ASSERT_EQ(out.send.size(), 1u);
  const FixMessage& cancel = out.send[0].message;
  EXPECT_EQ(cancel.type, "F");
  // The cancel record was given no side, quantity or code, so tags 54, 38 and 55 have to come from
  // what the dialect remembered of order 41.
  for (int required : {41, 11, 54, 60, 38, 55}) EXPECT_NE(cancel.Find(required), nullptr) << "tag " << required;
  EXPECT_EQ(*cancel.Find(41), "41");
  EXPECT_EQ(*cancel.Find(54), "1");
  for (const FixField& f : cancel.fields) EXPECT_LT(f.tag, 5000) << "user-defined tag " << f.tag;

  // A cancel of an order this program never sent is refused at once, without the wire.
  c.m_orderRef = 999;
  SetRecord(call, &c);
  // A separate outcome is needed because Request appends: `out` still holds the cancel sent above,
  // and send.empty() would fail on it.
  StandardOutcome unknown;
  dialect.Request(call, 0, &unknown);
  EXPECT_TRUE(unknown.send.empty());
  ASSERT_EQ(unknown.answers.size(), 1u);
  EXPECT_EQ(unknown.answers[0].method, BrokerMethod::kOnRspCancelOrder);
  EXPECT_EQ(unknown.answers[0].info.m_errorId, kStandardRefusal);
}

TEST_F(StandardDialectTest, EveryExecTypeGivesTheOrderItsState) {
  // One row is one execution report on a fresh order for 1,000, with the state the program must
  // see and whether a trade must follow.
  struct Case {
    const char* execType;
    const char* ordStatus;  // "" when the report has none
    int cumQty;
    int lastQty;
    char status;
    bool trade;
  };
  const Case cases[] = {
      {"0", "0", 0, 0, kStatusAccepted, false},
      {"A", "A", 0, 0, kStatusSendTradeEngine, false},
      {"F", "1", 300, 300, kStatusPartTraded, true},
      {"F", "2", 1000, 1000, kStatusAllTraded, true},
      {"F", "", 1000, 1000, kStatusAllTraded, true},
      {"F", "", 400, 400, kStatusPartTraded, true},
      {"1", "1", 200, 200, kStatusPartTraded, true},
      {"2", "2", 1000, 1000, kStatusAllTraded, true},
      {"4", "4", 0, 0, kStatusAllCanceled, false},
      {"C", "C", 0, 0, kStatusAllCanceled, false},
      {"8", "8", 0, 0, kStatusRejected, false},
      {"6", "6", 0, 0, kStatusAccepted, false},  // pending cancel: no change
      {"I", "0", 0, 0, kStatusAccepted, false},
  };
  // Raised before each use, so the 13 rows get orders 101 to 113. Own orders and execution ids
  // keep a final state or an already counted fill of one row from affecting the next.
  int ref = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("ExecType ") + c.execType + " OrdStatus " + c.ordStatus);
    Order(++ref);
    // LeavesQty (151) is "0" in every row, even for part fills, so the expected state cannot rest
    // on it: 400 traded with nothing left must still read as part traded.
    std::vector<FixField> fields = {{37, "X" + std::to_string(ref)}, {11, std::to_string(ref)}, {17, "E" + std::to_string(ref)},
                                    {150, c.execType}, {54, "1"}, {14, std::to_string(c.cumQty)}, {151, "0"}, {6, "10.5"}};
    if (*c.ordStatus) fields.push_back({39, c.ordStatus});
    if (c.lastQty) {
      fields.push_back({32, std::to_string(c.lastQty)});
      fields.push_back({31, "10.5"});
    }
    const StandardOutcome out = In(Message("8", fields));
    // The order report comes first and the trade second. A row without a trade has no answers[1],
    // so it is read only under c.trade.
    ASSERT_EQ(out.answers.size(), c.trade ? 2u : 1u);
    EXPECT_EQ(out.answers[0].method, BrokerMethod::kOnOrderReport);
    EXPECT_EQ(out.answers[0].channel, kChannel);
    const OrderRecord r = RecordOf<OrderRecord>(out.answers[0]);
    EXPECT_EQ(r.m_orderStatus, c.status);
    EXPECT_EQ(r.m_orderRef, ref);
    EXPECT_EQ(r.m_frontId, response.m_frontId);
    EXPECT_EQ(r.m_sessionId, response.m_sessionId);
    // The order record carries the cumulative quantity and the trade record the last fill. They
    // are equal in these rows because each order gets at most one fill.
    EXPECT_EQ(r.m_tradedVolume, c.cumQty);
    EXPECT_EQ(std::string(RawOf(r.m_orderSysId)), "X" + std::to_string(ref));
    if (c.trade) {
      EXPECT_EQ(out.answers[1].method, BrokerMethod::kOnTradeReport);
      const TradeRecord t = RecordOf<TradeRecord>(out.answers[1]);
      EXPECT_EQ(t.m_volume, c.lastQty);
      EXPECT_DOUBLE_EQ(t.m_price, 10.5);
      EXPECT_EQ(t.m_orderRef, ref);
    }
    // A rejected order is the one outcome in the table that also writes a log line.
    EXPECT_EQ(out.logLines.size(), std::string(c.execType) == "8" ? 1u : 0u);
  }
}

TEST_F(StandardDialectTest, AFillReportedTwiceCountsOnceAndAFinalStateStays) {
  Order(50);
  const FixMessage fill = Message("8", {{37, "X50"}, {11, "50"}, {17, "E1"}, {150, "F"}, {39, "2"}, {14, "1000"}, {32, "1000"}, {31, "10.5"}});
  EXPECT_EQ(In(fill).answers.size(), 2u);
  const StandardOutcome again = In(fill);  // a resend
  // The same execution id, E1, comes again, so the order report is repeated but the trade is not.
  // A second trade report would make the program count 2,000 shares for an order of 1,000.
  ASSERT_EQ(again.answers.size(), 1u);
  EXPECT_EQ(again.answers[0].method, BrokerMethod::kOnOrderReport);
  // A late "new" after the fill leaves it filled.
  const StandardOutcome late = In(Message("8", {{37, "X50"}, {11, "50"}, {17, "E0"}, {150, "0"}, {39, "0"}}));
  ASSERT_EQ(late.answers.size(), 1u);
  EXPECT_EQ(RecordOf<OrderRecord>(late.answers[0]).m_orderStatus, kStatusAllTraded);
  // The late report has no tag 14, so the 1000 is what the dialect remembered; a missing quantity
  // must not reset it to zero.
  EXPECT_EQ(RecordOf<OrderRecord>(late.answers[0]).m_tradedVolume, 1000);
}

TEST_F(StandardDialectTest, RefusalsOfEveryKindAnswerTheirRequestAndAreLogged) {
  // A session Reject names our message by its sequence number.
  Order(60, 11, 21);
  // The Reject has no ClOrdID. Its only link to the order is 45=21, the sequence number passed to
  // Order above.
  StandardOutcome out = In(Message("3", {{45, "21"}, {371, "40"}, {372, "D"}, {373, "5"}, {58, "Value is incorrect"}}));
  ASSERT_EQ(out.answers.size(), 1u);
  EXPECT_EQ(out.answers[0].method, BrokerMethod::kOnRspInsertOrder);
  EXPECT_EQ(out.answers[0].requestId, 11);
  EXPECT_EQ(out.answers[0].info.m_errorId, kStandardRefusal);
  // The answer returns the order entry itself, so the program can tell which order was refused by
  // its reference.
  EXPECT_EQ(RecordOf<OrderEntryRecord>(out.answers[0]).m_orderRef, 60);
  ASSERT_EQ(out.logLines.size(), 1u);
  EXPECT_NE(out.logLines[0].find("Value is incorrect"), std::string::npos) << out.logLines[0];
  EXPECT_NE(out.logLines[0].find("NewOrderSingle"), std::string::npos) << out.logLines[0];

  // A BusinessMessageReject of a query: an empty answer.
  StandardOutcome sent;
  dialect.Request(Request(BrokerMethod::kQueryPositions, 12), 0, &sent);
  ASSERT_EQ(sent.send.size(), 1u);
  EXPECT_EQ(sent.send[0].message.type, "AN");
  // Without this call the reject below, which quotes 45=22, would have no query to match.
  dialect.Sent(sent.send[0].pending, 22);
  out = In(Message("j", {{45, "22"}, {372, "AN"}, {380, "3"}, {58, "Unsupported Message Type"}}));
  ASSERT_EQ(out.answers.size(), 1u);
  EXPECT_EQ(out.answers[0].method, BrokerMethod::kOnRspQueryPositions);
  EXPECT_EQ(out.answers[0].requestId, 12);
  EXPECT_TRUE(out.answers[0].isLast);
  EXPECT_TRUE(out.answers[0].record.empty());
  // Unlike a refused order, a refused query shows no error: the program sees a finished answer
  // with no rows, and the reason is only in the log.
  EXPECT_EQ(out.answers[0].info.m_errorId, 0);
  ASSERT_EQ(out.logLines.size(), 1u);
  EXPECT_NE(out.logLines[0].find("Unsupported Message Type"), std::string::npos);

  // An OrderCancelReject: the cancel's error answer.
  Order(61);
  CancelRecord c{};
  c.m_orderRef = 61;
  c.m_cancelRef = 62;
  BrokerCall cancel = Request(BrokerMethod::kCancelOrder, 13);
  SetRecord(cancel, &c);
  // Sent is not called for this cancel. The reject is matched by tag 11, "C62", which is the
  // letter C before m_cancelRef 62; the prefix keeps cancel ids apart from order ids, which are
  // plain numbers.
  dialect.Request(cancel, 0, &sent);
  out = In(Message("9", {{37, "X61"}, {11, "C62"}, {41, "61"}, {39, "2"}, {434, "1"}, {102, "1"}, {58, "too late to cancel"}}));
  ASSERT_EQ(out.answers.size(), 1u);
  EXPECT_EQ(out.answers[0].method, BrokerMethod::kOnRspCancelOrder);
  EXPECT_EQ(out.answers[0].requestId, 13);
  EXPECT_NE(std::string(out.answers[0].info.m_errorMsg).find("too late"), std::string::npos);
  EXPECT_EQ(out.logLines.size(), 1u);

  // A report of an order nobody here sent is logged, not delivered.
  out = In(Message("8", {{37, "Y"}, {11, "777"}, {17, "E"}, {150, "0"}, {39, "0"}}));
  EXPECT_TRUE(out.answers.empty());
  EXPECT_EQ(out.logLines.size(), 1u);
}

TEST_F(StandardDialectTest, QueriesAnsweredRefusedOrIgnored) {
  // The security list: entries as rows, the last one ends the answer; RoundLot defaults to 100.
  StandardOutcome sent;
  dialect.Request(Request(BrokerMethod::kQuerySecurities, 20), 0, &sent);
  ASSERT_EQ(sent.send.size(), 1u);
  // The id is read from the outgoing request, so the test does not depend on how ids are formed.
  // The answer must repeat it in tag 320 to be matched.
  const std::string id = *sent.send[0].message.Find(320);
  // Tag 146 announces two entries and each begins at tag 55, so the order of the fields matters.
  // The second entry leaves out 561, the lot size.
  StandardOutcome out = In(Message("y", {{320, id}, {322, "R1"}, {560, "0"}, {146, "2"},
                                         {55, "600000"}, {207, "XSHG"}, {561, "100"}, {969, "0.01"},
                                         {55, "430090"}, {207, "BJSE"}}));
  ASSERT_EQ(out.answers.size(), 2u);
  EXPECT_FALSE(out.answers[0].isLast);
  EXPECT_TRUE(out.answers[1].isLast);
  const SecurityRecord bj = RecordOf<SecurityRecord>(out.answers[1]);
  EXPECT_EQ(std::string(RawOf(bj.m_code)), "430090");
  EXPECT_EQ(bj.m_exchange, kExchangeBeijing);
  EXPECT_EQ(bj.m_lot, 100);

  // Funds refused by a negative acknowledgement: an empty answer, logged.
  dialect.Request(Request(BrokerMethod::kQueryFunds, 21), 0, &sent);
  // `sent` still holds the security list request, and Request appends, so the funds request is the
  // last element.
  const std::string funds = *sent.send.back().message.Find(909);
  out = In(Message("BG", {{909, funds}, {945, "3"}, {946, "99"}, {58, "not for this account"}}));
  ASSERT_EQ(out.answers.size(), 1u);
  EXPECT_EQ(out.answers[0].method, BrokerMethod::kOnRspQueryFunds);
  EXPECT_TRUE(out.answers[0].record.empty());
  EXPECT_EQ(out.logLines.size(), 1u);

  // The day's orders asked and never answered: an empty answer when the timeout passes, not before.
  dialect.Request(Request(BrokerMethod::kQueryOrders, 22), 1000, &sent);
  // 1000 + 5000. The security and funds queries were asked at 0 and would be due at 5000, so this
  // also shows that answered and refused queries no longer count.
  EXPECT_EQ(dialect.NextDeadline(), 6000);
  out = StandardOutcome{};
  dialect.Expire(5999, &out);
  EXPECT_TRUE(out.answers.empty());
  // The deadline itself counts as passed: 5999 gives nothing, 6000 ends the query.
  dialect.Expire(6000, &out);
  ASSERT_EQ(out.answers.size(), 1u);
  EXPECT_EQ(out.answers[0].method, BrokerMethod::kOnRspQueryOrders);
  EXPECT_EQ(out.answers[0].requestId, 22);
  EXPECT_EQ(out.logLines.size(), 1u);

  // A query FIX 4.4 has no message for: an empty answer at once, logged the first time only.
  out = StandardOutcome{};
  dialect.Request(Request(BrokerMethod::kQueryCommissionRates, 23), 0, &out);
  // Both calls write into the same outcome, so the two answers and the single log line below are
  // totals over both.
  dialect.Request(Request(BrokerMethod::kQueryCommissionRates, 24), 0, &out);
  EXPECT_TRUE(out.send.empty());
  ASSERT_EQ(out.answers.size(), 2u);
  EXPECT_EQ(out.answers[1].method, BrokerMethod::kOnRspQueryCommissionRates);
  EXPECT_EQ(out.logLines.size(), 1u);
}

// A sell side that sends changes (MarketDataIncrementalRefresh) after its snapshot: each change
// applied to the book of its code, the whole quote given after each message.
TEST_F(StandardDialectTest, IncrementalRefreshesChangeTheLastSnapshot) {
  BrokerCall subscribe = Request(BrokerMethod::kSubscribeMarketData, 0);
  subscribe.api = BrokerApiKind::kMarketData;
  subscribe.exchange = kExchangeShanghai;
  subscribe.codes = {"600000"};
  StandardOutcome sent;
  dialect.Request(subscribe, 0, &sent);
  ASSERT_EQ(sent.send.size(), 1u);
  // The snapshot has to repeat this subscription id in tag 262. The changes further down carry no
  // id and find their book by the code in tag 55.
  const std::string id = *sent.send[0].message.Find(262);
  // Four entries, each beginning at tag 269: bids 10.00 for 100 and 9.99 for 200, an offer 10.01
  // for 300, and the day's volume of 5000, which has no price or level.
  const FixMessage snapshot = Message("W", {{262, id}, {55, "600000"}, {207, "XSHG"}, {268, "4"},
                                            {269, "0"}, {270, "10.00"}, {271, "100"}, {290, "1"},
                                            {269, "0"}, {270, "9.99"}, {271, "200"}, {290, "2"},
                                            {269, "1"}, {270, "10.01"}, {271, "300"}, {290, "1"},
                                            {269, "B"}, {271, "5000"}});
  // The part of the quote that is compared. A zero price stands for a level with no order or, in
  // `last`, for no trade yet.
  struct Book {
    double bid1, bid2, bid3, ask1, last;
    int64_t bidVolume1, volume;
  };
  struct Case {
    const char* what;
    std::vector<FixField> changes;  // the entries of one X
    Book book;
  };
  // Tag 279 gives the action: 0 adds, 1 changes, 2 deletes, and a delete needs only the side and
  // the position in 290. In the last row the trade sets the last price and adds its 300 to the
  // volume, 5000 to 5300. The delete after it has no tag 55, so it takes the code of the entry
  // before it and empties the offer side.
  const Case cases[] = {
      {"a new best bid moves the others down",
       {{268, "1"}, {279, "0"}, {269, "0"}, {55, "600000"}, {270, "10.005"}, {271, "50"}, {290, "1"}},
       {10.005, 10.00, 9.99, 10.01, 0, 50, 5000}},
      {"a changed level keeps its place",
       {{268, "1"}, {279, "1"}, {269, "0"}, {55, "600000"}, {270, "10.00"}, {271, "400"}, {290, "1"}},
       {10.00, 9.99, 0, 10.01, 0, 400, 5000}},
      {"a deleted best bid moves the others up",
       {{268, "1"}, {279, "2"}, {269, "0"}, {55, "600000"}, {290, "1"}},
       {9.99, 0, 0, 10.01, 0, 200, 5000}},
      {"a trade and an offer in one message; the second entry names no code",
       {{268, "2"}, {279, "0"}, {269, "2"}, {55, "600000"}, {270, "10.01"}, {271, "300"},
        {279, "2"}, {269, "1"}, {290, "1"}},
       {10.00, 9.99, 0, 0, 10.01, 100, 5300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The snapshot is sent again before each case and replaces the whole book. Without it the
    // changes would pile up, and the last case would start from a book whose best bid was already
    // deleted.
    ASSERT_EQ(In(snapshot).answers.size(), 1u);
    StandardOutcome out = In(Message("X", c.changes));
    ASSERT_EQ(out.answers.size(), 1u);
    const BrokerCall& quote = out.answers[0];
    EXPECT_EQ(quote.method, BrokerMethod::kOnDepthMarketData);
    EXPECT_EQ(quote.channel, kChannel);
    const QuoteSnapshot q = RecordOf<QuoteSnapshot>(quote);
    EXPECT_EQ(std::string(RawOf(q.m_code)), "600000");
    EXPECT_DOUBLE_EQ(q.m_bidPrice1, c.book.bid1);
    EXPECT_DOUBLE_EQ(q.m_bidPrice2, c.book.bid2);
    EXPECT_DOUBLE_EQ(q.m_bidPrice3, c.book.bid3);
    EXPECT_DOUBLE_EQ(q.m_askPrice1, c.book.ask1);
    EXPECT_DOUBLE_EQ(q.m_lastPrice, c.book.last);
    EXPECT_EQ(q.m_bidVolume1, c.book.bidVolume1);
    // Both sides are converted to double, so the comparison does not depend on the type of
    // m_volume.
    EXPECT_DOUBLE_EQ(static_cast<double>(q.m_volume), static_cast<double>(c.book.volume));
  }
  // A change of a code nobody asked for gives nothing.
  EXPECT_TRUE(In(Message("X", {{268, "1"}, {279, "0"}, {269, "2"}, {55, "000001"}, {270, "5"}, {271, "1"}})).answers.empty());
}

}  // namespace
}  // namespace twap::fix
