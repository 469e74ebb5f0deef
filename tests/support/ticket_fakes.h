// Trader API doubles that keep the records the ticket, the cancel views and the transfer send, and
// a fixture with a fresh store, a manual clock and both doubles installed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "gateway/api/credit_trader_api.h"
#include "gateway/store.h"
#include "support/session_fakes.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/string_table.h"

namespace twap::testing {

// What a trader API double was asked to send.
struct SentRecords {
  std::vector<OrderEntryRecord> entries;
  std::vector<CancelRecord> cancels;
  std::vector<MaxOrderVolumeRecord> maxQueries;
  std::vector<InputTransferFundField> transfers;
  std::vector<InquiryFundRequest> inquiries;
  // Goes back from InsertOrder, CancelOrder and TransferFund alone; the volume query and the fund
  // inquiry answer 0 whatever it holds. A request is recorded even when this makes it fail.
  int result = 0;  // what the recorded requests return
};

// Records five requests and leaves the other calls to FakeStockApi.
class RecordingStockApi : public FakeStockApi {
 public:
  // Public, so that a test can set sent.result before the action and read the records after it.
  SentRecords sent;
  // The record is copied, since the caller's may be gone by the time the test looks at it. The
  // second argument is not kept.
  int InsertOrder(const OrderEntryRecord* e, int) override { sent.entries.push_back(*e); return sent.result; }
  int CancelOrder(const CancelRecord* c, int) override { sent.cancels.push_back(*c); return sent.result; }
  int QueryMaxOrderVolume(const MaxOrderVolumeRecord* q, int) override { sent.maxQueries.push_back(*q); return 0; }
  int TransferFund(const InputTransferFundField* t, int) override { sent.transfers.push_back(*t); return sent.result; }
  int InquiryJZFund(const InquiryFundRequest* r, int) override { sent.inquiries.push_back(*r); return 0; }
};

// Defines a request that drops its record and reports success. It is undefined again right after
// the class below.
#define TWAP_CREDIT_NOOP(Name, Rec) \
  int Name(const Rec*, int) override { return 0; }

// Derives straight from the interface, so the calls that are not recorded get empty bodies here.
// The recorded five behave as in the stock double.
class RecordingCreditApi : public CreditTraderApi {
 public:
  SentRecords sent;
  void ReleaseApi() override {}
  // The callback object is not kept, so this double sends no reply; a test has to put the outcome
  // of a request into the store itself.
  void RegisterCallbacks(CreditTraderEvents*) override {}
  void RegisterFrontAddress(const char*) override {}
  void SubscribePrivateStream(int) override {}
  void SubscribePublicStream(int) override {}
  // Reports success without connecting to anything.
  int StartApi() override { return 0; }
  int GetConnectionInfo(int) override { return 0; }
  TWAP_CREDIT_NOOP(UserLogin, LoginRecord)
  TWAP_CREDIT_NOOP(UserLogout, LogoutRecord)
  int InsertOrder(const OrderEntryRecord* e, int) override { sent.entries.push_back(*e); return sent.result; }
  int CancelOrder(const CancelRecord* c, int) override { sent.cancels.push_back(*c); return sent.result; }
  int QueryMaxOrderVolume(const MaxOrderVolumeRecord* q, int) override { sent.maxQueries.push_back(*q); return 0; }
  int TransferFund(const InputTransferFundField* t, int) override { sent.transfers.push_back(*t); return sent.result; }
  int InquiryJZFund(const InquiryFundRequest* r, int) override { sent.inquiries.push_back(*r); return 0; }
  TWAP_CREDIT_NOOP(QueryFunds, QueryFundsRequest)
  TWAP_CREDIT_NOOP(QueryPositions, QueryPositionsRequest)
  TWAP_CREDIT_NOOP(QueryShareholderAccounts, QueryShareholderAccountsRequest)
  TWAP_CREDIT_NOOP(QueryCommissionRates, QueryCommissionRatesRequest)
  TWAP_CREDIT_NOOP(QueryExchangeFeeRates, QueryExchangeFeeRatesRequest)
  TWAP_CREDIT_NOOP(QueryOrders, QueryOrdersRequest)
  TWAP_CREDIT_NOOP(QueryTrades, QueryTradesRequest)
  TWAP_CREDIT_NOOP(QuerySecurities, QuerySecuritiesRequest)
  TWAP_CREDIT_NOOP(InquiryBankAccountFund, InquiryFundRequest)
  TWAP_CREDIT_NOOP(QueryRealTimeMargin, QueryRealTimeMarginRequest)
  TWAP_CREDIT_NOOP(QueryNewShareInfo, QueryNewShareInfoRequest)
  TWAP_CREDIT_NOOP(QueryEligibleSecurities, QueryEligibleSecuritiesRequest)
  TWAP_CREDIT_NOOP(QueryNewShareQuota, QueryNewShareQuotaRequest)
  TWAP_CREDIT_NOOP(QueryCreditInfo, QueryCreditInfoRequest)
  TWAP_CREDIT_NOOP(QueryDebts, QueryDebtsRequest)
  TWAP_CREDIT_NOOP(QueryFinancingPositions, QueryFinancingPositionsRequest)
  TWAP_CREDIT_NOOP(QueryLendingPositions, QueryLendingPositionsRequest)
};
#undef TWAP_CREDIT_NOOP

// A logged-in stock account (front 3, session 9, investor 100001, shareholder accounts on Shanghai
// and Shenzhen) with both API doubles, on a manual clock at 2026-12-14 10:00:00.
class TicketFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clock = std::make_shared<ManualClock>(FromLocal(2026, 12, 14, 10, 0, 0));
    InstallClock(m_clock);
    // Lines queued by an earlier test would otherwise show up in Log().
    ClearLogQueue();
    m_stock = std::make_shared<RecordingStockApi>();
    m_credit = std::make_shared<RecordingCreditApi>();
    m_store.SetStockApi(m_stock);
    m_store.SetCreditApi(m_credit);
    // The login is written straight into the store; no login request runs.
    m_store.m_tradeLoggedIn = 1;
    // Front 3 and session 9 are also what StoreOrder writes into its orders, so change both places
    // together.
    m_store.m_frontId = 3;
    m_store.m_sessionId = 9;
    m_store.m_orderRefCounter = 16;
    // Gives '1' the account A000001 and '2' the account 0000002.
    for (char ex : {'1', '2'}) {
      ShareholderAccount a{};
      SetRaw(a.m_investorId, "100001");
      a.m_exchange = ex;
      SetRaw(a.m_shareholderId, ex == '1' ? "A000001" : "0000002");
      m_store.m_shareholders.Insert(a);
      // The same account goes into both tables, so a test can switch m_creditMode without further
      // setup.
      m_store.m_creditShareholders.Insert(a);
    }
  }
  void TearDown() override {
    // The doubles are released while the manual clock is still installed.
    m_store.ReleaseAllApis();
    InstallClock(std::make_shared<SystemClock>());
  }
  // The lines come with their time stamps, so compare by content or strip the stamp first.
  std::vector<std::string> Log() {
    return AllLogLines();
  }
  // A stored order of this session.
  OrderRecord* StoreOrder(int ref, char status, const char* remark = "", int volume = 1000, int traded = 0,
                          const char* code = "600000") {
    // Starts zeroed; fields not set below stay zero.
    OrderRecord o{};
    o.m_exchange = '1';
    SetRaw(o.m_code, code);
    o.m_side = '0';
    o.m_price = 10.5;
    o.m_volume = volume;
    o.m_tradedVolume = traded;
    // Counts the whole fill at the order price: 400 traded gives 4200.
    o.m_tradedAmount = traded * 10.5;
    SetRaw(o.m_remark, remark);
    o.m_frontId = 3;
    o.m_sessionId = 9;
    o.m_orderRef = ref;
    o.m_orderStatus = status;
    // Derived from the reference, so 17 gives "S17" and different references give different system
    // ids.
    SetRaw(o.m_orderSysId, StrFormat("S%d", ref));
    SetRaw(o.m_insertTime, "10:00:01");
    // The account kind follows m_creditMode at this moment, so set the mode before storing. The
    // pointer is the one Upsert returns, not the address of the local record.
    return m_store.Orders().Upsert(o, m_store.m_creditMode ? AccountKind::kCredit : AccountKind::kStock);
  }

  // Held by value: googletest builds a new fixture object for each test, and with it a new store.
  Store m_store;
  std::shared_ptr<ManualClock> m_clock;
  std::shared_ptr<RecordingStockApi> m_stock;
  std::shared_ptr<RecordingCreditApi> m_credit;
};

}  // namespace twap::testing
