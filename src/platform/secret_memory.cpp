#include "platform/secret_memory.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace twap {

void WipeBytes(void* data, size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

bool DisableCoreDumps(std::string* error) {
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_CORE, &none) != 0) {
    if (error) *error = std::string("cannot turn core dumps off: ") + std::strerror(errno);
    return false;
  }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' leak check stops the process's threads through ptrace from a child at exit,
  // which a process that is not dumpable refuses; the limit alone keeps the core file away.
  return true;
#endif
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
    if (error) *error = std::string("cannot mark the process not dumpable: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace twap
