/*
 * Collects sections of key and value pairs and renders them as INI text. Sections and keys keep
 * the order in which they were first named, and setting a key again replaces its value in place,
 * so a test can start from the preset helpers and then override single values. The helpers store
 * their values through Set, and Text only reads what has been gathered.
 */
#include "support/scenario_builder.h"

#include <sstream>
#include <vector>

namespace twap::testing {

ScenarioBuilder::Section& ScenarioBuilder::SectionNamed(const std::string& name) {
  for (Section& s : m_sections) {
    if (s.name == name) return s;
  }
  m_sections.push_back({name, {}});
  return m_sections.back();
}

ScenarioBuilder& ScenarioBuilder::Set(const std::string& section, const std::string& key, const std::string& value) {
  Section& s = SectionNamed(section);
  for (auto& kv : s.keys) {
    if (kv.first == key) {
      kv.second = value;
      return *this;
    }
  }
  s.keys.emplace_back(key, value);
  return *this;
}

// A missing key is no error, but naming an unknown section creates it, and Text then prints its
// bare header.
ScenarioBuilder& ScenarioBuilder::Erase(const std::string& section, const std::string& key) {
  Section& s = SectionNamed(section);
  std::erase_if(s.keys, [&](const auto& kv) { return kv.first == key; });
  return *this;
}

ScenarioBuilder& ScenarioBuilder::Lines(const std::string& section, const std::string& lines) {
  // Creates the section even when no line below holds a pair, so empty `lines` still yields a
  // header.
  SectionNamed(section);
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    // Splits at the first " = ": "a = b = c" gives key "a" and value "b = c", while "a=b" is
    // skipped.
    const size_t eq = line.find(" = ");
    if (eq != std::string::npos) Set(section, line.substr(0, eq), line.substr(eq + 3));
  }
  return *this;
}

ScenarioBuilder& ScenarioBuilder::Clock(const std::string& start, const std::string& speed, const std::string& seed) {
  return Set("clock", "start", start).Set("clock", "speed", speed).Set("clock", "seed", seed);
}

ScenarioBuilder& ScenarioBuilder::StockAccount(const std::string& funds, const std::string& positions) {
  const std::string section = "account.100001";
  Set(section, "password", "123456").Set(section, "funds", funds).Set(section, "shareholders", "1:A000000001, 2:0000000001");
  // Empty positions leave the key as it was, so positions set by an earlier call remain.
  if (!positions.empty()) Set(section, "positions", positions);
  return *this;
}

ScenarioBuilder& ScenarioBuilder::WalkSecurity(const std::string& key, const std::string& preclose,
                                               const std::string& depth, const std::string& every,
                                               const std::string& volatility) {
  const std::string section = "security." + key;
  Set(section, "preclose", preclose).Set(section, "model", "walk");
  if (!volatility.empty()) Set(section, "volatility", volatility);
  return Set(section, "depth", depth).Set(section, "every", every);
}

ScenarioBuilder& ScenarioBuilder::StandardFees() {
  return Lines("fees", "commission = 0.0003\nmin_commission = 5\nstamp_tax = 0.0005\ntransfer_fee = 0.00001\n");
}

std::string ScenarioBuilder::Text() const {
  std::string out;
  for (const Section& s : m_sections) {
    if (!out.empty()) out += "\n";
    out += "[" + s.name + "]\n";
    for (const auto& [key, value] : s.keys) out += key + " = " + value + "\n";
  }
  return out;
}

}  // namespace twap::testing
