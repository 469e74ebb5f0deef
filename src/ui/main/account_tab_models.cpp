/*
 * Feeds the account tables by turning records, order keys, tips and positions into display strings
 * that data() hands to the views. Trades and orders queue newest first in two lists, all and
 * strategy-related; Wanted cuts the chosen one to the row limit and Sync publishes it, as inserts
 * and removals where possible. Trades keep the texts made on arrival, while orders keep keys and
 * re-read their rows from the source. Positions skip the queue: RefreshOne rebuilds a row and
 * PutRow places it at once. Column numbers tie the header tables, row builders and data()
 * together.
 */
#include "ui/main/account_tab_models.h"

#include <cstdlib>

#include "app/ticket_rules.h"
#include "gateway/store.h"
#include "gateway/store_keys.h"
#include "platform/number_text.h"
#include "platform/string_ids.h"
#include "ui/ui_text.h"
#include "ui/widgets/figure_colours.h"

namespace twap {
namespace {

// N is deduced from the id table, so the section check follows the table's length by itself. Other
// roles, vertical headers and sections out of range get an empty QVariant, which leaves the view
// its default.
template <size_t N>
QVariant Header(const int (&ids)[N], int section, Qt::Orientation o, int role) {
  if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= static_cast<int>(N)) return {};
  return T(ids[section]);
}

QVariant Align(bool left) { return QVariant::fromValue(Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignHCenter)); }
// Figures are right-aligned, so their digits line up.
QVariant AlignFigure() { return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignRight); }

// Five characters get an H in front, so 00700 becomes H00700; other lengths pass unchanged. The
// result is for display only, as lookups need the plain code.
std::string CodeText(const std::string& code) { return code.size() == 5 ? "H" + code : code; }

// The colour of a side as the lists write it: buys (and credit buys) red, sells green.
QVariant SideOfText(const std::string& side) {
  if (side.empty()) return {};
  // The side is recognised by its display text, so a cell must hold exactly what LoadText returns
  // for one of these ids. Trades use the short texts and orders the direction texts, hence both
  // sets; other non-empty text counts as a sell.
  const bool buy = side == LoadText(kTextBuyShort) || side == LoadText(kTextSideCreditBuy) ||
                   side == LoadText(kTextDirectionBuy) || side == LoadText(kTextDirectionCreditBuy);
  return SideBrush(buy);
}

// The order here is the order of r[0] to r[7] in TradesModel::MakeRow, and data() picks alignment
// and colour by the same numbers. Moving a column means changing all three.
const int kTradeHeaders[8] = {kTextColumnOrderSysId,   kTextColumnCode,       kTextColumnName,    kTextColumnSide,
                              kTextColumnTradedVolume, kTextColumnTradePrice, kTextColumnTradeId, kTextColumnTradeTime};
// Same tie as above, with OrdersModel::MakeRow and its 14 cells; Refresh also names the last
// column, 13, directly.
const int kOrderHeaders[14] = {kTextColumnRequestId,
                               kTextColumnStatus,
                               kTextColumnCode,
                               kTextColumnName,
                               kTextColumnSide,
                               kTextColumnPriceType,
                               kTextColumnOrderPrice,
                               kTextColumnOrderVolume,
                               kTextColumnTradedVolume,
                               kTextColumnAveragePrice,
                               kTextColumnCancelledVolume,
                               kTextColumnInsertTime,
                               kTextColumnOriginalRequestId,
                               kTextColumnNote};

}  // namespace

// ---- Trades ----------------------------------------------------------------------------------

TradesModel::TradesModel(QObject* parent) : NewestFirstModel(parent) {}

