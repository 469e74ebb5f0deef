// The strategy list and account tab models: texts, filters, row limits, and the model contract
// (QAbstractItemModelTester) while rows come and go.
#include <QAbstractItemModelTester>
#include <QTest>

#include "gateway/store.h"
#include "platform/clock.h"
#include "ui/main/account_tab_models.h"
#include "ui/main/strategy_list_model.h"
#include "ui/widgets/figure_colours.h"
#include "ui_test_registry.h"

// Checks the models behind the strategy list and the account tabs by feeding them small hand-made
// records and comparing the texts, colours and alignments they hand to a view. Strategies reach
// their model through a StrategyList and published pictures; trades, order keys and tips are added
// first and become rows at the next Sync; positions are read from a Store on refresh. Many tests
// attach a QAbstractItemModelTester before changing rows, so a wrong insert or remove signal fails
// the test as well. Columns are addressed by number, so reordering a model's columns means
// updating these tests.
Q_DECLARE_METATYPE(twap::StrategyPtr)

namespace twap::testing {
namespace {

// Builds a buy strategy whose overall traded volume is the sum of its slices, so slice and overall
// figures agree. sliceTraded is indexed alongside sliceTotals and must be at least as long.
// curSlice is stored unchecked: -1 and one past the last index are deliberate inputs for the tests
// below.
StrategyPtr MakeStrategy(int id, std::vector<int64_t> sliceTotals, std::vector<int64_t> sliceTraded, int curSlice,
                         int state = kStateNeverStarted) {
  auto s = std::make_shared<Strategy>("SH600000", id);
  s->m_direction = kDirBuy;
  std::vector<TimeSlice> slices;
  int64_t traded = 0;
  for (size_t i = 0; i < sliceTotals.size(); ++i) {
    TimeSlice t;
    // Slices start one minute apart from 9:30 and last 50 seconds, so they never overlap: slice 0
    // ends at 9:30:50 and slice 1 starts at 9:31:00.
    t.start = TodayAt(9, 30 + static_cast<int>(i), 0);
    t.end = t.start + 50 * kTicksPerSecond;
    t.totalVolume = sliceTotals[i];
    t.orderVolume = 100;
    t.tradedVolume = sliceTraded[i];
    traded += sliceTraded[i];
    slices.push_back(t);
  }
  s->SetSlices(slices);
  s->m_tradedVolume = traded;
  s->m_curSlice = curSlice;
  s->m_state = state;
  return s;
}

// The number drives the fields the tests look up: Trade(2) has order id 1002, trade id 2 and side
// '0', which the models show as a buy, while odd numbers give side '1', a sell. Time, price and
// volume are the same for each trade, so tests tell rows apart by their ids.
TradeRecord Trade(int n, const char* code = "600000") {
  TradeRecord t{};
  t.m_exchange = '1';
  SetRaw(t.m_code, code);
  SetRaw(t.m_orderSysId, std::to_string(1000 + n));
  SetRaw(t.m_tradeId, std::to_string(n));
  SetRaw(t.m_tradeTime, "10:00:00");
  t.m_side = n % 2 ? '1' : '0';
  t.m_price = 10.5;
  t.m_volume = 100;
  return t;
}

}  // namespace

class StrategyListModelTest : public QObject {
  Q_OBJECT
 private slots:
  void ratioAndCurrentSlice_data() {
    // A column of StrategyPtr needs the metatype declaration at the top of the file. The column
    // names and types must match the QFETCH calls in ratioAndCurrentSlice.
    QTest::addColumn<StrategyPtr>("strategy");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<QString>("current");
    QTest::newRow("one slice") << MakeStrategy(1, {1000}, {250}, 0) << "25.00%" << "1/1";
    // The first figure belongs to the current slice and the second to the whole strategy: 500 of
    // 1000 is 50.00%, and 1500 of 2000 is 75.00%. With a single slice only one figure is shown.
    QTest::newRow("several: slice and overall") << MakeStrategy(2, {1000, 1000}, {1000, 500}, 1) << "50.00/75.00%"
                                                << "2/2";
    QTest::newRow("before the first slice, nothing traded") << MakeStrategy(3, {1000, 3000}, {0, 0}, -1) << "0.00/0.00%"
                                                           << "";
    // Index 2 is one past the last of two slices. The position text stays at 2/2 instead of
    // counting on to 3/2.
    QTest::newRow("after the last slice, traded") << MakeStrategy(4, {1000, 1000}, {1000, 1000}, 2) << "100.00/100.00%"
                                                  << "2/2";
    // With no current slice the slice figure is 0.00, but the overall one still counts what was
    // traded: 400 of 2000 is 20.00%. The position text then reads as the last slice, unlike the
    // untraded case above, where it is blank.
    QTest::newRow("no current slice but traded") << MakeStrategy(5, {1000, 1000}, {400, 0}, -1) << "0.00/20.00%"
                                                 << "2/2";
    QTest::newRow("no slices") << MakeStrategy(6, {}, {}, -1) << "" << "";
    // A total of 0 gives a blank ratio instead of a division by zero, while the slice position is
    // still shown.
    QTest::newRow("zero total") << MakeStrategy(7, {0}, {0}, 0) << "" << "1/1";
  }
  void ratioAndCurrentSlice() {
    QFETCH(StrategyPtr, strategy);
    QFETCH(QString, ratio);
    QFETCH(QString, current);
    QCOMPARE(QString::fromStdString(RatioText(*strategy->Picture())), ratio);
    QCOMPARE(QString::fromStdString(CurrentSliceText(*strategy->Picture())), current);
  }

