/*
 * Renders strategy records as JSON or as a fixed-width table, and fills as CSV. The builders only
 * read their input and share no state; the two file writers build the whole text first, then pass
 * it to AtomicWriteFile and return its result. A figure that is absent stays distinguishable from
 * zero in each format: null in JSON, an empty field in CSV, "-" in the table.
 */
#include "cli/run_report.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/string_table.h"

namespace twap::cli {

namespace {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // Reading bytes as unsigned matters for the control-character test: with a signed char, the
  // bytes of a UTF-8 sequence would be negative, fall below 0x20 and be escaped. As it is they
  // pass through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) out += StrFormat("\\u%04x", c);
        else out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A finite number with `decimals` places; JSON has no NaN or infinity, those become null.
std::string JsonNumber(double v, int decimals) {
  // The zero threshold is half a unit of the last place: with 2 decimals it is 0.005, so -0.004
  // prints as "0.00" and not "-0.00".
  if (!std::isfinite(v)) return "null";
  // No "-0.000000" for a value that rounds to zero.
  if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0;
  return StrFormat("%.*f", decimals, v);
}

// A value that is present but not finite also ends up as null, through JsonNumber.
std::string JsonOptional(const std::optional<double>& v, int decimals) {
  return v ? JsonNumber(*v, decimals) : "null";
}

// `format` must consume exactly one double. The result carries no padding; SummaryTable applies
// the column width, so a number and "-" line up alike.
std::string TableNumber(const std::optional<double>& v, const char* format) {
  return v ? StrFormat(format, *v) : std::string("-");
}

}  // namespace

// Returns string literals, so the pointer stays valid for the whole program. They hold nothing
// that needs escaping, which lets ReportJson put them straight between quotes.
const char* DirectionKey(char direction) {
  switch (direction) {
    case '0': return "buy";
    case '1': return "sell";
    case 'i': return "credit_buy";
    case 'j': return "credit_sell";
    default: return "unknown";
  }
}

std::string ReportJson(const std::vector<StrategyReport>& reports) {
  std::string out = "{\"strategies\": [";
  for (size_t i = 0; i < reports.size(); ++i) {
    const StrategyReport& r = reports[i];
    // The separator goes before a record, not after it, so no comma trails the last one.
    out += i == 0 ? "\n  " : ",\n  ";
    // The temporary string behind c_str() lives until the end of the full statement, so the
    // pointer is still valid while StrFormat runs. The same holds for the other c_str() calls
    // below.
    out += StrFormat("{\"id\": %d, \"code\": %s, \"direction\": \"%s\", \"state\": %d, ", r.id, JsonString(r.code).c_str(),
                     DirectionKey(r.direction), r.state);
    out += StrFormat("\"planned\": %" PRId64 ", \"ordered\": %" PRId64 ", \"traded\": %" PRId64
                     ", \"traded_before\": %" PRId64 ", ",
                     r.planned, r.ordered, r.traded, r.tradedBefore);
    out += "\"avg_price\": " + JsonNumber(r.avgPrice, 6) + ", \"market_twap\": " + JsonOptional(r.marketTwap, 6) +
           ", \"market_vwap\": " + JsonOptional(r.marketVwap, 6) +
           ", \"slippage_bps\": " + JsonOptional(r.slippageBps, 4) + ", ";
    out += StrFormat("\"orders\": %" PRId64 ", \"cancels\": %" PRId64 ", \"replaces\": %" PRId64 ", \"offset\": %" PRId64
                     ", ",
                     r.orders, r.cancels, r.replaces, r.offset);
    out += "\"arrival_price\": " + JsonOptional(r.arrivalPrice, 6) +
           ", \"slippage_arrival_bps\": " + JsonOptional(r.slippageArrivalBps, 4) +
           ", \"slippage_vwap_bps\": " + JsonOptional(r.slippageVwapBps, 4) +
           ", \"participation\": " + JsonOptional(r.participation, 6) +
           ", \"fill_ratio\": " + JsonOptional(r.fillRatio, 6) + ", ";
    out += StrFormat("\"crossed\": %" PRId64 ", \"fees\": %s, \"max_schedule_shortfall\": %" PRId64
                     ", \"working_orders\": %" PRId64 ", ",
                     r.crossed, JsonNumber(r.fees, 2).c_str(), r.maxScheduleShortfall, r.workingOrders);
    // The seed is written as a quoted string because many JSON readers hold numbers as doubles,
    // which lose exactness above 2^53. A seed of 255 becomes "00000000000000ff".
    out += StrFormat("\"participation_cap\": %d, \"time_variation\": %d, \"size_variation\": %d, \"seed\": %s, "
                     "\"cap_unsent\": %" PRId64 ", \"slice_participation\": [",
                     r.childOrders.participationCap, r.childOrders.timeVariation, r.childOrders.sizeVariation,
                     r.seed ? StrFormat("\"%016llx\"", static_cast<unsigned long long>(*r.seed)).c_str() : "null",
                     r.capUnsent);
    for (size_t k = 0; k < r.sliceParticipation.size(); ++k) {
      // Null entries are written, not skipped, so that position k in the array remains slice k.
      out += (k ? ", " : "") + JsonOptional(r.sliceParticipation[k], 6);
    }
    out += "]}";
  }
  // With no records the brackets close on the same line: {"strategies": []}.
  out += reports.empty() ? "]}\n" : "\n]}\n";
  return out;
}

bool WriteReportFile(const std::string& path, const std::vector<StrategyReport>& reports, std::string* error) {
  return AtomicWriteFile(path, ReportJson(reports), error);
}

// Fields are written without quoting, so the time and code texts must not contain commas, quotes
// or line breaks. The header and the row format below have to keep the same column order.
std::string FillsCsv(const std::vector<FillLine>& fills) {
  std::string out = "time,strategy,code,order_ref,price,volume,market_last,market_vwap\n";
  for (const FillLine& f : fills) {
    // With both market figures absent a row still has all eight fields:
    // "09:30:01,3,SH600000,12,10.500,100,,".
    out += StrFormat("%s,%d,%s,%d,%.3f,%" PRId64 ",%s,%s\n", f.time.c_str(), f.strategy, f.code.c_str(), f.orderRef,
                     f.price, f.volume, f.marketLast ? StrFormat("%.3f", *f.marketLast).c_str() : "",
                     f.marketVwap ? StrFormat("%.4f", *f.marketVwap).c_str() : "");
  }
  return out;
}

bool WriteFillsFile(const std::string& path, const std::vector<FillLine>& fills, std::string* error) {
  return AtomicWriteFile(path, FillsCsv(fills), error);
}

std::string SummaryTable(const std::vector<StrategyReport>& reports) {
  // These widths are repeated in the row format below, and both must change together. They are
  // minimums: a longer value is not cut but pushes the rest of its row to the right. The 11 of the
  // direction column just fits "credit_sell".
  std::string out = StrFormat("%8s %-10s %-11s %5s %10s %10s %10s %10s %10s %10s %9s %7s %7s %8s %8s %9s %9s %6s %9s\n",
                              "id", "code", "direction", "state", "planned", "ordered", "traded", "avg", "mkt_twap",
                              "mkt_vwap", "slip_bps", "orders", "cancels", "replaces", "offset", "slip_arr",
                              "slip_vwap", "part%", "fees");
  for (const StrategyReport& r : reports) {
    // Stays an optional so that an unknown share prints "-" and not 0.0. A share of 0.125 shows as
    // 12.5 here, while the JSON keeps the fraction.
    std::optional<double> participationPercent;
    if (r.participation) participationPercent = *r.participation * 100.0;
    out += StrFormat("%8d %-10s %-11s %5d %10" PRId64 " %10" PRId64 " %10" PRId64 " %10.4f %10s %10s %9s %7" PRId64
                     " %7" PRId64 " %8" PRId64 " %8" PRId64 " %9s %9s %6s %9.2f\n",
                     r.id, r.code.c_str(), DirectionKey(r.direction), r.state, r.planned, r.ordered, r.traded,
                     r.avgPrice, TableNumber(r.marketTwap, "%.4f").c_str(), TableNumber(r.marketVwap, "%.4f").c_str(),
                     TableNumber(r.slippageBps, "%.2f").c_str(), r.orders, r.cancels, r.replaces, r.offset,
                     TableNumber(r.slippageArrivalBps, "%.2f").c_str(), TableNumber(r.slippageVwapBps, "%.2f").c_str(),
                     TableNumber(participationPercent, "%.1f").c_str(), r.fees);
  }
  return out;
}

}  // namespace twap::cli
