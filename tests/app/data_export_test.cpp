// The three export files byte for byte on a small store: GBK, CR LF, headers of both languages,
// number formats, the only-strategy filter, credit layouts, and a path that cannot be written.
#include <gtest/gtest.h>

#include "app/data_export.h"
#include "gateway/store_keys.h"
#include "platform/atomic_file.h"
#include "platform/gbk.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "strategy/strategy_list.h"
#include "support/test_clock.h"
#include "support/ticket_fakes.h"

namespace twap {
namespace {

using testing::TicketFixture;

// Fills a small in-memory store, exports one kind of table to a file in a temporary folder and
// compares the bytes read back with text spelled out in the test. Expected Chinese text is
// converted to GBK first, because the comparison is on bytes. The store's credit flag decides
// which tables are read and how rows are laid out, so tests covering both modes run the stock part
// first and set the flag afterwards.
class DataExportTest : public TicketFixture {
 protected:
  // Exports under the kind's default file name and returns the raw bytes. A second call in the
  // same test writes to the same path, so the export must replace the old content and not add to
  // it.
  std::string Written(ExportKind kind, bool onlyStrategy = false) {
    std::string path = m_dir.File(ExportInfoOf(kind).defaultName);
    std::string error;
    EXPECT_TRUE(ExportData(m_store, kind, path, m_strategies, onlyStrategy, &error)) << error;
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, &bytes));
    return bytes;
  }
  static std::string Gbk(const std::string& utf8) { return Utf8ToGbk(utf8); }

  // Front, session, status and times are fixed, so rows differ only by the arguments. The system
  // number is built from the reference: 20 gives 1100020. The remark holds the strategy number as
  // text.
  OrderRecord Order(const char* code, char side, double price, int volume, int traded, double amount,
                    const char* remark, int ref) {
    OrderRecord o{};
    o.m_exchange = '1';
    SetRaw(o.m_code, code);
    o.m_side = side;
    o.m_price = price;
    o.m_volume = volume;
    o.m_tradedVolume = traded;
    o.m_tradedAmount = amount;
    SetRaw(o.m_remark, remark);
    o.m_frontId = 3;
    o.m_sessionId = 9;
    o.m_orderRef = ref;
    o.m_orderStatus = '3';
    SetText(o.m_statusMsg, "部分成交");
    SetRaw(o.m_insertTime, "09:31:02");
    SetRaw(o.m_cancelTime, "09:31:05");
    SetRaw(o.m_orderSysId, "11000" + std::to_string(ref));
    return o;
  }

  testing::TempDir m_dir;
  StrategyList m_strategies;
};

// Six significant digits without trailing zeros: 10.123456 becomes 10.1235, and 1234567 has seven
// digits, so it turns into 1.23457e+06.
TEST(RealText, StreamDefaultFormat) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{10.5, "10.5"}, {7, "7"}, {12.345, "12.345"}, {1234567, "1.23457e+06"}, {0.0001, "0.0001"},
               {10.123456, "10.1235"}, {0, "0"}, {-2.5, "-2.5"}};
  for (const auto& c : cases) EXPECT_EQ(RealText(c.v), c.text) << c.v;
}

TEST_F(DataExportTest, EmptyStoreGivesTheHeaderOnly) {
  EXPECT_EQ(Written(ExportKind::kOrders), Gbk(LoadText(kTextOrdersCsvHeader) + "\r\n"));
  EXPECT_EQ(Written(ExportKind::kTrades),
            Gbk("订单号,证券代码,买/卖,成交数量,成交价格,成交编号,成交时间,对应策略号\r\n"));
  EXPECT_EQ(Written(ExportKind::kPositions), Gbk("市场,证券代码,昨日持仓,当前持仓,可卖持仓,成本金额,成本价,盈亏\r\n"));
  SetThreadLanguage(kLangEnglish);
  EXPECT_EQ(Written(ExportKind::kOrders),
            "order time,code,B/S,price,volume,traded,turnover,avg price,status,no deal,cancel time,ordersysid,no.\r\n");
  // The language is set for the thread and outlives this test. Left on English, later tests on
  // this thread that spell out Chinese headers would fail.
  SetThreadLanguage(0);
}

