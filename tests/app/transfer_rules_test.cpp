// Fund transfer: checks 114-119, the balances of the four directions, the request bytes of both
// accounts, the log lines and the outcome of a send (not logged in, refused, accepted).
#include <gtest/gtest.h>

#include <cstring>

#include "app/transfer_rules.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "support/ticket_fakes.h"

namespace twap {
namespace {

using testing::TicketFixture;

// The leading digit selects the direction. Items 2 and 4 take money out of the trading account, so
// the available balance limits them; 1 and 3 bring money in.
const char* kDir1 = "1.从银行划转到星枢交易";
const char* kDir2 = "2.从星枢交易划转到银行";
const char* kDir3 = "3.从柜台划转到星枢交易";
const char* kDir4 = "4.从星枢交易划转到柜台";

TEST(TransferChecks, MessagesInOrder) {
  // Empty input is tested first, then the minimum, then the maximum. The smallest accepted amount
  // is 0.0001, so 0.00009 fails. An amount equal to the balance passes, and incoming transfers
  // pass even with a balance of 0.
  struct Case {
    const char* amount;
    const char* direction;
    double balance;
    int message;
  } cases[] = {
      {"", kDir2, 500, kTextTransferAmountOrDirectionWrong},
      {"100", "", 500, kTextTransferAmountOrDirectionWrong},
      {"0", kDir2, 500, kTextTransferAmountWrong},
      {"0.00009", kDir1, 0, kTextTransferAmountWrong},
      {"500.01", kDir2, 500, kTextTransferOverMaximum},
      {"500.00", kDir2, 500, 0},
      {"500.01", kDir4, 500, kTextTransferOverMaximum},
      {"9999", kDir1, 0, 0},
      {"9999", kDir3, 0, 0},
      {"0.0001", kDir1, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckTransfer(c.amount, c.direction, c.balance), c.message) << c.amount << " " << c.direction;
  }
  // The English item texts select by their first character as well.
  SetThreadLanguage(kLangEnglish);
  EXPECT_EQ(DirectionOf(LoadText(kTransferItems[1]))->kind, '6');
  // The words are joined by no-break spaces, so a comparison with ordinary spaces would fail.
  EXPECT_EQ(LoadText(kTextTransferAmountWrong),
            "The\u00a0amount\u00a0is\u00a0wrong,\u00a0prohibit\u00a0the\u00a0transfer.");
  SetThreadLanguage(0);
  // The kinds do not follow the item numbers: items 1 to 4 map to '7', '6', '2' and '3', and this
  // character goes into the request.
  const char kinds[] = {'7', '6', '2', '3'};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(DirectionOf(LoadText(kTransferItems[i]))->kind, kinds[i]) << i;
}

// Gives the stock and the credit account different values in every field they both set, so a test
// can tell from a request which account filled it.
class TransferTest : public TicketFixture {
 protected:
  void SetUp() override {
    TicketFixture::SetUp();
    FundRecord f{};
    SetRaw(f.m_account, "10000001");
    f.m_currency = '0';
    // Three decimals on purpose: the balance must come out rounded to 1234.57.
    f.m_available = 1234.567;
    f.m_char161 = 'Z';
    m_store.m_fund.Set(f);
    CreditFundRecord c{};
    SetRaw(c.m_department, "0101");
    SetRaw(c.m_account, "20000001");
    c.m_currency = '1';
    c.m_available = 500;
    c.m_char161 = 'Y';
    m_store.m_creditFund.Set(c);
  }
};

TEST_F(TransferTest, BalancesOfTheDirections) {
  EXPECT_EQ(BalanceOf(m_store, '2').text, "1234.57");
  // The number is rounded as well as the text, so the limit applied to a transfer is the figure
  // shown.
  EXPECT_DOUBLE_EQ(BalanceOf(m_store, '4').value, 1234.57);
  // The bank and the fast system are asked; until they answer the balance says so.
  for (char item : {'1', '3'}) {
    TransferBalance asked = BalanceOf(m_store, item);
    EXPECT_TRUE(asked.inquire) << item;
    EXPECT_TRUE(asked.querying) << item;
    EXPECT_EQ(asked.text, LoadText(kTextTransferQuerying)) << item;
    EXPECT_EQ(asked.value, 0) << item;
  }
  EXPECT_FALSE(BalanceOf(m_store, '2').querying);
  BankAccountFundRecord bank{};
  bank.m_bankBalance = 88.5;
  m_store.m_bankFund.Set(bank);
  EXPECT_EQ(BalanceOf(m_store, '1').text, "88.50");
  EXPECT_FALSE(BalanceOf(m_store, '1').querying);
  FastSystemFundBalance jz{};
  jz.m_available = 42;
  m_store.m_jzFund.Set(jz);
  EXPECT_EQ(BalanceOf(m_store, '3').text, "42.00");
  m_store.m_creditMode = true;
  EXPECT_EQ(BalanceOf(m_store, '2').text, "500.00");
  // The 42.00 stored above belongs to the stock account, so switching to credit mode makes the
  // balance unknown again.
  EXPECT_TRUE(BalanceOf(m_store, '3').querying);  // the credit account's own answer

  EXPECT_EQ(SendBalanceInquiry(m_store, '3'), 0);
  EXPECT_EQ(SendBalanceInquiry(m_store, '2'), 0);  // nothing to ask
  // One inquiry after two calls: direction 2 reads a balance already in the store and returns 0
  // without sending.
  ASSERT_EQ(m_credit->sent.inquiries.size(), 1u);
  EXPECT_EQ(RawOf(m_credit->sent.inquiries[0].m_account), "20000001");
  EXPECT_EQ(m_credit->sent.inquiries[0].m_currency, '1');
  EXPECT_EQ(RawOf(m_credit->sent.inquiries[0].m_department), "0101");
}

TEST(TransferChecks, TheDirectionsPasswordIsRequired) {
  // Direction 1 needs the bank password and 2 the fund password; 3 and 4 need neither. The
  // password a direction does not use may be empty without a message.
  struct Case {
    const char* direction;
    const char* fundPassword;
    const char* bankPassword;
    int message;
  } cases[] = {
      {kDir1, "f", "", kTextTransferBankPasswordMissing},
      {kDir1, "", "b", 0},
      {kDir2, "", "b", kTextTransferFundPasswordMissing},
      {kDir2, "f", "", 0},
      {kDir3, "", "", 0},
      {kDir4, "", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MissingTransferPassword(c.direction, c.fundPassword, c.bankPassword), c.message) << c.direction;
  }
}

TEST_F(TransferTest, ConfirmationNamesDirectionAmountAndAccount) {
  // The amount is grouped in thousands and padded to two decimals, 1234567.5 becoming
  // 1,234,567.50.
  EXPECT_EQ(TransferConfirmation(m_store, kDir2, 1234567.5),
            std::string("请确认资金划转：\n方向：") + kDir2 + "\n金额：1,234,567.50\n资金账号：10000001");
  m_store.m_creditMode = true;
  EXPECT_NE(TransferConfirmation(m_store, kDir4, 12).find("20000001"), std::string::npos);
}

TEST_F(TransferTest, AMissingPasswordSendsNothing) {
  // 100 is within the balance, so only the empty fund password can stop this transfer; the bank
  // password given does not stand in for it.
  TransferOutcome out = SendTransfer(m_store, kDir2, "100", "", "bankpw", 1234.57);
  EXPECT_EQ(out.messageId, kTextTransferFundPasswordMissing);
  EXPECT_FALSE(out.sent);
  EXPECT_TRUE(m_stock->sent.transfers.empty());
  EXPECT_TRUE(Log().empty());
}

TEST_F(TransferTest, StockRequestBytesLogAndOutcome) {
  // The next request number is 17, expected both in the request and in the log line.
  m_store.RequestCounter = 16;
  // Both passwords contain "pw", so the single search of the log at the end covers the two of
  // them.
  TransferOutcome out = SendTransfer(m_store, kDir2, "1000", "fundpw", "bankpw", 1234.57);
  EXPECT_TRUE(out.sent);
  EXPECT_TRUE(out.succeeded);
  EXPECT_EQ(out.messageId, kTextTransferRequested);
  EXPECT_TRUE(out.close);
  ASSERT_EQ(m_stock->sent.transfers.size(), 1u);
  const InputTransferFundField& r = m_stock->sent.transfers[0];
  const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
  // The stock fund record sets no department. Reading raw bytes checks that the whole field is
  // zero, not just its first character.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(bytes[i], 0) << "department byte " << i;
  EXPECT_EQ(RawOf(r.m_account), "10000001");
  EXPECT_EQ(r.m_currency, '0');
  EXPECT_EQ(r.m_requestId, 17);
  EXPECT_EQ(r.m_transferKind, '6');
  EXPECT_DOUBLE_EQ(r.m_amount, 1000);
  EXPECT_EQ(r.m_char56, 'Z');
  EXPECT_EQ(RawOf(r.m_fundPassword), "fundpw");
  EXPECT_EQ(RawOf(r.m_bankPassword), "bankpw");
  // The number 0 here, whereas the credit request carries the character '0'.
  EXPECT_EQ(r.m_flag171, 0);
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0], "20261214,10:00:00,申请转账,申请号17,转账星枢转银行1000.00 \r\n");
  // The passwords never reach the log.
  EXPECT_EQ(Log()[0].find("pw"), std::string::npos);
}

