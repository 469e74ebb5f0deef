#include "ui/strategy_view_screenshots.h"

#include "ui/screenshot_file.h"

#include <QApplication>
#include <cmath>
#include <cstdio>

#include "engine/execution_watch.h"
#include "platform/clock.h"
#include "platform/number_text.h"
#include "strategy/strategy.h"
#include "ui/main/strategy_view_dialog.h"

namespace twap {

namespace {

TimeSlice DemoSlice(int64_t start, int64_t end, int64_t total, int32_t perOrder) {
  TimeSlice t;
  t.start = start;
  t.end = end;
  t.totalVolume = total;
  t.orderVolume = perOrder;
  t.volumeToSend = total;  // as a fresh start plans it
  t.maxOrderVolume = 1'000'000;
  t.priceTypeName = "最新价";
  t.direction = kDirBuy;
  return t;
}

// A falling morning and a steadier afternoon, in ticks of 0.01, one snapshot every 3 s.
double DemoPrice(int64_t secondsFromOpen) {
  const double drift = -0.045 * static_cast<double>(secondsFromOpen) / 3600.0;
  const double wave = 0.03 * std::sin(static_cast<double>(secondsFromOpen) / 420.0);
  return std::round((10.00 + drift + wave) * 100.0) / 100.0;
}

void FeedMarket(ExecutionWatch& watch, double* standing) {
  QuoteSnapshot q{};
  SetRaw(q.m_code, "600000");
  q.m_exchange = '1';
  double volume = 0, turnover = 0;
  const int64_t open = TodayAt(9, 25, 0);
  for (int64_t t = open; t <= TodayAt(14, 0, 0); t += 3 * kTicksPerSecond) {
    const int s = static_cast<int>((t - open) / kTicksPerSecond);
    const bool noon = t > TodayAt(11, 30, 0) && t < TodayAt(13, 0, 0);
    q.m_lastPrice = DemoPrice(noon ? 7500 : s);
    if (!noon) {
      // More trades while the price falls, so that the VWAP leans below the TWAP.
      const double dv = 2000.0 + 1000.0 * static_cast<double>((s * 7) % 5) +
                        std::max(0.0, (10.0 - q.m_lastPrice) * 40000.0);
      volume += dv;
      turnover += dv * q.m_lastPrice;
    }
    q.m_volume = volume;
    q.m_turnover = turnover;
    watch.OnQuote(q, t);
  }
  *standing = q.m_lastPrice;
}

}  // namespace

bool RenderStrategyViewScreenshots(const std::string& dir) {
  auto s = std::make_shared<Strategy>("SH600000", 1);
  s->m_securityName = "浦发银行";
  s->m_direction = kDirBuy;
  s->SetSlices({DemoSlice(TodayAt(9, 20, 0), TodayAt(10, 0, 0), 20000, 1000),
                DemoSlice(TodayAt(10, 0, 0), TodayAt(10, 30, 0), 20000, 2000),
                DemoSlice(TodayAt(13, 0, 0), TodayAt(13, 30, 0), 10000, 1000)});
  ExecutionWatch watch;
  double last = 0;
  FeedMarket(watch, &last);
  // Started at 09:25; every scheduled order fills a tick above the market's last price (a buy at
  // the ask): two seconds after it is due, or, for every fourth order of the 10:00 slice (its
  // rising-candle check holds it back), a minute and a half later.
  s->m_state = kStateRunning;
  s->PublishPicture();
  watch.Follow(*s->Picture(), TodayAt(9, 25, 0));
  const int64_t open = TodayAt(9, 25, 0);
  std::vector<double> amounts;
  int64_t traded = 0;
  double amount = 0;
  int32_t ref = 1;
  for (const PlannedOrder& o : watch.Plan(1)) {
    const int64_t at = o.due + (o.slice == 1 && o.number % 4 == 0 ? 90 : 2) * kTicksPerSecond;
    TradeRecord tr{};
    tr.m_price = DemoPrice((at - open) / kTicksPerSecond) + 0.01;
    tr.m_volume = o.volume;
    tr.m_orderRef = ref++;
    watch.OnFill(1, "1_1_" + std::to_string(tr.m_orderRef), tr, at);
    traded += o.volume;
    amount += tr.m_price * static_cast<double>(o.volume);
    amounts.push_back(tr.m_price * static_cast<double>(o.volume));
  }
  s->m_tradedVolume = traded;
  s->m_avgTradePrice = traded > 0 ? amount / static_cast<double>(traded) : 0.0;
  s->m_state = kStateFinished;
  s->PublishPicture();
  watch.Follow(*s->Picture(), TodayAt(13, 30, 0));

  OrderFigures orders;
  orders.orders = static_cast<int64_t>(amounts.size());
  orders.crossed = orders.orders;
  orders.fees = OrderFees(FeeRates{0.00025, 5, 0.00001, 0.0005}, true, amounts);
  StrategyViewDialog view(s, s->m_securityName, PriceDecimalsOfTick(0.01), nullptr);
  view.setAttribute(Qt::WA_DeleteOnClose, false);
  view.Refresh(watch, orders, TodayAt(14, 0, 0));
  return SaveScreenshot(view, dir, "strategy_view.png");
}

}  // namespace twap
