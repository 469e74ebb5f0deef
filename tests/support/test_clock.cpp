#include "support/test_clock.h"

#include <stdlib.h>

#include <filesystem>

namespace twap::testing {

bool SettleSleepers(ManualClock& clock, const std::function<size_t()>& alive, int realTimeoutMs) {
  constexpr int kSliceMs = 10;
  for (int waited = 0; waited < realTimeoutMs; waited += kSliceMs) {
    const size_t n = alive();
    if (n == 0 || clock.WaitForSleepers(static_cast<int>(n), kSliceMs)) return true;
  }
  return false;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "twap_test_XXXXXX").string();
  char* p = mkdtemp(tmpl.data());
  m_path = p ? std::string(p) : tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

}  // namespace twap::testing
