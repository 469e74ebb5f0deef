// The fund transfer without a window: the four directions, the balance each one shows, the checks
// of an amount, the request record, the log line and the sending of a transfer.
//
// Contract: the functions that read the store take it as a parameter. SendTransfer calls the trader
// API of the mode in use; a transfer is sent only while the trading session is logged in (not
// logged in counts as a failure, and nothing is sent), and any negative result is a failure. Any
// thread; the dialog calls them on the GUI thread. Results are message numbers; nothing throws.
#pragma once

#include <optional>
#include <string>

#include "gateway/api/broker_records.h"
#include "platform/string_ids.h"

namespace twap {

class AccountBook;
class Store;

struct TransferDirection {
  char item;            // '1'..'4', the first character of the item text
  char kind;            // transfer kind sent: '7', '6', '2', '3'
  const char* logText;  // "银行转星枢" ...
};
// The direction of an item text by its first character; nullopt for an empty or unknown text.
std::optional<TransferDirection> DirectionOf(const std::string& itemText);
// String-table numbers of the four items, in their order.
inline constexpr int kTransferItems[4] = {kTextTransferBankToSecurities, kTextTransferSecuritiesToBank,
                                          kTextTransferCounterToSecurities, kTextTransferSecuritiesToCounter};

// Balance shown for a direction: '1' the bank answer, '2' and '4' the available funds of the fund
// record, '3' the fast-system answer. `inquire` tells the dialog to ask for the answer (the bank's
// for '1', InquiryJZFund for '3'); `querying`: no answer has arrived yet, the value is 0 and the
// text says the balance is being asked for.
struct TransferBalance {
  double value = 0;
  std::string text;  // "%.2f", or the querying text
  bool inquire = false;
  bool querying = false;
};
TransferBalance BalanceOf(const AccountBook& store, char item);
// The available funds of the mode's fund record (opening and directions '2' and '4').
double AvailableFunds(const AccountBook& store);
// The fast-system balance (the stored inquiry answer of the mode in use, 0 when none arrived).
double FastSystemBalance(const AccountBook& store);
// Sends InquiryJZFund with the account and currency of the fund record (credit: and department).
int SendFastSystemInquiry(Store& store);
// Sends InquiryBankAccountFund the same way (the answer is the bank balance of direction '1').
int SendBankInquiry(Store& store);
// Sends the inquiry a balance asks for (`item` '1' or '3'); 0 when there is none to send.
int SendBalanceInquiry(Store& store, char item);

// Checks before sending: 118 (empty amount or no direction), 114 (amount below 0.0001), 115
// (directions '2' and '4' above the balance); 0 when the transfer may go.
int CheckTransfer(const std::string& amountText, const std::string& directionText, double balance);
// The password a direction requires and that is empty: the bank password from the bank ('1'), the
// fund password to the bank ('2'); returns the message to show, 0 when nothing is missing.
int MissingTransferPassword(const std::string& directionText, const std::string& fundPassword,
                            const std::string& bankPassword);
// The question before a transfer: direction (the item text), amount and account of the fund record.
std::string TransferConfirmation(const AccountBook& store, const std::string& directionText, double amount);

// The request of a transfer, zero-filled, for the stock or the credit account.
InputTransferFundField MakeTransferRequest(bool credit, const FundRecord& fund, const CreditFundRecord& creditFund,
                                           char kind, double amount, const std::string& fundPassword,
                                           const std::string& bankPassword, int requestId);

// Log line (stamp included): ",申请转账,申请号" or ",申请转账失败,申请号", the request number, ",转账",
// the direction's log text and "%.2f" of the amount, " \r\n".
std::string TransferLogLine(bool failed, int requestId, const char* logText, double amount);

struct TransferOutcome {
  bool sent = false;
  int result = 0;
  int requestId = 0;
  int messageId = 0;      // box to show, 0 for none
  bool succeeded = false; // the request went out
  bool close = false;     // stock mode success: switch the main window to its tips and close
  bool enableButton = true;
};
// Checks (CheckTransfer, MissingTransferPassword) and, when they pass, sends the transfer and writes the log line.
TransferOutcome SendTransfer(Store& store, const std::string& directionText, const std::string& amountText,
                             const std::string& fundPassword, const std::string& bankPassword, double balance);

}  // namespace twap
