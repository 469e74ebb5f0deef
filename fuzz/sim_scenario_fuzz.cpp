// The simulated broker's scenario loader on arbitrary text. It either fills the scenario or
// refuses with one message naming the file; what it accepts is usable: every position names a
// known security, faults are in time order, and each security's quote model steps through a
// stretch of the day.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/atomic_file.h"
#include "sim/quote_model.h"
#include "sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace twap::sim;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Replay files named by the scenario are looked up beside it, in the scratch folder.
  const std::string path = twap::JoinPath(twap::fuzz::ScratchDir(), "scenario.ini");
  Scenario sc;
  std::string error;
  if (!ParseScenarioText(text, path, &sc, &error)) {
    FUZZ_CHECK(!error.empty(), "refused without a message:\n" + text);
    FUZZ_CHECK(error.find("scenario.ini") != std::string::npos, error);
    return 0;
  }
  for (const AccountSpec& a : sc.accounts) {
    for (const PositionSpec& p : a.positions) FUZZ_CHECK(sc.FindSecurity(p.marketKey) != nullptr, p.marketKey);
  }
  for (size_t i = 1; i < sc.faults.size(); ++i) {
    FUZZ_CHECK(sc.faults[i - 1].msOfDay <= sc.faults[i].msOfDay, sc.faults[i].key);
  }
  for (const SecuritySpec& s : sc.securities) {
    auto model = QuoteModel::Create(s, sc.priceSteps, sc.clock.seed);
    FUZZ_CHECK(model != nullptr, s.marketKey);
    int64_t t = 9 * 3600 * 1000;
    for (int i = 0; i < 20; ++i) {
      int64_t next = model->NextTime(t);
      if (next < 0) break;
      FUZZ_CHECK(next > t, s.marketKey);
      model->Step(next);
      t = next;
    }
  }
  return 0;
}
