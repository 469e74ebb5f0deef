// Event log throughput: producers appending while the writer drains into a real file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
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

// A burst of 1,000,000 lines from one producer, then exit: the writer must have put every line in
// the file when StopWriter returns. "lost" counts lines missing from the file (must be 0).
void BM_LogBurstMillion(benchmark::State& state) {
  constexpr int64_t kLines = 1'000'000;
  std::string dir = BenchDir();
  int64_t lost = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(std::filesystem::path(dir) / "log");
    state.ResumeTiming();
    twap::EventLog log(dir);
    log.StartWriter();
    for (int64_t i = 0; i < kLines; ++i) twap::AppendLogLine(kLine);
    log.StopWriter();
    state.PauseTiming();
    int64_t written = 0;
    for (const auto& f : std::filesystem::directory_iterator(log.LogDir())) {
      std::ifstream in(f.path(), std::ios::binary);
      std::string line;
      while (std::getline(in, line))
        if (line.find(",09:31:00,") != std::string::npos) ++written;
    }
    lost += kLines - written;
    state.ResumeTiming();
  }
  state.counters["lost"] = static_cast<double>(lost);
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kLines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LogBurstMillion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
