// The GBK codec in both directions on arbitrary bytes. Decoding always gives valid UTF-8;
// a text that encodes without loss decodes back to itself; GbkLength counts what Utf8ToGbk
// writes; a fixed field is NUL-terminated and never cut inside a character.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/gbk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace twap;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string decoded = GbkToUtf8(bytes);
  FUZZ_CHECK(IsValidUtf8(decoded), std::string(bytes));
  FUZZ_CHECK(IsValidUtf8(DecodeUtf8OrGbk(bytes)), std::string(bytes));

  bool ok = true;
  const std::string gbk = Utf8ToGbk(bytes, &ok);
  if (IsValidUtf8(bytes)) {
    FUZZ_CHECK(GbkLength(bytes) == gbk.size(), std::string(bytes));
    if (ok) {
      bool back = true;
      FUZZ_CHECK(GbkToUtf8(gbk, &back) == bytes && back, std::string(bytes));
    }
    for (size_t fieldSize : {1u, 2u, 3u, 9u, 41u}) {
      char field[64];
      std::memset(field, 'X', sizeof field);
      CopyToGbkField(field, fieldSize, bytes);
      const size_t len = strnlen(field, fieldSize);
      FUZZ_CHECK(len < fieldSize, "field not terminated");
      FUZZ_CHECK(field[fieldSize] == 'X', "wrote past the field");
      // The field holds a prefix of the encoded text, cut between characters.
      FUZZ_CHECK(gbk.compare(0, len, field, len) == 0, std::string(bytes));
      const std::string text = GbkFieldToUtf8(field, fieldSize);
      FUZZ_CHECK(IsValidUtf8(text), std::string(bytes));
    }
  }
  return 0;
}
