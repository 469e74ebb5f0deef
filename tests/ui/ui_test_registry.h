// Registry of the QTest classes of ui_tests (one ctest case per class).
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace twap::testing {

struct UiTestEntry {
  const char* name;
  std::function<std::unique_ptr<QObject>()> make;
};

inline std::vector<UiTestEntry>& UiTests() {
  static std::vector<UiTestEntry> tests;
  return tests;
}

struct RegisterUiTest {
  RegisterUiTest(const char* name, std::function<std::unique_ptr<QObject>()> make) {
    UiTests().push_back({name, std::move(make)});
  }
};

}  // namespace twap::testing

#define TWAP_UI_TEST(Class) \
  static ::twap::testing::RegisterUiTest g_register_##Class(#Class, [] { return std::make_unique<Class>(); })
