// Start-up settings: defaults, clamps, the address selection tables and the keys written back.
#include "app/app_config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"

namespace twap {
namespace {

// Parses settings from a string, so the reading tests need no files on disk.
IniFile Ini(const std::string& text) {
  IniFile f;
  f.LoadFromText(text);
  return f;
}

// Only indices 1, 2 and 8 are filled, each with its own value, so the address that comes back
// shows which index was chosen.
const char* kAddressLists =
    "[TD_List]\nTD_Address1=td1\nTD_Address2=td2\nTD_Address8=td8\n"
    "[MD_List]\nMD_Address1=md1\nMD_Address2=md2\nMD_Address8=md8\n";

TEST(StartupSettings, MissingFilesGiveTheDefaults) {
  // Two empty IniFile objects take the place of config.ini and address.ini.
  StartupSettings s = ReadStartupSettings(IniFile(), IniFile());
  EXPECT_EQ(s.lang, 0);
  EXPECT_FALSE(s.perDirectory);
  EXPECT_EQ(s.threshold1, 0);
  EXPECT_EQ(s.threshold2, 0);
  EXPECT_DOUBLE_EQ(s.threshold3, 2.9);
  EXPECT_FALSE(s.showQuoteTimes);
  EXPECT_FALSE(s.keepOrdersAtTarget);
  EXPECT_EQ(s.showMaxRows, 50);
  EXPECT_EQ(s.qryOldTrade, 0);
  EXPECT_EQ(s.productName, "");  // the language's own name
  EXPECT_EQ(s.skipFirstTrigger, 1);
  EXPECT_EQ(s.accountUsing, 2);
  EXPECT_EQ(s.typeUsing, 1);
  EXPECT_FALSE(s.rememberAccount);
  EXPECT_FALSE(s.hideAccount);
  // With no lists and no [COMM] addresses there is nothing to fill the fronts from.
  EXPECT_TRUE(s.fronts.AnyMissing());
}

TEST(StartupSettings, ValuesAreTakenAsWritten) {
  // Covers lenient reading: the spaces around 3.25 are dropped, and ShowHQ=2 counts as true
  // although it is not 1.
  StartupSettings s = ReadStartupSettings(
      Ini("[COMM]\nLANG=1\nOnePerDirectory=1\nYZ1=0.5\nYZ2= 3.25 \nYZ3=abc\nShowHQ=2\nisRightHQ=1\n"
          "QryOldTrade=1\nProductName=Acme TWAP\n[TRADE]\nSKIP=0\ndefaultkhh=100001\n"),
      Ini("[Account]\nIf_remember=1\nIf_hide=1\n"));
  EXPECT_EQ(s.lang, 1);
  EXPECT_TRUE(s.perDirectory);
  EXPECT_DOUBLE_EQ(s.threshold1, 0.5);
  EXPECT_DOUBLE_EQ(s.threshold2, 3.25);
  // A key that is present but unreadable differs from a missing one, which gives 2.9.
  EXPECT_EQ(s.threshold3, 0);  // not a number: read as 0
  EXPECT_TRUE(s.showQuoteTimes);
  EXPECT_TRUE(s.keepOrdersAtTarget);
  EXPECT_EQ(s.qryOldTrade, 1);
  EXPECT_EQ(s.productName, "Acme TWAP");
  EXPECT_EQ(s.skipFirstTrigger, 0);
  // The number comes from the first file and the permission to use it from the second, so this
  // needs both to be read.
  EXPECT_EQ(s.RememberedAccount(), "100001");
  EXPECT_TRUE(s.hideAccount);
}

TEST(StartupSettings, RememberedAccountOnlyWhenRemembering) {
  StartupSettings s = ReadStartupSettings(Ini("[TRADE]\ndefaultkhh=100001\n"), IniFile());
  // The stored number is still read; only RememberedAccount holds it back when If_remember is not
  // set.
  EXPECT_EQ(s.defaultAccount, "100001");
  EXPECT_EQ(s.RememberedAccount(), "");
}

// Values from 1 to 1000 are kept. Anything else gives the default of 50, not the nearest bound:
// 1001 becomes 50, not 1000.
TEST(StartupSettings, ShowMaxRowsClamp) {
  struct Case { const char* value; int expected; } cases[] = {
      {"0", 50}, {"-3", 50}, {"5000", 50}, {"1001", 50}, {"1", 1}, {"1000", 1000}, {"200", 200}, {"x", 50},
  };
  for (const auto& c : cases) {
    StartupSettings s = ReadStartupSettings(Ini(std::string("[COMM]\nShowMaxRows=") + c.value + "\n"), IniFile());
    EXPECT_EQ(s.showMaxRows, c.expected) << "ShowMaxRows=" << c.value;
  }
}

// AccountUsing picks the default index and TypeUsing picks which pair the lists fill. With 2 and 1
// the stock pair is td2 and md2 and the credit pair comes from [COMM]; with TypeUsing=2 the two
// sources swap. TD_Actual and MD_Actual override the index for trading and market data separately,
// hence td1 beside md2.
TEST(StartupSettings, AddressSelectionTable) {
  const std::string config = "[COMM]\nTD=cfg-td\nMD=cfg-md\nMTD=cfg-mtd\nMMD=cfg-mmd\n";
  struct Case {
    const char* nowUsing;  // extra address.ini text
    FrontAddresses expected;
  } cases[] = {
      // production indices default to 8, test indices to 2
      {"[NowUsing]\nAccountUsing=1\nTypeUsing=1\n", {"td8", "md8", "cfg-mtd", "cfg-mmd"}},
      {"[NowUsing]\nAccountUsing=2\nTypeUsing=1\n", {"td2", "md2", "cfg-mtd", "cfg-mmd"}},
      {"", {"td2", "md2", "cfg-mtd", "cfg-mmd"}},  // AccountUsing 2, TypeUsing 1 by default
      // the lists hold the credit addresses: the stock pair comes from config.ini
      {"[NowUsing]\nAccountUsing=2\nTypeUsing=2\n", {"cfg-td", "cfg-md", "td2", "md2"}},
      {"[NowUsing]\nAccountUsing=1\n[DefaultAddress]\nTD_Actual=1\nMD_Actual=2\n",
       {"td1", "md2", "cfg-mtd", "cfg-mmd"}},
      // neither 1 nor 2: nothing at all is read
      {"[NowUsing]\nAccountUsing=3\n", {"", "", "", ""}},
      {"[NowUsing]\nTypeUsing=3\n", {"", "", "", ""}},
  };
  for (const auto& c : cases) {
    // The case's text follows the shared lists and opens its own section, so its keys do not land
    // in [MD_List].
    StartupSettings s = ReadStartupSettings(Ini(config), Ini(std::string(kAddressLists) + c.nowUsing));
    EXPECT_EQ(s.fronts.tradeFront, c.expected.tradeFront) << c.nowUsing;
    EXPECT_EQ(s.fronts.marketDataFront, c.expected.marketDataFront) << c.nowUsing;
    EXPECT_EQ(s.fronts.creditTradeFront, c.expected.creditTradeFront) << c.nowUsing;
    EXPECT_EQ(s.fronts.creditMarketDataFront, c.expected.creditMarketDataFront) << c.nowUsing;
  }
}

TEST(StartupSettings, AnyEmptyFrontRefusesTheStart) {
  FrontAddresses full{"a", "b", "c", "d"};
  EXPECT_FALSE(full.AnyMissing());
  for (int i = 0; i < 4; ++i) {
    // A fresh copy each round leaves exactly one front empty, so every field is shown to be enough
    // by itself.
    FrontAddresses f = full;
    std::string* fields[] = {&f.tradeFront, &f.marketDataFront, &f.creditTradeFront, &f.creditMarketDataFront};
    fields[i]->clear();
    EXPECT_TRUE(f.AnyMissing()) << "front " << i;
  }
}

TEST(StartupSettings, ValueAddedAddressDefaultsToTheTradingFront) {
  IniFile address = Ini(std::string(kAddressLists));
  // No VAS key and no [NowUsing] section: the default index 2 makes the trading front td2, and the
  // value-added address follows it.
  EXPECT_EQ(ReadStartupSettings(Ini("[COMM]\nMTD=x\nMMD=y\n"), address).valueAddedAddress, "td2");
  EXPECT_EQ(ReadStartupSettings(Ini("[COMM]\nVAS=vas-host\n"), address).valueAddedAddress, "vas-host");
  // Set but empty: no value-added service.
  EXPECT_EQ(ReadStartupSettings(Ini("[COMM]\nVAS=\n"), address).valueAddedAddress, "");
}

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the test's name, so tests of this fixture do not share a config.ini even
    // when run in parallel.
    m_dir = std::filesystem::temp_directory_path() /
           ("twap_cfg_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left; several checks depend on the file's
    // starting content.
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    m_path = (m_dir / "config.ini").string();
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::filesystem::path m_dir;
  std::string m_path;
};

TEST_F(ConfigFileTest, KhhLenFollowsAccountUsingAndKeepsOtherLines) {
  // The starting 99 is a value neither write produces, so reading 12 and then 8 proves that both
  // writes took place.
  ASSERT_TRUE(AtomicWriteFile(m_path, "; settings\r\n[COMM]\r\nLANG=1\r\n[TRADE]\r\nkhhlen=99\r\n"));
  ASSERT_TRUE(WriteAccountNumberLength(m_path, 1));
  EXPECT_EQ(IniFile::ReadString(m_path, "TRADE", "khhlen"), "12");
  ASSERT_TRUE(WriteAccountNumberLength(m_path, 2));
  EXPECT_EQ(IniFile::ReadString(m_path, "TRADE", "khhlen"), "8");
  // An unknown kind still returns true: leaving the file alone counts as success, and the 8 from
  // the previous call remains.
  ASSERT_TRUE(WriteAccountNumberLength(m_path, 3));  // nothing written
  EXPECT_EQ(IniFile::ReadString(m_path, "TRADE", "khhlen"), "8");
  EXPECT_EQ(IniFile::ReadInt(m_path, "COMM", "LANG"), 1);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(m_path, &text));
  // rfind from position 0 tests for a prefix: the leading comment and its CRLF ending must survive
  // the rewrites.
  EXPECT_EQ(text.rfind("; settings\r\n", 0), 0u);
}

TEST_F(ConfigFileTest, DefaultAccountAndQryOldTrade) {
  EXPECT_EQ(ReadQryOldTrade(m_path), 0);  // missing file
  // The file does not exist yet, so this also checks that writing creates it.
  ASSERT_TRUE(WriteDefaultAccount(m_path, "100001"));
  EXPECT_EQ(IniFile::ReadString(m_path, "TRADE", "defaultkhh"), "100001");
  ASSERT_TRUE(IniFile::WriteString(m_path, "COMM", "QryOldTrade", "1"));
  EXPECT_EQ(ReadQryOldTrade(m_path), 1);
}

}  // namespace
}  // namespace twap
