// TradingSettings: the settings read at start-up (front addresses, display language, list size,
// the take-profit thresholds and quote display switches of config.ini, the account kind in use of
// address.ini, the disk serial) and the program's version text.
//
// Contract:
// - Part of the Store (one per process, handed by reference); written by the app before the
//   sessions start (the login dialog may change the addresses), read by every thread afterwards:
//   numbers are atomics, the texts are GuardedRecords read as copies.
#pragma once

#include <atomic>
#include <string>

#include "gateway/record_containers.h"

namespace twap {

class TradingSettings {
 public:
  TradingSettings() = default;
  TradingSettings(const TradingSettings&) = delete;
  TradingSettings& operator=(const TradingSettings&) = delete;

  // Version text.
  const std::string m_version = "4.0.2";

  // Addresses (filled at start-up from address.ini; the login dialog may change them).
  std::string TradeAddress() const { return m_tradeAddress.Get(); }
  std::string MarketDataAddress() const { return m_marketDataAddress.Get(); }
  std::string CreditTradeAddress() const { return m_creditTradeAddress.Get(); }
  std::string CreditMarketDataAddress() const { return m_creditMarketDataAddress.Get(); }
  void SetAddresses(const std::string& trade, const std::string& marketData, const std::string& creditTrade,
                    const std::string& creditMarketData) {
    m_tradeAddress.Set(trade);
    m_marketDataAddress.Set(marketData);
    m_creditTradeAddress.Set(creditTrade);
    m_creditMarketDataAddress.Set(creditMarketData);
  }
  void SetTradeAddress(const std::string& address) { m_tradeAddress.Set(address); }
  void SetCreditTradeAddress(const std::string& address) { m_creditTradeAddress.Set(address); }
  void SetMarketDataAddress(const std::string& address) { m_marketDataAddress.Set(address); }

  std::atomic<int> m_language{0};  // 0 Chinese, 1 English
  std::atomic<int> ShowMaxRows{50};
  std::atomic<double> m_dThreshold1{0.0};   // COMM/YZ1 (percent)
  std::atomic<double> m_dThreshold2{0.0};   // COMM/YZ2
  std::atomic<double> m_dThreshold3{2.9};   // COMM/YZ3
  std::atomic<int> m_nSkipFirstTrigger{1};  // TRADE/SKIP
  std::atomic<bool> m_showQuoteTimes{false};       // COMM/ShowHQ
  std::atomic<bool> m_keepOrdersAtTarget{false};      // COMM/isRightHQ
  std::atomic<int> m_nAccountUsing{2};      // address.ini NowUsing/AccountUsing

  // The disk serial read at start-up, sent in the terminal description of every trading login
  // (empty when none could be read).
  std::string DiskSerial() const { return m_diskSerial.Get(); }
  void SetDiskSerial(const std::string& serial) { m_diskSerial.Set(serial); }

 private:
  GuardedRecord<std::string> m_tradeAddress, m_marketDataAddress, m_creditTradeAddress, m_creditMarketDataAddress;
  GuardedRecord<std::string> m_diskSerial;
};

}  // namespace twap
