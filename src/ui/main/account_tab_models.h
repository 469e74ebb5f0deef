// Table models of the account tabs: trades, orders, tips (virtual lists over rows kept here or in
// the store) and positions.
//
// Every model changes only on the GUI thread inside its begin/end brackets. New trade and order
// rows wait in the model until Sync (the tab's 300 ms timer): Sync shows at most ShowMaxRows rows,
// newest first, of the full view or of the strategy-related view (the filter flag). A row is
// strategy-related when its security is one some strategy trades at the time it arrives.
#pragma once

#include <QAbstractTableModel>
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "gateway/api/broker_records.h"

namespace twap {

class AccountBook;
class Store;
class TipFeed;

// Base of the virtual lists: publishes a new newest-first row list as rows inserted at the top and
// rows dropped at the bottom when that is what happened, otherwise as a reset.
class NewestFirstModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

 protected:
  template <class T>
  void Publish(std::vector<T>& shown, std::vector<T> wanted) {
    const size_t n = shown.size();
    size_t k = SIZE_MAX;
    if (n == 0) {
      k = wanted.size();
    } else {
      // The smallest k for which wanted[k..] repeats the shown rows as far as wanted goes.
      for (size_t c = 0; c < wanted.size() && k == SIZE_MAX; ++c) {
        const size_t m = std::min(n, wanted.size() - c);
        bool same = true;
        for (size_t i = 0; i < m && same; ++i) same = wanted[c + i] == shown[i];
        if (same) k = c;
      }
    }
    if (k == SIZE_MAX || wanted.size() > n + k) {
      beginResetModel();
      shown = std::move(wanted);
      endResetModel();
      return;
    }
    if (k > 0) {
      beginInsertRows(QModelIndex(), 0, static_cast<int>(k) - 1);
      shown.insert(shown.begin(), wanted.begin(), wanted.begin() + static_cast<std::ptrdiff_t>(k));
      endInsertRows();
    }
    if (shown.size() > wanted.size()) {
      beginRemoveRows(QModelIndex(), static_cast<int>(wanted.size()), static_cast<int>(shown.size()) - 1);
      shown.resize(wanted.size());
      endRemoveRows();
    }
  }
};

// Trades tab (8 columns).
class TradesModel final : public NewestFirstModel {
  Q_OBJECT
 public:
  using Row = std::array<std::string, 8>;
  explicit TradesModel(QObject* parent = nullptr);

  void SetCredit(bool credit) { m_credit = credit; }
  void SetMaxRows(int rows) { m_maxRows = rows; }
  // Security name of (exchange, code); empty when unknown.
  void SetNameLookup(std::function<std::string(char, const std::string&)> f) { m_names = std::move(f); }
  // Price decimals of (exchange, code); without a lookup those of an unknown security.
  void SetPriceDecimalsLookup(std::function<int(char, const std::string&)> f) { m_decimals = std::move(f); }
  // The row texts of a trade record.
  Row MakeRow(const TradeRecord& trade) const;
  // A new trade (inserted first in both views); `related` marks the strategy-related view.
  void AddTrade(const TradeRecord& trade, bool related);
  void SetFilter(bool onlyStrategyCodes);
  // Publishes the waiting rows (timer 1).
  void Sync();
  bool Dirty() const { return m_dirty; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<Row> Wanted() const;
  bool m_credit = false;
  int m_maxRows = 50;
  bool m_filter = false;
  bool m_dirty = false;
  std::function<std::string(char, const std::string&)> m_names;
  std::function<int(char, const std::string&)> m_decimals;
  std::deque<Row> m_all, m_related;  // newest first
  std::vector<Row> m_shown;
};

// A strategy order row as the orders tab shows it (fields of the dispatch's order rows).
struct OrderViewRow {
  char exchange = 0;
  std::string code;
  std::string name;
  int32_t price = 0;          // thousandths
  int32_t volume = 0;
  std::string insertTime;
  char side = 0;
  int32_t requestId = 0;
  int32_t tradedVolume = 0;
  int64_t tradedAmount = 0;   // hundredths
  int32_t cancelledVolume = 0;
  std::string note;
  int32_t chaseNumber = 0;    // request number of the order it replaced
  int32_t marketTypeCode = 7; // 7: limit order
  int priceDecimals = 2;      // of the security's prices
};

// Orders tab (14 columns): row keys newest first; the rows themselves are read from the source
// at every Sync and Refresh.
class OrdersModel final : public NewestFirstModel {
  Q_OBJECT
 public:
  using Source = std::function<bool(const std::string& orderKey, OrderViewRow* out)>;
  using Row = std::array<std::string, 14>;
  explicit OrdersModel(QObject* parent = nullptr);

  void SetCredit(bool credit) { m_credit = credit; }
  void SetMaxRows(int rows) { m_maxRows = rows; }
  void SetSource(Source s) { m_source = std::move(s); }
  static Row MakeRow(const OrderViewRow& r, bool credit);
  void AddOrder(const std::string& orderKey, bool related);
  void SetFilter(bool onlyStrategyCodes);
  void Sync();
  // Re-reads the shown rows (their status and volumes change).
  void Refresh();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<std::string> Wanted() const;
  Row RowOf(const std::string& key) const;
  bool m_credit = false;
  int m_maxRows = 50;
  bool m_filter = false;
  bool m_dirty = false;
  Source m_source;
  std::deque<std::string> m_all, m_related;
  std::vector<std::string> m_shownKeys;
  std::vector<Row> m_shown;
};

// Tips tab (2 columns) over the store's TipFeed, newest first.
class TipsModel final : public NewestFirstModel {
  Q_OBJECT
 public:
  explicit TipsModel(const TipFeed& feed, QObject* parent = nullptr);
  // Publishes the tips added since the last call (they are new rows at the top).
  void Sync();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const TipFeed& m_feed;
  std::vector<std::string> m_tips;
};

// Positions tab (12 columns, 20 in credit mode): its own rows, found by market text and code.
class PositionsModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit PositionsModel(QObject* parent = nullptr);
  void SetCredit(bool credit);
  bool Credit() const { return m_credit; }
  // Whether some strategy trades (exchange, code); used while the filter is set.
  void SetStrategyCodeTest(std::function<bool(char, const std::string&)> f) { m_isStrategyCode = std::move(f); }
  void SetFilter(bool onlyStrategyCodes);

  // Every position of the account (UM_POSITIONS_UPDATED).
  void RefreshAll(Store& m);
  // The rows of one code (UM_QUOTE: exchange digit, code number).
  void RefreshCode(Store& m, int exchangeDigit, int64_t codeNumber);
  // The name column from the security information (UM_SECURITY_INFO).
  void FillNames(AccountBook& m);
  // Market text of an exchange character.
  static std::string MarketText(char exchange);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  void RefreshOne(Store& m, const PositionRecord& p);
  // Replaces the row of the same market and code, or appends it.
  void PutRow(std::vector<std::string> row);
  bool m_credit = false;
  bool m_filter = false;
  std::function<bool(char, const std::string&)> m_isStrategyCode;
  std::vector<std::vector<std::string>> m_rows;
};

}  // namespace twap
