// The description of the client terminal sent with every trading login: addresses reported by the
// trading front (GetConnectionInfo) and the disk serial read once at start-up.
//
// The text is "PC;" followed by five items, each "KEY=value;" or "KEY=NA;" when the value is
// missing or too long: IIP (public IP, 1..15 characters), IPORT (public port in decimal, 1..5
// characters), LIP (local IP, 1..15), MAC (1..17), HD (disk serial, 1..20). Until the front has
// answered GetConnectionInfo every address item is NA.
//
// Thread safety: a pure function, callable from any thread.
#pragma once

#include <string>

namespace twap {

// The addresses as the trading front reported them (texts already cut at their NUL).
struct TerminalAddresses {
  bool known = false;  // false until GetConnectionInfo has answered
  std::string publicIp;
  int publicPort = 0;
  std::string localIp;
  std::string mac;
};

std::string BuildTerminalInfo(const TerminalAddresses& addresses, const std::string& diskSerial);

}  // namespace twap
