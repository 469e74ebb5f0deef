#include "strategy/slice_row_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/event_log.h"
#include "strategy/slice_rules.h"

namespace twap {

void ReportImportMessage(const ImportMessageSink& sink, const std::string& text) {
  LogStamped(text);
  if (sink) sink(text);
}

namespace {

// Real value of a field as the C library reads it; "inf" and "nan" count as 0, so no slice ever
// carries a price that is not a number.
double ParseReal(const std::string& text) {
  double v = std::atof(text.c_str());
  return std::isfinite(v) ? v : 0.0;
}

}  // namespace

namespace {

// The readers of a row's fields, in the order of the fields. Each fills its part of the slice and
// returns the refusal's text, empty when its fields pass.
using Fields = std::vector<std::string>;

bool Has(const Fields& fields, size_t i) { return fields.size() > i; }

// Fields 2-5: start and end time, total volume and volume per order.
std::string ReadRowTimesAndVolumes(const Strategy& strategy, const Fields& fields, TimeSlice& slice) {
  const std::string& code = strategy.m_code;
  // 2: start time.
  if (Has(fields, 2)) {
    slice.start = ClockTextToday(fields[2]);
    if (slice.start < 0) return "开始时间" + fields[2] + "格式不对，开始时间格式HH:mm:ss！";
  }
  // 3: end time, then the overlap and noon-break rules.
  if (Has(fields, 3)) {
    slice.end = ClockTextToday(fields[3]);
    if (slice.end < 0) return "结束时间" + fields[3] + "格式不对，结束时间格式HH:mm:ss！";
    if (strategy.Overlaps(slice.start, slice.end)) return "时间与其他时间片有重叠，请修改后添加！";
    if (LiesInNoonBreak(fields[2], fields[3])) return "不可设置为午市休市时间段，请修改后添加！";
  }
  // 4: total volume, no check.
  if (Has(fields, 4)) slice.totalVolume = std::atoll(fields[4].c_str());
  // 5: volume per order.
  if (Has(fields, 5)) {
    int64_t v = std::atoll(fields[5].c_str());
    if (IsStarCode(code) && v < kStarMinOrderVolume) return "科创板不能小于200股，请修改后添加！";
    if (v > slice.totalVolume) return "每笔数量不能大于片内总量，请修改后添加！";
    slice.orderVolume = static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()));
  }
  return {};
}

// Fields 6-8: price type, cancel mode and cancel seconds. `note` reports the default market type.
std::string ReadRowPriceTypeAndCancel(const std::string& code, const Fields& fields,
                                      const std::function<void(const std::string&)>& note, TimeSlice& slice,
                                      int* priceCode) {
  // 6: price type.
  if (Has(fields, 6)) {
    *priceCode = std::atoi(fields[6].c_str());
    if (IsConnectCode(code) && *priceCode != kPriceLast && *priceCode != kPriceAsk1 && *priceCode != kPriceBid1)
      return "深港通目前只支持买一价、卖一价和最新价，请修改后添加！";
    if (*priceCode < 0 || *priceCode >= kPriceTypeCount) return "时间片中的价格类型设置非法数据，请修改后添加！";
    slice.priceTypeName = PriceTypeName(*priceCode);
    // A market slice without a market type takes the default one, with a note.
    if (*priceCode == kPriceMarket && (!Has(fields, 14) || fields[14].empty())) {
      slice.marketTypeName = kMarketTypeDefaultName;
      note("市价类型默认为最优五档成交剩余转撤销！");
    }
  }
  // 7: cancel mode.
  if (Has(fields, 7)) {
    int v = std::atoi(fields[7].c_str());
    if (v < kCancelFullAuto || v > kCancelManual) return "时间片中的撤单类型设置非法数据，请修改后添加！";
    slice.cancelType = v;
  }
  // 8: cancel seconds, no check (a value <= 0 is handled by the cancel check).
  if (Has(fields, 8)) slice.cancelSeconds = std::atoi(fields[8].c_str());
  return {};
}