TradesModel::Row TradesModel::MakeRow(const TradeRecord& t) const {
  Row r;
  // The lookups below take this plain code; the H prefix goes into the cell alone.
  const std::string code = TextOf(t.m_code);
  r[0] = TextOf(t.m_orderSysId);
  r[1] = CodeText(code);
  r[2] = m_names ? m_names(t.m_exchange, code) : std::string();
  switch (t.m_side) {
    case '0': r[3] = LoadText(kTextBuyShort); break;
    case '1': r[3] = LoadText(kTextSellShort); break;
    // Credit sides have a text in credit mode only. Otherwise the cell stays empty, and SideOfText
    // then gives it no colour.
    case 'i': r[3] = m_credit ? LoadText(kTextSideCreditBuy) : std::string(); break;
    case 'j': r[3] = m_credit ? LoadText(kTextSideCreditSell) : std::string(); break;
    default: break;
  }
  r[4] = StrFormat("%d", static_cast<int>(t.m_volume));
  r[5] = PriceText(t.m_price, m_decimals ? m_decimals(t.m_exchange, code) : PriceDecimalsOfTick(0));
  r[6] = TextOf(t.m_tradeId);
  r[7] = TextOf(t.m_tradeTime);
  return r;
}

// The texts are fixed here, so a later change of credit mode or lookups does not alter rows
// already queued. Nothing reaches the view until Sync or SetFilter.
void TradesModel::AddTrade(const TradeRecord& trade, bool related) {
  Row r = MakeRow(trade);
  m_all.push_front(r);
  // The move must come after the copy into m_all, or that list would receive an emptied row.
  if (related) m_related.push_front(std::move(r));
  m_dirty = true;
}

// Switching views replaces the list as a reset, without looking for common rows. Waiting trades
// are published along with it, so the dirty flag can be cleared.
void TradesModel::SetFilter(bool on) {
  m_filter = on;
  beginResetModel();
  m_shown = Wanted();
  endResetModel();
  m_dirty = false;
}

std::vector<TradesModel::Row> TradesModel::Wanted() const {
  const auto& src = m_filter ? m_related : m_all;
  // A negative limit is raised to 0 before the cast, since -1 as size_t would be huge and lift the
  // limit. With 120 trades and a limit of 50 the 50 newest are returned.
  size_t n = std::min(src.size(), static_cast<size_t>(std::max(m_maxRows, 0)));
  return std::vector<Row>(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n));
}

// With nothing new the call ends at once, which keeps the repeated timer calls cheap.
void TradesModel::Sync() {
  if (!m_dirty) return;
  m_dirty = false;
  Publish(m_shown, Wanted());
}

// A valid parent is a cell, and cells of a flat table have no children, so Qt expects 0 here and
// in columnCount.
int TradesModel::rowCount(const QModelIndex& p) const { return p.isValid() ? 0 : static_cast<int>(m_shown.size()); }
int TradesModel::columnCount(const QModelIndex& p) const { return p.isValid() ? 0 : 8; }

QVariant TradesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(m_shown.size())) return {};
  if (role == Qt::DisplayRole) return Q(m_shown[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())]);
  // Volume and price (4, 5) are figures, the name (2) is left-aligned and the rest is centred.
  if (role == Qt::TextAlignmentRole) {
    return index.column() == 4 || index.column() == 5 ? AlignFigure() : Align(index.column() == 2);
  }
  if (role == Qt::ForegroundRole && index.column() == 3) return SideOfText(m_shown[static_cast<size_t>(index.row())][3]);
  return {};
}

QVariant TradesModel::headerData(int s, Qt::Orientation o, int role) const { return Header(kTradeHeaders, s, o, role); }

// ---- Orders ----------------------------------------------------------------------------------

OrdersModel::OrdersModel(QObject* parent) : NewestFirstModel(parent) {}

