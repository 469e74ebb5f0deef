// The replay reader of the simulated broker: a snapshot CSV file holding the fuzz bytes, named
// by a replay security of a fixed scenario. The file is either refused with a message naming
// the file and the line, or every row plays in time order.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/atomic_file.h"
#include "sim/quote_model.h"
#include "sim/scenario.h"

namespace {

const char kScenario[] = R"(
[clock]
start = 09:30:00
[security.SH600000]
preclose = 10.00
model = replay
file = replay.csv
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace twap::sim;
  twap::fuzz::WriteScratchFile("replay.csv", data, size);
  const std::string path = twap::JoinPath(twap::fuzz::ScratchDir(), "scenario.ini");
  Scenario sc;
  std::string error;
  if (!ParseScenarioText(kScenario, path, &sc, &error)) {
    FUZZ_CHECK(error.find("replay.csv") != std::string::npos, error);
    return 0;
  }
  const SecuritySpec* s = sc.FindSecurity("SH600000");
  FUZZ_CHECK(s != nullptr && !s->replay.empty(), "accepted a replay without rows");
  auto model = QuoteModel::Create(*s, sc.priceSteps, sc.clock.seed);
  int64_t t = -1;
  size_t played = 0;
  for (int64_t next = model->NextTime(t); next >= 0 && played <= s->replay.size(); next = model->NextTime(t)) {
    FUZZ_CHECK(next > t, "replay time went backwards");
    const Book& b = model->Step(next);
    FUZZ_CHECK(b.last >= 0 && b.volume >= 0, "negative price or volume");
    t = next;
    ++played;
  }
  FUZZ_CHECK(played == s->replay.size(), "rows played " + std::to_string(played));
  return 0;
}
