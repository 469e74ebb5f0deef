/*
 * Moves money between bank, counter and trading system: it shows the balance a direction draws on,
 * checks the input and sends the request. The first character of the chosen direction text steers
 * everything, from the balance shown and the inquiry sent to the limit check, the password needed
 * and the kind in the request. The store's credit flag selects between the stock and credit
 * records and APIs throughout. SendTransfer runs the whole sequence and reports through its
 * outcome what the dialog should do next.
 */
#include "app/transfer_rules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gateway/store.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/number_text.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {
namespace {

std::string Money(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// A balance of 1234.567 becomes "1234.57" with the value 1234.57, so a user who types the full
// amount shown is not refused for exceeding it.
TransferBalance Shown(double v) {
  TransferBalance b;
  b.text = Money(v);
  // The balance is remembered as shown, so the check compares with what the user sees.
  b.value = std::strtod(b.text.c_str(), nullptr);
  return b;
}

}  // namespace

// Only the first character is read; the rest of the text is free wording. Each direction carries
// the item that the checks here use, the different kind character that goes into the request, and
// the words for the log: item '1' is sent as kind '7'.
std::optional<TransferDirection> DirectionOf(const std::string& itemText) {
  if (itemText.empty()) return std::nullopt;
  switch (itemText[0]) {
    case '1': return TransferDirection{'1', '7', "银行转星枢"};
    case '2': return TransferDirection{'2', '6', "星枢转银行"};
    case '3': return TransferDirection{'3', '2', "柜台转星枢"};
    case '4': return TransferDirection{'4', '3', "星枢转柜台"};
    default: return std::nullopt;
  }
}

double AvailableFunds(const AccountBook& store) {
  return store.m_creditMode.load() ? store.m_creditFund.Get().m_available : store.m_fund.Get().m_available;
}

double FastSystemBalance(const AccountBook& store) {
  auto& answer = store.m_creditMode.load() ? store.m_creditJzFund : store.m_jzFund;
  // The 0.0 before an answer looks like a real balance, so BalanceOf tests for the answer
  // separately.
  return answer.IsPresent() ? answer.Get().m_available : 0.0;
}

namespace {
// A balance that is asked for: the stored answer once one arrived, the querying text before.
TransferBalance Asked(bool answered, double value) {
  TransferBalance b = answered ? Shown(value) : TransferBalance{0, LoadText(kTextTransferQuerying), true, true};
  // Set for a stored answer too, so an old balance is shown at once but still marked for a fresh
  // inquiry.
  b.inquire = true;
  return b;
}

// The inquiry of the mode in use, with the account and currency of the fund record (credit: and
// department); `send` calls the inquiry on the stock or the credit API.
template <class Send>
int SendInquiry(Store& store, Send send) {
  // A missing API object gives -3, although a request id has been used by then. Each copy takes
  // the length of the request's field, so the record's field must be at least that long.
  InquiryFundRequest req{};
  int requestId = store.NextRequestId();
  if (store.m_creditMode.load()) {
    CreditFundRecord f = store.m_creditFund.Get();
    std::memcpy(req.m_account, f.m_account, sizeof req.m_account);
    req.m_currency = f.m_currency;
    std::memcpy(req.m_department, f.m_department, sizeof req.m_department);
    auto api = store.CreditApi();
    return api ? send(*api, req, requestId) : -3;
  }
  FundRecord f = store.m_fund.Get();
  std::memcpy(req.m_account, f.m_account, sizeof req.m_account);
  req.m_currency = f.m_currency;
  auto api = store.StockApi();
  return api ? send(*api, req, requestId) : -3;
}
}  // namespace

TransferBalance BalanceOf(const AccountBook& store, char item) {
  switch (item) {
    case '1':
      return Asked(store.m_bankFund.IsPresent(), store.m_bankFund.Get().m_bankBalance);
    case '3': {
      auto& answer = store.m_creditMode.load() ? store.m_creditJzFund : store.m_jzFund;
      return Asked(answer.IsPresent(), FastSystemBalance(store));
    }
    default:
      // The remaining directions pay out of the account's available funds, which the fund record
      // already holds, so no inquiry is marked.
      return Shown(AvailableFunds(store));
  }
}

int SendFastSystemInquiry(Store& store) {
  // The generic parameter lets one lambda serve both API types that SendInquiry may pass.
  return SendInquiry(store, [](auto& api, const InquiryFundRequest& req, int id) { return api.InquiryJZFund(&req, id); });
}

int SendBankInquiry(Store& store) {
  return SendInquiry(store,
                     [](auto& api, const InquiryFundRequest& req, int id) { return api.InquiryBankAccountFund(&req, id); });
}

int SendBalanceInquiry(Store& store, char item) {
  if (item == '1') return SendBankInquiry(store);
  if (item == '3') return SendFastSystemInquiry(store);
  // Other items need no inquiry, since BalanceOf answers them from the fund record. The 0 here
  // means that nothing was sent.
  return 0;
}

int CheckTransfer(const std::string& amountText, const std::string& directionText, double balance) {
  auto direction = DirectionOf(directionText);
  if (amountText.empty() || !direction) return kTextTransferAmountOrDirectionWrong;
  const double amount = std::strtod(amountText.c_str(), nullptr);
  // Text without a leading number reads as 0 and is refused here, as are negative amounts.
  if (amount < 0.0001) return kTextTransferAmountWrong;
  // Only items '2' and '4' are held to the balance. With 500.00 available, 500 passes and 500.01
  // fails, while 500.01 under item '1' passes. The balances of '1' and '3' may still be waiting
  // for an answer.
  if ((direction->item == '2' || direction->item == '4') && amount > balance) return kTextTransferOverMaximum;
  return 0;
}

int MissingTransferPassword(const std::string& directionText, const std::string& fundPassword,
                            const std::string& bankPassword) {
  auto direction = DirectionOf(directionText);
  // No direction is not reported here, because CheckTransfer runs first and refuses it. Items '3'
  // and '4' need no password.
  if (!direction) return 0;
  if (direction->item == '1' && bankPassword.empty()) return kTextTransferBankPasswordMissing;
  if (direction->item == '2' && fundPassword.empty()) return kTextTransferFundPasswordMissing;
  return 0;
}

std::string TransferConfirmation(const AccountBook& store, const std::string& directionText, double amount) {
  const std::string account = store.m_creditMode.load() ? std::string(RawOf(store.m_creditFund.Get().m_account))
                                                        : std::string(RawOf(store.m_fund.Get().m_account));
  // The loaded text must contain three string conversions in the order direction, amount, account.
  // The temporary strings live until the call returns, so their pointers stay valid.
  return StrFormat(LoadText(kTextTransferConfirm).c_str(), directionText.c_str(), GroupedMoney(amount).c_str(),
                   account.c_str());
}

InputTransferFundField MakeTransferRequest(bool credit, const FundRecord& fund, const CreditFundRecord& creditFund,
                                           char kind, double amount, const std::string& fundPassword,
                                           const std::string& bankPassword, int requestId) {
  // Starts zeroed, so a stock request leaves the department and the credit-only flag at zero.
  InputTransferFundField r{};
  if (credit) {
    std::memcpy(r.m_department, creditFund.m_department, sizeof r.m_department);
    std::memcpy(r.m_account, creditFund.m_account, sizeof r.m_account);
    r.m_currency = creditFund.m_currency;
    r.m_char56 = creditFund.m_char161;
    r.m_flag171 = '0';
  } else {
    std::memcpy(r.m_account, fund.m_account, sizeof r.m_account);
    r.m_currency = fund.m_currency;
    r.m_char56 = fund.m_char161;
  }
  r.m_requestId = requestId;
  r.m_transferKind = kind;
  r.m_amount = amount;
  SetRaw(r.m_fundPassword, fundPassword);
  SetRaw(r.m_bankPassword, bankPassword);
  return r;
}

std::string TransferLogLine(bool failed, int requestId, const char* logText, double amount) {
  return LogStamp() + (failed ? ",申请转账失败,申请号" : ",申请转账,申请号") + std::to_string(requestId) + ",转账" +
         logText + Money(amount) + " \r\n";
}

TransferOutcome SendTransfer(Store& store, const std::string& directionText, const std::string& amountText,
                             const std::string& fundPassword, const std::string& bankPassword, double balance) {
  TransferOutcome out;
  out.messageId = CheckTransfer(amountText, directionText, balance);
  // Runs only after the first check passed, so the user gets one message at a time and a wrong
  // amount comes before a missing password.
  if (out.messageId == 0) out.messageId = MissingTransferPassword(directionText, fundPassword, bankPassword);
  if (out.messageId != 0) return out;
  // CheckTransfer has already refused a text without a direction, so there is a value to
  // dereference.
  const TransferDirection dir = *DirectionOf(directionText);
  const double amount = std::strtod(amountText.c_str(), nullptr);
  const bool credit = store.m_creditMode.load();
  out.requestId = store.NextRequestId();
  InputTransferFundField req = MakeTransferRequest(credit, store.m_fund.Get(), store.m_creditFund.Get(), dir.kind, amount,
                                                   fundPassword, bankPassword, out.requestId);
  // Starting at -1 sends a logged-out session or a missing API object down the same failure path
  // as a refused call.
  int result = -1;
  if (store.m_tradeLoggedIn.load()) {
    if (credit) {
      if (auto api = store.CreditApi()) result = api->TransferFund(&req, out.requestId);
    } else {
      if (auto api = store.StockApi()) result = api->TransferFund(&req, out.requestId);
    }
    out.sent = true;
  }
  // The passwords leave memory with the request.
  std::memset(req.m_fundPassword, 0, sizeof req.m_fundPassword);
  std::memset(req.m_bankPassword, 0, sizeof req.m_bankPassword);
  out.result = result;
  // Only negative results fail; 0 and positive ones count as requested.
  if (result < 0) {
    out.messageId = kTextTransferFailed;
    AppendLogLine(TransferLogLine(true, out.requestId, dir.logText, amount));
    return out;
  }
  out.succeeded = true;
  if (credit) {
    // The credit account reports the outcome in the tips only; the button stays off until the
    // dialog closes.
    out.enableButton = false;
    return out;
  }
  // Reached by stock accounts only: a successful credit request has returned above without a log
  // line or a message.
  AppendLogLine(TransferLogLine(false, out.requestId, dir.logText, amount));
  out.messageId = kTextTransferRequested;
  out.close = true;
  return out;
}

}  // namespace twap