OrdersModel::Row OrdersModel::MakeRow(const OrderViewRow& o, bool credit) {
  Row r;
  r[0] = StrFormat("%d", o.requestId);
  // The order of the tests matters: any cancelled volume wins, so 500 ordered, 200 traded and 300
  // cancelled shows as cancelled. Without a cancel, 0 traded is not traded, 500 is all traded and
  // 200 is part traded.
  int status = o.cancelledVolume >= 1       ? kTextCancelled
               : o.tradedVolume == 0        ? kTextNotTraded
               : o.tradedVolume == o.volume ? kTextAllTraded
                                            : kTextPartTraded;
  r[1] = LoadText(status);
  r[2] = o.code;
  r[3] = o.name;
  switch (o.side) {
    case '0': r[4] = LoadText(kTextDirectionBuy); break;
    case '1': r[4] = LoadText(kTextDirectionSell); break;
    case 'i': r[4] = credit ? LoadText(kTextDirectionCreditBuy) : std::string(); break;
    case 'j': r[4] = credit ? LoadText(kTextDirectionCreditSell) : std::string(); break;
    default: break;
  }
  r[5] = LoadText(o.marketTypeCode == 7 ? kTextLimitOrder : kTextMarketOrder);
  // The price is in thousandths: 12340 becomes 12.34.
  r[6] = PriceText(o.price / 1000.0, o.priceDecimals);
  r[7] = StrFormat("%d", o.volume);
  r[8] = StrFormat("%d", o.tradedVolume);
  // The amount is in hundredths: 123400 for 100 traded gives 1234.00 / 100 = 12.34. The cast comes
  // before the division so that fractions survive, and the test avoids dividing by zero.
  r[9] = o.tradedVolume > 0 ? PriceText(static_cast<double>(o.tradedAmount) / 100.0 / o.tradedVolume, o.priceDecimals)
                            : std::string("0");
  r[10] = StrFormat("%d", o.cancelledVolume);
  r[11] = o.insertTime;
  r[12] = StrFormat("%d", o.chaseNumber);
  r[13] = o.note;
  return r;
}

// Only the key is queued. The row is read when it is published, so it shows the order's state at
// that time and not at arrival.
void OrdersModel::AddOrder(const std::string& key, bool related) {
  m_all.push_front(key);
  if (related) m_related.push_front(key);
  m_dirty = true;
}

std::vector<std::string> OrdersModel::Wanted() const {
  const auto& src = m_filter ? m_related : m_all;
  size_t n = std::min(src.size(), static_cast<size_t>(std::max(m_maxRows, 0)));
  return std::vector<std::string>(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n));
}

// Without a source, or when the source does not know the key, the row is 14 empty cells. It still
// takes its place, which keeps m_shown in step with m_shownKeys.
OrdersModel::Row OrdersModel::RowOf(const std::string& key) const {
  OrderViewRow v;
  if (m_source && m_source(key, &v)) return MakeRow(v, m_credit);
  return Row{};
}

void OrdersModel::SetFilter(bool on) {
  m_filter = on;
  beginResetModel();
  m_shownKeys = Wanted();
  m_shown.clear();
  // Row i must always belong to key i, so both vectors are rebuilt within the same reset.
  for (const auto& k : m_shownKeys) m_shown.push_back(RowOf(k));
  endResetModel();
  m_dirty = false;
}

void OrdersModel::Sync() {
  if (!m_dirty) return;
  m_dirty = false;
  std::vector<std::string> keys = Wanted();
  // Publish the keys' structure, then fill the rows of the keys in their places.
  std::vector<std::string> before = m_shownKeys;
  std::vector<Row> rows;
  for (const auto& k : keys) rows.push_back(RowOf(k));
  // Structure changes are computed on the keys (unique), applied to the rows alongside.
  const size_t n = before.size();
  // k is the number of new keys on top, SIZE_MAX meaning no overlap found. With nothing shown yet,
  // every key is new.
  size_t k = n == 0 ? keys.size() : SIZE_MAX;
  // Looks for the smallest shift at which the new keys continue with the shown ones. Shown c b a
  // and wanted e d c b: shifts 0 and 1 fail, shift 2 matches c b, so k = 2. Two rows go in on top
  // and the surplus a is removed at the bottom.
  for (size_t c = 0; n > 0 && c < keys.size() && k == SIZE_MAX; ++c) {
    const size_t m = std::min(n, keys.size() - c);
    bool same = true;
    for (size_t i = 0; i < m && same; ++i) same = keys[c + i] == before[i];
    if (same) k = c;
  }
  // A reset is needed when nothing overlaps, which includes an empty new list, or when the new
  // list reaches past the old last row, as after a raised row limit: inserts on top cannot add
  // rows at the bottom. The SIZE_MAX test comes first so that n + k cannot overflow.
  if (k == SIZE_MAX || keys.size() > n + k) {
    beginResetModel();
    m_shownKeys = std::move(keys);
    m_shown = std::move(rows);
    endResetModel();
    return;
  }
  if (k > 0) {
    // Qt takes the first and last row inclusive, hence k - 1, and wants the call before the data
    // changes. Keys and rows both grow inside the brackets.
    beginInsertRows(QModelIndex(), 0, static_cast<int>(k) - 1);
    m_shownKeys.insert(m_shownKeys.begin(), keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(k));
    m_shown.insert(m_shown.begin(), rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(k));
    endInsertRows();
  }
  // The rows pushed beyond the wanted length are the oldest ones, at the end.
  if (m_shownKeys.size() > keys.size()) {
    beginRemoveRows(QModelIndex(), static_cast<int>(keys.size()), static_cast<int>(m_shownKeys.size()) - 1);
    m_shownKeys.resize(keys.size());
    m_shown.resize(keys.size());
    endRemoveRows();
  }
  // Rows that stayed in place still hold their earlier texts, so they are read again. This comes
  // after the brackets are closed, because dataChanged must refer to the final row numbers.
  Refresh();
}

