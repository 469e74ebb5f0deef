// The strategy list (list 1001 of the main window) as a table model over the desk's StrategyList.
//
// Rows are the strategies the display filter shows (one-key mode hides the ones it cannot take);
// column 0 carries the strategy number and the row's check box, and rows are always mapped back to
// strategies by that number. The model only changes on the GUI thread inside its begin/end
// brackets: Rebuild when the shown set changes (ticks kept by strategy number), Refresh to refill
// the texts in place. Texts are computed at Rebuild/Refresh from the strategies' published
// pictures (what the engine and the desk's commands last left), never from their live members, so
// painting never takes a strategy lock and never sees a strategy in the middle of a change.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "strategy/strategy_list.h"

namespace twap {

inline constexpr int kStrategyColumns = 13;
using StrategyRowTexts = std::array<std::string, kStrategyColumns>;

// The thirteen texts of a strategy's row (calling thread's language). `name` is the security name
// from the security map; `quoteTime` the strategy's quotation time text; `priceDecimals` those of
// the security's prices (the average traded price).
StrategyRowTexts MakeStrategyRowTexts(const StrategyPicture& s, bool credit, const std::string& name,
                                      const std::string& quoteTime, int priceDecimals = 2);
// The ratio (column 9) and current-slice (column 11) texts alone.
std::string RatioText(const StrategyPicture& s);
std::string CurrentSliceText(const StrategyPicture& s);

class StrategyListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Security name of a CodeKey ("600000_1") in the mode's security map; empty when unknown.
  using NameLookup = std::function<std::string(const std::string& codeKey)>;

  StrategyListModel(StrategyList& strategies, QObject* parent = nullptr);

  void SetCredit(bool credit) { m_credit = credit; }
  void SetOneKeyMode(bool on) { m_oneKeyMode = on; }
  bool OneKeyMode() const { return m_oneKeyMode; }
  void SetNameLookup(NameLookup lookup) { m_names = std::move(lookup); }
  // Price decimals of a CodeKey's security; without a lookup those of an unknown security.
  using PriceDecimalsLookup = std::function<int(const std::string& codeKey)>;
  void SetPriceDecimalsLookup(PriceDecimalsLookup lookup) { m_priceDecimals = std::move(lookup); }
  // The command that makes a finished one-key strategy that traded everything an ordinary one
  // again (the desk's); the list asks it when it shows such a strategy outside one-key mode, and
  // shows the strategy as it then stands. Without one the strategy stays as it is.
  using OneKeyEnd = std::function<void(int32_t strategyId)>;
  void SetOneKeyEnd(OneKeyEnd end) { m_oneKeyEnd = std::move(end); }
  // Quotation time text of a strategy (kept while it runs, shown in column 12).
  void SetQuoteTime(int32_t strategyId, std::string text);
  // Optional columns after the thirteen (the execution figures): their headings and the texts of
  // a strategy, one per heading, computed with the others at Rebuild and Refresh. Empty headings:
  // no extra columns. Resets the model.
  using ExtraTexts = std::function<std::vector<std::string>(const StrategyPicture& s)>;
  void SetExtraColumns(std::vector<std::string> headings, ExtraTexts texts);
  int ExtraColumnCount() const { return static_cast<int>(m_extraHeadings.size()); }

  // Empties and refills the rows from the list through the display filter.
  void Rebuild();
  // Refills every row's texts in place; rebuilds instead when the shown set changed.
  void Refresh();
  // Refills the row of one strategy (after a command or an automatic pause).
  void RefreshStrategy(int32_t strategyId);

  // Check boxes.
  void CheckAll();
  void InvertAll();
  void SetChecked(int32_t strategyId, bool checked);
  bool IsChecked(int32_t strategyId) const { return m_checked.count(strategyId) != 0; }
  // Ticked rows as (strategy number, code), in row order.
  std::vector<std::pair<int32_t, std::string>> CheckedRows() const;
  // Strategy of a row, or null.
  StrategyPtr StrategyAt(int row) const;
  int RowOf(int32_t strategyId) const;
  const StrategyRowTexts& TextsAt(int row) const { return m_texts.at(static_cast<size_t>(row)); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  // The rows the display filter shows, with the picture each was judged by.
  struct ShownRows {
    std::vector<StrategyPtr> rows;
    std::vector<std::shared_ptr<const StrategyPicture>> pictures;
  };
  ShownRows Shown();
  // The texts of row `r` from its picture.
  void FillTexts(size_t r);
  StrategyRowTexts TextsOf(const StrategyPicture& s) const;
  std::vector<std::string> ExtraTextsOf(const StrategyPicture& s) const;

  StrategyList& m_list;
  bool m_credit = false;
  bool m_oneKeyMode = false;
  NameLookup m_names;
  PriceDecimalsLookup m_priceDecimals;
  OneKeyEnd m_oneKeyEnd;
  std::map<int32_t, std::string> m_quoteTimes;
  std::vector<StrategyPtr> m_rows;
  std::vector<std::shared_ptr<const StrategyPicture>> m_pictures;  // per row
  std::vector<StrategyRowTexts> m_texts;
  std::vector<std::string> m_extraHeadings;
  ExtraTexts m_extraSource;
  std::vector<std::vector<std::string>> m_extraTexts;  // per row, one per extra heading
  std::set<int32_t> m_checked;
};

}  // namespace twap
