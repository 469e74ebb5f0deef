// Where an installed program finds the files installed with it: relative to its own executable
// (<prefix>/bin/PROGRAM finds <prefix>/share/twap), so that a package unpacked or installed under
// any prefix works, and nothing is looked for in the source or build tree.
#pragma once

#include <string>

namespace twap {

// The directory of the running executable (from /proc/self/exe); empty when it cannot be read.
std::string ExecutableDirectory();
// <prefix>/share/twap for the running executable: its directory, then the data directory relative
// to the programs' directory as installed (TWAP_DATA_FROM_BIN, "../share/twap"). Empty when the
// executable's directory is unknown. The directory may not exist (a program run from the build tree).
std::string InstalledDataDirectory();

}  // namespace twap