  // Checks the row texts without a model. The first Picture() is expected to show m_plannedVolume
  // although it was set after MakeStrategy; the later change to m_oneKey is followed by
  // PublishPicture before the texts are built again.
  void rowTextsOfANeverStartedStrategy() {
    StrategyPtr s = MakeStrategy(9, {1000}, {0}, -1);
    s->m_plannedVolume = 1000;
    StrategyRowTexts t = MakeStrategyRowTexts(*s->Picture(), false, "浦发银行", "");
    QCOMPARE(QString::fromStdString(t[0]), QString("9"));
    QCOMPARE(QString::fromStdString(t[3]), QString("未启动"));
    QVERIFY(t[4].empty());
    QCOMPARE(QString::fromStdString(t[5]), QString("1000"));
    QCOMPARE(QString::fromStdString(t[6]), QString("买入"));
    QCOMPARE(QString::fromStdString(t[10]), QString("0.00"));
    // The optional last argument is the number of price decimals: 3 gives 0.000, where leaving it
    // out gave 0.00 just above.
    QCOMPARE(QString::fromStdString(MakeStrategyRowTexts(*s->Picture(), false, "", "", 3)[10]), QString("0.000"));
    s->m_oneKey = true;
    s->PublishPicture();
    QCOMPARE(QString::fromStdString(MakeStrategyRowTexts(*s->Picture(), false, "", "")[5]), QString("---"));
  }

