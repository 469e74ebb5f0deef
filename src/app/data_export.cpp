/*
 * Turns stored orders, trades and positions into CSV bytes and writes them to a file. ExportData
 * copies the chosen records out of the store and gives them to the matching builder, along with
 * lookups for the strategy or the last price. The builders reach the store only through those
 * copies and lookups. Each row is put together in a Line, which places the commas and the line
 * ending, and the finished text goes to the atomic writer in one piece.
 */
#include "app/data_export.h"

#include <cstdio>
#include <locale>
#include <sstream>

#include "gateway/store.h"
#include "gateway/store_keys.h"
#include "platform/atomic_file.h"
#include "platform/gbk.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "strategy/strategy_list.h"

namespace twap {
namespace {

constexpr const char* kEol = "\r\n";

// Our own texts (UTF-8) go out as GBK; record texts are already GBK.
std::string G(const std::string& utf8) { return Utf8ToGbk(utf8); }
std::string Raw(std::string_view field) { return std::string(field); }

// The result is cut at 63 characters, because snprintf never writes past the buffer.
std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Any side other than kSideBuy reads as a sale here, while CreditSide tells four sides apart and
// leaves a blank for the rest.
std::string StockSide(char side) { return G(LoadText(side == kSideBuy ? kTextSideBuy : kTextSideSell)); }

std::string CreditSide(char side) {
  switch (side) {
    case kSideBuy: return G(LoadText(kTextSideBuy));
    case kSideCreditBuy: return G(LoadText(kTextSideCreditBuy));
    case kSideSell: return G(LoadText(kTextSideSell));
    case kSideCreditSell: return G(LoadText(kTextSideCreditSell));
    default: return " ";
  }
}

class Line {
 public:
  // The flag, not an empty m_text, decides about the comma, so an empty first field still holds
  // its column: "" and then "a" give ",a".
  Line& operator<<(const std::string& field) {
    if (!m_first) m_text += ',';
    m_first = false;
    m_text += field;
    return *this;
  }
  Line& operator<<(long long v) { return *this << std::to_string(v); }
  std::string Done() const { return m_text + kEol; }

 private:
  std::string m_text;
  bool m_first = true;
};

}  // namespace

// The classic locale keeps the point as decimal sign and adds no digit grouping. A global locale
// with commas in its numbers would otherwise split a value into two fields.
std::string RealText(double value) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << value;
  return os.str();
}

std::string OrdersCsv(const std::vector<OrderRecord>& orders, bool credit, bool onlyStrategy) {
  std::string out = G(LoadText(kTextOrdersCsvHeader)) + kEol;
  for (const OrderRecord& o : orders) {
    std::string remark = Raw(RawOf(o.m_remark));
    // The remark serves as the mark of a strategy order: with the filter on, rows without one are
    // left out.
    if (onlyStrategy && remark.empty()) continue;
    std::string code = Raw(RawOf(o.m_code));
    Line l;
    l << Raw(RawOf(o.m_insertTime));
    if (credit) {
      // Two blanks stand in for the traded amount and average price of the stock branch, so the
      // columns that follow keep the same position in both modes.
      l << code << CreditSide(o.m_side) << RealText(o.m_price) << o.m_volume << o.m_tradedVolume << std::string(" ")
        << std::string(" ");
    } else {
      // A five-character code gets an "H" in front, so "00700" becomes "H00700". The average price
      // is amount over volume, 10500 over 1000 giving 10.500000, and stays blank without a trade,
      // which also avoids dividing by zero.
      l << ((code.size() == 5 ? "H" : "") + code) << StockSide(o.m_side) << RealText(o.m_price) << o.m_volume
        << o.m_tradedVolume << Fmt("%f", o.m_tradedAmount)
        << (o.m_tradedVolume < 1 ? std::string(" ") : Fmt("%f", o.m_tradedAmount / o.m_tradedVolume));
    }
    // The minus binds tighter than <<, so this field is the untraded volume: 1000 ordered and 300
    // traded give 700, whether the rest is still open or cancelled.
    l << Raw(RawOf(o.m_statusMsg)) << static_cast<long long>(o.m_volume) - o.m_tradedVolume
      << Raw(RawOf(o.m_cancelTime)) << Raw(RawOf(o.m_orderSysId)) << remark;
    if (credit) l << o.m_orderRef;
    out += l.Done();
  }
  return out;
}

