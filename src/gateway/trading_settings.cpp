#include "gateway/trading_settings.h"

namespace twap {

std::string TradingSettings::TradeAddress() const {
  std::lock_guard<std::mutex> g(m_addressLock);
  return m_tradeAddress;
}
std::string TradingSettings::MdAddress() const {
  std::lock_guard<std::mutex> g(m_addressLock);
  return m_mdAddress;
}
std::string TradingSettings::CreditTradeAddress() const {
  std::lock_guard<std::mutex> g(m_addressLock);
  return m_creditTradeAddress;
}
std::string TradingSettings::CreditMdAddress() const {
  std::lock_guard<std::mutex> g(m_addressLock);
  return m_creditMdAddress;
}
void TradingSettings::SetAddresses(std::string trade, std::string md, std::string creditTrade, std::string creditMd) {
  std::lock_guard<std::mutex> g(m_addressLock);
  m_tradeAddress = std::move(trade);
  m_mdAddress = std::move(md);
  m_creditTradeAddress = std::move(creditTrade);
  m_creditMdAddress = std::move(creditMd);
}
void TradingSettings::SetTradeAddress(std::string address) {
  std::lock_guard<std::mutex> g(m_addressLock);
  m_tradeAddress = std::move(address);
}
void TradingSettings::SetCreditTradeAddress(std::string address) {
  std::lock_guard<std::mutex> g(m_addressLock);
  m_creditTradeAddress = std::move(address);
}
void TradingSettings::SetMdAddress(std::string address) {
  std::lock_guard<std::mutex> g(m_addressLock);
  m_mdAddress = std::move(address);
}

}  // namespace twap
