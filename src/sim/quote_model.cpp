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

void QuoteModel::Track() {
  if (book_.last <= 0) return;
  if (book_.open <= 0) book_.open = book_.last;
  book_.high = std::max(book_.high, book_.last);
  book_.low = book_.low <= 0 ? book_.last : std::min(book_.low, book_.last);
}

namespace {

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
      if (b.ask[i] > s.upperLimit + 1e-9) b.ask[i] = 0, b.askVol[i] = 0;
      if (b.bid[i] < s.lowerLimit - 1e-9) b.bid[i] = 0, b.bidVol[i] = 0;
    }
  }
  return b;
}

// Snapshots every `everyMs`, aligned to midnight.
int64_t AlignedNext(int64_t afterMs, int64_t everyMs) {
  if (afterMs < 0) return 0;
  return (afterMs / everyMs + 1) * everyMs;
}

class StaticModel : public QuoteModel {
 public:
  StaticModel(const SecuritySpec& s, uint64_t seed) : spec_(s), rng_(SimRandom::Mix(seed, s.marketKey)) {
    book_ = StartingBook(s);
  }
  int64_t NextTime(int64_t afterMs) const override { return AlignedNext(afterMs, spec_.everyMs); }
  const Book& Step(int64_t) override {
    // The market trades a little at the last price at every snapshot.
    int64_t lots = std::max<int64_t>(0, spec_.depth[0] / spec_.lot / 20);
    int64_t v = spec_.lot * rng_.UniformInt(0, lots);
    book_.volume += static_cast<double>(v);
    book_.turnover += static_cast<double>(v) * book_.last;
    Track();
    return book_;
  }

 private:
  SecuritySpec spec_;
  SimRandom rng_;
};

class WalkModel : public QuoteModel {
 public:
  WalkModel(const SecuritySpec& s, const std::vector<PriceStepSpec>& steps, uint64_t seed)
      : spec_(s), steps_(steps), rng_(SimRandom::Mix(seed, s.marketKey)) {
    book_ = StartingBook(s);
  }
  int64_t NextTime(int64_t afterMs) const override { return AlignedNext(afterMs, spec_.everyMs); }
  const Book& Step(int64_t) override {
    double move = spec_.volatility * rng_.Normal();
    double last = book_.last * (1 + move);
    double step = StepAt(spec_, steps_, last, true);
    last = RoundToTick(last, step);
    if (spec_.upperLimit > 0) last = std::clamp(last, spec_.lowerLimit, spec_.upperLimit);
    if (last < step) last = step;
    book_.last = last;
    // Ask 1 at the last price, bid 1 one step below, then outwards.
    double a = last, b = last;
    for (int i = 0; i < kLevels; ++i) {
      if (i > 0) a = RoundToTick(a + StepAt(spec_, steps_, a, true), StepAt(spec_, steps_, a, true));
      b = RoundToTick(b - StepAt(spec_, steps_, b, false), StepAt(spec_, steps_, b, false));
      book_.ask[i] = a;
      book_.bid[i] = b;
      book_.askVol[i] = Volume(spec_.depth[kLevels + i]);
      book_.bidVol[i] = Volume(spec_.depth[i]);
      if (spec_.upperLimit > 0 && a > spec_.upperLimit + 1e-9) book_.ask[i] = 0, book_.askVol[i] = 0;
      if ((spec_.lowerLimit > 0 && b < spec_.lowerLimit - 1e-9) || b <= 0) book_.bid[i] = 0, book_.bidVol[i] = 0;
    }
    int64_t lots = std::max<int64_t>(0, spec_.depth[0] / spec_.lot / 10);
    int64_t v = spec_.lot * rng_.UniformInt(0, lots);
    book_.volume += static_cast<double>(v);
    book_.turnover += static_cast<double>(v) * last;
    Track();
    return book_;
  }

 private:
  // Between half and one and a half times the configured depth, in whole lots.
  int64_t Volume(int64_t depth) {
    if (depth <= 0) return 0;
    double f = 0.5 + rng_.NextDouble();
    int64_t v = static_cast<int64_t>(static_cast<double>(depth) * f) / spec_.lot * spec_.lot;
    return std::max<int64_t>(v, spec_.lot);
  }
  SecuritySpec spec_;
  std::vector<PriceStepSpec> steps_;
  SimRandom rng_;
};

class ReplayModel : public QuoteModel {
 public:
  explicit ReplayModel(const SecuritySpec& s) : rows_(s.replay) {
    book_ = StartingBook(s);
    book_.volume = 0;
  }
  int64_t NextTime(int64_t afterMs) const override {
    auto it = std::upper_bound(rows_.begin(), rows_.end(), afterMs,
                               [](int64_t t, const ReplayRow& r) { return t < r.msOfDay; });
    return it == rows_.end() ? -1 : it->msOfDay;
  }
  const Book& Step(int64_t msOfDay) override {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), msOfDay,
                               [](const ReplayRow& r, int64_t t) { return r.msOfDay < t; });
    if (it == rows_.end() || it->msOfDay != msOfDay) return book_;
    book_.last = it->last;
    for (int i = 0; i < kLevels; ++i) {
      book_.bid[i] = it->bid[i];
      book_.ask[i] = it->ask[i];
      book_.bidVol[i] = it->bidVol[i];
      book_.askVol[i] = it->askVol[i];
    }
    book_.volume = it->volume;
    book_.turnover = it->turnover;
    Track();
    return book_;
  }

 private:
  std::vector<ReplayRow> rows_;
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
