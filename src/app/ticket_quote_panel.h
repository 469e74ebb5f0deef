// The five-level quotation panel of the manual order ticket, computed without a window: texts and
// colours of every static from the current snapshot and the ticket's previous one.
//
// Contract: ComputeQuotePanel is pure apart from updating the previous snapshot it is given
// (pre-close and limits taken over at once, the whole snapshot copied at the end, the first
// snapshot becoming the previous one). The ticket calls it on the GUI thread with a consistent copy
// of the stored snapshot.
#pragma once

#include <array>
#include <string>

#include "gateway/api/broker_records.h"

namespace twap {

enum class PanelColour { kBlack, kRed, kBlue };

struct PanelCell {
  std::string text;
  PanelColour colour = PanelColour::kBlack;
};

struct QuotePanel {
  std::string time;                 // update time text (black)
  PanelCell last, change, percent;  // coloured by last against pre-close
  std::string upper, lower;         // limit prices (upper red, lower blue)
  std::string lastPriceText;        // the last price in the price format (for an empty price edit)
  // Index 0 is level 1.
  std::array<PanelCell, 5> askPrice, bidPrice;
  std::array<std::string, 5> askVolume, bidVolume;  // in lots (black)
  std::array<PanelCell, 5> askIncrement, bidIncrement;
};

// `previous` is the ticket's private copy; `havePrevious` false makes the current snapshot the
// previous one first (and is set). `decimals` 2 or 3; `lot` the security's trading unit.
QuotePanel ComputeQuotePanel(const QuoteSnapshot& current, QuoteSnapshot& previous, bool& havePrevious, int decimals,
                             int lot);

// The panel before any quotation: "--.--" for prices and the last price, "-----" for volumes and the
// change, empty increments and change percent.
QuotePanel EmptyQuotePanel();

// RGB of a panel colour (red 255,0,0; blue 0,0,255; black 0,0,0).
unsigned PanelRgb(PanelColour colour);

}  // namespace twap