TEST_F(DataExportTest, StockOrders) {
  // The average price is 3150 / 300 = 10.5 and the open part 1000 - 300 = 700. The second order
  // has no trades, so its average is a single blank instead of a division by zero, and its code
  // 00700 is written as H00700.
  m_store.m_orders.Upsert(Order("600000", '0', 10.5, 1000, 300, 3150.0, "3", 20), AccountKind::kStock);
  m_store.m_orders.Upsert(Order("00700", '1', 1234567, 500, 0, 0, "", 21), AccountKind::kStock);
  EXPECT_EQ(Written(ExportKind::kOrders),
            Gbk(LoadText(kTextOrdersCsvHeader) + "\r\n" +
                "09:31:02,600000,买,10.5,1000,300,3150.000000,10.500000,部分成交,700,09:31:05,1100020,3\r\n"
                "09:31:02,H00700,卖,1.23457e+06,500,0,0.000000, ,部分成交,500,09:31:05,1100021,\r\n"));
  // Only-strategy: the manual order (empty remark) is left out.
  EXPECT_EQ(Written(ExportKind::kOrders, true),
            Gbk(LoadText(kTextOrdersCsvHeader) + "\r\n" +
                "09:31:02,600000,买,10.5,1000,300,3150.000000,10.500000,部分成交,700,09:31:05,1100020,3\r\n"));
}

TEST_F(DataExportTest, CreditOrdersHaveFourteenFields) {
  // Credit rows come from m_creditOrders. Turnover and average price are single blanks although an
  // amount of 700 is set, and the order reference follows the strategy number as the fourteenth
  // field.
  m_store.m_creditMode = true;
  const struct {
    char side;
    const char* text;
  } sides[] = {{'0', "买"}, {'i', "融买"}, {'1', "卖"}, {'j', "融卖"}, {'x', " "}};
  std::string expected = LoadText(kTextOrdersCsvHeader) + "\r\n";
  int ref = 30;
  for (const auto& s : sides) {
    m_store.m_creditOrders.Upsert(Order("600000", s.side, 7, 200, 100, 700, "4", ref), AccountKind::kCredit);
    expected += std::string("09:31:02,600000,") + s.text + ",7,200,100, , ,部分成交,100,09:31:05,11000" +
                std::to_string(ref) + ",4," + std::to_string(ref) + "\r\n";
    ++ref;
  }
  EXPECT_EQ(Written(ExportKind::kOrders), Gbk(expected));
}

TEST_F(DataExportTest, TradesWithTheirStrategies) {
  auto trade = [](const char* sysId, char side, double price, int64_t volume) {
    TradeRow t{};
    t.m_exchange = '1';
    SetRaw(t.m_code, "600000");
    t.m_side = side;
    SetRaw(t.m_orderSysId, sysId);
    SetRaw(t.m_tradeId, std::string("T") + sysId);
    SetRaw(t.m_tradeTime, "09:40:00");
    t.m_price = price;
    t.m_volume = volume;
    return t;
  };
  m_store.m_tradeRows.Append(trade("1001", '0', 10.52, 300), false);
  m_store.m_tradeRows.Append(trade("1002", '1', 10.5, 100), false);  // a manual order's trade
  // A trade does not carry its strategy; the exporter finds it by the order's system number. 1002
  // has no entry here, so its last field stays empty and the only-strategy export drops it.
  m_store.m_strategySysIds.Set("1001", {"3_9_20", 3});
  const std::string header = "订单号,证券代码,买/卖,成交数量,成交价格,成交编号,成交时间,对应策略号\r\n";
  EXPECT_EQ(Written(ExportKind::kTrades), Gbk(header + "1001,600000,买,300,10.52,T1001,09:40:00,3\r\n" +
                                              "1002,600000,卖,100,10.5,T1002,09:40:00,\r\n"));
  EXPECT_EQ(Written(ExportKind::kTrades, true), Gbk(header + "1001,600000,买,300,10.52,T1001,09:40:00,3\r\n"));
  m_store.m_creditMode = true;
  m_store.m_tradeRows.Append(trade("1003", 'j', 8, 100), false);
  std::string credit = Written(ExportKind::kTrades);
  EXPECT_NE(credit.find(Gbk("1003,600000,融卖,100,8,T1003,09:40:00,\r\n")), std::string::npos);
}

