// The desk's order rows and the orders view's lines (see desk_order_rows.h).
#include "engine/desk_order_rows.h"

#include <cmath>

#include "engine/desk_text.h"
#include "engine/execution_figures.h"
#include "gateway/store_keys.h"
#include "platform/event_log.h"
#include "platform/string_table.h"

namespace twap {

using namespace desk_text;

// Keeps one row per order key for the orders view and writes the log lines for order, cancel and
// trade reports. The dispatch notes an order's quotation here before sending it, and that pending
// quote is what marks a later report as a strategy order's first. Handling that report normally
// erases the quote, so further reports take the placed-order path. In credit mode the row exists
// before the send, while in stock mode the first report creates it. Cancels and trades then update
// the row. Quotes and rows have separate locks, which are taken one after the other and not
// nested.
void OrderRowBook::NotePendingQuote(const std::string& key, const QuoteSnapshot& quote, bool credit) {
  std::lock_guard<std::mutex> lock(m_pendingQuoteLock);
  (credit ? m_pendingQuotesCredit : m_pendingQuotes)[key] = quote;
}

// Used in credit mode before the order is sent, so the insert time and request id stay unset until
// the first report fills them in. The row is built before the lock is taken, which keeps the name
// lookup outside it.
void OrderRowBook::AddSentRow(const std::string& key, const StrategyOrderMsg& msg, const OrderEntryRecord& entry,
                              int32_t strategyId) {
  StrategyOrderRow row;
  row.exchange = entry.m_exchange;
  // Five-character codes are shown with an H in front: 00700 becomes H00700, while a code already
  // written H00700 has six characters and stays as it is.
  row.code = msg.code.size() == 5 ? "H" + msg.code : msg.code;
  row.name = SecurityName(msg.exchange, msg.code);
  // The price is kept in whole thousandths. The cast truncates, so the small addition protects a
  // value held just below its step: 1.00099999 gives 1001 here, but would give 1000 without it.
  row.price = static_cast<int32_t>((msg.price + 0.00001) * 1000);
  row.volume = msg.volume;
  row.side = msg.direction;
  row.orderRef = entry.m_orderRef;
  row.chaseNumber = msg.chaseNumber;
  row.marketTypeCode = msg.marketTypeCode;
  row.strategyId = strategyId;
  std::lock_guard<std::mutex> lock(m_rowsLock);
  m_orderRows[key] = row;
}

// Undoes the notes made before a send that failed. Both quote maps are cleared, so the caller need
// not know the mode, and erasing an absent key does nothing, as with the row in stock mode.
void OrderRowBook::Forget(const std::string& key) {
  {
    std::lock_guard<std::mutex> lock(m_pendingQuoteLock);
    m_pendingQuotes.erase(key);
    m_pendingQuotesCredit.erase(key);
  }
  std::lock_guard<std::mutex> lock(m_rowsLock);
  m_orderRows.erase(key);
}

size_t OrderRowBook::PendingQuoteCount() const {
  std::lock_guard<std::mutex> lock(m_pendingQuoteLock);
  return m_pendingQuotes.size() + m_pendingQuotesCredit.size();
}

void OrderRowBook::ShowCancelledOrder(const OrderRecord& rec) {
  if (rec.m_orderStatus != kStatusPartTradeCanceled && rec.m_orderStatus != kStatusAllCanceled) return;
  const std::string remark = Raw(rec.m_remark);
  std::string key = OrderKeyOf(rec);
  int placed = 0;
  // The low bit marks an automatic order. The dispatch stores -1, whose low bit is set; a key with
  // no stored value counts as manual.
  bool automatic = m_services.PlacedOrderValue(key, &placed) && (placed & 1) != 0;
  int untraded = rec.m_volume - rec.m_tradedVolume;
  std::string line = automatic ? ",自动报单," : ",手动报单,";
  if (!remark.empty()) line += "[策略" + remark + "]";
  line += "撤单成功," + MarketCodeText(rec.m_exchange, Raw(rec.m_code)) + "," + CutThree(rec.m_price) + ",总量" +
          std::to_string(rec.m_volume) + ",已成交" + std::to_string(rec.m_tradedVolume) + ",未成交" +
          std::to_string(untraded) + ",请求号" + std::to_string(rec.m_requestId) + "," +
          std::to_string(rec.m_orderRef) + "," + Raw(rec.m_orderSysId);
  LogStamped(line);
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(m_rowsLock);
    auto it = m_orderRows.find(key);
    if (it != m_orderRows.end()) {
      // Assigned rather than added, so a repeated cancel report leaves the same figure. With a
      // volume of 1000 and 300 traded it is 700.
      it->second.cancelledVolume = untraded;
      changed = true;
    }
  }
  // Called after m_rowsLock is released: the mutex is not recursive, and a redraw that reads
  // Rows() from the callback would otherwise block on it.
  if (changed && m_observer.onOrderRowsChanged) m_observer.onOrderRowsChanged();
}

