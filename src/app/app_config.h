// The start-up settings read from config.ini and address.ini in the working directory, with every
// default and clamp, the address selection tables, and the keys the start-up writes back
// (TRADE/khhlen, TRADE/defaultkhh).
//
// ReadStartupSettings only reads; the writes are separate calls so that the caller decides when
// they happen in the start-up order. Missing files and keys give the defaults. Nothing throws.
//
// Thread safety: start-up and the login dialog (GUI thread); the objects are plain values.
#pragma once

#include <string>

#include "fix_adapter/fix_broker_client.h"
#include "platform/ini_file.h"

namespace twap {

// Name of the config.ini COMM key that selects the per-directory single-instance rule.
inline constexpr const char* kPerDirectoryKey = "OnePerDirectory";

inline constexpr const char* kConfigFileName = "config.ini";
inline constexpr const char* kAddressFileName = "address.ini";

// The four fronts of the store, as chosen by the address selection.
struct FrontAddresses {
  std::string tradeFront;        // stock trading
  std::string marketDataFront;           // market data (the only one any connection uses)
  std::string creditTradeFront;  // credit trading
  std::string creditMarketDataFront;     // must be present; no connection uses it

  // True when one of the four is empty (the start-up is refused).
  bool AnyMissing() const {
    return creditMarketDataFront.empty() || creditTradeFront.empty() || tradeFront.empty() || marketDataFront.empty();
  }
};

struct StartupSettings {
  // config.ini COMM
  int lang = 0;                 // LANG: 0 Chinese, 1 English, other: system choice
  bool perDirectory = false;    // OnePerDirectory
  double threshold1 = 0;        // YZ1 (percent)
  double threshold2 = 0;        // YZ2
  double threshold3 = 2.9;      // YZ3
  bool showQuoteTimes = false;          // ShowHQ
  bool keepOrdersAtTarget = false;         // isRightHQ
  int showMaxRows = 50;         // ShowMaxRows, clamped to 1..1000 (else 50)
  int qryOldTrade = 0;          // QryOldTrade (the query sequence re-reads it when it gets there)
  std::string valueAddedAddress;  // VAS; default: the stock trading front
  std::string productName;      // ProductName: the name in titles and boxes; empty: the language's own
  // config.ini TRADE
  int skipFirstTrigger = 1;     // SKIP
  std::string defaultAccount;   // defaultkhh
  // address.ini
  int accountUsing = 2;         // NowUsing/AccountUsing
  int typeUsing = 1;            // NowUsing/TypeUsing
  bool rememberAccount = false; // Account/If_remember
  bool hideAccount = false;     // Account/If_hide
  FrontAddresses fronts;
  // config.ini FIX: the session of fix:// fronts.
  fix::FixClientSettings fix;

  // The account preset in the login dialog: defaultkhh when remembering is on, else empty.
  std::string RememberedAccount() const { return rememberAccount ? defaultAccount : std::string(); }
};

// Reads every setting from the two files (already loaded).
StartupSettings ReadStartupSettings(const IniFile& config, const IniFile& address);
// config.ini [FIX]: SenderCompID, TargetCompID, HeartBtInt, ResetOnLogon (Y/N), ReconnectInterval,
// FileStorePath, FileLogPath (empty: no message log); a missing key keeps the default of
// fix::FixClientSettings. The settings are checked when the session is made.
fix::FixClientSettings ReadFixClientSettings(const IniFile& config);
// Reads the files `configPath` and `addressPath`.
StartupSettings ReadStartupSettingsFrom(const std::string& configPath, const std::string& addressPath);

// The address selection: AccountUsing picks the index keys (1: TD_Actual/MD_Actual, defaults 8;
// 2: TD_Lumen/MD_Lumen, defaults 2; other: nothing is read); TypeUsing says whether the lists hold
// the stock (1) or credit (2) addresses, the other pair comes from config.ini COMM (MTD/MMD or
// TD/MD); any other TypeUsing reads nothing.
// The list addresses of an AccountUsing value: 1 the production indices (DefaultAddress TD_Actual /
// MD_Actual, default 8), 2 the test indices (TD_Lumen / MD_Lumen, default 2) into TD_List and
// MD_List. False (nothing written) for any other value.
bool ListAddresses(const IniFile& address, int accountUsing, std::string* trade, std::string* marketData);

FrontAddresses SelectAddresses(const IniFile& config, const IniFile& address, int accountUsing, int typeUsing);

// ShowMaxRows rule: below 1 or above 1000 gives 50.
int ClampShowMaxRows(int value);

// Decimal text as the thresholds are read ("" and junk give 0, a leading number is taken).
double ParseDecimalText(const std::string& text);

// TRADE/khhlen: "12" when AccountUsing is 1, "8" when it is 2; nothing for other values.
// Returns false when the file could not be written.
bool WriteAccountNumberLength(const std::string& configPath, int accountUsing);

// TRADE/defaultkhh = account (after every successful login).
bool WriteDefaultAccount(const std::string& configPath, const std::string& account);

// COMM/QryOldTrade read at the moment it is needed.
int ReadQryOldTrade(const std::string& configPath);

}  // namespace twap