  void oneKeyFilterAndTicksByNumber() {
    StrategyList list;
    StrategyPtr done = MakeStrategy(1, {1000}, {1000}, 0, kStateFinished);
    StrategyPtr running = MakeStrategy(2, {1000}, {100}, 0, kStateRunning);
    StrategyPtr idle = MakeStrategy(3, {1000}, {0}, -1);
    list.Append(done);
    list.Append(running);
    list.Append(idle);
    // The model works on the list it is given, so the list is declared first and outlives it. Rows
    // appear only once Rebuild is called.
    StrategyListModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.Rebuild();
    QCOMPARE(model.rowCount(), 3);
    // Checks are kept by strategy id, not by row. Strategy 3 moves from row 2 to row 0 when the
    // one-key mode hides the finished and the running strategy, and it must still be checked there
    // and after the mode is switched off.
    model.SetChecked(3, true);
    model.SetOneKeyMode(true);
    model.Refresh();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.StrategyAt(0)->m_strategyId, 3);
    QVERIFY(model.IsChecked(3));
    model.SetOneKeyMode(false);
    model.Refresh();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.CheckedRows().size(), size_t(1));
    // One of three rows is checked, so inverting leaves the other two checked.
    model.InvertAll();
    QCOMPARE(model.CheckedRows().size(), size_t(2));
    model.CheckAll();
    QCOMPARE(model.CheckedRows().size(), size_t(3));
    // The list shows what was published, never a live member the engine is changing meanwhile.
    running->m_tradedVolume = 600;
    // Refreshing alone must keep showing 100, because the live member was changed to 600 without
    // publishing. Only after PublishPicture may the same refresh show 600.
    model.RefreshStrategy(2);
    QCOMPARE(QString::fromStdString(model.TextsAt(1)[8]), QString("100"));
    running->PublishPicture();
    model.RefreshStrategy(2);
    QCOMPARE(QString::fromStdString(model.TextsAt(1)[8]), QString("600"));
    // Row 0 holds strategy 1, so clearing the check box through the view's own path, setData with
    // the check state role, has to reach the same state that IsChecked reads.
    QVERIFY(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!model.IsChecked(1));
  }

  // Two finished one-key runs differ only in volume: one traded all 1000 planned, the other 400.
  // Rebuild should ask for the end of the first only, and change nothing itself when no command is
  // set.
  void aFinishedOneKeyRunIsEndedByTheCommandNotByTheList() {
    StrategyList list;
    StrategyPtr done = MakeStrategy(1, {1000}, {1000}, 0, kStateFinished);
    StrategyPtr shortOfIt = MakeStrategy(2, {1000}, {400}, 0, kStateFinished);
    for (const StrategyPtr& s : {done, shortOfIt}) {
      s->m_oneKey = true;
      s->m_plannedVolume = 1000;
      s->PublishPicture();
      list.Append(s);
    }
    StrategyListModel model(list);
    // Without the command the list leaves the strategy alone.
    model.Rebuild();
    QVERIFY(done->m_oneKey.load());
    QCOMPARE(QString::fromStdString(model.TextsAt(0)[5]), QString("---"));
    // The command (the desk's) ends it; the list shows the strategy as the command left it.
    std::vector<int32_t> asked;
    // The callback stands in for the desk: it records the id and then changes and publishes the
    // strategy. Publishing inside the callback lets the same Rebuild show the result, so column 5
    // turns from --- to 0, while the run that is 600 short keeps ---.
    model.SetOneKeyEnd([&](int32_t id) {
      asked.push_back(id);
      done->m_oneKey = false;
      done->PublishPicture();
    });
    model.Rebuild();
    QCOMPARE(asked, std::vector<int32_t>{1});
    QCOMPARE(QString::fromStdString(model.TextsAt(0)[5]), QString("0"));
    QCOMPARE(QString::fromStdString(model.TextsAt(1)[5]), QString("---"));
    // One-key mode shows no finished run that traded everything, and asks nothing.
    asked.clear();
    // Puts the finished run back into the state that made the list ask before, so the empty list
    // of requests below is due to the one-key mode and not to a strategy already ended.
    done->m_oneKey = true;
    done->PublishPicture();
    model.SetOneKeyMode(true);
    model.Rebuild();
    QVERIFY(asked.empty());
  }
};

