/*
 * Builds the terminal description by appending its items in a fixed order through one helper,
 * which decides between value and NA.
 */
#include "gateway/terminal_info.h"

namespace twap {
namespace {

void AppendItem(std::string& out, const char* key, const std::string& value, size_t maxLen, bool known) {
  out += key;
  // An overlong value is replaced, not cut: a 21-character disk serial gives HD=NA.
  if (known && !value.empty() && value.size() <= maxLen) {
    out += value;
  } else {
    out += "NA";
  }
  out += ';';
}

}  // namespace

std::string BuildTerminalInfo(const TerminalAddresses& a, const std::string& diskSerial) {
  std::string out = "PC;";
  AppendItem(out, "IIP=", a.publicIp, 15, a.known);
  AppendItem(out, "IPORT=", std::to_string(a.publicPort), 5, a.known);
  AppendItem(out, "LIP=", a.localIp, 15, a.known);
  AppendItem(out, "MAC=", a.mac, 17, a.known);
  // Known is true because the serial does not come from the front.
  AppendItem(out, "HD=", diskSerial, 20, true);
  return out;
}

}  // namespace twap