TEST_F(DataExportTest, StockPositions) {
  auto position = [](char exchange, const char* code, int balance, double cost) {
    PositionRecord p{};
    p.m_exchange = exchange;
    SetRaw(p.m_code, code);
    p.m_previousVolume = balance;
    p.m_balance = balance;
    p.m_sellableVolume = balance / 2;
    p.m_totalCost = cost;
    p.m_financingVolume = 100;
    p.m_financingAmount = 1000.456;
    p.m_lendingVolume = 200;
    p.m_lendingAmount = 2000;
    return p;
  };
  m_store.m_positions.Upsert(position('1', "600000", 500, 5000), AccountKind::kStock);
  m_store.m_positions.Upsert(position('2', "000001", 0, 12.5), AccountKind::kStock);
  m_store.m_positions.Upsert(position('2', "00700", 100, 30000), AccountKind::kStock);
  QuoteSnapshot q{};
  SetRaw(q.m_code, "600000");
  q.m_exchange = '1';
  // Profit is 11 * 500 - 5000 = 500, with a cost price of 5000 / 500 = 10. SZ000001 has a zero
  // balance, so its cost price is written as 0.00 and not divided.
  q.m_lastPrice = 11;
  m_store.m_quotes.Upsert(q);
  const std::string header = "市场,证券代码,昨日持仓,当前持仓,可卖持仓,成本金额,成本价,盈亏\r\n";
  // Key order: SH600000, SZ000001, SZH00700. No quotation: the profit is minus the cost.
  EXPECT_EQ(Written(ExportKind::kPositions),
            Gbk(header + "SH,600000,500,500,250,5000.00,10.00,500.00\r\n" + "SZ,000001,0,0,0,12.50,0.00,-12.50\r\n" +
                "SZ,H00700,100,100,50,30000.00,300.00,-30000.00\r\n"));
  // Only-strategy: positions with a strategy on the same code and exchange.
  m_strategies.Append(std::make_shared<Strategy>("SH600000", 1));
  // Same digits as the SZ000001 position: a filter comparing the code alone would wrongly let that
  // row through.
  m_strategies.Append(std::make_shared<Strategy>("SH000001", 2));  // another exchange
  EXPECT_EQ(Written(ExportKind::kPositions, true), Gbk(header + "SH,600000,500,500,250,5000.00,10.00,500.00\r\n"));

  // The credit layout adds the four financing and lending columns, which stock rows omit, rounds
  // 1000.456 to 1000.46 and writes 00700 without the H.
  m_store.m_creditMode = true;
  m_store.m_creditPositions.Upsert(position('2', "00700", 100, 30000), AccountKind::kCredit);
  EXPECT_EQ(Written(ExportKind::kPositions),
            Gbk(LoadText(kTextCreditPositionsCsvHeader) + "\r\n" +
                "SZ,00700,100,100,50,30000.00,300.00,-30000.00,100,1000.46,200,2000.00\r\n"));
}

TEST_F(DataExportTest, UnwritablePathFailsAndKeepsNothing) {
  std::string error;
  // The folders missing/sub do not exist and the export does not create them, so it must fail,
  // give a reason and leave no file.
  EXPECT_FALSE(ExportData(m_store, ExportKind::kOrders, m_dir.File("missing/sub/order_today.csv"), m_strategies, false, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(FileExists(m_dir.File("missing/sub/order_today.csv")));
  ExportInfo i = ExportInfoOf(ExportKind::kPositions);
  EXPECT_STREQ(i.defaultName, "position.csv");
  EXPECT_EQ(i.successText, kTextPositionsExported);
  EXPECT_EQ(i.failureText, kTextPositionsExportFailed);
}

}  // namespace
}  // namespace twap
