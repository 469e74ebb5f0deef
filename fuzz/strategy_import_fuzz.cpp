// The strategy file import on a file holding the fuzz bytes, as the editor's import reads a file
// the user picked. Every line either becomes a slice or counts as a failure; nothing crashes.
// What the import accepted is exported and imported again: each exported slice is read back as
// exactly one line, and every slice that has a direction and a known price type is accepted again.
// (A short line may leave both unset; its slice is written with empty or -1 fields, which the
// next import refuses: such slices are counted, not expected back.)
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/event_log.h"
#include "platform/gbk.h"
#include "platform/message_box.h"
#include "strategy/strategy_file.h"

namespace {

class NoBoxes final : public twap::MessageBoxService {
 public:
  int Show(const twap::MessageBoxRequest&) override { return twap::IDOK; }
  void ShowAutoClose(const std::string&, int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace twap;
  static const bool installed = [] {
    InstallMessageBoxService(std::make_shared<NoBoxes>());
    return true;
  }();
  (void)installed;

  const std::string path = fuzz::WriteScratchFile("strategy.csv", data, size);
  StrategyList list;
  ImportOptions options;
  options.showSummaryBox = false;
  ImportResult first = ImportStrategies(list, path, options);
  FUZZ_CHECK(first.opened, path);
  FUZZ_CHECK(first.succeeded >= 0 && first.failed >= 0, first.summary);

  size_t slices = 0;
  for (const StrategyPtr& s : list.All()) {
    FUZZ_CHECK(s->m_strategyId >= 1, std::to_string(s->m_strategyId));
    FUZZ_CHECK(GbkLength(s->m_code) == 8, s->m_code);  // 8 bytes in the file's code page
    const size_t n = s->CopySlices().size();
    FUZZ_CHECK(n > 0, "a strategy without slices stayed in the list: " + s->m_code);
    slices += n;
  }
  FUZZ_CHECK(slices == static_cast<size_t>(first.succeeded), first.summary);

  int written = 0, left = 0;
  const std::string exported = FormatStrategyFile(list.All(), &written, &left);
  const std::string again = fuzz::WriteScratchFile("export.csv", reinterpret_cast<const uint8_t*>(exported.data()),
                                                   exported.size());
  int complete = 0;
  for (size_t pos = exported.find("\r\n") + 2; pos < exported.size();) {
    size_t end = exported.find("\r\n", pos);
    FUZZ_CHECK(end != std::string::npos, "a line without its line end");
    std::vector<std::string> fields;
    for (size_t b = pos;;) {
      size_t comma = exported.find(',', b);
      if (comma == std::string::npos || comma > end) {
        fields.push_back(exported.substr(b, end - b));
        break;
      }
      fields.push_back(exported.substr(b, comma - b));
      b = comma + 1;
    }
    // 16 fields, or 19 when the file holds a strategy with child-order settings
    FUZZ_CHECK(fields.size() == 16 || fields.size() == 19, exported.substr(pos, end - pos));
    if (fields[6] != "-1" && !fields[13].empty()) ++complete;
    pos = end + 2;
  }
  StrategyList reread;
  ImportResult second = ImportStrategies(reread, again, options);
  FUZZ_CHECK(second.succeeded + second.failed == first.succeeded && second.succeeded == complete,
             "first " + first.summary + " second " + second.summary + "\n" + exported);

  ClearLogQueue();  // nothing drains the log queue here
  return 0;
}
