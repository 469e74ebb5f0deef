// Secrets in memory: wiping the bytes of a password or login record before they are freed, and
// keeping the process from writing a core dump while one is held.
//
// Contract:
// - WipeBytes overwrites the bytes with zeros in a way the compiler does not remove.
// - WipedString is a std::string that zeros its bytes when it is destroyed or assigned over (its
//   old buffer is wiped before the new value goes in), and those a move leaves in the moved-from
//   string. A buffer the string itself gives up while growing (append beyond its capacity) is not
//   wiped: assign whole values.
// - DisableCoreDumps sets the core file size limit to 0 and marks the process not dumpable (no
//   core dump, no attaching by another process of the same user; in a sanitizer build the limit
//   alone, as the sanitizers' leak check attaches to the process); false with the reason when the
//   system refuses either.
// Thread safety: free functions; a WipedString like any std::string.
#pragma once

#include <cstddef>
#include <string>

namespace twap {

void WipeBytes(void* data, size_t size);

class WipedString : public std::string {
 public:
  WipedString() = default;
  WipedString(const WipedString& other) : std::string(other) {}
  // A short value lives inside the string object itself and is copied, not handed over, by a move:
  // the moved-from string's bytes are wiped too.
  WipedString(WipedString&& other) noexcept : std::string(std::move(other)) { other.Wipe(); }
  WipedString(const std::string& other) : std::string(other) {}  // NOLINT: a string converts
  WipedString(const char* data, size_t size) : std::string(data, size) {}
  WipedString(size_t count, char c) : std::string(count, c) {}
  ~WipedString() { Wipe(); }
  WipedString& operator=(const WipedString& other) {
    if (this != &other) {
      Wipe();
      std::string::operator=(other);
    }
    return *this;
  }
  WipedString& operator=(WipedString&& other) noexcept {
    if (this != &other) {
      Wipe();
      std::string::operator=(std::move(other));
      other.Wipe();
    }
    return *this;
  }
  WipedString& operator=(const std::string& other) {
    Wipe();
    std::string::operator=(other);
    return *this;
  }
  // Zeros the whole buffer, also what lies past the end of a value that was made shorter.
  void Wipe() {
    resize(capacity());
    WipeBytes(data(), size());
    clear();
  }
};

bool DisableCoreDumps(std::string* error);

}  // namespace twap
