// Runs the window test classes: `ui_tests` runs all of them, `ui_tests NAME [QTest args]` one.
#include <QApplication>
#include <QTest>
#include <cstring>

#include "ui_test_registry.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
  int failed = 0, ran = 0;
  for (auto& entry : twap::testing::UiTests()) {
    if (only && std::strcmp(only, entry.name) != 0) continue;
    auto obj = entry.make();
    int qargc = only ? argc - 1 : argc;
    char** qargv = only ? argv + 1 : argv;
    if (only) qargv[0] = argv[0];
    failed += QTest::qExec(obj.get(), qargc, qargv) != 0;
    ++ran;
  }
  return ran == 0 ? 2 : failed;
}