// Changes cell contents only, never the number or order of rows, so it can run between Syncs
// without a reset.
void OrdersModel::Refresh() {
  for (size_t i = 0; i < m_shownKeys.size(); ++i) m_shown[i] = RowOf(m_shownKeys[i]);
  // The check avoids building an index for row -1 when the list is empty.
  if (!m_shown.empty()) emit dataChanged(index(0, 0), index(static_cast<int>(m_shown.size()) - 1, 13));
}

int OrdersModel::rowCount(const QModelIndex& p) const { return p.isValid() ? 0 : static_cast<int>(m_shown.size()); }
int OrdersModel::columnCount(const QModelIndex& p) const { return p.isValid() ? 0 : 14; }

QVariant OrdersModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(m_shown.size())) return {};
  if (role == Qt::DisplayRole) return Q(m_shown[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())]);
  if (role == Qt::TextAlignmentRole) {
    // Columns 6 to 10 are prices and volumes; name (3) and note (13) are left-aligned.
    return index.column() >= 6 && index.column() <= 10 ? AlignFigure() : Align(index.column() == 3 || index.column() == 13);
  }
  if (role == Qt::ForegroundRole && index.column() == 4) return SideOfText(m_shown[static_cast<size_t>(index.row())][4]);
  return {};
}

QVariant OrdersModel::headerData(int s, Qt::Orientation o, int role) const { return Header(kOrderHeaders, s, o, role); }

// ---- Tips ------------------------------------------------------------------------------------

TipsModel::TipsModel(const TipFeed& feed, QObject* parent) : NewestFirstModel(parent), m_feed(feed) {}

void TipsModel::Sync() {
  std::vector<std::string> now = m_feed.Copy();
  // Tips only ever arrive at the top; identical texts are told apart by count, not content.
  if (now.size() >= m_tips.size() && std::equal(m_tips.begin(), m_tips.end(), now.end() - static_cast<std::ptrdiff_t>(m_tips.size()))) {
    size_t k = now.size() - m_tips.size();
    if (k == 0) return;
    beginInsertRows(QModelIndex(), 0, static_cast<int>(k) - 1);
    // Replacing the whole vector counts as an insert at the top, because the check has proved the
    // tail equal.
    m_tips = std::move(now);
    endInsertRows();
    return;
  }
  // Reached when the feed no longer ends with the shown tips, for instance because it became
  // shorter.
  beginResetModel();
  m_tips = std::move(now);
  endResetModel();
}

int TipsModel::rowCount(const QModelIndex& p) const { return p.isValid() ? 0 : static_cast<int>(m_tips.size()); }
int TipsModel::columnCount(const QModelIndex& p) const { return p.isValid() ? 0 : 2; }

QVariant TipsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(m_tips.size()) || role != Qt::DisplayRole) return {};
  const std::string& tip = m_tips[static_cast<size_t>(index.row())];
  // The first 8 characters are the time column and the rest is the text: "09:30:05 sent" splits
  // into "09:30:05" and " sent". A shorter tip goes wholly into the first column; the size test
  // below is needed because substr throws when its start lies past the end.
  if (index.column() == 0) return Q(tip.substr(0, 8));
  return Q(tip.size() > 8 ? tip.substr(8) : std::string());
}

