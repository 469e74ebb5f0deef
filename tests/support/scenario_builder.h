// Scenario files of the simulated broker for the tests, built from their sections so that a test
// writes only what its day needs and the usual parts (the stock account, a random-walk security,
// the fee rows) are written once.
//
// A scenario is sections of `key = value` lines in the order they were first set; setting a key
// again changes its value in place. Text() gives the file as the broker reads it.
//
// Thread safety: a value type; no shared state.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace twap::testing {

class ScenarioBuilder {
 public:
  // Sets `key` of [section] ("clock", "account.100001", "security.SH600000", "faults").
  ScenarioBuilder& Set(const std::string& section, const std::string& key, const std::string& value);
  // Takes `key` out of [section].
  ScenarioBuilder& Erase(const std::string& section, const std::string& key);
  // Sets every `key = value` line of `lines` in [section].
  ScenarioBuilder& Lines(const std::string& section, const std::string& lines);

  // [clock]: the day's start time, its speed ("1", "20", "max") and the seed of the quote models.
  ScenarioBuilder& Clock(const std::string& start, const std::string& speed, const std::string& seed);
  // [account.100001]: a stock account with password 123456, `funds`, the shareholder accounts
  // 1:A000000001 and 2:0000000001, and `positions` ("SZ000001:5000:5000") when given.
  ScenarioBuilder& StockAccount(const std::string& funds, const std::string& positions = "");
  // [security.KEY]: a random walk from `preclose` with `depth` shares at each level, published every
  // `every` seconds; the volatility only when given.
  ScenarioBuilder& WalkSecurity(const std::string& key, const std::string& preclose, const std::string& depth,
                                const std::string& every, const std::string& volatility = "");
  // [fees]: commission 0.0003 (at least 5), stamp tax 0.0005, transfer fee 0.00001.
  ScenarioBuilder& StandardFees();

  std::string Text() const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  Section& SectionNamed(const std::string& name);
  std::vector<Section> m_sections;
};

}  // namespace twap::testing
