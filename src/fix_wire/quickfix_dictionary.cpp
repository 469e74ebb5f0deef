/*
 * Parses the XML text compiled into the program into a QuickFIX dictionary, and turns a standard
 * exception from the parser into a null pointer and a prefixed error text.
 */
#include "fix_wire/quickfix_dictionary.h"

#include <sstream>

namespace twap {

// Generated at configure time from resources/fix/twap_fix44.xml (fix_dictionary_data.cpp.in).
extern const char* const kFixDictionaryXml;

std::shared_ptr<FIX::DataDictionary> LoadFixDictionary(std::string* error) {
  try {
    std::istringstream xml(kFixDictionaryXml);
    auto dictionary = std::make_shared<FIX::DataDictionary>();
    dictionary->readFromStream(xml);
    return dictionary;
  } catch (const std::exception& e) {
    if (error) *error = std::string("FIX dictionary: ") + e.what();
    return nullptr;
  }
}

}  // namespace twap