QVariant TipsModel::headerData(int s, Qt::Orientation o, int role) const {
  static const int ids[2] = {kTextColumnTipTime, kTextColumnTipInfo};
  return Header(ids, s, o, role);
}

// ---- Positions -------------------------------------------------------------------------------

namespace {
// RefreshOne fills row[0] to row[11] in this order.
const int kStockPositionHeaders[12] = {kTextColumnMarket,
                                       kTextColumnCode,
                                       kTextColumnName,
                                       kTextColumnCurrentPosition,
                                       kTextColumnAvailablePosition,
                                       kTextColumnBoughtToday,
                                       kTextColumnAverageBuyPrice,
                                       kTextColumnSoldToday,
                                       kTextColumnAverageSellPrice,
                                       kTextColumnPositionCost,
                                       kTextColumnProfit,
                                       kTextColumnAutoWatch};
// RefreshOne's credit branch fills row[0] to row[19] in this order. Only the first five columns
// have the same numbers as in the stock table.
const int kCreditPositionHeaders[20] = {kTextColumnMarket,
                                        kTextColumnCode,
                                        kTextColumnName,
                                        kTextColumnCurrentPosition,
                                        kTextColumnAvailablePosition,
                                        kTextColumnCreditBuyPosition,
                                        kTextColumnCreditBuyAmount,
                                        kTextColumnCreditSellPosition,
                                        kTextColumnCreditSellAmount,
                                        kTextColumnBoughtToday,
                                        kTextColumnAverageBuyPrice,
                                        kTextColumnSoldToday,
                                        kTextColumnAverageSellPrice,
                                        kTextColumnCreditBoughtToday,
                                        kTextColumnAverageCreditBuyPrice,
                                        kTextColumnCreditSoldToday,
                                        kTextColumnAverageCreditSellPrice,
                                        kTextColumnPositionCost,
                                        kTextColumnProfit,
                                        kTextColumnAutoWatch};

// The column of the gain or loss.
int ProfitColumn(bool credit) {
  // Searching by id keeps the colour on the right column if the tables change; at present this
  // gives 10 for stock and 18 for credit.
  const int* ids = credit ? kCreditPositionHeaders : kStockPositionHeaders;
  const int n = credit ? 20 : 12;
  for (int c = 0; c < n; ++c) {
    if (ids[c] == kTextColumnProfit) return c;
  }
  return -1;
}

// The day's volumes and amounts of one code from the trades list, by side: buy, sell, credit
// buy ('i'), credit sell ('j').
struct DayTrades {
  double vol[4] = {0, 0, 0, 0}, amount[4] = {0, 0, 0, 0};
  std::string VolumeText(int k) const { return StrFormat("%d", static_cast<int>(vol[k])); }
  int decimals = 2;
  // The average is weighted by volume: 100 at 10.00 and 300 at 10.40 give 4120 / 400 = 10.30.
  // Without trades the cell is empty, while VolumeText shows 0. The caller sets decimals first.
  std::string AverageText(int k) const { return vol[k] > 0 ? PriceText(amount[k] / vol[k], decimals) : std::string(); }
};

// Goes through a copy of the whole trades list for each position refreshed, so its cost grows with
// trades times positions.
DayTrades SumDayTrades(Store& m, char exchange, const std::string& code) {
  DayTrades d;
  for (const TradeRow& t : m.m_tradeRows.Copy()) {
    if (t.m_exchange != exchange || RawOf(t.m_code) != code) continue;
    // k is the index into vol and amount, in the order buy, sell, credit buy, credit sell. Trades
    // with another side are left out.
    int k = t.m_side == '0' ? 0 : t.m_side == '1' ? 1 : t.m_side == 'i' ? 2 : t.m_side == 'j' ? 3 : -1;
    if (k < 0) continue;
    d.vol[k] += static_cast<double>(t.m_volume);
    d.amount[k] += static_cast<double>(t.m_volume) * t.m_price;
  }
  return d;
}

}  // namespace