// Fields 9-12: order price, optimisation mode and value, limit price.
std::string ReadRowPrices(const std::string& code, const Fields& fields, int priceCode, TimeSlice& slice) {
  // 9: order price.
  if (Has(fields, 9)) {
    slice.orderPrice = ParseReal(fields[9]);
    if (priceCode == kPriceLimit && !IsPriceGiven(slice.orderPrice)) {
      return "价格类型为限价时报单价格不能为空，请修改后添加！";
    }
  }
  // 10: optimisation mode.
  if (Has(fields, 10)) {
    int v = std::atoi(fields[10].c_str());
    if (v != kOptimizeTicks && v != kOptimizePercent) return "时间片中的优化方式类型设置非法数据，请修改后添加！";
    slice.optimizeMode = v;
  }
  // 11: optimisation value: a percentage in mode 1, whole ticks in mode 0.
  if (Has(fields, 11)) {
    slice.optimizeValue = slice.optimizeMode == kOptimizePercent ? ParseReal(fields[11])
                                                                : static_cast<double>(std::atoi(fields[11].c_str()));
  }
  // 12: limit price; STAR and Beijing market orders need a protective price.
  if (Has(fields, 12)) {
    slice.limitPrice = ParseReal(fields[12]);
    if ((IsStarCode(code) || IsBeijingCode(code)) && priceCode == kPriceMarket && !IsPriceGiven(slice.limitPrice))
      return "市价单保护限价不能为空，请修改后添加！";
  }
  return {};
}

// Fields 13-15: direction, market type and rising-candle gate.
std::string ReadRowDirectionAndMarketType(Strategy& strategy, const Fields& fields, bool creditMode, int priceCode,
                                          TimeSlice& slice) {
  // 13: direction; the strategy takes the first accepted one and keeps it.
  if (Has(fields, 13)) {
    char d = ParseDirectionField(fields[13], creditMode);
    if (d == 0) return "时间片中的买卖方向设置非法数据，请修改后添加！";
    if (strategy.m_direction == 0) strategy.m_direction = d;
    if (strategy.m_direction != d) return "时间片中的买卖方向不一致！";
    slice.direction = d;
  }
  // 14: market type. It means something only for a 市价 slice; every other price type is sent as a
  // limit order, so the field is read and left aside (a "0" there once sent bid-priced orders as
  // market orders that the exchange cancelled at once).
  if (Has(fields, 14) && !fields[14].empty() && priceCode == kPriceMarket) {
    if (fields[14] != "0") return "市价类型设置有误！";
    slice.marketTypeName = kMarketTypeDefaultName;
  }
  // 15: rising-candle gate.
  if (Has(fields, 15)) slice.risingGate = std::atoi(fields[15].c_str());
  return {};
}

// Fields 16-18: participation cap, time and size variation. A field with a value sets the
// strategy's setting; an empty or missing one leaves it (spreadsheets pad every row to the widest).
std::string ReadRowChildOrderSettings(const Strategy& strategy, const Fields& fields, ChildOrderSettings* settings) {
  struct Setting {
    size_t field;
    int32_t max;
    int32_t ChildOrderSettings::*value;
    const char* refusal;
  };
  static const Setting kSettings[] = {
      {kFieldParticipationCap, kMaxParticipationCap, &ChildOrderSettings::participationCap,
       "参与率上限须为0到100的整数，请修改后添加！"},
      {kFieldTimeVariation, kMaxVariation, &ChildOrderSettings::timeVariation,
       "时间随机幅度须为0到50的整数，请修改后添加！"},
      {kFieldSizeVariation, kMaxVariation, &ChildOrderSettings::sizeVariation,
       "数量随机幅度须为0到50的整数，请修改后添加！"},
  };
  *settings = strategy.ChildOrders();
  for (const Setting& s : kSettings) {
    if (!Has(fields, s.field) || fields[s.field].empty()) continue;
    if (!ParsePercentSetting(fields[s.field], s.max, &(settings->*s.value))) return s.refusal;
  }
  return {};
}

}  // namespace

bool ValidateRow(Strategy& strategy, const std::vector<std::string>& fields, bool creditMode,
                 const ImportMessageSink& sink) {
  const std::string prefix = ",策略号【" + (fields.empty() ? std::string() : fields[0]) + "】";
  auto report = [&](const std::string& rest) { ReportImportMessage(sink, prefix + rest); };
  const std::string& code = strategy.m_code;

  TimeSlice slice;
  int priceCode = 0;
  std::string refusal = ReadRowTimesAndVolumes(strategy, fields, slice);
  if (refusal.empty()) refusal = ReadRowPriceTypeAndCancel(code, fields, report, slice, &priceCode);
  if (refusal.empty()) refusal = ReadRowPrices(code, fields, priceCode, slice);
  if (refusal.empty()) refusal = ReadRowDirectionAndMarketType(strategy, fields, creditMode, priceCode, slice);
  ChildOrderSettings settings;
  if (refusal.empty()) refusal = ReadRowChildOrderSettings(strategy, fields, &settings);
  if (!refusal.empty()) {
    report(refusal);
    return false;
  }
  strategy.SetChildOrders(settings);
  strategy.AddSlice(slice);
  return true;
}

}  // namespace twap
