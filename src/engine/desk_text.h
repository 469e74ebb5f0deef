// Small text helpers the desk's pieces share: fixed-size record fields as strings, the direction
// words of the order lines, and the strategy id an order's remark carries.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace twap::desk_text {

inline std::string Str(const char* p, size_t n) {
  const void* nul = std::memchr(p, 0, n);
  return std::string(p, nul ? static_cast<const char*>(nul) - p : n);
}
template <size_t N>
std::string Raw(const char (&f)[N]) { return Str(f, N); }

// "买入委托," / "卖出委托," and, in credit mode, the two credit forms.
inline std::string DirectionText(char side, bool credit) {
  if (side == '0') return "买入委托,";
  if (credit && side == 'i') return "融资买入委托,";
  if (credit && side == 'j') return "融券卖出委托,";
  return "卖出委托,";
}

inline int32_t StrategyIdOf(const std::string& text) {
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace twap::desk_text