PositionsModel::PositionsModel(QObject* parent) : QAbstractTableModel(parent) {}

// Rows of the two modes differ in width, 12 against 20 cells, so the old ones are dropped. The
// table stays empty until the next refresh call.
void PositionsModel::SetCredit(bool credit) {
  beginResetModel();
  m_credit = credit;
  m_rows.clear();
  endResetModel();
}

// The text is also half of a row's key: PutRow compares it and FillNames turns it back into the
// exchange character. An unknown exchange gives an empty text.
std::string PositionsModel::MarketText(char exchange) {
  switch (exchange) {
    case '1': return LoadText(kTextShanghai);
    case '2': return LoadText(kTextShenzhen);
    case '4': return LoadText(kTextBeijing);
  }
  return {};
}

// The filter acts when rows are built, so changing it clears the table and a refresh has to
// follow.
void PositionsModel::SetFilter(bool on) {
  m_filter = on;
  beginResetModel();
  m_rows.clear();
  endResetModel();
}

void PositionsModel::RefreshOne(Store& m, const PositionRecord& stored) {
  // The position's own figures below all come from this one copy, not from repeated reads of the
  // stored record.
  const PositionRecord p = CopyRecord(&stored);
  const std::string code = TextOf(p.m_code);
  // With the filter on and no test set, no position passes.
  if (m_filter && (!m_isStrategyCode || !m_isStrategyCode(p.m_exchange, code))) return;
  const std::string market = MarketText(p.m_exchange);
  const size_t cols = m_credit ? 20 : 12;
  std::vector<std::string> row(cols);
  row[0] = market;
  row[1] = code;
  if (m_credit) {
    const SecurityRecord* sec = m.m_creditSecurities.Find(code, p.m_exchange);
    row[2] = sec ? TextOf(sec->m_shortName) : std::string();
  } else {
    row[2] = TextOf(p.m_name);
    // Some markets' position rows carry no name (Beijing): the security list has it.
    if (row[2].empty()) {
      const SecurityRecord* sec = m.m_securities.Find(code, p.m_exchange);
      if (sec) row[2] = TextOf(sec->m_name).empty() ? TextOf(sec->m_shortName) : TextOf(sec->m_name);
    }
  }
  DayTrades day = SumDayTrades(m, p.m_exchange, code);
  day.decimals = PriceDecimalsOfCodeKey(m, CodeKey(code, p.m_exchange));
  auto vtext = [&](int k) { return day.VolumeText(k); };
  auto atext = [&](int k) { return day.AverageText(k); };
  const QuoteSnapshot* q = m.m_quotes.Find(code, p.m_exchange);
  // Without a quote the price counts as 0. With one, 200 held at 10.50 and a cost of 2000 give a
  // profit of 100.
  const double last = q ? CopyQuote(q).m_lastPrice : 0.0;
  const std::string cost = GroupedMoney(p.m_totalCost);
  const std::string profit = GroupedMoney(p.m_balance * last - p.m_totalCost);
  const bool monitored = m.m_positionMonitors.Contains(MarketKey(code, p.m_exchange));
  if (!m_credit) {
    row[3] = StrFormat("%d", p.m_balance);
    row[4] = StrFormat("%d", p.m_sellableVolume);
    row[5] = vtext(0); row[6] = atext(0); row[7] = vtext(1); row[8] = atext(1);
    row[9] = cost; row[10] = profit;
    row[11] = monitored ? LoadText(kTextYes) : std::string();
  } else {
    row[3] = StrFormat("%u", static_cast<unsigned>(p.m_balance));
    row[4] = StrFormat("%u", static_cast<unsigned>(p.m_sellableVolume));
    row[5] = StrFormat("%u", static_cast<unsigned>(p.m_financingVolume));
    row[6] = GroupedMoney(p.m_financingAmount);
    row[7] = StrFormat("%u", static_cast<unsigned>(p.m_lendingVolume));
    row[8] = GroupedMoney(p.m_lendingAmount);
    row[9] = vtext(0); row[10] = atext(0); row[11] = vtext(1); row[12] = atext(1);
    row[13] = vtext(2); row[14] = atext(2); row[15] = vtext(3); row[16] = atext(3);
    row[17] = cost; row[18] = profit;
    row[19] = monitored ? LoadText(kTextYes) : std::string();
  }
  PutRow(std::move(row));
}