class AccountModelsTest : public QObject {
  Q_OBJECT
 private slots:
  void tradesShowTheNewestUpToTheLimit() {
    TradesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetMaxRows(50);
    // Each row's price has the decimals of its own security: the Hong Kong share steps by 0.001.
    model.SetPriceDecimalsLookup([](char, const std::string& code) { return code == "00700" ? 3 : 2; });
    for (int i = 1; i <= 30; ++i) model.AddTrade(Trade(i), i % 3 == 0);
    model.Sync();
    QCOMPARE(model.rowCount(), 30);
    for (int i = 31; i <= 80; ++i) model.AddTrade(Trade(i), i % 3 == 0);
    QCOMPARE(model.rowCount(), 30);  // nothing shows before the timer
    model.Sync();
    // Of 80 trades the limit keeps the newest 50, newest first: trade 80 in row 0 down to trade 31
    // in row 49.
    QCOMPARE(model.rowCount(), 50);
    QCOMPARE(model.data(model.index(0, 6)).toString(), QString("80"));
    QCOMPARE(model.data(model.index(49, 6)).toString(), QString("31"));
    QCOMPARE(model.data(model.index(0, 3)).toString(), QString("买"));
    QCOMPARE(model.data(model.index(0, 5)).toString(), QString("10.50"));
    model.SetFilter(true);
    // The filter works on everything added, not just on the 50 rows shown. Multiples of 3 up to 80
    // make 26 rows, while only 16 of them lie between 31 and 80.
    QCOMPARE(model.rowCount(), 26);
    QCOMPARE(model.data(model.index(0, 6)).toString(), QString("78"));
    model.AddTrade(Trade(81, "00700"), true);
    model.Sync();
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString("H00700"));
    QCOMPARE(model.data(model.index(0, 5)).toString(), QString("10.500"));
    // The new trade pushed trade 78 to row 1. It must keep two decimals, as the lookup is made per
    // row and not once for the table.
    QCOMPARE(model.data(model.index(1, 5)).toString(), QString("10.50"));
  }

  void orderRowsFollowTheirSource() {
    std::map<std::string, OrderViewRow> rows;
    OrdersModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The model is given only order keys and fetches the row's contents here, returning false for
    // an unknown key. The map is captured by reference, so the test edits an order in place and
    // calls Refresh to make the model read it again.
    model.SetSource([&](const std::string& key, OrderViewRow* out) {
      auto it = rows.find(key);
      if (it == rows.end()) return false;
      *out = it->second;
      return true;
    });
    OrderViewRow r;
    r.requestId = 7;
    r.volume = 1000;
    // Prices carry three implied decimals, so 10500 is shown as 10.50.
    r.price = 10500;
    r.side = '0';
    rows["1_1_1"] = r;
    model.AddOrder("1_1_1", true);
    model.Sync();
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString("未成交"));
    QCOMPARE(model.data(model.index(0, 6)).toString(), QString("10.50"));
    QCOMPARE(model.data(model.index(0, 9)).toString(), QString("0"));
    rows["1_1_1"].tradedVolume = 400;
    // The average is amount over volume: 420000 / 400 = 1050, shown as 10.50, so the amount
    // carries two implied decimals where the price carries three. Before any trade the column
    // reads 0, with no division by the traded volume.
    rows["1_1_1"].tradedAmount = 420000;
    model.Refresh();
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString("部分成交"));
    QCOMPARE(model.data(model.index(0, 9)).toString(), QString("10.50"));
    // Order price and average traded price follow the security's decimals together.
    rows["1_1_1"].priceDecimals = 3;
    model.Refresh();
    QCOMPARE(model.data(model.index(0, 6)).toString(), QString("10.500"));
    QCOMPARE(model.data(model.index(0, 9)).toString(), QString("10.500"));
    // 400 traded and 600 cancelled account for the full 1000, so nothing is left open and the
    // status moves from partly traded to cancelled.
    rows["1_1_1"].cancelledVolume = 600;
    model.Refresh();
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString("已撤单"));
    rows["1_1_2"] = r;
    model.AddOrder("1_1_2", false);
    model.Sync();
    QCOMPARE(model.rowCount(), 2);
    model.SetFilter(true);
    QCOMPARE(model.rowCount(), 1);
  }

  void tipsNewestFirst() {
    TipFeed feed;
    TipsModel model(feed);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The first eight characters of a tip are its time and the rest is its text; the model splits
    // them into columns 0 and 1.
    feed.Add("09:30:00first");
    model.Sync();
    feed.Add("09:31:00second");
    // An identical tip is a row of its own, which is why three rows are expected and the first tip
    // ends up in row 2.
    feed.Add("09:31:00second");
    model.Sync();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString("09:31:00"));
    QCOMPARE(model.data(model.index(2, 1)).toString(), QString("first"));
  }

  // Buys read red, sells green.
  void tradesColourTheirSide() {
    TradesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AddTrade(Trade(2), true);  // a buy
    model.AddTrade(Trade(3), true);  // a sell
    model.Sync();
    QCOMPARE(model.rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
      // Finds the buy by its order id, 1000 + 2, so the check does not depend on the row order.
      const bool buy = model.data(model.index(r, 0)).toString() == "1002";
      QCOMPARE(model.data(model.index(r, 3), Qt::ForegroundRole).value<QBrush>().color(), buy ? BuyColour() : SellColour());
    }
    QVERIFY(!model.data(model.index(0, 4), Qt::ForegroundRole).isValid());
  }

  // Figures right-aligned so their digits line up; names and texts are not.
  void figuresAreRightAligned() {
    TradesModel trades;
    trades.AddTrade(Trade(2), true);
    trades.Sync();
    OrdersModel orders;
    orders.SetSource([](const std::string&, OrderViewRow* out) {
      *out = OrderViewRow{};
      return true;
    });
    orders.AddOrder("1_1_1", true);
    orders.Sync();
    Store m;
    PositionRecord p{};
    p.m_exchange = '1';
    SetRaw(p.m_code, "600000");
    m.m_positions.Upsert(p, AccountKind::kStock);
    PositionsModel positions;
    positions.RefreshAll(m);
    // Lists, for each model, the columns that hold figures and those that hold texts. Each model
    // has one row by now, since index(0, col) must be valid for the alignment to mean anything.
    const struct {
      const char* what;
      QAbstractItemModel* model;
      std::vector<int> figures, texts;
    } cases[] = {
        {"trades", &trades, {4, 5}, {1, 2, 3}},
        {"orders", &orders, {6, 7, 8, 9, 10}, {2, 3, 4, 13}},
        {"positions", &positions, {3, 4, 6, 9, 10}, {1, 2, 11}},
    };
    for (const auto& c : cases) {
      for (int col : c.figures) {
        const auto a = c.model->index(0, col).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        QVERIFY2(a & Qt::AlignRight, qPrintable(QString("%1 column %2").arg(c.what).arg(col)));
      }
      for (int col : c.texts) {
        const auto a = c.model->index(0, col).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        // A model may return no alignment at all for a text column: the empty variant converts to
        // no flags, which passes here and would fail the figure check above.
        QVERIFY2(!(a & Qt::AlignRight), qPrintable(QString("%1 column %2").arg(c.what).arg(col)));
      }
    }
  }

  void positionsRefreshByCode() {
    Store m;
    PositionRecord p{};
    p.m_exchange = '4';
    SetRaw(p.m_code, "830799");
    p.m_balance = 1000;
    p.m_sellableVolume = 0;
    p.m_totalCost = 9000;
    m.m_positions.Upsert(p, AccountKind::kStock);
    // The Beijing position row has no name of its own: the security list gives it.
    SecurityRecord sec{};
    sec.m_exchange = '4';
    SetRaw(sec.m_code, "830799");
    SetText(sec.m_name, "艾融软件");
    sec.m_priceTick = 0.01;
    m.m_securities.Insert(sec);
    PositionsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.RefreshAll(m);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString("北京"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QString("艾融软件"));
    // Without a quote the position is valued at 0, so the result is the whole cost as a loss: 0 -
    // 9000.
    QCOMPARE(model.data(model.index(0, 10)).toString(), QString("-9,000.00"));
    // A loss in green, a gain (below) in red.
    QCOMPARE(model.data(model.index(0, 10), Qt::ForegroundRole).value<QBrush>().color(), SellColour());
    QuoteSnapshot q{};
    q.m_exchange = '4';
    SetRaw(q.m_code, "830799");
    q.m_lastPrice = 10;
    m.m_quotes.Upsert(q);
    // The store keys the exchange and code as characters, while this call takes them as numbers.
    // At a price of 10 the result is 1000 * 10 - 9000 = 1000, which also flips the colour.
    model.RefreshCode(m, 4, 830799);
    QCOMPARE(model.data(model.index(0, 10)).toString(), QString("1,000.00"));
    QCOMPARE(model.data(model.index(0, 10), Qt::ForegroundRole).value<QBrush>().color(), BuyColour());
    model.SetFilter(true);
    model.RefreshAll(m);
    // The filter must drop this position, whose sellable volume is 0 although its balance is 1000.
    QCOMPARE(model.rowCount(), 0);
    model.SetCredit(true);
    QCOMPARE(model.columnCount(), 20);
  }
};

TWAP_UI_TEST(StrategyListModelTest);
TWAP_UI_TEST(AccountModelsTest);

}  // namespace twap::testing


#include "models_test.moc"
