// Quote models of the simulated broker: how a security's level-1 book moves from one snapshot to
// the next. `static` shows the same book at every snapshot, `walk` moves the last price by a
// seeded random walk (rounded to the tick, kept within the limit prices) and builds five levels
// with volumes around it, `replay` plays the rows of a snapshot file at their times.
//
// Every model also counts the market's own cumulative traded volume and turnover; the exchange
// adds the account's fills on top when it publishes.
//
// Contract: a model is deterministic: the same security, seed and sequence of Step times give the
// same books. Times are milliseconds of the day. Thread safety: none (the exchange owns each
// model and calls it under its own lock).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/scenario.h"
#include "sim/sim_random.h"

namespace twap::sim {

// A level-1 book as the simulated exchange sees it (0 prices mean "no level").
struct Book {
  double last = 0;
  double open = 0;
  double high = 0;
  double low = 0;
  double bid[kLevels] = {};
  double ask[kLevels] = {};
  int64_t bidVol[kLevels] = {};
  int64_t askVol[kLevels] = {};
  double volume = 0;    // cumulative traded volume of the day
  double turnover = 0;  // cumulative turnover of the day
  char phase = '2';
};

// The price step of a security at a price: the connect table rows of its kind key when it has
// any, otherwise its fixed tick. `up` picks the step above the price, otherwise the one below.
double StepAt(const SecuritySpec& s, const std::vector<PriceStepSpec>& steps, double price, bool up);
// The kind key of a connect security's price-step table ("0_1" for type 'y', ...).
std::string PriceStepKindKey(char securityType);

class QuoteModel {
 public:
  virtual ~QuoteModel() = default;
  static std::unique_ptr<QuoteModel> Create(const SecuritySpec& spec, const std::vector<PriceStepSpec>& steps,
                                            uint64_t daySeed);

  // Time of the first snapshot strictly after `afterMs` (milliseconds of the day), or -1.
  virtual int64_t NextTime(int64_t afterMs) const = 0;
  // Moves the market to its snapshot at `msOfDay` and returns the book.
  virtual const Book& Step(int64_t msOfDay) = 0;
  // The current book (the starting book before the first Step).
  const Book& Current() const { return m_book; }

 protected:
  void Track();  // keeps open, high and low in step with the last price
  Book m_book;
};

}  // namespace twap::sim
