/*
 * Hashes the seed, stream, slice and order number into each draw, keeping no generator state
 * between calls. DrawsFor packs one slice's settings into a ChildOrderDraws; DueTimeShift and
 * VariedOrderVolume then turn numbers drawn from it into a time shift and a volume.
 */
#include "engine/child_order_draws.h"

#include <algorithm>

#include <cstdio>

#include "platform/clock.h"
#include "strategy/slice_rules.h"

namespace twap {

namespace {

// SplitMix64's finaliser: every input bit moves about half the output bits.
uint64_t Mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Mixed into the seed so that an order's time and volume come from different hashes. Changing a
// value changes the orders that an already logged seed gives.
enum Stream : uint64_t { kTimeStream = 1, kVolumeStream = 2 };

uint64_t Draw(const ChildOrderDraws& d, int64_t order, Stream stream) {
  uint64_t x = Mix(d.seed ^ stream);
  x = Mix(x + static_cast<uint64_t>(d.slice));
  return Mix(x + static_cast<uint64_t>(order));
}

// A draw in 0..n (both included).
int64_t DrawUpTo(const ChildOrderDraws& d, int64_t order, Stream stream, int64_t n) {
  if (n <= 0) return 0;
  return static_cast<int64_t>(Draw(d, order, stream) % static_cast<uint64_t>(n + 1));
}

// Largest lots an order may move: within the variation and never below the smallest order.
int64_t VolumeSwingLots(const ChildOrderDraws& d, int64_t perOrder) {
  const int64_t lot = d.lotSize > 0 ? d.lotSize : 100;
  const int64_t smallest = std::max<int64_t>(d.minOrderVolume, lot);
  // The second bound keeps an order at the smallest size even after giving up the full swing. With
  // perOrder 1000, variation 25 and lot 100 the swing is 250, so 2 lots; with perOrder equal to
  // the smallest order it is 0.
  const int64_t swing = std::min(perOrder * d.sizeVariation / 100, perOrder - smallest);
  return swing > 0 ? swing / lot : 0;
}

}  // namespace

uint64_t ChildOrderSeed(int32_t strategyId, int64_t run, int64_t dayTicks) {
  const LocalTime lt = ToLocal(dayTicks);
  const uint64_t day = static_cast<uint64_t>(lt.year) * 10000 + static_cast<uint64_t>(lt.month) * 100 +
                       static_cast<uint64_t>(lt.day);
  // Each part is added after the previous one was mixed, so strategy 1 run 2 and strategy 2 run 1
  // do not collapse into the same sum.
  return Mix(Mix(Mix(static_cast<uint64_t>(static_cast<uint32_t>(strategyId))) + static_cast<uint64_t>(run)) + day);
}

std::optional<ChildOrderDraws> DrawsFor(const ChildOrderSettings& settings, uint64_t seed, int32_t slice,
                                        const std::string& code, int32_t lotSize) {
  if (settings.timeVariation <= 0 && settings.sizeVariation <= 0) return std::nullopt;
  ChildOrderDraws d;
  d.seed = seed;
  d.timeVariation = settings.timeVariation;
  d.sizeVariation = settings.sizeVariation;
  d.slice = slice;
  d.lotSize = lotSize > 0 ? lotSize : 100;
  d.minOrderVolume = IsStarCode(code) ? kStarMinOrderVolume : d.lotSize;
  return d;
}

std::string SeedText(uint64_t seed) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(seed));
  return buf;
}

int64_t DueTimeShift(const ChildOrderDraws& d, int64_t interval, int64_t order) {
  if (d.timeVariation <= 0 || interval <= 0) return 0;
  const int64_t span = interval * std::min(d.timeVariation, 50) / 100;  // ticks either way
  // For a 60 s interval and 20 % the span is 12 s: the draw runs over 0..24000 and taking off
  // 12000 centres it on zero.
  const int64_t ms = span / (kTicksPerSecond / 1000);
  // Whole milliseconds in -ms..ms; |shift| never above the span.
  return (DrawUpTo(d, order, kTimeStream, 2 * ms) - ms) * (kTicksPerSecond / 1000);
}

int64_t VariedOrderVolume(const ChildOrderDraws& d, int64_t volumeToSend, int64_t orderCount, int64_t order,
                          int64_t perOrder) {
  const int64_t scheduled = order == orderCount ? volumeToSend - (orderCount - 1) * perOrder : perOrder;
  if (d.sizeVariation <= 0 || orderCount <= 1 || order < 1 || order > orderCount) return scheduled;
  const int64_t lots = VolumeSwingLots(d, perOrder);
  const int64_t lot = d.lotSize > 0 ? d.lotSize : 100;
  // D(k) in 0..lots for the orders between the first and the last; D(0) = D(n) = 0.
  auto drift = [&](int64_t k) { return k <= 0 || k >= orderCount ? 0 : DrawUpTo(d, k, kVolumeStream, lots); };
  // What one order gains from its drift the next gives back. Three orders of 1000 with D(1) = 2,
  // D(2) = 1 and lot 100 become 1200, 900 and 900, still 3000.
  return scheduled + (drift(order) - drift(order - 1)) * lot;
}

}  // namespace twap
