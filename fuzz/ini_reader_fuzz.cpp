// The INI reader on arbitrary text (config.ini, address.ini and scenarios all go through it).
// Every lookup on what was read answers without crashing, and a value written afterwards reads
// back unchanged, also after the text is saved and read again.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using twap::IniFile;
  const std::string text(reinterpret_cast<const char*>(data), size);
  IniFile ini;
  ini.LoadFromText(text);
  for (const std::string& section : ini.Sections()) {
    FUZZ_CHECK(ini.HasSection(section), section);
    for (const std::string& key : ini.Keys(section)) {
      FUZZ_CHECK(ini.HasKey(section, key), section + "/" + key);
      (void)ini.GetString(section, key);
      (void)ini.GetInt(section, key, 7);
      (void)ini.GetDouble(section, key, 7.5);
    }
  }
  (void)ini.GetInt("COMM", "LANG", 0);

  ini.SetString("TRADE", "defaultkhh", "100001");
  ini.SetInt("COMM", "ShowMaxRows", 50);
  FUZZ_CHECK(ini.GetString("TRADE", "defaultkhh") == "100001", text);
  FUZZ_CHECK(ini.GetInt("COMM", "ShowMaxRows") == 50, text);

  IniFile reread;
  reread.LoadFromText(ini.ToText());
  FUZZ_CHECK(reread.GetString("TRADE", "defaultkhh") == "100001", ini.ToText());
  FUZZ_CHECK(reread.GetInt("COMM", "ShowMaxRows") == 50, ini.ToText());
  return 0;
}
