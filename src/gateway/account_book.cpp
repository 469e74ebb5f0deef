/*
 * Guards the price-step tables and the request hook with a mutex each and answers with copies, so
 * no caller holds a reference into guarded data. The funds and the repo sum rest on guarded
 * records and an atomic instead.
 */
#include "gateway/account_book.h"

#include <cstring>

#include "platform/clock.h"

namespace twap {

void AccountBook::SetPriceTick(const std::string& kind, int index, const PriceTickRow& row) {
  std::lock_guard<std::mutex> g(m_priceTickLock);
  m_priceTicks[kind][index] = row;
}

void AccountBook::UpsertPriceTick(const PriceTickRow& row) {
  const std::string kind(RawOf(row.m_text0));
  std::lock_guard<std::mutex> g(m_priceTickLock);
  std::map<int, PriceTickRow>& rows = m_priceTicks[kind];
  for (auto& [index, stored] : rows) {
    // All bytes of m_text16 are compared, those after a terminator included.
    if (std::memcmp(stored.m_text16, row.m_text16, sizeof row.m_text16) == 0) {
      stored = row;
      return;
    }
  }
  // One past the highest index: 0 for an empty table, 6 after rows 0 and 5.
  rows[rows.empty() ? 0 : rows.rbegin()->first + 1] = row;
}

std::optional<PriceTickRow> AccountBook::FindPriceTick(const std::string& kind, int index) const {
  std::lock_guard<std::mutex> g(m_priceTickLock);
  auto k = m_priceTicks.find(kind);
  if (k == m_priceTicks.end()) return std::nullopt;
  auto it = k->second.find(index);
  if (it == k->second.end()) return std::nullopt;
  return it->second;
}

std::vector<PriceTickRow> AccountBook::PriceTicksOf(const std::string& kind) const {
  std::lock_guard<std::mutex> g(m_priceTickLock);
  std::vector<PriceTickRow> out;
  auto k = m_priceTicks.find(kind);
  if (k != m_priceTicks.end())
    for (auto& [index, row] : k->second) out.push_back(row);
  return out;
}

size_t AccountBook::PriceTickKinds() const {
  std::lock_guard<std::mutex> g(m_priceTickLock);
  return m_priceTicks.size();
}

std::optional<double> AccountBook::AvailableFunds() const {
  if (m_creditMode.load()) {
    if (!m_creditFund.IsPresent()) return std::nullopt;
    return m_creditFund.Get().m_double48;
  }
  if (!m_fund.IsPresent()) return std::nullopt;
  return m_fund.Get().m_available;
}

void AccountBook::AddRepoInTransit(double value) {
  double cur = m_repoInTransit.load();
  // A failed exchange reloads cur, so the sum is built again on the newest value: from 100,
  // concurrent adds of 50 and -20 end at 130.
  while (!m_repoInTransit.compare_exchange_weak(cur, cur + value)) {
  }
}

int AccountBook::SetRequestSentHook(RequestSentHook hook) {
  std::lock_guard<std::mutex> g(m_requestHookLock);
  m_requestSentHook = std::move(hook);
  return ++m_requestHookRegistration;
}

void AccountBook::ClearRequestSentHook(int registration) {
  std::lock_guard<std::mutex> g(m_requestHookLock);
  // If one owner got 1 and a later one 2, a late clear with 1 leaves the second hook in place.
  if (registration == m_requestHookRegistration) m_requestSentHook = nullptr;
}

void AccountBook::NoteRequestSent() {
  const int64_t sentAt = NowTicks();
  RequestSentHook hook;
  {
    // Copied under the lock but called outside it, so a hook may itself set or clear hooks. A hook
    // already copied can still run after a clear returns.
    std::lock_guard<std::mutex> g(m_requestHookLock);
    hook = m_requestSentHook;
  }
  if (hook) hook(sentAt);
}

}  // namespace twap
