/*
 * Turns the text of the two INI files into one StartupSettings value and writes two keys back.
 * ReadStartupSettingsFrom loads both files and hands them to ReadStartupSettings, which reads the
 * plain keys first, then picks the fronts through SelectAddresses and ListAddresses, and reads the
 * FIX session last. The write functions and ReadQryOldTrade work on a path instead of a loaded
 * IniFile, so settings read earlier don't follow a later write.
 */
#include "app/app_config.h"

#include <cstdlib>

namespace twap {

double ParseDecimalText(const std::string& text) {
  // Like atof: leading blanks, then the longest number prefix; nothing numeric gives 0.
  return std::strtod(text.c_str(), nullptr);
}

// A value out of range is replaced, not moved to the nearest bound: 1000 stays 1000, but 1001, 0
// and -5 all become 50.
int ClampShowMaxRows(int value) { return (value < 1 || value > 1000) ? 50 : value; }

bool ListAddresses(const IniFile& address, int accountUsing, std::string* trade, std::string* marketData) {
  int n = 0, m = 0;
  if (accountUsing == 1) {
    // The number becomes the tail of the list key: TD_Actual = 3 selects TD_List/TD_Address3, and
    // without the key TD_Address8 is read.
    n = address.GetInt("DefaultAddress", "TD_Actual", 8);
    m = address.GetInt("DefaultAddress", "MD_Actual", 8);
  } else if (accountUsing == 2) {
    n = address.GetInt("DefaultAddress", "TD_Lumen", 2);
    m = address.GetInt("DefaultAddress", "MD_Lumen", 2);
  } else {
    return false;
  }
  *trade = address.GetString("TD_List", "TD_Address" + std::to_string(n));
  *marketData = address.GetString("MD_List", "MD_Address" + std::to_string(m));
  return true;
}

// When either selector has an unknown value, all four fronts stay empty, so AnyMissing() is true
// for the result.
FrontAddresses SelectAddresses(const IniFile& config, const IniFile& address, int accountUsing, int typeUsing) {
  FrontAddresses f;
  std::string td, marketData;
  if (!ListAddresses(address, accountUsing, &td, &marketData)) return f;
  if (typeUsing == 1) {
    f.tradeFront = td;
    f.marketDataFront = marketData;
    f.creditTradeFront = config.GetString("COMM", "MTD");
    f.creditMarketDataFront = config.GetString("COMM", "MMD");
  } else if (typeUsing == 2) {
    // The same list entries now fill the credit pair, and COMM supplies the stock pair, the mirror
    // image of type 1.
    f.creditTradeFront = td;
    f.creditMarketDataFront = marketData;
    f.tradeFront = config.GetString("COMM", "TD");
    f.marketDataFront = config.GetString("COMM", "MD");
  }
  return f;
}

StartupSettings ReadStartupSettings(const IniFile& config, const IniFile& address) {
  StartupSettings s;
  s.lang = config.GetInt("COMM", "LANG", 0);
  // The integer switches count any non-zero number as on, so 2 or -1 works like 1.
  s.perDirectory = config.GetInt("COMM", kPerDirectoryKey, 0) != 0;
  s.threshold1 = ParseDecimalText(config.GetString("COMM", "YZ1", ""));
  s.threshold2 = ParseDecimalText(config.GetString("COMM", "YZ2", ""));
  // The fallback 2.9 stands in for a missing key; text that is present but not numeric, such as
  // abc, goes through ParseDecimalText and gives 0.
  s.threshold3 = ParseDecimalText(config.GetString("COMM", "YZ3", "2.9"));
  s.showQuoteTimes = config.GetInt("COMM", "ShowHQ", 0) != 0;
  s.keepOrdersAtTarget = config.GetInt("COMM", "isRightHQ", 0) != 0;
  // The fallback 0 is out of range on purpose: the clamp turns it into 50, which keeps that
  // default in one place.
  s.showMaxRows = ClampShowMaxRows(config.GetInt("COMM", "ShowMaxRows", 0));
  s.qryOldTrade = config.GetInt("COMM", "QryOldTrade", 0);
  s.productName = config.GetString("COMM", "ProductName", "");
  s.skipFirstTrigger = config.GetInt("TRADE", "SKIP", 1);
  s.defaultAccount = config.GetString("TRADE", "defaultkhh", "");
  s.accountUsing = address.GetInt("NowUsing", "AccountUsing", 2);
  s.typeUsing = address.GetInt("NowUsing", "TypeUsing", 1);
  s.rememberAccount = address.GetInt("Account", "If_remember", 0) != 0;
  s.hideAccount = address.GetInt("Account", "If_hide", 0) != 0;
  // Needs accountUsing and typeUsing, so it must come after both are read.
  s.fronts = SelectAddresses(config, address, s.accountUsing, s.typeUsing);
  // Falls back on the trade front chosen just above; read any earlier, that fallback would still
  // be empty.
  s.valueAddedAddress = config.GetString("COMM", "VAS", s.fronts.tradeFront);
  s.fix = ReadFixClientSettings(config);
  return s;
}

fix::FixClientSettings ReadFixClientSettings(const IniFile& config) {
  fix::FixClientSettings f;
  f.senderCompId = config.GetString("FIX", "SenderCompID", f.senderCompId);
  f.targetCompId = config.GetString("FIX", "TargetCompID", f.targetCompId);
  f.heartbeatSeconds = config.GetInt("FIX", "HeartBtInt", f.heartbeatSeconds);
  // Anything other than exactly N leaves the reset on, even a lower-case n.
  f.resetOnLogon = config.GetString("FIX", "ResetOnLogon", f.resetOnLogon ? "Y" : "N") != "N";
  f.reconnectSeconds = config.GetInt("FIX", "ReconnectInterval", f.reconnectSeconds);
  f.storeDirectory = config.GetString("FIX", "FileStorePath", f.storeDirectory);
  f.logDirectory = config.GetString("FIX", "FileLogPath", f.logDirectory);
  f.queryTimeoutSeconds = config.GetInt("FIX", "QueryTimeout", f.queryTimeoutSeconds);
  // The opposite rule to ResetOnLogon: only an exact Y switches this on, and TLS below is read the
  // same way, so y or 1 counts as off.
  f.allowClearTextPassword = config.GetString("FIX", "AllowClearTextPassword", "N") == "Y";
  f.tls = config.GetString("FIX", "TLS", "N") == "Y";
  f.caFile = config.GetString("FIX", "CertificationAuthoritiesFile", "");
  f.clientCertificateFile = config.GetString("FIX", "ClientCertificateFile", "");
  f.clientCertificateKeyFile = config.GetString("FIX", "ClientCertificateKeyFile", "");
  return f;
}

StartupSettings ReadStartupSettingsFrom(const std::string& configPath, const std::string& addressPath) {
  IniFile config(configPath);
  IniFile address(addressPath);
  return ReadStartupSettings(config, address);
}

bool WriteAccountNumberLength(const std::string& configPath, int accountUsing) {
  if (accountUsing == 1) return IniFile::WriteString(configPath, "TRADE", "khhlen", "12");
  if (accountUsing == 2) return IniFile::WriteString(configPath, "TRADE", "khhlen", "8");
  // True here means that nothing had to be written, not that the key exists.
  return true;
}

bool WriteDefaultAccount(const std::string& configPath, const std::string& account) {
  return IniFile::WriteString(configPath, "TRADE", "defaultkhh", account);
}

int ReadQryOldTrade(const std::string& configPath) { return IniFile::ReadInt(configPath, "COMM", "QryOldTrade", 0); }

}  // namespace twap