TEST_F(TransferTest, FailuresAreReportedWith116) {
  // Refused by the API: any negative result.
  for (int result : {-1, -2, -3}) {
    // Emptied on each pass so that the count of one log line holds for this result alone.
    ClearLogQueue();
    m_stock->sent.result = result;
    TransferOutcome out = SendTransfer(m_store, kDir1, "10", "", "b", 0);
    EXPECT_EQ(out.messageId, kTextTransferFailed) << result;
    // After a refusal the window stays open with its button enabled, so the user can try again.
    EXPECT_TRUE(out.enableButton);
    EXPECT_FALSE(out.close);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find(",申请转账失败,申请号"), std::string::npos);
    EXPECT_NE(Log()[0].find(",转账银行转星枢10.00 \r\n"), std::string::npos) << Log()[0];
  }
  // Not logged in: a failure, and nothing is sent.
  m_stock->sent.result = 0;
  // Counted here because the refused sends above may already be recorded.
  size_t before = m_stock->sent.transfers.size();
  m_store.m_tradeLoggedIn = 0;
  // Direction 3 needs no password and has no maximum, which leaves the missing login as the only
  // cause of failure.
  TransferOutcome out = SendTransfer(m_store, kDir3, "10", "", "", 0);
  EXPECT_FALSE(out.sent);
  EXPECT_EQ(out.messageId, kTextTransferFailed);
  EXPECT_EQ(m_stock->sent.transfers.size(), before);
  // A failed check sends nothing either.
  m_store.m_tradeLoggedIn = 1;
  // The fund password is empty too, but the amount is checked first, so the maximum is what gets
  // reported.
  EXPECT_EQ(SendTransfer(m_store, kDir2, "2000", "", "", 1234.57).messageId, kTextTransferOverMaximum);
  EXPECT_EQ(m_stock->sent.transfers.size(), before);
}

