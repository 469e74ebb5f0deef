// Helpers shared by the fuzz targets: a private scratch folder per process, whole-file writes of
// the fuzz bytes, and a check that stops the run with a message when a reader breaks a promise.
//
// Single-threaded: libFuzzer calls each target from one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace twap::fuzz {

// A folder of this process under $TMPDIR (or /tmp), created on first use.
const std::string& ScratchDir();
// Writes the bytes to ScratchDir()/name and returns the path; aborts when the write fails (a
// fuzz run on a full disk tells nothing).
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);
// Prints the message and aborts, so libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const char* what, const std::string& detail);

}  // namespace twap::fuzz

#define FUZZ_CHECK(cond, detail)                       \
  do {                                                 \
    if (!(cond)) ::twap::fuzz::Fail(#cond, (detail)); \
  } while (0)
