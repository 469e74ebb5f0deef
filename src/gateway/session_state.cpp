#include "gateway/session_state.h"

#include <algorithm>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/string_table.h"

namespace twap {

SessionState::~SessionState() {
  m_tradeLoginRetry.Shutdown();
  WipePassword();
}

std::string SessionState::Password() const {
  std::lock_guard<std::mutex> g(m_passwordLock);
  return m_password;
}
void SessionState::SetPassword(std::string password) {
  std::lock_guard<std::mutex> g(m_passwordLock);
  if (!m_password.empty()) {
    volatile char* p = m_password.data();
    for (size_t i = 0; i < m_password.size(); ++i) p[i] = 0;
  }
  m_password = std::move(password);
}
void SessionState::WipePassword() {
  std::lock_guard<std::mutex> g(m_passwordLock);
  volatile char* p = m_password.data();
  for (size_t i = 0; i < m_password.size(); ++i) p[i] = 0;
  m_password.clear();
}
bool SessionState::PasswordEquals(std::string_view candidate) const {
  std::lock_guard<std::mutex> g(m_passwordLock);
  // Runs over the longer text whatever the content, so the time says nothing about where they
  // differ.
  size_t n = std::max(candidate.size(), m_password.size());
  unsigned diff = static_cast<unsigned>(candidate.size() ^ m_password.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = i < candidate.size() ? static_cast<unsigned char>(candidate[i]) : 0;
    unsigned char b = i < m_password.size() ? static_cast<unsigned char>(m_password[i]) : 0;
    diff |= static_cast<unsigned>(a ^ b);
  }
  return diff == 0;
}

bool SessionState::RestoreRequestCounter(const std::string& path) {
  int64_t modified = FileModifiedTicks(path);
  std::string bytes;
  if (modified < 0 || !ReadWholeFile(path, &bytes)) return false;
  if (FormatLocal(modified, "%Y%m%d") != FormatLocal(NowTicks(), "%Y%m%d")) return false;
  // A file shorter than 4 bytes cannot hold a counter (a torn write of an older version).
  if (bytes.size() < 4) return false;
  auto b = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  const uint32_t raw = b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
  if (raw == 0 || raw > static_cast<uint32_t>(kMaxRestoredRequestId)) {
    m_requestCounterRefused = true;
    LogStamped(StrFormat(",请求号文件%s已损坏(%u),请求号从当日委托的最大请求号重新计数", path.c_str(), raw));
    return false;
  }
  // Numbers already handed out in this run (the login) must never be handed out twice.
  RaiseRequestCounter(static_cast<int>(raw));
  return true;
}

void SessionState::RaiseRequestCounter(int highest) {
  int cur = RequestCounter.load();
  while (highest > cur && !RequestCounter.compare_exchange_weak(cur, highest)) {
  }
}

bool SessionState::SaveRequestCounter(const std::string& path, std::string* error) const {
  int value = RequestCounter.load();
  if (value == 0) return true;
  auto u = static_cast<uint32_t>(value);
  std::string bytes{static_cast<char>(u & 0xff), static_cast<char>((u >> 8) & 0xff), static_cast<char>((u >> 16) & 0xff),
                    static_cast<char>((u >> 24) & 0xff)};
  return AtomicWriteFile(path, bytes, error);
}

}  // namespace twap
