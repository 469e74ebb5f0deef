/*
 * Draws the strategy editor, the add-strategy dialog and the one-key dialog with fixed data and
 * saves a picture of each. Every dialog sits in its own block after the objects it is given, so it
 * is destroyed before them. A failed save makes the result false, and the remaining pictures are
 * still attempted.
 */
#include "ui/editor_screenshots.h"

#include "ui/screenshot_file.h"

#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QTableWidget>
#include <cstdio>

#include "platform/clock.h"
#include "strategy/strategy.h"
#include "ui/dialogs/add_strategy_dialog.h"
#include "ui/dialogs/editor_control_ids.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/dialogs/one_key_dialog.h"
#include "ui/dialogs/strategy_editor_dialog.h"
#include "ui/widgets/input_edits.h"

namespace twap {
namespace {

TimeSlice DemoSlice(int h, int m, int minutes, int64_t total, int32_t single, const char* type) {
  TimeSlice t;
  t.start = TodayAt(h, m, 0);
  // Minutes are turned into clock ticks: a slice from 9:30 with 30 minutes ends at 10:00, exactly
  // where the next demo slice begins.
  t.end = t.start + minutes * 60 * kTicksPerSecond;
  t.totalVolume = total;
  t.orderVolume = single;
  t.priceTypeName = type;
  t.cancelSeconds = 10;
  t.orderPrice = -1;
  t.limitPrice = -1;
  t.optimizeValue = 1;
  t.direction = kDirBuy;
  return t;
}

}  // namespace

bool RenderEditorScreenshots(const std::string& dir) {
  bool ok = true;
  {
    StrategyList list;
    auto a = std::make_shared<Strategy>("SH600000", 1);
    a->m_securityName = "浦发银行";
    a->m_direction = kDirBuy;
    a->SetSlices({DemoSlice(9, 30, 30, 30000, 1000, "卖一价"), DemoSlice(10, 0, 60, 60000, 2000, "最新价"),
                  DemoSlice(13, 0, 90, 40000, 1000, "买一价")});
    list.Append(a);
    auto b = std::make_shared<Strategy>("SZ000001", 2);
    b->m_securityName = "平安银行";
    b->m_direction = kDirSell;
    list.Append(b);
    ScriptedFileDialogs files;
    StrategyEditorDialog editor(nullptr, list, false, nullptr, {}, &files);
    editor.show();
    QApplication::processEvents();
    editor.StrategyTable()->selectRow(0);
    // The strategy is loaded into the fields before the two volumes are typed over, so the picture
    // shows the typed values of 300 and 1000.
    editor.OnSelectStrategy(0);
    auto* total = editor.findChild<QLineEdit*>(kEditorTotal);
    auto* single = editor.findChild<QLineEdit*>(kEditorSingle);
    // findChild returns null when no edit has that name; the picture is then taken without the
    // typed volumes.
    if (total && single) {
      single->setText("300");
      total->setText("1000");
    }
    ok &= SaveScreenshot(editor, dir, "editor.png");
  }
  {
    AddStrategyDialog add(nullptr, false);
    add.show();
    add.CodeEdit()->setText("600000");
    ok &= SaveScreenshot(add, dir, "add_strategy.png");
  }
  {
    OneKeySettingsMemory memory;
    OneKeyDialog oneKey(memory);
    ok &= SaveScreenshot(oneKey, dir, "one_key.png");
  }
  return ok;
}

}  // namespace twap
