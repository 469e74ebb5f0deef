/*
 * Produces a security's book one snapshot at a time: from fixed levels, as a random walk, or from
 * recorded rows. NextTime gives the moment to pass to Step, which updates the model's single
 * m_book and returns a reference to it, so the next Step overwrites what the previous one
 * returned. The two generating models draw from a seeded generator, so repeating a day needs the
 * same seed and the same sequence of Step calls.
 */
#include "sim/quote_model.h"

#include <algorithm>
#include <cmath>

namespace twap::sim {

std::string PriceStepKindKey(char securityType) {
  switch (securityType) {
    case 'y': return "0_1";
    case '8': return "1_1";
    case 'z':
    case '#':
    case '9': return "2_1";
    default: return "_1";
  }
}

// The direction decides which row owns a price on a boundary. With rows 10 to 20 at step 0.02 and
// 20 to 100 at step 0.05, a price of 20 moves up by 0.05 but down by 0.02. Without a matching row,
// or on another board, the security's own tick applies.
double StepAt(const SecuritySpec& s, const std::vector<PriceStepSpec>& steps, double price, bool up) {
  if (s.board == Board::kConnect) {
    const std::string key = PriceStepKindKey(s.securityType);
    for (const PriceStepSpec& row : steps) {
      if (row.kindKey != key) continue;
      bool inside = up ? (row.lower <= price + 1e-9 && price < row.upper - 1e-9)
                       : (row.lower < price - 1e-9 && price <= row.upper + 1e-9);
      if (inside) return row.step;
    }
  }
  return s.tick;
}

// Zero means not yet set for open and low, so the first positive last price fills them; a plain
// minimum would keep low at 0.
void QuoteModel::Track() {
  if (m_book.last <= 0) return;
  if (m_book.open <= 0) m_book.open = m_book.last;
  m_book.high = std::max(m_book.high, m_book.last);
  m_book.low = m_book.low <= 0 ? m_book.last : std::min(m_book.low, m_book.last);
}

namespace {

// The depth array holds the bid volumes in its first kLevels entries and the ask volumes after
// them.
Book StartingBook(const SecuritySpec& s) {
  Book b;
  b.last = s.last;
  for (int i = 0; i < kLevels; ++i) {
    b.bid[i] = s.bid[i];
    b.ask[i] = s.ask[i];
    b.bidVol[i] = s.bid[i] > 0 ? s.depth[i] : 0;
    b.askVol[i] = s.ask[i] > 0 ? s.depth[kLevels + i] : 0;
    // Levels beyond the limit prices do not exist.
    if (s.upperLimit > 0 && (b.ask[i] > s.upperLimit + 1e-9 || b.bid[i] < s.lowerLimit - 1e-9)) {
      // A zero price is what ends the matching walk, so clearing it removes the level from
      // trading.
      if (b.ask[i] > s.upperLimit + 1e-9) b.ask[i] = 0, b.askVol[i] = 0;
      if (b.bid[i] < s.lowerLimit - 1e-9) b.bid[i] = 0, b.bidVol[i] = 0;
    }
  }
  return b;
}

// Snapshots every `everyMs`, aligned to midnight.
int64_t AlignedNext(int64_t afterMs, int64_t everyMs) {
  // The result is strictly later than afterMs, so the clock cannot stall: at 3000 ms spacing, 2999
  // gives 3000 and 3000 gives 6000. A negative input yields the snapshot at midnight itself.
  if (afterMs < 0) return 0;
  return (afterMs / everyMs + 1) * everyMs;
}

class StaticModel : public QuoteModel {
 public:
  StaticModel(const SecuritySpec& s, uint64_t seed) : m_spec(s), m_rng(SimRandom::Mix(seed, s.marketKey)) {
    m_book = StartingBook(s);
  }
  int64_t NextTime(int64_t afterMs) const override { return AlignedNext(afterMs, m_spec.everyMs); }
  const Book& Step(int64_t) override {
    // The market trades a little at the last price at every snapshot.
    int64_t lots = std::max<int64_t>(0, m_spec.depth[0] / m_spec.lot / 20);
    // A first bid depth of 10000 with a lot of 100 gives an upper bound of 10000 / 100 / 20 = 5
    // lots; below 20 lots of depth the bound is 0.
    int64_t v = m_spec.lot * m_rng.UniformInt(0, lots);
    m_book.volume += static_cast<double>(v);
    m_book.turnover += static_cast<double>(v) * m_book.last;
    Track();
    return m_book;
  }

