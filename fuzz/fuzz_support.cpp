/*
 * Gives the fuzz targets files on disk and a common way to fail. The folder is made once per
 * process and files are written into it by name, so a repeated name overwrites the previous input.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/atomic_file.h"

namespace twap::fuzz {

const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/twap_fuzz_XXXXXX";
    // mkdtemp replaces the X's in place, so tmpl then holds the real path.
    if (::mkdtemp(tmpl.data()) == nullptr) Fail("mkdtemp", tmpl);
    return tmpl;
  }();
  return dir;
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = JoinPath(ScratchDir(), name);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Fail("fopen", path);
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // fclose comes first in the test so that the file is closed even after a short write, and a
  // failed final flush counts as an error.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) Fail("fwrite", path);
  return path;
}

void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n  %s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace twap::fuzz
