// GBK conversion at the file boundary: every log line and strategy line crosses it.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/gbk.h"

namespace {

const std::string kChinese =
    "20221118,09:31:00,[策略12]买入委托,SH600000,9.990,1000,买一价,卖一价10.010,买一价9.990,最新价10.000,"
    "报单发送成功 \r\n";
const std::string kAscii = "1,SH600000,09:30:00,10:00:00,20000,1000,0,0,30,-1.000,0,0.000,-1.000,0,,0\r\n";

void BM_Utf8ToGbk(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    std::string out = twap::Utf8ToGbk(line);
    // Keeps the compiler from dropping the conversion, whose result is otherwise unused.
    benchmark::DoNotOptimize(out);
  }
  // Counts input bytes, which are UTF-8 here and GBK in BM_GbkToUtf8. A common Chinese character
  // takes three bytes in one and two in the other, so the two rates don't compare directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK_CAPTURE(BM_Utf8ToGbk, chinese_line, kChinese);
BENCHMARK_CAPTURE(BM_Utf8ToGbk, ascii_line, kAscii);

void BM_GbkToUtf8(benchmark::State& state, const std::string& utf8) {
  // Encoded once before the loop, so only the decoding is timed.
  const std::string line = twap::Utf8ToGbk(utf8);
  for (auto _ : state) {
    std::string out = twap::GbkToUtf8(line);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK_CAPTURE(BM_GbkToUtf8, chinese_line, kChinese);
BENCHMARK_CAPTURE(BM_GbkToUtf8, ascii_line, kAscii);

}  // namespace
