/*
 * Turns one strategy picture into a fixed set of texts and shows them in a dialog.
 * StrategyDetails::Of copies the needed values, BuildDetailsTexts formats them in the thread's
 * language, and the constructor puts the results into labels. Nothing is refreshed afterwards, so
 * a later change of the strategy shows only in a newly built dialog. The formatting needs no
 * widget and can be used without the dialog.
 */
#include "ui/main/strategy_details_dialog.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "engine/earlier_executions.h"
#include "platform/clock.h"
#include "platform/string_ids.h"
#include "ui/main/main_window_control_ids.h"
#include "ui/ui_text.h"

namespace twap {
namespace {

int StateLineId(int state) {
  switch (state) {
    case kStateNeverStarted: return kTextDetailsNotStarted;
    case kStateRunning: return kTextDetailsRunning;
    case kStateStopped: return kTextDetailsStopped;
    case kStateFinished: return kTextDetailsFinished;
    case kStateManualStop: return kTextDetailsManualStop;
    case kStatePaused: return kTextDetailsPaused;
    case kStateAutoPaused: return kTextDetailsAutoPaused;
  }
  // A state outside the known ones reads as not started, so the line is never left without a text
  // id.
  return kTextDetailsNotStarted;
}

std::string SliceTime(int64_t ticks) { return FormatLocal(ticks, "%H:%M:%S"); }

}  // namespace

StrategyDetails StrategyDetails::Of(const StrategyPicture& s) {
  StrategyDetails d;
  d.code = s.code;
  d.name = s.securityName;
  d.state = s.state;
  d.curSlice = s.curSlice;
  d.oneKey = s.oneKey;
  d.direction = s.direction;
  d.slices = s.slices;
  d.planned = s.plannedVolume;
  d.traded = s.tradedVolume;
  d.ordered = s.orderedVolume;
  d.earlierTraded = s.earlierTradedVolume;
  d.earlierOrders = s.earlierOrders;
  return d;
}

StrategyDetailsTexts BuildDetailsTexts(const StrategyDetails& details) {
  StrategyDetailsTexts t;
  t.strategyLine = StrFormat(LoadText(kTextDetailsStrategy).c_str(), details.code.c_str(), details.name.c_str());
  t.stateLine = LoadText(StateLineId(details.state));
  if (details.earlierOrders > 0) t.stateLine += "  " + EarlierDoneText(details.earlierTraded, details.earlierOrders);
  // Slices count from 0 inside and from 1 on screen: curSlice 2 shows as 3, and the default -1
  // shows as 0.
  t.sliceLine = StrFormat(LoadText(kTextDetailsCurrentSlice).c_str(), details.curSlice + 1);
  // Both sell directions share one word; every other direction value takes the buy word.
  const bool sell = details.direction == kDirSell || details.direction == kDirCreditSell;
  const std::string& word = LoadText(sell ? kTextSideSell : kTextSideBuy);
  const int lang = ThreadLanguage();
  int n = 0;
  for (const TimeSlice& s : details.slices) {
    ++n;
    const std::string start = SliceTime(s.start), end = SliceTime(s.end);
    if (details.oneKey) {
      // Whole orders only, since the division drops the remainder: 1000 in orders of 300 gives 3.
      // An order volume of 0 gives 0 orders instead of a division by zero.
      long long orders = s.keyOrderVolume > 0 ? s.totalVolume / s.keyOrderVolume : 0;
      // An interval of 0 stands for the default of 5 seconds, so the text shows 5.
      int interval = s.keyOrderSeconds == 0 ? 5 : s.keyOrderSeconds;
      std::string price = PriceTypeDisplay(PriceTypeCode(s.priceTypeName), lang);
      // A price type without a display text is shown under its stored name rather than as a blank.
      if (price.empty()) price = s.priceTypeName;
      t.slices +=
          StrFormat(LoadText(kTextDetailsSliceNotStarted).c_str(), n, start.c_str(), end.c_str(), s.keyOrderVolume,
                    orders, word.c_str(), static_cast<long long>(s.totalVolume), interval, price.c_str());
    } else {
      long long orders = s.orderVolume > 0 ? s.totalVolume / s.orderVolume : 0;
      // Converted to double before dividing, or the fraction would be lost: 250 of 1000 gives
      // 25.0. A slice without volume counts as 0.
      double done = s.totalVolume > 0 ? static_cast<double>(s.tradedVolume) / static_cast<double>(s.totalVolume) * 100.0 : 0.0;
      t.slices += StrFormat(LoadText(kTextDetailsSliceProgress).c_str(), n, start.c_str(), end.c_str(), s.orderVolume,
                            orders, word.c_str(), static_cast<long long>(s.totalVolume), done);
    }
  }
  return t;
}

// The texts are built in the initialiser list, before the body creates the labels that read them.
StrategyDetailsDialog::StrategyDetailsDialog(const StrategyDetails& details, QWidget* parent) : QDialog(parent), m_texts(BuildDetailsTexts(details)) {
  setObjectName("CYxxxDlg");
  setWindowTitle(T(kTextDetailsTitle));
  auto* strategy = new QLabel(Q(m_texts.strategyLine), this);
  strategy->setObjectName(kDetailsStrategy);
  auto* state = new QLabel(Q(m_texts.stateLine), this);
  state->setObjectName(kDetailsState);
  auto* slice = new QLabel(Q(m_texts.sliceLine), this);
  slice->setObjectName(kDetailsCurrentSlice);
  QString block = Q(m_texts.slices);
  // Line breaks are reduced to plain newlines for the label, and trimming then removes blank space
  // at both ends of the block.
  block.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  auto* slices = new QLabel(block.trimmed(), this);
  slices->setObjectName(kDetailsSlices);
  slices->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(strategy);
  lay->addWidget(state);
  lay->addWidget(slice);
  lay->addWidget(slices, 1, Qt::AlignTop);
  const int w = 720;
  // Each twelfth is 480 / 12 = 40 pixels, so one slice gives (1 + 3) * 40 = 160 and five give 320.
  resize(w, HeightFor(details.slices.size()));
  // Horizontally centred over the main window, keeping its top.
  if (parent) {
    QRect pr = parent->window()->geometry();
    // With a window 1000 wide at x = 100, the dialog starts at 100 + (1000 - 720) / 2 = 240. A
    // window narrower than 720 makes the offset negative, which still centres it.
    move(pr.x() + (pr.width() - w) / 2, pr.y());
  }
}

}  // namespace twap
