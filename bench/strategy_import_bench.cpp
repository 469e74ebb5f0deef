// Import of a large strategy file: 10,000 slice lines (2,000 strategies of five slices), GBK,
// with the header of the demo file, written into a temporary directory before timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/event_log.h"
#include "platform/gbk.h"
#include "strategy/strategy_file.h"
#include "strategy/strategy_list.h"

namespace {

std::string DemoHeader() {
  std::ifstream in(std::string(TWAP_SOURCE_DIR) + "/demo/strategy.csv", std::ios::binary);
  std::string line;
  std::getline(in, line);
  // getline drops only the '\n'; a '\r' left here would double up with the "\r\n" that WriteFile
  // adds.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;  // GBK bytes
}

std::string WriteFile(int lines) {
  auto dir = std::filesystem::temp_directory_path() / "twap_import_bench";
  std::filesystem::create_directories(dir);
  std::string path = (dir / "strategy.csv").string();
  static const char* kSlices[5][2] = {{"09:30:00", "10:00:00"}, {"10:00:00", "10:30:00"}, {"10:30:00", "11:00:00"},
                                      {"13:00:00", "13:30:00"}, {"13:30:00", "14:00:00"}};
  std::string text = DemoHeader() + "\r\n";
  for (int i = 0; i < lines; ++i) {
    // Five consecutive rows share one id, one row per kSlices window: i = 7 gives id 2 and k 2,
    // the 10:30:00 to 11:00:00 slice.
    int id = i / 5 + 1, k = i % 5;
    char code[16];
    // Codes repeat every 1000 ids, so strategies 1 and 1001 both get SH600001.
    std::snprintf(code, sizeof code, "SH%06d", 600000 + id % 1000);
    char row[256];
    std::snprintf(row, sizeof row, "%d,%s,%s,%s,20000,1000,%d,0,30,-1.000,0,0.000,-1.000,%d,,0\r\n", id, code,
                  kSlices[k][0], kSlices[k][1], k % 3, id % 2);
    text += row;
  }
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before its path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void BM_ImportStrategyFile(benchmark::State& state) {
  const std::string path = WriteFile(static_cast<int>(state.range(0)));
  int succeeded = 0, failed = 0;
  for (auto _ : state) {
    // Each pass imports into an empty list, so the same ids don't meet the strategies of an
    // earlier pass.
    twap::StrategyList list;
    twap::ImportOptions options;
    options.showSummaryBox = false;
    twap::ImportResult r = twap::ImportStrategies(list, path, options);
    succeeded = r.succeeded;
    failed = r.failed;
    // Log lines queued so far are dropped off the clock, so they don't pile up from pass to pass.
    state.PauseTiming();
    twap::ClearLogQueue();
    state.ResumeTiming();
  }
  // These are the counts of the last pass, not sums over all passes.
  state.counters["lines_ok"] = succeeded;
  state.counters["lines_failed"] = failed;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportStrategyFile)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
