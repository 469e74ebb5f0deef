// StrategyDetailsDialog, the strategy details: what the strategy's published picture shows when the
// dialog opens; the dialog never reads the live strategy. GUI thread only.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "strategy/strategy.h"

class QLabel;

namespace twap {

struct StrategyDetails {
  std::string code;
  std::string name;
  int state = 0;
  int curSlice = -1;
  bool oneKey = false;
  char direction = 0;
  std::vector<TimeSlice> slices;
  int64_t planned = 0, traded = 0, ordered = 0;
  int64_t earlierTraded = 0;  // traded earlier today before the current run
  int32_t earlierOrders = 0;

  static StrategyDetails Of(const StrategyPicture& s);
};

// The texts of the three lines and the slice block, in the calling thread's language.
struct StrategyDetailsTexts {
  std::string strategyLine, stateLine, sliceLine, slices;
};
StrategyDetailsTexts BuildDetailsTexts(const StrategyDetails& details);

class StrategyDetailsDialog final : public QDialog {
  Q_OBJECT
 public:
  // Height of the dialog: (slices + 3) twelfths of the base height.
  static constexpr int kBaseHeight = 480;
  static int HeightFor(size_t sliceCount) { return static_cast<int>(sliceCount + 3) * (kBaseHeight / 12); }

  explicit StrategyDetailsDialog(const StrategyDetails& details, QWidget* parent = nullptr);
  const StrategyDetailsTexts& Texts() const { return m_texts; }

 private:
  StrategyDetailsTexts m_texts;
};

}  // namespace twap
