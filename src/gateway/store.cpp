/*
 * Joins the parts of the store where one operation needs several of them: it picks the account in
 * use, builds order entries from that account's shareholder list and the shared reference counter,
 * and passes orders and cancels to the matching trading API. The two public entry makers differ in
 * the list and the stock flag they hand to MakeEntry; the two senders share SendThrough, which
 * also counts requests.
 */
#include "gateway/store.h"

#include <cstring>

namespace twap {

Store::~Store() {
  m_tradeLoginRetry.Shutdown();
  // The API objects call back into the callback objects and the other parts: stop them first.
  ReleaseAllApis();
  WipePassword();
}

void Store::UseCreditMode(bool credit) {
  // The mode is set before the front's flag is read, while OnFrontConnected sets that flag before
  // it reads the mode. Whichever runs first, a connection made during the switch reaches
  // m_tradeConnected.
  m_creditMode = credit;
  m_tradeConnected = (credit ? m_creditFrontConnected : m_stockFrontConnected).load();
}

LoginResponse Store::CurrentLoginResponse() const {
  return m_creditMode ? m_creditLoginResponse.Get() : m_loginResponse.Get();
}

std::unique_ptr<OrderEntryRecord> Store::MakeEntry(const ShareholderList& accounts, bool stock, char exchange,
                                                            std::string_view code, char side, double price,
                                                            int volume) {
  std::optional<ShareholderAccount> row = accounts.FirstForExchange(exchange);
  if (!row) return nullptr;
  auto entry = std::make_unique<OrderEntryRecord>();
  // Bytes that no line below sets go to the broker as zeros.
  std::memset(entry.get(), 0, sizeof *entry);
  entry->m_exchange = exchange;
  SetRaw(entry->m_investorId, RawOf(row->m_investorId));
  SetRaw(entry->m_shareholderId, RawOf(row->m_shareholderId));
  // H00700 becomes 00700; a text of five characters or fewer stays as it is.
  if (stock && !code.empty() && code[0] == 'H' && code.size() > 5) code = code.substr(code.size() - 5);
  SetRaw(entry->m_code, code);
  entry->m_side = side;
  // Negative and tiny prices become exactly 0.
  entry->m_price = price < 0.000001 ? 0.0 : price;
  entry->m_volume = volume;
  entry->m_priceKind = '2';
  entry->m_timeCondition = '3';
  entry->m_volumeCondition = '1';
  // Taken after the account lookup, so an entry that cannot be built uses up no reference.
  entry->m_orderRef = NextOrderRef();
  entry->m_flag132 = '0';
  if (stock) entry->m_flag100 = '1';
  return entry;
}

namespace {

// The send function is a generic lambda because the stock and credit APIs are separate types. A
// noApi of 0 or more would be counted as a request sent.
template <class Send>
int SendThrough(Store& store, bool credit, int noApi, Send send) {
  int result = noApi;
  if (credit) {
    if (auto api = store.CreditApi()) result = send(*api);
  } else {
    if (auto api = store.StockApi()) result = send(*api);
  }
  if (result >= 0) store.NoteRequestSent();
  return result;
}

}  // namespace

int Store::SendOrderEntry(bool credit, OrderEntryRecord& entry, int requestId, int noApi) {
  return SendThrough(*this, credit, noApi, [&](auto& api) { return api.InsertOrder(&entry, requestId); });
}

int Store::SendCancelRequest(bool credit, CancelRecord& cancel, int requestId, int noApi) {
  return SendThrough(*this, credit, noApi, [&](auto& api) { return api.CancelOrder(&cancel, requestId); });
}

std::unique_ptr<OrderEntryRecord> Store::MakeOrderEntry(char exchange, std::string_view code, char side,
                                                                 double price, int volume) {
  return MakeEntry(m_shareholders, true, exchange, code, side, price, volume);
}

std::unique_ptr<OrderEntryRecord> Store::MakeCreditOrderEntry(char exchange, std::string_view code,
                                                                       char side, double price, int volume) {
  return MakeEntry(m_creditShareholders, false, exchange, code, side, price, volume);
}

}  // namespace twap
