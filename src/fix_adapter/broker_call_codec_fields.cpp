/*
 * Converts one record member to FIX text and back, guided by a MemberField that gives its offset,
 * size and kind. FormatMember and ParseMember both start at record + offset and switch on the
 * kind, handing texts, exchange codes and numbers to the small helpers. Numbers pass through a
 * local variable and memcpy, so the record needs no particular alignment. No state is kept between
 * calls.
 */
#include "fix_adapter/broker_call_codec_fields.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace twap::fix::codec {

namespace {

// The parameter is unsigned so that GBK bytes from 0x80 up do not turn negative and count as below
// 0x20.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The text's bytes without control characters, cut to `limit` bytes on a GBK character boundary
// (a lead byte 0x81..0xFE takes the next byte with it). Never reads past `size`.
std::string WireText(const char* field, size_t size) {
  // A field filled to its last byte has no NUL; the search then finds nothing and the whole size
  // is taken.
  const void* nul = std::memchr(field, 0, size);
  const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : size;
  std::string clean;
  clean.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    if (!IsControl(static_cast<unsigned char>(field[i]))) clean.push_back(field[i]);
  }
  // One byte is kept for the NUL, which is also the longest text ParseMember accepts for the same
  // field.
  const size_t limit = size - 1;
  if (clean.size() <= limit) return clean;
  size_t cut = 0;
  // With size 4 the limit is 3: for D6 D0 CE C4 the cut moves to 2, the next pair would reach 4,
  // and two bytes remain.
  while (cut < clean.size()) {
    const unsigned char c = static_cast<unsigned char>(clean[cut]);
    const size_t width = (c >= 0x81 && c <= 0xfe && cut + 1 < clean.size()) ? 2 : 1;
    if (cut + width > limit) break;
    cut += width;
  }
  clean.resize(cut);
  return clean;
}

// A code without a name here goes out as itself, which ParseExchange takes back as a single
// character.
std::string FormatExchange(char code) {
  switch (code) {
    case kExchangeShanghai: return "XSHG";
    case kExchangeShenzhen: return "XSHE";
    case kExchangeBeijing: return "BJSE";
    default: return std::string(1, code);
  }
}

bool ParseExchange(const std::string& text, char* code) {
  if (text == "XSHG") *code = kExchangeShanghai;
  else if (text == "XSHE") *code = kExchangeShenzhen;
  else if (text == "BJSE") *code = kExchangeBeijing;
  else if (text.size() == 1 && text[0] != 0) *code = text[0];
  else return false;
  return true;
}

// The whole text must be consumed: "12x" stops before its end and fails, and a value too large for
// Int gives an error from from_chars.
template <class Int>
bool ParseInteger(const std::string& text, Int* value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first == last) return false;
  const auto [end, error] = std::from_chars(first, last, *value, 10);
  return error == std::errc() && end == last;
}

// Both letter cases are read, though FormatMember writes lower case; -1 marks a character that is
// no digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool IsNumber(ValueKind kind) {
  return kind == ValueKind::kInt32 || kind == ValueKind::kInt64 || kind == ValueKind::kDouble;
}

std::string FormatDouble(double value) {
  if (!std::isfinite(value)) value = 0;
  // The longest fixed text of a double (1e308, or a denormal's 0.000...) is about 330 characters.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// An exponent is refused by the character check; "1.2.3" passes that check but parsing stops at
// the second point, short of the end.
bool ParseDouble(const std::string& text, double* value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first == last) return false;
  // from_chars reads "inf" and "nan" whatever the format: only digits, '-' and '.' are numbers here.
  for (const char* c = first; c != last; ++c) {
    if (!((*c >= '0' && *c <= '9') || *c == '.' || (*c == '-' && c == first))) return false;
  }
  const auto [end, error] = std::from_chars(first, last, *value, std::chars_format::fixed);
  return error == std::errc() && end == last && std::isfinite(*value);
}

// The result is stored only after a full parse, so a failure leaves *value as it was.
bool ParseInt32(const std::string& text, int* value) {
  int32_t v = 0;
  if (!ParseInteger(text, &v)) return false;
  *value = v;
  return true;
}

