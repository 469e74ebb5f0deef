/*
 * Keeps the front addresses and the disk serial as plain strings behind one shared mutex. Getters
 * return a copy made under the lock, so a caller's text stays valid when a setter runs later.
 * Setters take their argument by value and move it in, which keeps the time under the lock short.
 */
#include "gateway/trading_settings.h"

namespace twap {

std::string TradingSettings::TradeAddress() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_tradeAddress;
}
std::string TradingSettings::MdAddress() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_mdAddress;
}
std::string TradingSettings::CreditTradeAddress() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_creditTradeAddress;
}
std::string TradingSettings::CreditMdAddress() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_creditMdAddress;
}
// Replaces the four addresses under one lock hold. Two separate getter calls can still straddle
// it, giving the old trade address and the new md address.
void TradingSettings::SetAddresses(std::string trade, std::string md, std::string creditTrade, std::string creditMd) {
  std::lock_guard<std::mutex> g(m_textLock);
  m_tradeAddress = std::move(trade);
  m_mdAddress = std::move(md);
  m_creditTradeAddress = std::move(creditTrade);
  m_creditMdAddress = std::move(creditMd);
}
void TradingSettings::SetTradeAddress(std::string address) {
  std::lock_guard<std::mutex> g(m_textLock);
  m_tradeAddress = std::move(address);
}
void TradingSettings::SetCreditTradeAddress(std::string address) {
  std::lock_guard<std::mutex> g(m_textLock);
  m_creditTradeAddress = std::move(address);
}
void TradingSettings::SetMdAddress(std::string address) {
  std::lock_guard<std::mutex> g(m_textLock);
  m_mdAddress = std::move(address);
}

std::string TradingSettings::DiskSerial() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_diskSerial;
}
void TradingSettings::SetDiskSerial(std::string serial) {
  std::lock_guard<std::mutex> g(m_textLock);
  m_diskSerial = std::move(serial);
}

}  // namespace twap
