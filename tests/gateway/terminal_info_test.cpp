// The terminal text sent at login: each item degrades to NA on its own.
#include "gateway/terminal_info.h"

#include <gtest/gtest.h>

namespace twap {
namespace {

// BuildTerminalInfo joins the network addresses and the disk serial into one text of
// semicolon-ended items, and each table row compares that whole text. An empty or over-long item
// turns into NA while its neighbours keep their values. The rows mark the longest texts still
// accepted: 5 characters for the port with its sign, 15 for the local address, 17 for the MAC and
// 20 for the serial.
TEST(TerminalInfo, Items) {
  // The leading true marks the addresses as known. A default TerminalAddresses yields NA for the
  // four network items.
  TerminalAddresses ok{true, "61.1.2.3", 8080, "192.168.1.10", "00-11-22-33-44-55"};
  struct Case { const char* name; TerminalAddresses a; std::string serial; std::string expected; } cases[] = {
      {"all present", ok, "WD1234",
       "PC;IIP=61.1.2.3;IPORT=8080;LIP=192.168.1.10;MAC=00-11-22-33-44-55;HD=WD1234;"},
      {"before the front answered", TerminalAddresses{}, "WD1234",
       "PC;IIP=NA;IPORT=NA;LIP=NA;MAC=NA;HD=WD1234;"},
      {"port 0 is a value", {true, "1.2.3.4", 0, "5.6.7.8", "m"}, "s",
       "PC;IIP=1.2.3.4;IPORT=0;LIP=5.6.7.8;MAC=m;HD=s;"},
      {"negative port of 5 characters", {true, "1.2.3.4", -1234, "5.6.7.8", "m"}, "s",
       "PC;IIP=1.2.3.4;IPORT=-1234;LIP=5.6.7.8;MAC=m;HD=s;"},
      {"port of 6 characters", {true, "1.2.3.4", 123456, "5.6.7.8", "m"}, "s",
       "PC;IIP=1.2.3.4;IPORT=NA;LIP=5.6.7.8;MAC=m;HD=s;"},
      {"16-character public IP", {true, "1234567890123456", 1, "123456789012345", "m"}, "s",
       "PC;IIP=NA;IPORT=1;LIP=123456789012345;MAC=m;HD=s;"},
      {"empty texts", {true, "", 1, "", ""}, "",
       "PC;IIP=NA;IPORT=1;LIP=NA;MAC=NA;HD=NA;"},
      {"MAC of 18 characters", {true, "a", 1, "b", "00-11-22-33-44-556"}, "s",
       "PC;IIP=a;IPORT=1;LIP=b;MAC=NA;HD=s;"},
      {"disk serial of 21 characters", ok, "123456789012345678901",
       "PC;IIP=61.1.2.3;IPORT=8080;LIP=192.168.1.10;MAC=00-11-22-33-44-55;HD=NA;"},
      {"disk serial of 20 characters", ok, "12345678901234567890",
       "PC;IIP=61.1.2.3;IPORT=8080;LIP=192.168.1.10;MAC=00-11-22-33-44-55;HD=12345678901234567890;"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildTerminalInfo(c.a, c.serial), c.expected) << c.name;
}

}  // namespace
}  // namespace twap