// Handles a report whose pending quote was found. In stock mode a missing row is created and an
// existing one ends the call, so the line is written once. In credit mode the row from AddSentRow
// is completed instead, and without such a row no line is written.
void OrderRowBook::LogStrategyOrderView(const OrderRecord& rec, const std::string& key, const QuoteSnapshot& quote,
                                bool credit) {
  const std::string remark = Raw(rec.m_remark);
  const std::string code = Raw(rec.m_code);
  const int untraded = rec.m_volume - rec.m_tradedVolume;
  const std::string chase = rec.m_userInt > 0 ? ",追单:" + std::to_string(rec.m_userInt) : "";
  bool writeLine = false;
  {
    std::lock_guard<std::mutex> lock(m_rowsLock);
    auto it = m_orderRows.find(key);
    if (!credit) {
      if (it != m_orderRows.end()) return;
      // MakeRow runs under m_rowsLock here, so neither it nor SecurityName may take that lock.
      m_orderRows[key] = MakeRow(rec);
      writeLine = true;
    } else if (it != m_orderRows.end()) {
      it->second.insertTime = Raw(rec.m_insertTime);
      it->second.requestId = rec.m_requestId;
      writeLine = true;
    }
  }
  if (m_observer.onOrderRowsChanged) m_observer.onOrderRowsChanged();
  if (writeLine) {
    LogStamped(",[策略" + remark + "]" + DirectionText(rec.m_side, credit) + MarketCodeText(rec.m_exchange, code) +
               "," + CutThree(rec.m_price + 0.0001) + "," + std::to_string(rec.m_volume) + "," +
               LetterAndQuoteText(quote, credit) + ",已成交:" + std::to_string(rec.m_tradedVolume) + "," +
               ",剩余未完成数量:" + std::to_string(untraded) + "," + "报单成功," + std::to_string(rec.m_requestId) +
               "," + std::to_string(rec.m_orderRef) + "," + Raw(rec.m_orderSysId) + "," + Raw(rec.m_updateTime) +
               "," + Raw(rec.m_insertTime) + chase);
  }
  // Does not wait for the lock. If it is busy the quote stays, and the next report of this key
  // comes through this method again.
  std::unique_lock<std::mutex> lock(m_pendingQuoteLock, std::try_to_lock);
  if (lock.owns_lock()) (credit ? m_pendingQuotesCredit : m_pendingQuotes).erase(key);
}

// Handles reports without a pending quote: manual orders, and strategy orders after their first
// report. A key with no placed value writes nothing.
void OrderRowBook::LogPlacedOrderView(const OrderRecord& rec, const std::string& key, bool credit) {
  const std::string remark = Raw(rec.m_remark);
  const std::string code = Raw(rec.m_code);
  const int untraded = rec.m_volume - rec.m_tradedVolume;
  const std::string chase = rec.m_userInt > 0 ? ",追单:" + std::to_string(rec.m_userInt) : "";
  int placed = 0;
  if (!m_services.PlacedOrderValue(key, &placed)) return;
  bool automatic = (placed & 1) != 0;
  std::string line;
  if (!remark.empty()) line += ",[策略" + remark + "]";
  line += automatic ? "自动报单," : ",手动报单,";
  line += DirectionText(rec.m_side, credit);
  line += MarketCodeText(rec.m_exchange, code) + "," + CutThree(rec.m_price) + ",已成交:" +
          std::to_string(rec.m_tradedVolume) + "," + ",剩余未完成数量:" + std::to_string(untraded) + "," +
          "报单成功,请求号" + std::to_string(rec.m_requestId) + "," + std::to_string(rec.m_orderRef) + "," +
          Raw(rec.m_orderSysId) + "," + Raw(rec.m_updateTime) + "," + Raw(rec.m_insertTime) + chase;
  LogStamped(line);
  // Adding 2 leaves the low bit alone, so the order stays automatic or manual: -1 becomes 1, then
  // 3.
  m_services.AddPlacedOrderValue(key, 2);
}

void OrderRowBook::OnOrderReportView(const OrderRecord& rec) {
  ShowCancelledOrder(rec);
  if (m_observer.onOrderReportView) m_observer.onOrderReportView(rec);
  bool credit = m_services.CreditMode();
  std::string key = OrderKeyOf(rec);
  // A strategy order sent by the dispatch left its quotation here for its first report's line.
  bool pending = false;
  QuoteSnapshot quote{};
  {
    // The quote is copied out and the lock released before the call below, because
    // LogStrategyOrderView tries to lock the same mutex, which this thread must not already hold.
    std::lock_guard<std::mutex> lock(m_pendingQuoteLock);
    auto& map = credit ? m_pendingQuotesCredit : m_pendingQuotes;
    auto it = map.find(key);
    if (it != map.end()) {
      pending = true;
      quote = it->second;
    }
  }
  if (pending) LogStrategyOrderView(rec, key, quote, credit);
  else LogPlacedOrderView(rec, key, credit);
}

