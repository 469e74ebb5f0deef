/*
 * Applies a strategy's variation settings and participation cap to its child orders.
 * BeginChildOrderRun sets the seed and lot that RunDraws later uses, and clears the cap's state.
 * For each scheduled order ApplyParticipationCap has TrackCapSlice set the slice's market base,
 * then computes the room and the volume that fits. What does not fit waits in m_capHeld and moves
 * to m_capLeftVolume once a later slice takes its base.
 */
#include "engine/child_order_shaping.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "strategy/slice_rules.h"

#include "platform/clock.h"
#include "platform/event_log.h"

namespace twap {

void BeginChildOrderRun(Strategy& s, int64_t run) {
  s.m_childOrderSeed = ChildOrderSeed(s.m_strategyId, run, NowTicks());
  s.m_childOrderLot = s.m_lotSize > 0 ? s.m_lotSize : 100;
  // No slice has index -1, so the run's first pass with a market volume takes a fresh base.
  s.m_capSlice = -1;
  s.m_capMarketBase = 0;
  s.m_capHeld = 0;
  s.m_capLeftVolume = 0;
  const ChildOrderSettings c = s.ChildOrders();
  if (!c.Any() || s.m_oneKey) return;
  LogStamped(",[策略" + std::to_string(s.m_strategyId) + "]" + s.m_code + ",子单设置:参与率上限" +
             std::to_string(c.participationCap) + "%,时间随机±" + std::to_string(c.timeVariation) + "%,数量随机±" +
             std::to_string(c.sizeVariation) + "%,随机种子" + SeedText(s.m_childOrderSeed.load()));
}

// The local day is part of the seed, so this value changes at midnight even if the start count
// does not.
uint64_t NextRunSeed(const Strategy& s) { return ChildOrderSeed(s.m_strategyId, s.m_startCount.load() + 1, NowTicks()); }

std::optional<ChildOrderDraws> RunDraws(const Strategy& s, int32_t slice) {
  if (s.m_oneKey) return std::nullopt;
  return DrawsFor(s.ChildOrders(), s.m_childOrderSeed.load(), slice, s.m_code, s.m_childOrderLot.load());
}

int64_t ParticipationRoom(int32_t capPercent, double marketVolume, int64_t ownVolume) {
  if (capPercent <= 0 || !(marketVolume > 0)) return 0;
  // The share of the market in whole shares, rounded down (a cap of 100 % is the market itself).
  const double share = std::floor(marketVolume * capPercent / 100.0 + 1e-9);
  // The double is bounded before the cast, as converting one beyond int64_t is undefined. A 10 %
  // cap on 50000 shares with 3200 of its own leaves 1800.
  const int64_t room = static_cast<int64_t>(std::min(share, 9e18)) - ownVolume;
  return std::max<int64_t>(0, room);
}

int64_t VolumeWithinRoom(int64_t volume, int64_t room, int32_t lotSize, int64_t minOrderVolume) {
  // An order that fits is not rounded to lots. Otherwise 950 wanted with room 730 and lot 100
  // sends 700, while room 150 with a smallest order of 200 sends nothing.
  if (volume <= room) return std::max<int64_t>(0, volume);
  const int64_t lot = lotSize > 0 ? lotSize : 100;
  const int64_t lots = room - room % lot;
  return lots >= std::max<int64_t>(minOrderVolume, lot) ? lots : 0;
}

int64_t OwnVolumeInSlice(Strategy& s, int32_t slice, bool /*creditMode*/) {
  // Volume handed to the dispatch has no slice of its own yet: all of it counts.
  int64_t own = s.m_queuedVolume.load();
  {
    std::lock_guard<std::mutex> lock(s.m_replaceLock);
    for (const HeldReplace& h : s.m_heldReplaces) {
      if (h.sliceIndex == slice) own += h.volume;
    }
  }
  const auto traded = s.m_ledger.TradedBySlice();
  if (auto t = traded.find(slice); t != traded.end()) own += t->second;
  const auto inFlight = s.m_ledger.InFlightBySlice();
  if (auto f = inFlight.find(slice); f != inFlight.end()) own += f->second;
  return own;
}

void TrackCapSlice(Strategy& s, int32_t slice, double marketCumVolume) {
  if (s.m_participationCap.load() <= 0 || s.m_oneKey || s.m_capSlice.load() == slice) return;
  if (!(marketCumVolume > 0)) return;  // no quotation with the day's volume yet
  // The exchange empties m_capHeld as it is read, so CapLeftVolume, which adds both fields, does
  // not count the volume twice.
  s.m_capLeftVolume += s.m_capHeld.exchange(0);
  s.m_capMarketBase = marketCumVolume;
  s.m_capSlice = slice;
}

int64_t ApplyParticipationCap(Strategy& s, int32_t slice, double marketCumVolume, int64_t ownVolume, int64_t volume) {
  const int32_t cap = s.m_participationCap.load();
  if (cap <= 0 || s.m_oneKey) return volume;
  // Must come before the held volume is taken: when a new slice sets its base, the earlier slice's
  // rest is moved away here instead of joining this order.
  TrackCapSlice(s, slice, marketCumVolume);
  const int64_t wanted = volume + s.m_capHeld.exchange(0);
  // Until this slice has its base the market counts as 0, which gives no room and holds the whole
  // order. The max covers a cumulative volume that falls below the base.
  const double market = s.m_capSlice.load() == slice ? std::max(0.0, marketCumVolume - s.m_capMarketBase.load()) : 0.0;
  const int64_t room = ParticipationRoom(cap, market, ownVolume);
  const int32_t lot = s.m_childOrderLot.load();
  const int64_t send = VolumeWithinRoom(wanted, room, lot, IsStarCode(s.m_code) ? kStarMinOrderVolume : lot);
  if (send < wanted) {
    s.m_capHeld = wanted - send;
    LogStamped(",[策略" + std::to_string(s.m_strategyId) + "]" + s.m_code + ",参与率上限" + std::to_string(cap) +
               "%:时间片" + std::to_string(slice + 1) + "市场成交" + std::to_string(static_cast<long long>(market)) +
               "股,本策略已成交及在途" + std::to_string(ownVolume) + "股,本笔报" + std::to_string(send) + "股,暂缓" +
               std::to_string(wanted - send) + "股");
  }
  return send;
}

int64_t CapLeftVolume(const Strategy& s) { return s.m_capHeld.load() + s.m_capLeftVolume.load(); }

}  // namespace twap