// Unlike the stock account, a successful credit transfer gives no message and no log line, and
// neither closes the window nor enables the button.
TEST_F(TransferTest, CreditRequestAndSilentSuccess) {
  m_store.m_creditMode = true;
  TransferOutcome out = SendTransfer(m_store, kDir4, "12.5", "f", "", 500);
  EXPECT_TRUE(out.succeeded);
  EXPECT_EQ(out.messageId, 0);
  EXPECT_FALSE(out.enableButton);
  EXPECT_FALSE(out.close);
  EXPECT_TRUE(Log().empty());
  ASSERT_EQ(m_credit->sent.transfers.size(), 1u);
  const InputTransferFundField& r = m_credit->sent.transfers[0];
  EXPECT_EQ(RawOf(r.m_department), "0101");
  EXPECT_EQ(RawOf(r.m_account), "20000001");
  EXPECT_EQ(r.m_currency, '1');
  EXPECT_EQ(r.m_transferKind, '3');
  EXPECT_EQ(r.m_char56, 'Y');
  EXPECT_EQ(r.m_flag171, '0');
  // Credit mode uses the credit API alone; nothing goes out through the stock one.
  EXPECT_TRUE(m_stock->sent.transfers.empty());
  // Only success is silent: a refused credit transfer returns the same failure message as a stock
  // one.
  m_credit->sent.result = -1;
  EXPECT_EQ(SendTransfer(m_store, kDir4, "12.5", "f", "", 500).messageId, kTextTransferFailed);
}

}  // namespace
}  // namespace twap
