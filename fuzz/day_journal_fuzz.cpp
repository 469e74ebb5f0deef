// The journal of a kept simulated day on arbitrary bytes. The reader either refuses with a
// message or gives records that encode back to the same lines; a broker opened on the journal
// (a fixed scenario, the journal's day on a manual clock) either refuses with a message naming
// the journal or opens with books it can answer from.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "sim/day_journal.h"
#include "sim/sim_broker.h"

namespace {

// The seeds in fuzz/corpus/day_journal were written against this scenario on 2026-03-02.
const char kScenario[] = R"([clock]
start = 10:00:00
seed = 3
journal = on

[account.100001]
password = 123456
funds = 100000
shareholders = 1:A000000001
positions = SH600000:1000:1000

[security.SH600000]
preclose = 10.00
depth = 1000
phase = 2

[faults]
d = 10:00:20 delay_reports 2 30
)";

// Reads the journal alone; true when it names the seeds' day (a broker would continue it, or
// refuse it, rather than begin a new day, which only writes a header).
bool CheckReader(const std::string& bytes) {
  using namespace twap::sim;
  DayJournal j;
  bool header = false;
  std::string error;
  if (!ParseDayJournal(bytes, &j, &header, &error)) {
    FUZZ_CHECK(!error.empty(), "refused without a message");
    return !header || j.day == "20260302";
  }
  FUZZ_CHECK(j.readableBytes <= bytes.size(), "readable part beyond the input");
  if (!header) return false;
  FUZZ_CHECK(j.reachedTicks >= j.openTicks, "reached before the opening");
  // What was read encodes back to exactly the readable lines.
  std::string again = EncodeJournalHeader(j);
  for (const JournalRecord& r : j.records) again += EncodeJournalRecord(r);
  FUZZ_CHECK(again == bytes.substr(0, j.readableBytes), "records do not encode back to their lines");
  return j.day == "20260302";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace twap;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!CheckReader(bytes)) return 0;

  static const std::string scenario = [] {
    std::string path = JoinPath(fuzz::ScratchDir(), "scenario.ini");
    FUZZ_CHECK(AtomicWriteFile(path, kScenario), path);
    return path;
  }();
  static const auto clock = std::make_shared<ManualClock>(FromLocal(2026, 3, 2, 10, 0, 0));
  InstallClock(clock);
  fuzz::WriteScratchFile("scenario.ini.journal", data, size);
  std::string error;
  std::shared_ptr<sim::SimBroker> broker = sim::SimBroker::Open(scenario, &error);
  if (!broker) {
    FUZZ_CHECK(error.find("scenario.ini.journal") != std::string::npos, error);
    return 0;
  }
  broker->Locked([](sim::SimExchange& ex) {
    const sim::SimAccount* a = ex.Account("100001");
    FUZZ_CHECK(a != nullptr, "the account is gone");
    for (const sim::SimOrder* o : ex.Orders("100001")) {
      FUZZ_CHECK(o->traded >= 0 && o->traded <= o->volume, "traded beyond the order's volume");
    }
    return 0;
  });
  return 0;
}
