/*
 * Builds the directory tree and input files that a child process runs on. Create sets root as soon
 * as the directory exists and stops at the first step that fails, so Remove is needed after a
 * failed Create too.
 */
#include "support/runner_work_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/gbk.h"

namespace twap::testing {

const char kRunnerAddressIni[] =
    "[NowUsing]\r\nAccountUsing=2\r\nTypeUsing=1\r\n[DefaultAddress]\r\nTD_Lumen=1\r\nMD_Lumen=1\r\n"
    "[TD_List]\r\nTD_Address1=sim://scenario.ini\r\n[MD_List]\r\nMD_Address1=sim://scenario.ini\r\n"
    "MD_AddressType1=1\r\n[AddressCount]\r\nTDCount=1\r\nMDCount=1\r\n";

const char kStrategyFileHeader[] =
    "策略号,策略名称,开始时间,结束时间,片内总量,每笔数量,价格类型,撤单类型,撤单时间(秒),报单价格,优化方式,报价优化,"
    "限价价格,买/卖,市价类型,一分钟阳线判断\r\n";

::testing::AssertionResult RunnerWorkDir::Create(const std::string& tmpPrefix, const RunnerFiles& files) {
  std::string pattern = "/tmp/" + tmpPrefix + ".XXXXXX";
  // mkdtemp replaces the X's in place and so needs a writable, null-terminated copy; the pattern
  // itself stays intact for the message.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return ::testing::AssertionFailure() << "cannot make " << pattern;
  root = buffer.data();
  work = root + "/work";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(root + "/runtime");
  const struct {
    const char* name;
    std::string bytes;
  } written[] = {
      {"scenario.ini", files.scenario},
      {"config.ini", files.config},
      {"address.ini", kRunnerAddressIni},
      {"strategy.csv", Utf8ToGbk(files.strategies)},
  };
  for (const auto& f : written) {
    if (!AtomicWriteFile(work + "/" + f.name, f.bytes)) return ::testing::AssertionFailure() << "cannot write " << f.name;
  }
  return ::testing::AssertionSuccess();
}

void RunnerWorkDir::Remove() {
  // Root stays empty when mkdtemp failed or Create was not called, and then there is nothing to
  // delete.
  if (!root.empty()) std::filesystem::remove_all(root);
}

}  // namespace twap::testing
