/*
 * Draws the order ticket in both of its modes and the strategy cancel, export and transfer
 * dialogs, and saves one picture of each. RenderTicketScreenshots fills a single local Store with
 * fixed records and passes it to the dialogs in turn, so changes made for one picture, such as the
 * second quotation SaveTicket writes, are still there for the next. The helpers build the records
 * from plain values, which keeps the pictures independent of a broker connection. A picture that
 * can't be saved turns the result false without stopping the others.
 */
#include "ui/dialogs/ticket_screenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <cstdio>

#include "gateway/store.h"
#include "gateway/store_keys.h"
#include "strategy/strategy_list.h"
#include "ui/dialogs/export_dialog.h"
#include "ui/dialogs/strategy_cancel_dialog.h"
#include "ui/dialogs/ticket_dialog.h"
#include "ui/dialogs/transfer_dialog.h"
#include "ui/screenshot_file.h"
#include "ui/widgets/input_edits.h"

namespace twap {
namespace {

SecurityRecord Security(char exchange, const char* code, const char* name, double tick, char type) {
  SecurityRecord s{};
  s.m_exchange = exchange;
  SetRaw(s.m_code, code);
  SetText(s.m_name, name);
  s.m_priceTick = tick;
  s.m_lot = 100;
  s.m_securityType = type;
  return s;
}

// Builds five levels around the last price: ask l lies l ticks above it and bid l lies l - 1 ticks
// below, so the best bid equals the last price. With last 10.52 and tick 0.01, ask 1 is 10.53, bid
// 1 is 10.52 and bid 5 is 10.48.
QuoteSnapshot Quote(char exchange, const char* code, double last, double preClose, double tick, int64_t shift) {
  QuoteSnapshot q{};
  SetRaw(q.m_code, code);
  q.m_exchange = exchange;
  q.m_lastPrice = last;
  q.m_preClosePrice = preClose;
  // Five-character codes on exchange '2' carry 0 for both limits; other codes get 10 percent
  // either way, so a previous close of 10.40 gives 11.44 and 9.36.
  q.m_upperLimitPrice = exchange == '2' && std::string(code).size() == 5 ? 0 : preClose * 1.1;
  q.m_lowerLimitPrice = exchange == '2' && std::string(code).size() == 5 ? 0 : preClose * 0.9;
  SetRaw(q.m_updateTime, "10:15:03");
  for (int l = 1; l <= 5; ++l) {
    // The shift touches ask 1 and bid 2 alone. A shift of 300 raises ask 1 from 1200 to 2100 and
    // lowers bid 2 from 1800 to 1200, so two snapshots differ at both of these levels.
    SetAsk(q, l, last + tick * l, 1200 * l + shift * (l == 1 ? 3 : 0));
    SetBid(q, l, last - tick * (l - 1), 900 * l - shift * (l == 2 ? 2 : 0));
  }
  return q;
}

OrderRecord Order(int ref, const char* code, char side, double price, int volume, int traded, char status,
                  const char* statusText, const char* remark) {
  OrderRecord o{};
  o.m_exchange = '1';
  SetRaw(o.m_code, code);
  o.m_side = side;
  o.m_price = price;
  o.m_volume = volume;
  o.m_tradedVolume = traded;
  o.m_tradedAmount = traded * price;
  o.m_frontId = 1;
  o.m_sessionId = 7;
  o.m_orderRef = ref;
  o.m_orderStatus = status;
  SetText(o.m_statusMsg, statusText);
  SetRaw(o.m_remark, remark);
  SetRaw(o.m_orderSysId, "31000" + std::to_string(ref));
  // The last digit of the reference becomes the minute, so order 41 gets 10:01:12 and the time
  // keeps its eight characters.
  SetRaw(o.m_insertTime, "10:0" + std::to_string(ref % 10) + ":12");
  return o;
}

void FillDemoStore(Store& m) {
  // These ids match the ones Order() writes into its records, so the demo orders belong to the
  // store's own session.
  m.m_frontId = 1;
  m.m_sessionId = 7;
  FundRecord f{};
  SetRaw(f.m_account, "10000001");
  f.m_available = 958000.00;
  m.m_fund.Set(f);
  m.m_securities.Insert(Security('1', "600000", "浦发银行", 0.01, 'A'));
  m.m_securities.Insert(Security('2', "00700", "腾讯控股", 0.2, '#'));
  PositionRecord p{};
  p.m_exchange = '1';
  SetRaw(p.m_code, "600000");
  p.m_balance = 20000;
  p.m_sellableVolume = 15000;
  m.m_positions.Upsert(p, AccountKind::kStock);
  m.m_quotes.Upsert(Quote('1', "600000", 10.52, 10.40, 0.01, 0));
  m.m_quotes.Upsert(Quote('2', "00700", 368.4, 371.0, 0.2, 0));
  const OrderRecord orders[] = {
      Order(41, "600000", '0', 10.50, 1000, 1000, '4', "全部成交", ""),
      Order(42, "600000", '1', 10.60, 2000, 500, '3', "部分成交", ""),
      Order(43, "600000", '0', 10.45, 300, 0, '2', "已报", "DEDE"),
      Order(44, "600000", '0', 10.51, 1000, 0, '2', "已报", "1"),
      Order(45, "600000", '0', 10.52, 1000, 400, '3', "部分成交", "1"),
      Order(46, "600036", '1', 35.20, 500, 0, '6', "已撤单", "2"),
  };
  for (const OrderRecord& o : orders) {
    m.m_orders.Upsert(o, AccountKind::kStock);
    // Enters the key of an order whose remark is neither empty nor "DEDE": 44, 45 and 46 are
    // registered, 41 to 43 are not.
    if (RawOf(o.m_remark).size() && RawOf(o.m_remark) != "DEDE") m.m_placedOrderKeys.Set(OrderKeyOf(o), -1);
  }
}

bool SaveTicket(Store& store, bool hk, const std::string& dir, const char* name) {
  OrderTicketDialog ticket(store, hk);
  ticket.show();
  ticket.CodeEdit()->setText(hk ? "00700" : "600000");
  // The edits report changes through posted messages, so the event loop has to run before the
  // quotation for the new code is delivered.
  QApplication::processEvents();
  const char* code = hk ? "00700" : "600000";
  char exchange = hk ? '2' : '1';
  // The first call gives the ticket a snapshot to compare the next one with. The code is parsed in
  // base 10, so "00700" becomes 700 and its leading zeros don't make it octal.
  ticket.OnQuote(exchange - '0', std::strtoll(code, nullptr, 10));
  // A second snapshot with a few more shares at the best ask shows the increments.
  store.m_quotes.Upsert(hk ? Quote('2', code, 368.4, 371.0, 0.2, 400) : Quote('1', code, 10.52, 10.40, 0.01, 300));
  ticket.OnQuote(exchange - '0', std::strtoll(code, nullptr, 10));
  ticket.VolumeEdit()->setText("12300");
  QApplication::processEvents();
  ticket.OnVolumeChanged();
  ticket.OnPriceChanged();
  ticket.Reload();
  return SaveScreenshot(ticket, dir, name);
}

}  // namespace

bool RenderTicketScreenshots(const std::string& dir) {
  Store store;
  FillDemoStore(store);
  bool ok = true;
  ok &= SaveTicket(store, false, dir, "ticket.png");
  ok &= SaveTicket(store, true, dir, "ticket_hk.png");
  {
    StrategyCancelDialog cancel(store);
    cancel.Fill();
    ok &= SaveScreenshot(cancel, dir, "strategy_cancel.png");
  }
  {
    StrategyList strategies;
    ExportDialog exportDialog(store, strategies, [] { return false; });
    ok &= SaveScreenshot(exportDialog, dir, "export.png");
  }
  {
    // An empty window handle and no tips callback are enough here, because no transfer is sent.
    TransferDialog transfer(store, WindowHandle{}, nullptr);
    transfer.Amount()->setText("1000.00");
    ok &= SaveScreenshot(transfer, dir, "transfer.png");
  }
  return ok;
}

}  // namespace twap
