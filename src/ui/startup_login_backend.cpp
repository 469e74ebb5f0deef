/*
 * Turns the login dialog's choices into entries of the address and configuration files, restarted
 * front sessions and a login. Item 0 is the stock mode and item 1 the credit mode, stored in the
 * address file as TypeUsing 1 and 2. ModeChanged records the mode and its default addresses;
 * SendLogin reads the address file again, restarts the sessions whose address differs and passes
 * the login to the start-up object. The outcome is then read through LoginState, LoggedIn and
 * LastLoginError. The store may be null, so the methods that use it check it first.
 */
#include "ui/startup_login_backend.h"

#include <filesystem>

#include "app/app_config.h"
#include "app/app_startup.h"
#include "gateway/store.h"
#include "gateway/sessions.h"
#include "platform/atomic_file.h"
#include "platform/clock_wait.h"
#include "platform/ini_file.h"
#include "platform/machine_identity.h"
#include "platform/message_box.h"
#include "platform/process_launch.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {
namespace {

// How long an attempt waits (clock time) for a front restarted on a new address to connect before
// it sends the login; the dialog's own wait for the answer follows.
constexpr int64_t kRestartedFrontWaitMs = 3000;

}  // namespace

StartupLoginBackend::StartupLoginBackend(AppStartup& startup) : m_startup(startup) {}

std::string StartupLoginBackend::Version() {
  Store* m = m_startup.GetStore();
  return m ? m->m_version : "4.0.2";
}

bool StartupLoginBackend::FrontsConnected() {
  Store* m = m_startup.GetStore();
  // One connected front is not enough: a login needs both the trade and the market data flag set.
  return m && m->m_tradeConnected.load() != 0 && m->m_marketDataConnected.load() != 0;
}

int StartupLoginBackend::AccountUsing() {
  return IniFile::ReadInt(m_startup.AddressPath(), "NowUsing", "AccountUsing", 2);
}

// Changes the store only, not the address file. The next ModeChanged or SendLogin puts the file's
// AccountUsing back over this value.
void StartupLoginBackend::SetAccountUsing(int value) {
  if (Store* m = m_startup.GetStore()) m->m_nAccountUsing = value;
}

int StartupLoginBackend::TypeUsing() {
  return IniFile::ReadInt(m_startup.AddressPath(), "NowUsing", "TypeUsing", 1);
}

bool StartupLoginBackend::HideAccount() { return m_startup.Settings().hideAccount; }

std::string StartupLoginBackend::RememberedAccount() { return m_startup.Settings().RememberedAccount(); }

// Finds the list number of the mode's configured addresses and makes it the default. With item 1
// and AccountUsing 2, the MTD address is looked up among TD_Address1 to TDCount; a match at 3
// writes TD_Lumen=3. Without a match the earlier default stays. Pass only 0 or 1: this method
// tests for 0, while SendLogin and ReleaseOtherMode test for 1.
void StartupLoginBackend::ModeChanged(int item) {
  IniFile config(m_startup.ConfigPath());
  IniFile address(m_startup.AddressPath());
  const int accountUsing = address.GetInt("NowUsing", "AccountUsing", 2);
  SetAccountUsing(accountUsing);
  address.SetString("NowUsing", "TypeUsing", item == 0 ? "1" : "2");
  const std::string trade = config.GetString("COMM", item == 0 ? "TD" : "MTD");
  const std::string marketData = config.GetString("COMM", item == 0 ? "MD" : "MMD");
  // An AccountUsing other than 1 or 2 gives null keys, which skip both searches; the mode itself
  // is still saved.
  const char* tdKey = accountUsing == 1 ? "TD_Actual" : accountUsing == 2 ? "TD_Lumen" : nullptr;
  const char* marketDataKey = accountUsing == 1 ? "MD_Actual" : accountUsing == 2 ? "MD_Lumen" : nullptr;
  if (tdKey) {
    const int count = address.GetInt("AddressCount", "TDCount", 1);
    for (int i = 1; i <= count; ++i) {
      if (address.GetString("TD_List", "TD_Address" + std::to_string(i)) == trade) {
        address.SetString("DefaultAddress", tdKey, std::to_string(i));
        break;
      }
    }
  }
  if (marketDataKey) {
    const int count = address.GetInt("AddressCount", "MDCount", 1);
    for (int i = 1; i <= count; ++i) {
      // The address alone does not decide: the entry's type must also be the mode's, 1 for item 0
      // and 2 for item 1. An entry without a type counts as 1.
      if (address.GetString("MD_List", "MD_Address" + std::to_string(i)) == marketData &&
          address.GetInt("MD_List", "MD_AddressType" + std::to_string(i), 1) == item + 1) {
        address.SetString("DefaultAddress", marketDataKey, std::to_string(i));
        break;
      }
    }
  }
  address.Save();
}