std::string TradesCsv(const std::vector<TradeRow>& trades, bool credit, bool onlyStrategy,
                      const StrategyOfSysId& strategyOf) {
  std::string out = G(LoadText(kTextTradesCsvHeader)) + kEol;
  for (const TradeRow& t : trades) {
    std::string sysId = Raw(RawOf(t.m_orderSysId));
    // Without a lookup no trade has a strategy, so onlyStrategy then leaves just the header.
    std::optional<int> strategy = strategyOf ? strategyOf(sysId) : std::nullopt;
    if (onlyStrategy && !strategy) continue;
    Line l;
    l << sysId << Raw(RawOf(t.m_code)) << (credit ? CreditSide(t.m_side) : StockSide(t.m_side))
      << static_cast<long long>(t.m_volume) << RealText(t.m_price) << Raw(RawOf(t.m_tradeId))
      << Raw(RawOf(t.m_tradeTime)) << (strategy ? std::to_string(*strategy) : std::string());
    out += l.Done();
  }
  return out;
}

std::string PositionsCsv(const std::vector<PositionRecord>& positions, bool credit, bool onlyStrategy,
                         const LastPriceOf& lastPrice, const HasStrategyOn& hasStrategy) {
  std::string out = G(LoadText(credit ? kTextCreditPositionsCsvHeader : kTextPositionsCsvHeader)) + kEol;
  for (const PositionRecord& p : positions) {
    if (onlyStrategy && !(hasStrategy && hasStrategy(p))) continue;
    std::string code = Raw(RawOf(p.m_code));
    double last = lastPrice ? lastPrice(p) : 0.0;
    Line l;
    // The "H" is for stock mode only. The last two values are cost per share, 0 when nothing is
    // held, and profit at the last price: 100 held at a total cost of 1000 with a last price of
    // 10.5 give 10.00 and 50.00.
    l << std::string(MarketPrefix(p.m_exchange)) << ((!credit && code.size() == 5 ? "H" : "") + code)
      << p.m_previousVolume << p.m_balance << p.m_sellableVolume << Fmt("%.2f", p.m_totalCost)
      << Fmt("%.2f", p.m_balance == 0 ? 0.0 : p.m_totalCost / p.m_balance)
      << Fmt("%.2f", p.m_balance * last - p.m_totalCost);
    if (credit) {
      l << p.m_financingVolume << Fmt("%.2f", p.m_financingAmount) << p.m_lendingVolume
        << Fmt("%.2f", p.m_lendingAmount);
    }
    out += l.Done();
  }
  return out;
}

ExportInfo ExportInfoOf(ExportKind kind) {
  switch (kind) {
    case ExportKind::kOrders: return {"order_today.csv", kTextOrdersExported, kTextOrdersExportFailed};
    case ExportKind::kTrades: return {"trade.csv", kTextTradesExported, kTextTradesExportFailed};
    case ExportKind::kPositions: return {"position.csv", kTextPositionsExported, kTextPositionsExportFailed};
  }
  return {"", 0, 0};
}

bool ExportData(AccountBook& store, ExportKind kind, const std::string& path, const StrategyList& strategies,
                bool onlyStrategy, std::string* error) {
  // Read once, so the header and the columns of one file follow the same mode even if the flag
  // changes meanwhile.
  const bool credit = store.m_creditMode.load();
  std::string bytes;
  switch (kind) {
    case ExportKind::kOrders: {
      std::vector<OrderRecord> rows;
      for (const OrderRecord* o : store.Orders().InArrivalOrder()) rows.push_back(CopyRecord(o));
      bytes = OrdersCsv(rows, credit, onlyStrategy);
      break;
    }
    case ExportKind::kTrades: {
      auto strategyOf = [&store](const std::string& sysId) -> std::optional<int> {
        auto found = store.m_strategySysIds.Get(sysId);
        if (!found) return std::nullopt;
        return found->strategyId;
      };
      bytes = TradesCsv(store.m_tradeRows.Copy(), credit, onlyStrategy, strategyOf);
      break;
    }
    case ExportKind::kPositions: {
      std::vector<PositionRecord> rows;
      for (auto& [key, p] : store.Positions().InKeyOrder()) rows.push_back(CopyRecord(p));
      auto lastPrice = [&store](const PositionRecord& p) {
        QuoteSnapshot q{};
        return store.m_quotes.CopyQuote(CodeKey(RawOf(p.m_code), p.m_exchange), &q) ? q.m_lastPrice : 0.0;
      };
      // One copy of the list serves every row. The lambda refers to it, so it has to live until
      // PositionsCsv returns.
      auto list = strategies.All();
      auto hasStrategy = [&list](const PositionRecord& p) {
        std::string key = MarketKeyOf(p);
        for (const auto& s : list)
          if (s && s->m_code == key) return true;
        return false;
      };
      bytes = PositionsCsv(rows, credit, onlyStrategy, lastPrice, hasStrategy);
      break;
    }
  }
  return AtomicWriteFile(path, bytes, error);
}

}  // namespace twap
