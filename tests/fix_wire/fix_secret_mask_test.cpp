// Masking of passwords in what the FIX layer writes to its log and store files.
#include <gtest/gtest.h>

#include <cstdio>

#include "fix_wire/fix_secret_mask.h"

namespace twap::testing {
namespace {

// A whole message from its body ('|' for SOH), with BodyLength and CheckSum as FIX defines them.
std::string Message(std::string body) {
  for (char& c : body) c = c == '|' ? '\x01' : c;
  std::string head = "8=FIX.4.4\x01" "9=" + std::to_string(body.size()) + "\x01";
  unsigned sum = 0;
  for (unsigned char c : head + body) sum += c;
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%03u", sum % 256);
  return head + body + "10=" + checksum + "\x01";
}

std::string Bars(std::string text) {
  for (char& c : text) c = c == '\x01' ? '|' : c;
  return text;
}

TEST(FixSecretMaskTest, PasswordsAreMaskedAndTheMessageStaysValid) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"logon with password", Message("35=A|34=1|49=C|52=20261214-01:00:00|56=B|98=0|108=30|553=100001|554=pw-123|"),
       Message("35=A|34=1|49=C|52=20261214-01:00:00|56=B|98=0|108=30|553=100001|554=********|")},
      {"new password too", Message("35=A|554=old|925=newer-secret|"), Message("35=A|554=********|925=********|")},
      {"no password: unchanged", Message("35=D|11=1|5540=x|1554=y|"), Message("35=D|11=1|5540=x|1554=y|")},
      {"a fragment in an event text", "Invalid message: 35=A\x01" "554=pw\x01",
       "Invalid message: 35=A\x01" "554=********\x01"},
      {"password at the end without SOH", "554=pw", "554=********"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bars(MaskFixSecrets(c.text)), Bars(c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace twap::testing