void PositionsModel::PutRow(std::vector<std::string> row) {
  // Kept here because row is moved from before the width is needed for dataChanged.
  const size_t cols = row.size();
  for (size_t i = 0; i < m_rows.size(); ++i) {
    // Market text and code together identify a row, so refreshing a position again updates it in
    // place and keeps its position in the table.
    if (m_rows[i][0] == row[0] && m_rows[i][1] == row[1]) {
      m_rows[i] = std::move(row);
      emit dataChanged(index(static_cast<int>(i), 0), index(static_cast<int>(i), static_cast<int>(cols) - 1));
      return;
    }
  }
  const int at = static_cast<int>(m_rows.size());
  beginInsertRows(QModelIndex(), at, at);
  m_rows.push_back(std::move(row));
  endInsertRows();
}

// Rows are replaced or appended in the store's arrival order; clearing them is left to SetCredit
// and SetFilter.
void PositionsModel::RefreshAll(Store& m) {
  for (PositionRecord* p : m.Positions().InArrivalOrder()) RefreshOne(m, *p);
}

void PositionsModel::RefreshCode(Store& m, int exchangeDigit, int64_t codeNumber) {
  // A number loses leading zeros, so it is padded to six digits: 725 becomes "000725". The
  // exchange digit 2 likewise becomes the character '2'.
  const std::string code = StrFormat("%06lld", static_cast<long long>(codeNumber));
  const char exchange = static_cast<char>('0' + exchangeDigit);
  for (PositionRecord* p : m.Positions().InArrivalOrder()) {
    if (p->m_exchange == exchange && RawOf(p->m_code) == code) RefreshOne(m, *p);
  }
}

void PositionsModel::FillNames(AccountBook& m) {
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const std::string& market = m_rows[i][0];
    // Reverses MarketText, as the row keeps only the text. Whatever is neither Shenzhen nor
    // Beijing is looked up as '1'.
    char exchange = market == LoadText(kTextShenzhen) ? '2' : market == LoadText(kTextBeijing) ? '4' : '1';
    const SecurityRecord* sec = m.Securities().Find(m_rows[i][1], exchange);
    // A code missing from the security list keeps the name it already has.
    if (!sec) continue;
    m_rows[i][2] = m_credit ? TextOf(sec->m_shortName) : TextOf(sec->m_name);
    emit dataChanged(index(static_cast<int>(i), 2), index(static_cast<int>(i), 2));
  }
}

int PositionsModel::rowCount(const QModelIndex& p) const { return p.isValid() ? 0 : static_cast<int>(m_rows.size()); }
// The width depends on the mode, which is why SetCredit changes m_credit only inside a reset.
int PositionsModel::columnCount(const QModelIndex& p) const { return p.isValid() ? 0 : (m_credit ? 20 : 12); }

QVariant PositionsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
  const auto& row = m_rows[static_cast<size_t>(index.row())];
  if (role == Qt::DisplayRole && static_cast<size_t>(index.column()) < row.size()) return Q(row[static_cast<size_t>(index.column())]);
  if (role == Qt::TextAlignmentRole) {
    // Every column after the name is a figure but the last (the auto-sell mark).
    return index.column() > 2 && index.column() < columnCount() - 1 ? AlignFigure() : Align(index.column() == 2);
  }
  if (role == Qt::ForegroundRole && index.column() == ProfitColumn(m_credit) && static_cast<size_t>(index.column()) < row.size()) {
    // The brush is chosen from the formatted profit text in the cell, not from a number.
    return GainBrush(row[static_cast<size_t>(index.column())]);
  }
  return {};
}

QVariant PositionsModel::headerData(int s, Qt::Orientation o, int role) const {
  // Each table needs its own Header call, since the array length is part of its type.
  return m_credit ? Header(kCreditPositionHeaders, s, o, role) : Header(kStockPositionHeaders, s, o, role);
}

}  // namespace twap