 private:
  SecuritySpec m_spec;
  SimRandom m_rng;
};

class WalkModel : public QuoteModel {
 public:
  WalkModel(const SecuritySpec& s, const std::vector<PriceStepSpec>& steps, uint64_t seed)
      : m_spec(s), m_steps(steps), m_rng(SimRandom::Mix(seed, s.marketKey)) {
    m_book = StartingBook(s);
  }
  int64_t NextTime(int64_t afterMs) const override { return AlignedNext(afterMs, m_spec.everyMs); }
  // Draws come in a fixed order: the price move, then ask and bid volume level by level, then the
  // traded volume. Adding, dropping or reordering one shifts the later draws and changes the day a
  // given seed produces.
  const Book& Step(int64_t) override {
    double move = m_spec.volatility * m_rng.Normal();
    double last = m_book.last * (1 + move);
    double step = StepAt(m_spec, m_steps, last, true);
    last = RoundToTick(last, step);
    // Clamping follows rounding, because rounding to a step could carry the price back over a
    // limit.
    if (m_spec.upperLimit > 0) last = std::clamp(last, m_spec.lowerLimit, m_spec.upperLimit);
    if (last < step) last = step;
    m_book.last = last;
    // Ask 1 at the last price, bid 1 one step below, then outwards.
    double a = last, b = last;
    for (int i = 0; i < kLevels; ++i) {
      // The step is looked up again at each level's price, so spacing changes where the ladder
      // crosses into another row.
      if (i > 0) a = RoundToTick(a + StepAt(m_spec, m_steps, a, true), StepAt(m_spec, m_steps, a, true));
      b = RoundToTick(b - StepAt(m_spec, m_steps, b, false), StepAt(m_spec, m_steps, b, false));
      m_book.ask[i] = a;
      m_book.bid[i] = b;
      m_book.askVol[i] = Volume(m_spec.depth[kLevels + i]);
      m_book.bidVol[i] = Volume(m_spec.depth[i]);
      // Only the published level is cleared; a keeps walking outwards. With last at the upper
      // limit, ask 1 stays and the higher asks vanish.
      if (m_spec.upperLimit > 0 && a > m_spec.upperLimit + 1e-9) m_book.ask[i] = 0, m_book.askVol[i] = 0;
      if ((m_spec.lowerLimit > 0 && b < m_spec.lowerLimit - 1e-9) || b <= 0) m_book.bid[i] = 0, m_book.bidVol[i] = 0;
    }
    int64_t lots = std::max<int64_t>(0, m_spec.depth[0] / m_spec.lot / 10);
    int64_t v = m_spec.lot * m_rng.UniformInt(0, lots);
    m_book.volume += static_cast<double>(v);
    m_book.turnover += static_cast<double>(v) * last;
    Track();
    return m_book;
  }

 private:
  // Between half and one and a half times the configured depth, in whole lots.
  int64_t Volume(int64_t depth) {
    if (depth <= 0) return 0;
    double f = 0.5 + m_rng.NextDouble();
    // A depth of 1000, a lot of 100 and a draw of 0.37 give 870, cut down to 800.
    int64_t v = static_cast<int64_t>(static_cast<double>(depth) * f) / m_spec.lot * m_spec.lot;
    return std::max<int64_t>(v, m_spec.lot);
  }
  SecuritySpec m_spec;
  std::vector<PriceStepSpec> m_steps;
  SimRandom m_rng;
};

// Both lookups are binary searches, so the rows must be in ascending order of msOfDay.
class ReplayModel : public QuoteModel {
 public:
  explicit ReplayModel(const SecuritySpec& s) : m_rows(s.replay) {
    m_book = StartingBook(s);
    m_book.volume = 0;
  }
  int64_t NextTime(int64_t afterMs) const override {
    auto it = std::upper_bound(m_rows.begin(), m_rows.end(), afterMs,
                               [](int64_t t, const ReplayRow& r) { return t < r.msOfDay; });
    return it == m_rows.end() ? -1 : it->msOfDay;
  }
  const Book& Step(int64_t msOfDay) override {
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), msOfDay,
                               [](const ReplayRow& r, int64_t t) { return r.msOfDay < t; });
    // A moment without a row of its own leaves the book as it was. Of several rows with the same
    // time only the first is used, since NextTime then moves past them all.
    if (it == m_rows.end() || it->msOfDay != msOfDay) return m_book;
    m_book.last = it->last;
    for (int i = 0; i < kLevels; ++i) {
      m_book.bid[i] = it->bid[i];
      m_book.ask[i] = it->ask[i];
      m_book.bidVol[i] = it->bidVol[i];
      m_book.askVol[i] = it->askVol[i];
    }
    // Recorded volume and turnover replace the running totals, whereas the generating models add
    // to them.
    m_book.volume = it->volume;
    m_book.turnover = it->turnover;
    Track();
    return m_book;
  }

 private:
  std::vector<ReplayRow> m_rows;
};

}  // namespace

std::unique_ptr<QuoteModel> QuoteModel::Create(const SecuritySpec& security, const std::vector<PriceStepSpec>& steps,
                                               uint64_t daySeed) {
  switch (security.model) {
    case ModelKind::kStatic: return std::make_unique<StaticModel>(security, daySeed);
    case ModelKind::kWalk: return std::make_unique<WalkModel>(security, steps, daySeed);
    case ModelKind::kReplay: return std::make_unique<ReplayModel>(security);
  }
  return nullptr;
}

}  // namespace twap::sim
