// TradingSettings: the settings read at start-up (front addresses, display language, list size,
// the take-profit thresholds and quote display switches of config.ini, the account kind in use of
// address.ini, the disk serial) and the program's version text.
//
// Contract:
// - Part of the Store (one per process, handed by reference); written by the app before the
//   sessions start (the login dialog may change the addresses), read by every thread afterwards:
//   numbers are atomics, the addresses are read as copies under a lock.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace twap {

class TradingSettings {
 public:
  TradingSettings() = default;
  TradingSettings(const TradingSettings&) = delete;
  TradingSettings& operator=(const TradingSettings&) = delete;

  // Version text.
  const std::string m_version = "4.0.2";

  // Addresses (filled at start-up from address.ini; the login dialog may change them).
  std::string TradeAddress() const;
  std::string MdAddress() const;
  std::string CreditTradeAddress() const;
  std::string CreditMdAddress() const;
  void SetAddresses(std::string trade, std::string md, std::string creditTrade, std::string creditMd);
  void SetTradeAddress(std::string address);
  void SetCreditTradeAddress(std::string address);
  void SetMdAddress(std::string address);

  std::atomic<int> m_language{0};  // 0 Chinese, 1 English
  std::atomic<int> ShowMaxRows{50};
  std::atomic<double> m_dThreshold1{0.0};   // COMM/YZ1 (percent)
  std::atomic<double> m_dThreshold2{0.0};   // COMM/YZ2
  std::atomic<double> m_dThreshold3{2.9};   // COMM/YZ3
  std::atomic<int> m_nSkipFirstTrigger{1};  // TRADE/SKIP
  std::atomic<bool> m_bShowHQ{false};       // COMM/ShowHQ
  std::atomic<bool> m_bRightHQ{false};      // COMM/isRightHQ
  std::atomic<int> m_nAccountUsing{2};      // address.ini NowUsing/AccountUsing

  // The disk serial read at start-up, sent in the terminal description of every trading login
  // (empty when none could be read).
  std::string DiskSerial() const;
  void SetDiskSerial(std::string serial);

 private:
  mutable std::mutex m_textLock;  // addresses, disk serial
  std::string m_tradeAddress, m_mdAddress, m_creditTradeAddress, m_creditMdAddress;
  std::string m_diskSerial;
};

}  // namespace twap