void OrderRowBook::ShowTradeReport(const TradeRecord& trade) {
  std::string sysId = Raw(trade.m_orderSysId);
  std::string code = Raw(trade.m_code);
  std::string key;
  int32_t strategyId = 0;
  std::string rest = MarketCodeText(trade.m_exchange, code) + ",价格" + CutThree(trade.m_price) + ",成交量" +
                     std::to_string(trade.m_volume) + "," + std::to_string(trade.m_orderRef) + "," + sysId + "," +
                     Raw(trade.m_tradeTime);
  // A trade belongs to a strategy only if its system id is known; an empty or unknown id is logged
  // as manual and touches no row.
  if (sysId.empty() || !m_services.FindStrategySysId(sysId, &key, &strategyId)) {
    LogStamped(std::string(trade.m_side == '1' ? ",手动报单,卖出成交," : ",手动报单,买入成交,") + rest);
    if (m_observer.onTrade) m_observer.onTrade(trade);
    return;
  }
  LogStamped(",[策略" + std::to_string(strategyId) + "]" + (trade.m_side == '1' ? "卖出成交," : "买入成交,") + rest);
  if (m_observer.onStrategyTrade) m_observer.onStrategyTrade(strategyId, key, trade);
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(m_rowsLock);
    auto it = m_orderRows.find(key);
    if (it != m_orderRows.end()) {
      // The amount is summed in hundredths, rounded for each trade: 300 shares at 10.01 add
      // 300300. Unlike the cancelled volume, trades accumulate.
      it->second.tradedAmount += std::llround(trade.m_price * 100.0 * static_cast<double>(trade.m_volume));
      it->second.tradedVolume += static_cast<int32_t>(trade.m_volume);
      changed = true;
    }
  }
  if (m_observer.onTrade) m_observer.onTrade(trade);
  if (changed && m_observer.onOrderRowsChanged) m_observer.onOrderRowsChanged();
}

// Accepts a code with or without its H, since the prefix is removed and then put back for five
// characters. An unknown security gives an empty string, and an empty full name falls back to the
// short one.
std::string OrderRowBook::SecurityName(char exchange, const std::string& code) const {
  std::string c = code;
  if (!c.empty() && c[0] == 'H') c.erase(0, 1);
  SecurityRecord rec{};
  std::string codeKey = (c.size() == 5 ? "H" : "") + c + "_" + std::string(1, exchange);
  if (!m_services.FindSecurity(codeKey, m_services.CreditMode(), &rec)) return "";
  std::string name = TextOf(rec.m_name);
  return name.empty() ? TextOf(rec.m_shortName) : name;
}

StrategyOrderRow OrderRowBook::MakeRow(const OrderRecord& rec) const {
  StrategyOrderRow row;
  std::string code = Raw(rec.m_code);
  row.exchange = rec.m_exchange;
  row.code = code.size() == 5 ? "H" + code : code;
  row.name = SecurityName(rec.m_exchange, code);
  row.price = static_cast<int32_t>((rec.m_price + 0.00001) * 1000);
  row.volume = rec.m_volume;
  row.insertTime = Raw(rec.m_insertTime);
  row.side = rec.m_side;
  row.requestId = rec.m_requestId;
  row.orderRef = rec.m_orderRef;
  row.chaseNumber = rec.m_userInt;
  // Works back from the three condition characters that PrepareEntry set from the market type
  // code.
  row.marketTypeCode = MarketTypeFromConditions(rec.m_priceKind, rec.m_timeCondition, rec.m_volumeCondition);
  return row;
}

// Returns a copy made under the lock, so the caller can walk it while reports go on changing the
// rows.
std::vector<std::pair<std::string, StrategyOrderRow>> OrderRowBook::Rows() const {
  std::lock_guard<std::mutex> lock(m_rowsLock);
  return {m_orderRows.begin(), m_orderRows.end()};
}

std::map<std::string, StrategyOrderRow> OrderRowBook::RowMap() const {
  std::lock_guard<std::mutex> lock(m_rowsLock);
  return m_orderRows;
}

// The out pointer must not be null; it is left untouched when the key has no row.
bool OrderRowBook::FindRow(const std::string& key, StrategyOrderRow* out) const {
  std::lock_guard<std::mutex> lock(m_rowsLock);
  auto it = m_orderRows.find(key);
  if (it == m_orderRows.end()) return false;
  *out = it->second;
  return true;
}

}  // namespace twap
