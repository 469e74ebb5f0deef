// Column widths of a list view that never cut a heading or a text.
//
// Each column starts from the width its rule gives for the view's width (the rule may give none:
// then the column takes what it needs) and never goes below what its heading and its texts need.
// When the columns then ask for more than the view has, the columns above their need give back
// the difference in proportion to what they have to spare; what is left over goes to the last
// column. A column the user resized keeps the user's width for the rest of the session, through
// model resets and view resizes. The needs only grow during a session, so the columns do not move
// back and forth while the texts change.
//
// GUI thread only. Owned by the view (its parent); the rule is called on every fit.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <vector>

class QTableView;

namespace twap {

class ColumnFitter final : public QObject {
  Q_OBJECT
 public:
  // Rule widths for a view `width` pixels wide, one per column; an empty result means none.
  using Rule = std::function<std::vector<int>(int width)>;

  // Installs itself on `view` (the view owns it) and fits at once.
  static ColumnFitter* Install(QTableView* view, Rule rule = {});

  // Sets every column's width now (the fitter also runs by itself when the view is resized and
  // when the model's rows or texts change).
  void Fit();
  // Widths the user has set by hand, by column.
  const std::map<int, int>& UserWidths() const { return m_userWidths; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ColumnFitter(QTableView* view, Rule rule);
  void FitSoon();
  void OnSectionResized(int column, int oldSize, int newSize);

  QTableView* m_view;
  Rule m_rule;
  std::vector<int> m_needs;
  std::map<int, int> m_userWidths;
  bool m_applying = false;
  QTimer m_pending;
};

// A rule of fixed widths: factor times `unit` pixels per column, whatever the view's width.
ColumnFitter::Rule ScaledWidths(std::vector<double> factors, double unit);

// Widths from the rule `want`, raised to `need`, then reduced towards `need` to fit `available`
// pixels, with anything left over added to the last column. Columns marked in `fixed` keep `want`.
std::vector<int> FitWidths(const std::vector<int>& want, const std::vector<int>& need, const std::vector<bool>& fixed,
                           int available);

}  // namespace twap
