/*
 * Decides what the clock allows for a security and prices its call auctions. The time functions
 * take milliseconds of the day and treat windows as half open, so a boundary belongs to the window
 * it starts. A security with a fixed phase ignores the clock and has no auctions. RunCallAuction
 * first picks one price from the orders' own prices, then has Allocate share out the matched
 * volume on each side.
 */
#include "sim/trading_phases.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace twap::sim {

namespace {
// Prices closer than this count as equal, so binary rounding cannot split one price level into
// two.
constexpr double kEps = 1e-6;
}

bool HasAuctions(const SecuritySpec& s) { return s.auctions && s.phase == 0; }

char ScheduledPhase(const SecuritySpec& s, int64_t ms) {
  if (s.phase != 0) return s.phase;
  if (ms >= kOpenAuctionMs && ms < kMorningOpenMs) return kPhaseAuction;
  // Tested before the continuous ranges because the afternoon range also runs to kCloseMs and
  // would claim this time. Without auctions the time falls through to continuous trading.
  if (s.auctions && ms >= kClosingAuctionMs && ms < kCloseMs) return kPhaseClosingAuction;
  if ((ms >= kMorningOpenMs && ms < kMorningCloseMs) || (ms >= kAfternoonOpenMs && ms < kCloseMs)) return kPhaseContinuous;
  if (ms >= kMorningCloseMs && ms < kAfternoonOpenMs) return kPhaseBreak;
  return kPhaseClosed;
}

// Strictly later than afterMs, so passing the time of an auction just run gives the next one:
// kOpenMatchMs leads to kCloseMs, and kCloseMs to -1. The times must stay in ascending order.
int64_t NextAuctionMs(const SecuritySpec& s, int64_t afterMs) {
  if (!HasAuctions(s)) return -1;
  for (int64_t t : {kOpenMatchMs, kCloseMs}) {
    if (t > afterMs) return t;
  }
  return -1;
}

// Matches the exact millisecond, so callers must pass the event's scheduled time, not a later
// clock reading.
bool IsAuctionMatch(const SecuritySpec& s, int64_t ms) { return HasAuctions(s) && (ms == kOpenMatchMs || ms == kCloseMs); }

// An empty text means the cancel may go ahead.
std::string CancelWindowRefusal(const SecuritySpec& s, int64_t ms) {
  if (!HasAuctions(s)) return {};
  if (ms >= kOpenNoCancelMs && ms < kOpenMatchMs) return "开盘集合竞价9:20后不接受撤单";
  if (ms >= kOpenMatchMs && ms < kMorningOpenMs) return "9:25至9:30不接受撤单";
  if (ms >= kClosingAuctionMs && ms < kCloseMs) return "收盘集合竞价阶段不接受撤单";
  return {};
}

namespace {
// Hands `volume` out over the interests trading at `price`: all better-priced ones in full, the
// ones at the price in time priority.
std::vector<int64_t> Allocate(const std::vector<AuctionInterest>& side, bool buy, double price, int64_t volume) {
  std::vector<size_t> order(side.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts indexes, not the interests, so filled stays parallel to the caller's list.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const AuctionInterest& x = side[a];
    const AuctionInterest& y = side[b];
    if (std::fabs(x.price - y.price) > kEps) return buy ? x.price > y.price : x.price < y.price;
    return x.seq < y.seq;
  });
  std::vector<int64_t> filled(side.size(), 0);
  for (size_t i : order) {
    if (volume <= 0) break;
    const AuctionInterest& in = side[i];
    const bool crosses = buy ? in.price >= price - kEps : in.price <= price + kEps;
    if (!crosses) break;
    // With 500 to hand out, interests of 300 and 400 receive 300 and 200.
    filled[i] = std::min(volume, in.volume);
    volume -= filled[i];
  }
  return filled;
}
}  // namespace

// The largest matched volume wins, then the smallest surplus, then the price nearest the
// reference, then the lower price. Buys of 300 at 10.02 and 200 at 10.00 against a sell of 400 at
// 10.00 match 300 at 10.02 but 400 at 10.00, so 10.00 wins and the buys get 300 and 100.
AuctionResult RunCallAuction(const std::vector<AuctionInterest>& buys, const std::vector<AuctionInterest>& sells,
                             double reference) {
  AuctionResult best;
  best.buyFilled.assign(buys.size(), 0);
  best.sellFilled.assign(sells.size(), 0);
  int64_t bestSurplus = 0;
  std::vector<double> candidates;
  for (const auto* side : {&buys, &sells}) {
    for (const AuctionInterest& in : *side) {
      if (in.price > 0 && in.volume > 0) candidates.push_back(in.price);
    }
  }
  for (double p : candidates) {
    int64_t demand = 0, supply = 0;
    for (const AuctionInterest& b : buys) {
      if (b.price >= p - kEps) demand += std::max<int64_t>(b.volume, 0);
    }
    for (const AuctionInterest& s : sells) {
      // A sell priced 0 would otherwise count as supply at each candidate; a buy priced 0 already
      // fails the test above.
      if (s.price > 0 && s.price <= p + kEps) supply += std::max<int64_t>(s.volume, 0);
    }
    const int64_t matched = std::min(demand, supply);
    if (matched <= 0) continue;
    const int64_t surplus = std::llabs(demand - supply);
    bool better = matched > best.volume;
    if (!better && matched == best.volume) {
      if (surplus != bestSurplus) {
        better = surplus < bestSurplus;
      } else {
        // With a reference of 10.00, 9.99 and 10.01 are equally near and 9.99 is taken, whichever
        // was tried first.
        const double d = std::fabs(p - reference), bd = std::fabs(best.price - reference);
        better = d < bd - kEps || (std::fabs(d - bd) <= kEps && p < best.price - kEps);
      }
    }
    if (better) {
      best.price = p;
      best.volume = matched;
      bestSurplus = surplus;
    }
  }
  if (best.volume > 0) {
    best.buyFilled = Allocate(buys, true, best.price, best.volume);
    best.sellFilled = Allocate(sells, false, best.price, best.volume);
  }
  return best;
}

}  // namespace twap::sim
