// Secrets in memory: a wiped string leaves no copy of its value behind, neither in the buffer it
// is destroyed or assigned over with nor in the string a move took the value from (a short value
// sits inside the string object and a move copies it).
#include "platform/secret_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace twap {
namespace {

// Whether the string object's buffer still holds `secret` past its first byte (the end mark of an
// emptied string may sit on that) anywhere up to its capacity.
bool BufferHolds(const std::string& s, const std::string& secret) {
  return std::string(s.data(), s.capacity()).find(secret.substr(1)) != std::string::npos;
}

TEST(WipedStringTest, AMoveLeavesNoCopyInTheMovedFromString) {
  for (const std::string& secret : {std::string("pw123456"), std::string(40, 'k')}) {  // inside the object, on the heap
    {
      WipedString from(secret);
      WipedString to(std::move(from));
      EXPECT_EQ(to, secret);
      EXPECT_FALSE(BufferHolds(from, secret)) << secret;
    }
    {
      WipedString from(secret);
      WipedString to("old value", 9);
      to = std::move(from);
      EXPECT_EQ(to, secret);
      EXPECT_FALSE(BufferHolds(from, secret)) << secret;
      EXPECT_FALSE(BufferHolds(from, "old value")) << secret;
    }
  }
}

TEST(WipedStringTest, DestroyingOrAssigningOverWipesTheWholeBuffer) {
  const std::string secret = "pw123456";
  // Destroyed in storage the test keeps to look at afterwards (a short value sits inside it).
  alignas(WipedString) unsigned char storage[sizeof(WipedString)];
  auto* s = new (storage) WipedString(secret);
  s->resize(2);  // a value made shorter keeps the rest of its bytes in the buffer
  s->~WipedString();
  const std::string left(reinterpret_cast<const char*>(storage), sizeof(storage));
  EXPECT_EQ(left.find("pw"), std::string::npos);
  EXPECT_EQ(left.find("3456"), std::string::npos);

  WipedString over(secret);
  over.resize(2);
  over = std::string("x");
  EXPECT_FALSE(BufferHolds(over, "3456"));
}

}  // namespace
}  // namespace twap
