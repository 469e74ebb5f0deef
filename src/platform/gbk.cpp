#include "platform/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace twap {
namespace {

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Bytes taken by the UTF-8 character at the start of `s`; 1 for a byte that starts no valid one.
size_t Utf8CharLength(std::string_view s) {
  const unsigned char c = static_cast<unsigned char>(s[0]);
  size_t n = 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if ((c & 0xF0) == 0xE0) n = 3;
  else if (c >= 0xF0 && c <= 0xF4) n = 4;
  if (n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return 1;
  return n;
}

class Converter {
 public:
  // `fromUtf8`: an unconvertible input character is skipped whole (one '?' per character);
  // otherwise one byte is skipped at a time.
  Converter(const char* to, const char* from, bool fromUtf8)
      : m_converter(iconv_open(to, from)), m_fromUtf8(fromUtf8) {}
  ~Converter() {
    if (m_converter != reinterpret_cast<iconv_t>(-1)) iconv_close(m_converter);
  }
  std::string Convert(std::string_view in, bool* ok) {
    std::string out;
    if (m_converter == reinterpret_cast<iconv_t>(-1)) {
      if (ok) *ok = false;
      return std::string(in);
    }
    iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t used = 0;
    while (srcLeft > 0) {
      char* dst = out.data() + used;
      size_t dstLeft = out.size() - used;
      size_t r = iconv(m_converter, &src, &srcLeft, &dst, &dstLeft);
      used = out.size() - dstLeft;
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
      } else {
        // EILSEQ or EINVAL: skip one input byte, emit '?'.
        if (ok) *ok = false;
        if (used >= out.size()) out.resize(out.size() * 2);
        out[used++] = '?';
        const size_t skip = m_fromUtf8 ? Utf8CharLength(std::string_view(src, srcLeft)) : 1;
        src += skip;
        srcLeft -= skip;
        iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
      }
    }
    out.resize(used);
    return out;
  }

 private:
  iconv_t m_converter;
  bool m_fromUtf8;
};

Converter& ToGbk() {
  thread_local Converter c("GBK", "UTF-8", true);
  return c;
}
Converter& FromGbk() {
  thread_local Converter c("UTF-8", "GBK", false);
  return c;
}

// The converter drops the Unicode tag characters U+E0000..U+E007F (UTF-8 F3 A0 80 80 to
// F3 A0 81 BF) without an error. They have no GBK form, so like any other such character they
// become '?' and the conversion reports the loss.
bool IsTagCharacterAt(std::string_view s, size_t i) {
  return i + 3 < s.size() && static_cast<unsigned char>(s[i]) == 0xF3 &&
         static_cast<unsigned char>(s[i + 1]) == 0xA0 &&
         (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0x80 &&
         (static_cast<unsigned char>(s[i + 3]) & 0xC0) == 0x80;
}

// The GBK bytes of the characters U+0080..U+FFFF this thread has converted, so that a text of
// ASCII and common characters (every log line) is converted without the library: each character
// is asked of the converter once. An entry holds the two GBK bytes (lead byte high), 0 for a
// character not asked yet, kNoPair for one whose form is not two bytes or that has none.
class PairCache {
 public:
  static constexpr uint16_t kUnknown = 0;
  static constexpr uint16_t kNoPair = 0xFFFF;

  // Appends the GBK form of the valid UTF-8 text `in` to `out`; false (and `out` as it was) when
  // a character is outside the cache's reach: the caller converts the whole text then.
  bool Append(std::string_view in, std::string* out) {
    // A character's GBK form is never longer than its UTF-8 form.
    const size_t start = out->size();
    out->resize(start + in.size());
    char* to = out->data() + start;
    for (size_t i = 0; i < in.size();) {
      size_t ascii = i;
      while (ascii < in.size() && static_cast<unsigned char>(in[ascii]) < 0x80) ++ascii;
      std::memcpy(to, in.data() + i, ascii - i);
      to += ascii - i;
      i = ascii;
      if (i == in.size()) break;
      uint32_t cp = 0;
      size_t n = 0;
      if (!DecodeBmp(in.substr(i), &cp, &n)) return Undo(out, start);
      uint16_t pair = m_pairs[cp];
      if (pair == kUnknown) pair = m_pairs[cp] = Ask(in.substr(i, n));
      if (pair == kNoPair) return Undo(out, start);
      *to++ = static_cast<char>(pair >> 8);
      *to++ = static_cast<char>(pair & 0xFF);
      i += n;
    }
    out->resize(static_cast<size_t>(to - out->data()));
    return true;
  }

 private:
  static bool Undo(std::string* out, size_t start) {
    out->resize(start);
    return false;
  }
  // A well-formed two- or three-byte UTF-8 character at the start of `s` (no overlong form, no
  // surrogate); four-byte characters are left to the converter.
  static bool DecodeBmp(std::string_view s, uint32_t* cp, size_t* n) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    auto cont = [&](size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF && cont(1)) {
      *cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[1]) & 0x3Fu);
      *n = 2;
      return true;
    }
    if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
      *cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[1]) & 0x3Fu) << 6) |
            (static_cast<unsigned char>(s[2]) & 0x3Fu);
      *n = 3;
      return *cp >= 0x800 && (*cp < 0xD800 || *cp > 0xDFFF);
    }
    return false;
  }
  static uint16_t Ask(std::string_view character) {
    bool converted = true;
    const std::string gbk = ToGbk().Convert(character, &converted);
    if (!converted || gbk.size() != 2) return kNoPair;
    const uint16_t pair = static_cast<uint16_t>((static_cast<unsigned char>(gbk[0]) << 8) | static_cast<unsigned char>(gbk[1]));
    return pair == kUnknown ? kNoPair : pair;
  }

  std::vector<uint16_t> m_pairs = std::vector<uint16_t>(0x10000, kUnknown);
};

