/*
 * Creates a uniquely named directory under the system's temporary folder and deletes it with its
 * contents when the object goes.
 */
#include "support/test_clock.h"

#include <stdlib.h>

#include <filesystem>

namespace twap::testing {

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
