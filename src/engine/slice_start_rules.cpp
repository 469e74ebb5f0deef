#include "engine/slice_start_rules.h"

#include <algorithm>

#include "engine/cancel_rules.h"
#include "engine/pacing.h"
#include "engine/pricing.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "strategy/slice_entry_rules.h"
#include "strategy/slice_rules.h"

namespace twap {

namespace {

// An unset maximum (zero or less) gives the default, and a larger one is cut down to it.
int32_t CapVolume(int32_t v) { return v <= 0 ? kDefaultMaxOrderVolume : std::min(v, kDefaultMaxOrderVolume); }

}  // namespace

SliceLimits SliceLimitsFor(char direction, const std::string& priceType, const SecurityRecord* rec) {
  SliceLimits l;
  l.maxOrderVolume = kDefaultMaxOrderVolume;
  // Set before the null return because the buy check divides by it.
  l.buyUnit = kDefaultLot;
  if (rec == nullptr) return l;
  if (priceType == kPriceNameMarket) l.maxOrderVolume = CapVolume(rec->m_maxMarketVolume);
  else if (IsBuyDirection(direction)) l.maxOrderVolume = CapVolume(rec->m_maxLimitBuyVolume);
  else l.maxOrderVolume = CapVolume(rec->m_maxLimitSellVolume);
  if (rec->m_productKind == 'i') {
    l.fullOffset = true;
    // For kind 'i' the smallest order comes from its own field, while buyUnit below still comes
    // from m_lot.
    l.lotSize = rec->m_minStarVolume > 0 ? rec->m_minStarVolume : kDefaultLot;
  } else {
    l.lotSize = rec->m_lot > 0 ? rec->m_lot : kDefaultLot;
  }
  l.buyUnit = rec->m_lot > 0 ? rec->m_lot : kDefaultLot;
  return l;
}

TradingDay TradingDayOf(const std::string& code) {
  if (IsConnectCode(code)) return {"09:00:00", "16:10:00"};
  return {"09:15:00", "15:00:00"};
}

std::optional<StartRefusal> UnknownSecurityRefusal(const std::string& code, bool known, bool listServed) {
  if (known || !listServed) return std::nullopt;
  return StartRefusal{StrFormat(LoadText(kTextUnknownSecurity).c_str(), code.c_str()), ",证券代码不在券商的证券列表中,不可启动"};
}

std::optional<StartRefusal> SliceStartRefusal(const std::string& code, const TimeSlice& sl, int n, int64_t now,
                                              const SliceLimits& limits, int32_t lotSize) {
  // The times first: a slice whose end is not after its start, or that has no moment inside the
  // trading day, would plan orders that can never go out.
  const std::string startText = TimeText(sl.start);
  const std::string endText = TimeText(sl.end);
  if (sl.end <= sl.start) {
    return StartRefusal{StrFormat(LoadText(kTextSliceEndsBeforeStart).c_str(), code.c_str(), n, endText.c_str(),
                                  startText.c_str()),
                        ",时间片结束时间不晚于开始时间,不可启动," + startText + "-" + endText};
  }
  const TradingDay day = TradingDayOf(code);
  if (endText <= day.open || startText >= day.close) {
    return StartRefusal{StrFormat(LoadText(kTextSliceOutsideTradingDay).c_str(), code.c_str(), n, startText.c_str(),
                                  endText.c_str(), day.open, day.close),
                        ",时间片不在交易时间内,不可启动," + startText + "-" + endText};
  }
  if (sl.totalVolume < 100) {
    return StartRefusal{StrFormat(LoadText(kTextSliceTotalWrong).c_str(), code.c_str(), n,
                                  static_cast<long long>(sl.totalVolume)),
                        ",时间片总量设置错误,不可启动," + std::to_string(sl.totalVolume)};
  }
  if (sl.orderVolume < lotSize || limits.maxOrderVolume < sl.orderVolume) {
    return StartRefusal{StrFormat(LoadText(kTextSliceSingleWrong).c_str(), code.c_str(), n, sl.orderVolume),
                        ",时间片每笔量设置错误,不可启动," + std::to_string(sl.orderVolume)};
  }
  // The counter refuses a buy that is not a whole number of lots, so a buy total that is not would
  // leave its odd shares unbought at the end of the slice. Sells may end on an odd lot.
  if (IsBuyDirection(sl.direction) && sl.totalVolume % limits.buyUnit != 0) {
    return StartRefusal{StrFormat(LoadText(kTextBuyTotalNotWholeLots).c_str(), code.c_str(), n,
                                  static_cast<long long>(sl.totalVolume), limits.buyUnit),
                        ",时间片买入总量不是交易单位的整数倍,不可启动," + std::to_string(sl.totalVolume) + "," +
                            std::to_string(limits.buyUnit)};
  }
  // Every slice not over yet: one under way from now, one that begins later over its own time.
  if (now <= sl.end) {
    RateCheck rate = SecondsPerOrder(std::max(now, sl.start), sl.end, sl.totalVolume, sl.orderVolume);
    if (rate.secondsPerOrder < kMinSecondsPerOrder) {
      return StartRefusal{StrFormat(LoadText(kTextSliceOverFiveOrdersPerSecond).c_str(), code.c_str(), n),
                          StrFormat(",时间片每笔下单数超过5笔,%d,%lld,%f", sl.orderVolume,
                                    static_cast<long long>(sl.totalVolume), rate.secondsPerOrder)};
    }
  }
  return std::nullopt;
}

}  // namespace twap