PairCache& GbkPairs() {
  thread_local PairCache cache;
  return cache;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8, bool* ok) {
  if (ok) *ok = true;
  if (IsAscii(utf8)) return std::string(utf8);
  {
    std::string out;
    if (GbkPairs().Append(utf8, &out)) return out;
  }
  if (utf8.find('\xF3') == std::string_view::npos) return ToGbk().Convert(utf8, ok);
  std::string marked;
  marked.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    if (IsTagCharacterAt(utf8, i)) {
      if (ok) *ok = false;
      marked += '?';
      i += 4;
    } else {
      marked += utf8[i++];
    }
  }
  return ToGbk().Convert(marked, ok);
}

std::string GbkToUtf8(std::string_view gbk, bool* ok) {
  if (ok) *ok = true;
  if (IsAscii(gbk)) return std::string(gbk);
  return FromGbk().Convert(gbk, ok);
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n;
    if (c < 0x80) n = 0;
    else if ((c & 0xE0) == 0xC0 && c >= 0xC2) n = 1;
    else if ((c & 0xF0) == 0xE0) n = 2;
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4) n = 3;
    else return false;
    if (n > 0 && i + n >= s.size()) return false;
    for (int k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

size_t GbkLength(std::string_view utf8) {
  if (IsAscii(utf8)) return utf8.size();
  return Utf8ToGbk(utf8).size();
}

std::string DecodeUtf8OrGbk(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return GbkToUtf8(bytes);
}

void CopyToGbkField(char* field, size_t size, std::string_view utf8) {
  if (size == 0) return;
  std::string g = Utf8ToGbk(utf8);
  size_t n = g.size();
  if (n > size - 1) {
    // Cut on a character boundary: walk the GBK text by characters.
    size_t i = 0;
    while (i < g.size()) {
      size_t step = static_cast<unsigned char>(g[i]) >= 0x81 ? 2 : 1;
      if (i + step > size - 1) break;
      i += step;
    }
    n = i;
  }
  std::memcpy(field, g.data(), n);
  std::memset(field + n, 0, size - n);
}

std::string GbkFieldToUtf8(const char* field, size_t size) {
  size_t n = strnlen(field, size);
  return GbkToUtf8(std::string_view(field, n));
}

}  // namespace twap
