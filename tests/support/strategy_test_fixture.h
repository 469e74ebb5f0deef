// Fixture of the strategy tests: a manual clock on a fixed trading day, Chinese texts, an empty
// log queue and a scripted message box service that records what it was asked to show.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/string_table.h"
#include "strategy/strategy.h"
#include "support/log_lines.h"
#include "support/recording_boxes.h"

namespace twap::testing {

class StrategyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clock = std::make_shared<ManualClock>(FromLocal(2026, 12, 14, 9, 0, 0));
    InstallClock(m_clock);
    SetThreadLanguage(kLangChinese);
    m_boxes = std::make_shared<RecordingBoxes>();
    InstallMessageBoxService(m_boxes);
    ClearLogQueue();
  }
  void TearDown() override {
    ClearLogQueue();
    SetThreadLanguage(0);
    InstallMessageBoxService(std::make_shared<ConsoleMessageBoxService>());
    InstallClock(std::make_shared<SystemClock>());
  }

  // The queued log lines, in order, with the stamp (first 17 characters) removed.
  static std::vector<std::string> LoggedTexts() {
    std::vector<std::string> out;
    for (const std::string& line : AllLogLines()) out.push_back(line.size() > 17 ? line.substr(17) : line);
    return out;
  }

  static int64_t At(int h, int m, int s) { return TodayAt(h, m, s); }

  static TimeSlice Slice(int64_t start, int64_t end, int64_t total = 1000) {
    TimeSlice t;
    t.start = start;
    t.end = end;
    t.totalVolume = total;
    return t;
  }

  std::shared_ptr<ManualClock> m_clock;
  std::shared_ptr<RecordingBoxes> m_boxes;
};

}  // namespace twap::testing