void StartupLoginBackend::SendLogin(int item, const std::string& account, const std::string& password) {
  Store* m = m_startup.GetStore();
  if (!m) return;
  const bool credit = item == 1;
  // The connected flag the restart below waits for is the chosen front's from here on.
  m->UseCreditMode(credit);
  IniFile address(m_startup.AddressPath());
  const int accountUsing = address.GetInt("NowUsing", "AccountUsing", 2);
  m->m_nAccountUsing = accountUsing;
  std::string trade, marketData;
  ListAddresses(address, accountUsing, &trade, &marketData);

  // A front whose address changed in address.ini since the start is restarted on the new one.
  bool restarted = false;
  IniFile config(m_startup.ConfigPath());
  const std::string current = credit ? m->CreditTradeAddress() : m->TradeAddress();
  // An empty address leaves the running session and its configured address as they are.
  if (!trade.empty() && trade != current) {
    config.SetString("COMM", credit ? "MTD" : "TD", trade);
    if (credit) {
      m->SetCreditTradeAddress(trade);
      StartCreditTradeSession(*m, trade);
    } else {
      m->SetTradeAddress(trade);
      StartStockTradeSession(*m, trade);
    }
    restarted = true;
  }
  if (!marketData.empty() && marketData != m->MarketDataAddress()) {
    config.SetString("COMM", "MD", marketData);
    m->SetMarketDataAddress(marketData);
    // Cleared before the new session starts, because a flag left from the old connection could end
    // the wait below at once.
    m->m_marketDataConnected = 0;
    m->m_marketDataLoggedIn = 0;
    StartMarketDataSession(*m, marketData);
    restarted = true;
  }
  if (restarted) {
    config.Save();
    // The result of the wait is not used: when the time runs out, the login is sent even if a
    // front is still not connected.
    WaitForCondition([m] { return m->m_tradeConnected.load() != 0 && m->m_marketDataConnected.load() != 0; },
                     kRestartedFrontWaitMs);
  }
  EnsureDirectory(credit ? "jy1" : "jy");
  m_startup.SendLogin(account, password, credit);
}

int StartupLoginBackend::LoginState() { return m_startup.LoginState(); }

bool StartupLoginBackend::LoggedIn() {
  Store* m = m_startup.GetStore();
  return m && m->m_tradeLoggedIn.load() != 0;
}

std::string StartupLoginBackend::LoggedInAccount() {
  Store* m = m_startup.GetStore();
  // The account is given out only while the trade login flag is set; otherwise the text is empty.
  return m && LoggedIn() ? m->Account() : std::string();
}

std::string StartupLoginBackend::LastLoginError() {
  Store* m = m_startup.GetStore();
  return m ? m->LastLoginError() : std::string();
}

// The item is the mode to keep; the API pointer of the other one is set to null.
void StartupLoginBackend::ReleaseOtherMode(int item) {
  Store* m = m_startup.GetStore();
  if (!m) return;
  if (item == 1) m->SetStockApi(nullptr);
  else m->SetCreditApi(nullptr);
}

bool StartupLoginBackend::StartNetworkSetup() {
  // The set-up tools live beside the executable.
  const std::string dir = std::filesystem::path(ExecutablePath()).parent_path().string();
  const bool english = ThreadLanguage() == kLangEnglish;
  const std::string tool = JoinPath(dir, english ? "ziVUVARaze" : "qvMDTDtestMFC");
  // A missing tool and a failed launch both fall through to the same message, which names the full
  // path tried.
  if (FileExists(tool) && LaunchDetached(tool, {}) == 0) return true;
  ShowMessageBox(StrFormat(LoadText(kTextNetworkProgramMissing).c_str(), tool.c_str()), "", MsgButtons::kOk,
                 MsgIcon::kWarning);
  return false;
}

}  // namespace twap