bool FormatMember(const MemberField& field, const char* record, std::string* text) {
  const char* at = record + field.offset;
  switch (field.kind) {
    case ValueKind::kText:
      *text = WireText(at, field.size);
      // A text made up only of control characters is empty by now and is left out too.
      return !text->empty();
    case ValueKind::kChar:
      if (*at == 0 || IsControl(static_cast<unsigned char>(*at))) return false;
      text->assign(1, *at);
      return true;
    case ValueKind::kExchange:
      if (*at == 0 || IsControl(static_cast<unsigned char>(*at))) return false;
      *text = FormatExchange(*at);
      return true;
    case ValueKind::kInt32: {
      int32_t v;
      std::memcpy(&v, at, sizeof v);
      *text = std::to_string(v);
      return true;
    }
    case ValueKind::kInt64: {
      int64_t v;
      std::memcpy(&v, at, sizeof v);
      *text = std::to_string(v);
      return true;
    }
    case ValueKind::kDouble: {
      double v;
      std::memcpy(&v, at, sizeof v);
      *text = FormatDouble(v);
      return true;
    }
    case ValueKind::kBytes: {
      static const char kDigits[] = "0123456789abcdef";
      bool any = false;
      text->clear();
      text->reserve(field.size * 2);
      for (size_t i = 0; i < field.size; ++i) {
        const unsigned char c = static_cast<unsigned char>(at[i]);
        // Remembers whether a nonzero byte was seen; without one the caller is told to leave the
        // member out.
        any = any || c != 0;
        // High half first: 0x1f becomes '1' and then 'f'.
        text->push_back(kDigits[c >> 4]);
        text->push_back(kDigits[c & 15]);
      }
      return any;
    }
  }
  return false;
}

bool ParseMember(const MemberField& field, const std::string& text, char* record, std::string* reason) {
  char* at = record + field.offset;
  switch (field.kind) {
    case ValueKind::kText:
      if (text.size() > field.size - 1) {
        *reason = "longer than its field (" + std::to_string(field.size - 1) + " bytes)";
        return false;
      }
      // Clearing the whole field first ends the text with a NUL and removes what a longer earlier
      // text left behind.
      std::memset(at, 0, field.size);
      std::memcpy(at, text.data(), text.size());
      return true;
    case ValueKind::kChar:
      if (text.size() != 1) {
        *reason = "not one character";
        return false;
      }
      *at = text[0];
      return true;
    case ValueKind::kExchange:
      if (!ParseExchange(text, at)) {
        *reason = "not an exchange";
        return false;
      }
      return true;
    case ValueKind::kInt32: {
      int32_t v = 0;
      if (!ParseInteger(text, &v)) {
        *reason = "not a 32-bit integer";
        return false;
      }
      // Zero passes; the check concerns only members marked as volumes.
      if (field.nonNegative && v < 0) {
        *reason = "negative";
        return false;
      }
      std::memcpy(at, &v, sizeof v);
      return true;
    }
    case ValueKind::kInt64: {
      int64_t v = 0;
      if (!ParseInteger(text, &v)) {
        *reason = "not a 64-bit integer";
        return false;
      }
      if (field.nonNegative && v < 0) {
        *reason = "negative";
        return false;
      }
      std::memcpy(at, &v, sizeof v);
      return true;
    }
    case ValueKind::kDouble: {
      double v = 0;
      if (!ParseDouble(text, &v)) {
        *reason = "not a finite decimal number";
        return false;
      }
      if (field.nonNegative && v < 0) {
        *reason = "negative";
        return false;
      }
      std::memcpy(at, &v, sizeof v);
      return true;
    }
    case ValueKind::kBytes: {
      if (text.size() != field.size * 2) {
        *reason = "not " + std::to_string(field.size) + " bytes of hex";
        return false;
      }
      for (size_t i = 0; i < field.size; ++i) {
        const int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
          *reason = "not hex";
          return false;
        }
        // "a5" gives 10 * 16 + 5 = 165, stored as the byte 0xa5.
        at[i] = static_cast<char>(high * 16 + low);
      }
      return true;
    }
  }
  *reason = "unknown kind";
  return false;
}

}  // namespace twap::fix::codec
