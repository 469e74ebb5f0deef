// Internal to the wire library (includes QuickFIX; C++14 only): the built-in FIX 4.4 dictionary,
// resources/fix/twap_fix44.xml compiled into the program.
#pragma once

#include <memory>
#include <string>

#include <quickfix/DataDictionary.h>

namespace twap {

// Parses the built-in dictionary once per call; null with an error text when it does not load
// (a broken resources/fix/twap_fix44.xml). Validation as QuickFIX's defaults: fields in order,
// fields with values, user-defined fields only where the dictionary names them.
std::shared_ptr<FIX::DataDictionary> LoadFixDictionary(std::string* error);

}  // namespace twap
