#include "gateway/store.h"

#include <cstring>

#include "platform/atomic_file.h"
#include "platform/clock.h"

namespace twap {

namespace {
template <class Api>
void Release(std::shared_ptr<Api>& api) {
  if (api) api->ReleaseApi();
  api.reset();
}
}  // namespace

Store::Store() = default;

Store::~Store() {
  m_tradeLoginRetry.Shutdown();
  // The API objects call back into the callback objects: stop them before those go away.
  ReleaseAllApis();
  WipePassword();
}

// --- texts ------------------------------------------------------------------------------------

std::string Store::TradeAddress() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_tradeAddress;
}
std::string Store::MdAddress() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_mdAddress;
}
std::string Store::CreditTradeAddress() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_creditTradeAddress;
}
std::string Store::CreditMdAddress() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_creditMdAddress;
}
void Store::SetAddresses(std::string trade, std::string md, std::string creditTrade, std::string creditMd) {
  std::lock_guard<std::mutex> g(m_textLock);
  m_tradeAddress = std::move(trade);
  m_mdAddress = std::move(md);
  m_creditTradeAddress = std::move(creditTrade);
  m_creditMdAddress = std::move(creditMd);
}
void Store::SetTradeAddress(std::string address) {
  std::lock_guard<std::mutex> g(m_textLock);
  m_tradeAddress = std::move(address);
}
void Store::SetCreditTradeAddress(std::string address) {
  std::lock_guard<std::mutex> g(m_textLock);
  m_creditTradeAddress = std::move(address);
}
void Store::SetMdAddress(std::string address) {
  std::lock_guard<std::mutex> g(m_textLock);
  m_mdAddress = std::move(address);
}
std::string Store::LastLoginError() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_lastLoginError;
}
void Store::SetLastLoginError(std::string text) {
  std::lock_guard<std::mutex> g(m_textLock);
  m_lastLoginError = std::move(text);
}
std::string Store::Account() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_account;
}
void Store::SetAccount(std::string account) {
  std::lock_guard<std::mutex> g(m_textLock);
  m_account = std::move(account);
}
std::string Store::StartupFailureText() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_startupFailure;
}
void Store::SetStartupFailureText(std::string text) {
  std::lock_guard<std::mutex> g(m_textLock);
  m_startupFailure = std::move(text);
}
std::string Store::Password() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_password;
}
void Store::SetPassword(std::string password) {
  std::lock_guard<std::mutex> g(m_textLock);
  if (!m_password.empty()) {
    volatile char* p = m_password.data();
    for (size_t i = 0; i < m_password.size(); ++i) p[i] = 0;
  }
  m_password = std::move(password);
}
void Store::WipePassword() {
  std::lock_guard<std::mutex> g(m_textLock);
  volatile char* p = m_password.data();
  for (size_t i = 0; i < m_password.size(); ++i) p[i] = 0;
  m_password.clear();
}
bool Store::PasswordEquals(std::string_view candidate) const {
  std::lock_guard<std::mutex> g(m_textLock);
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

// --- API objects ----------------------------------------------------------------------------------

std::shared_ptr<StockTraderApi> Store::StockApi() const {
  std::lock_guard<std::mutex> g(m_apiLock);
  return m_stockApi;
}
std::shared_ptr<CreditTraderApi> Store::CreditApi() const {
  std::lock_guard<std::mutex> g(m_apiLock);
  return m_creditApi;
}
std::shared_ptr<MarketDataApi> Store::MdApi() const {
  std::lock_guard<std::mutex> g(m_apiLock);
  return m_mdApi;
}

void Store::SetStockApi(std::shared_ptr<StockTraderApi> api) {
  std::shared_ptr<StockTraderApi> old;
  {
    std::lock_guard<std::mutex> g(m_apiLock);
    old = std::exchange(m_stockApi, std::move(api));
  }
  // Released outside the lock: ReleaseApi joins the callback thread, which may read StockApi().
  Release(old);
}
void Store::SetCreditApi(std::shared_ptr<CreditTraderApi> api) {
  std::shared_ptr<CreditTraderApi> old;
  {
    std::lock_guard<std::mutex> g(m_apiLock);
    old = std::exchange(m_creditApi, std::move(api));
  }
  Release(old);
}
void Store::SetMdApi(std::shared_ptr<MarketDataApi> api) {
  std::shared_ptr<MarketDataApi> old;
  {
    std::lock_guard<std::mutex> g(m_apiLock);
    old = std::exchange(m_mdApi, std::move(api));
  }
  Release(old);
}

void Store::ReleaseAllApis() {
  SetStockApi(nullptr);
  SetCreditApi(nullptr);
  SetMdApi(nullptr);
  std::shared_ptr<ValueAddedApi> vas;
  {
    std::lock_guard<std::mutex> g(m_apiLock);
    vas = std::move(m_valueAdd.m_api);
  }
  Release(vas);
}

void Store::UseCreditMode(bool credit) {
  m_creditMode = credit;
  m_tradeConnected = (credit ? m_creditFrontConnected : m_stockFrontConnected).load();
}

LoginResponse Store::CurrentLoginResponse() const {
  return m_creditMode ? m_creditLoginResponse.Get() : m_loginResponse.Get();
}

// --- price ticks ----------------------------------------------------------------------------------

void Store::SetPriceTick(const std::string& kind, int index, const PriceTickRow& row) {
  std::lock_guard<std::mutex> g(m_priceTickLock);
  m_priceTicks[kind][index] = row;
}

void Store::UpsertPriceTick(const PriceTickRow& row) {
  const std::string kind(RawOf(row.m_text0));
  std::lock_guard<std::mutex> g(m_priceTickLock);
  std::map<int, PriceTickRow>& rows = m_priceTicks[kind];
  for (auto& [index, stored] : rows) {
    if (std::memcmp(stored.m_text16, row.m_text16, sizeof row.m_text16) == 0) {
      stored = row;
      return;
    }
  }
  rows[rows.empty() ? 0 : rows.rbegin()->first + 1] = row;
}

std::optional<PriceTickRow> Store::FindPriceTick(const std::string& kind, int index) const {
  std::lock_guard<std::mutex> g(m_priceTickLock);
  auto k = m_priceTicks.find(kind);
  if (k == m_priceTicks.end()) return std::nullopt;
  auto it = k->second.find(index);
  if (it == k->second.end()) return std::nullopt;
  return it->second;
}

std::vector<PriceTickRow> Store::PriceTicksOf(const std::string& kind) const {
  std::lock_guard<std::mutex> g(m_priceTickLock);
  std::vector<PriceTickRow> out;
  auto k = m_priceTicks.find(kind);
  if (k != m_priceTicks.end())
    for (auto& [index, row] : k->second) out.push_back(row);
  return out;
}

size_t Store::PriceTickKinds() const {
  std::lock_guard<std::mutex> g(m_priceTickLock);
  return m_priceTicks.size();
}

void Store::AddRepoInTransit(double value) {
  double cur = m_repoInTransit.load();
  while (!m_repoInTransit.compare_exchange_weak(cur, cur + value)) {
  }
}

// --- order entries --------------------------------------------------------------------------------

std::unique_ptr<OrderEntryRecord> Store::MakeEntry(const ShareholderList& accounts, bool stock, char exchange,
                                                            std::string_view code, char side, double price,
                                                            int volume) {
  std::optional<ShareholderAccount> row = accounts.FirstForExchange(exchange);
  if (!row) return nullptr;
  auto entry = std::make_unique<OrderEntryRecord>();
  std::memset(entry.get(), 0, sizeof *entry);
  entry->m_exchange = exchange;
  SetRaw(entry->m_investorId, RawOf(row->m_investorId));
  SetRaw(entry->m_shareholderId, RawOf(row->m_shareholderId));
  if (stock && !code.empty() && code[0] == 'H' && code.size() > 5) code = code.substr(code.size() - 5);
  SetRaw(entry->m_code, code);
  entry->m_side = side;
  entry->m_price = price < 0.000001 ? 0.0 : price;
  entry->m_volume = volume;
  entry->m_priceKind = '2';
  entry->m_timeCondition = '3';
  entry->m_volumeCondition = '1';
  entry->m_orderRef = NextOrderRef();
  entry->m_flag132 = '0';
  if (stock) entry->m_flag100 = '1';
  return entry;
}

std::unique_ptr<OrderEntryRecord> Store::MakeOrderEntry(char exchange, std::string_view code, char side,
                                                                 double price, int volume) {
  return MakeEntry(m_shareholders, true, exchange, code, side, price, volume);
}

std::unique_ptr<OrderEntryRecord> Store::MakeCreditOrderEntry(char exchange, std::string_view code,
                                                                       char side, double price, int volume) {
  return MakeEntry(m_creditShareholders, false, exchange, code, side, price, volume);
}

// --- req.dat ------------------------------------------------------------------------------------------

bool Store::RestoreRequestCounter(const std::string& path) {
  int64_t modified = FileModifiedTicks(path);
  std::string bytes;
  if (modified < 0 || !ReadWholeFile(path, &bytes)) return false;
  if (FormatLocal(modified, "%Y%m%d") != FormatLocal(NowTicks(), "%Y%m%d")) return false;
  // A file shorter than 4 bytes cannot hold a counter (a torn write of an older version).
  if (bytes.size() < 4) return false;
  auto b = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  int value = static_cast<int>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
  // Numbers already handed out in this run (the login) must never be handed out twice.
  int cur = RequestCounter.load();
  while (value > cur && !RequestCounter.compare_exchange_weak(cur, value)) {
  }
  return true;
}

bool Store::SaveRequestCounter(const std::string& path, std::string* error) const {
  int value = RequestCounter.load();
  if (value == 0) return true;
  auto u = static_cast<uint32_t>(value);
  std::string bytes{static_cast<char>(u & 0xff), static_cast<char>((u >> 8) & 0xff), static_cast<char>((u >> 16) & 0xff),
                    static_cast<char>((u >> 24) & 0xff)};
  return AtomicWriteFile(path, bytes, error);
}

}  // namespace twap
