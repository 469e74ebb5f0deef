/*
 * Builds the ticket's quotation texts by comparing the current snapshot with two references: the
 * pre-close decides the colours of the prices and of the change, the previous snapshot decides the
 * volume increments. The caller owns the previous snapshot and its flag, so calls for one security
 * must reuse the same pair. Each call ends by making the current snapshot the previous one.
 */
#include "app/ticket_quote_panel.h"

#include <cmath>
#include <cstdio>

#include "app/ticket_rules.h"
#include "platform/number_text.h"
#include "platform/string_table.h"

namespace twap {
namespace {

// Prices closer than this count as equal, so binary noise neither colours an unchanged price nor
// hides an increment. It is also the bound below which a price counts as absent.
constexpr double kEps = 0.00005;

PanelColour AgainstPreClose(double price, double preClose) {
  if (price > preClose + kEps) return PanelColour::kRed;
  if (price < preClose - kEps) return PanelColour::kBlue;
  return PanelColour::kBlack;
}

PanelCell PriceCell(double price, double preClose, int decimals) {
  PanelCell c;
  c.text = price > kEps ? PriceText(price, decimals) : "--.--";
  c.colour = AgainstPreClose(price, preClose);
  return c;
}

// Whole lots only: 1250 with lot 100 gives "12", and a volume below one lot gives "0", which
// differs from the dashes of an empty level.
std::string VolumeText(int64_t volume, int lot) {
  if (volume <= 0) return "-----";
  if (lot <= 0) return "0";
  return std::to_string(volume / lot);
}

// Volumes are compared only while the level keeps its price; otherwise they would belong to
// different prices. The difference is taken before dividing: 1250 to 1400 with lot 100 gives "+1",
// although the shown volumes go from 12 to 14.
PanelCell Increment(double price, int64_t volume, double prevPrice, int64_t prevVolume, int lot) {
  PanelCell c;
  if (std::fabs(price - prevPrice) < kEps && volume > 0 && volume != prevVolume) {
    const bool up = volume > prevVolume;
    const int64_t diff = up ? volume - prevVolume : prevVolume - volume;
    c.text = StrFormat("%c%lld", up ? '+' : '-', static_cast<long long>(lot > 0 ? diff / lot : 0));
    c.colour = up ? PanelColour::kRed : PanelColour::kBlue;
  }
  return c;
}

}  // namespace

QuotePanel ComputeQuotePanel(const QuoteSnapshot& cur, QuoteSnapshot& prev, bool& havePrevious, int decimals, int lot) {
  if (!havePrevious) {
    prev = cur;
    havePrevious = true;
  }
  prev.m_preClosePrice = cur.m_preClosePrice;
  prev.m_upperLimitPrice = cur.m_upperLimitPrice;
  prev.m_lowerLimitPrice = cur.m_lowerLimitPrice;

  QuotePanel p;
  p.time = std::string(RawOf(cur.m_updateTime));
  const double last = cur.m_lastPrice;
  const double pre = cur.m_preClosePrice;
  char sign = ' ';
  double change = 0;
  // Without a last price the sign stays blank and the change 0, instead of showing a fall of the
  // whole pre-close.
  if (last > kEps) {
    sign = pre - last > kEps ? '-' : '+';
    change = std::fabs(last - pre);
  }
  const PanelColour colour = AgainstPreClose(last, pre);
  char buf[64];
  p.lastPriceText = PriceText(last, decimals);
  p.last = {p.lastPriceText, colour};
  std::string changeText(1, sign);
  changeText += PriceText(change, decimals);
  p.change = {changeText, colour};
  if (pre > 0) {
    std::snprintf(buf, sizeof buf, "%c%.2f%%", sign, 100.0 * change / pre);
    p.percent = {buf, colour};
  } else {
    p.percent = {"", colour};
  }
  p.upper = PriceText(cur.m_upperLimitPrice, decimals);
  p.lower = PriceText(cur.m_lowerLimitPrice, decimals);
  for (int level = 1; level <= 5; ++level) {
    const int i = level - 1;
    p.askPrice[i] = PriceCell(AskPrice(cur, level), pre, decimals);
    p.bidPrice[i] = PriceCell(BidPrice(cur, level), pre, decimals);
    p.askVolume[i] = VolumeText(AskVolume(cur, level), lot);
    p.bidVolume[i] = VolumeText(BidVolume(cur, level), lot);
    p.askIncrement[i] = Increment(AskPrice(cur, level), AskVolume(cur, level), AskPrice(prev, level),
                                  AskVolume(prev, level), lot);
    p.bidIncrement[i] = Increment(BidPrice(cur, level), BidVolume(cur, level), BidPrice(prev, level),
                                  BidVolume(prev, level), lot);
  }
  // Must follow the loop, whose increments still read the old prices and volumes.
  prev = cur;
  return p;
}

QuotePanel EmptyQuotePanel() {
  QuotePanel p;
  p.last = {"--.--", PanelColour::kBlack};
  p.change = {"-----", PanelColour::kBlack};
  for (int i = 0; i < 5; ++i) {
    p.askPrice[i].text = p.bidPrice[i].text = "--.--";
    p.askVolume[i] = p.bidVolume[i] = "-----";
  }
  return p;
}

unsigned PanelRgb(PanelColour colour) {
  switch (colour) {
    case PanelColour::kRed: return 0xFF0000u;
    case PanelColour::kBlue: return 0x0000FFu;
    case PanelColour::kBlack: break;
  }
  return 0;
}

}  // namespace twap
