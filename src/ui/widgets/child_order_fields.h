// ChildOrderFields: the three entries of a strategy's child-order settings (participation cap,
// time variation, size variation; whole percent, empty meaning 0), with their captions in one row.
// The parameter editor and the add-strategy dialog show it; Read checks the ranges as the strategy
// file's import does. GUI thread only.
#pragma once

#include <QWidget>
#include <string>

#include "strategy/strategy_types.h"

class QLineEdit;

namespace twap {

// Object names of the entries.
inline constexpr char kChildOrderCapEdit[] = "childOrderCap";
inline constexpr char kChildOrderTimeEdit[] = "childOrderTimeVariation";
inline constexpr char kChildOrderSizeEdit[] = "childOrderSizeVariation";

class ChildOrderFields final : public QWidget {
  Q_OBJECT
 public:
  explicit ChildOrderFields(QWidget* parent = nullptr);

  // Shows `settings` (a 0 as an empty entry) without reporting an edit.
  void Set(const ChildOrderSettings& settings);
  // The entries' settings; false, with the text of the refusal, when one is out of its range.
  bool Read(ChildOrderSettings* settings, std::string* refusal) const;

  QLineEdit* Cap() const { return m_cap; }
  QLineEdit* TimeVariation() const { return m_time; }
  QLineEdit* SizeVariation() const { return m_size; }

 signals:
  // The operator changed an entry.
  void Edited();

 private:
  QLineEdit* m_cap = nullptr;
  QLineEdit* m_time = nullptr;
  QLineEdit* m_size = nullptr;
};

}  // namespace twap
