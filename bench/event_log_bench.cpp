// Event log throughput: producers appending while the writer drains into a real file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/event_log.h"

namespace {

std::string BenchDir() {
  auto dir = std::filesystem::temp_directory_path() / "twap_log_bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

const std::string kLine =
    "20221118,09:31:00,策略号【12】600000,时间片【0】,委托数量【1000】,委托价格【10.23】,发送委托成功 \r\n";

// Appending alone, with the writer running: what a producer thread pays per line.
void BM_AppendLogLine(benchmark::State& state) {
  twap::EventLog log(BenchDir());
  log.StartWriter();
  for (auto _ : state) twap::AppendLogLine(kLine);
  log.StopWriter();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendLogLine);

// Sustained rate: a burst of N lines appended and fully written to disk (StopWriter drains).
void BM_LogSustained(benchmark::State& state) {
  const int64_t lines = state.range(0);
  std::string dir = BenchDir();
  for (auto _ : state) {
    twap::EventLog log(dir);
    log.StartWriter();
    for (int64_t i = 0; i < lines; ++i) twap::AppendLogLine(kLine);
    log.StopWriter();
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * lines),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LogSustained)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
