// The parameter editor (selection, slices, save prompt, save and close, delete and clear with
// running strategies, import and export), the add-strategy dialog's lookup and its results, and
// the one-key dialog's checks and remembered settings.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <cstring>

#include "gateway/store.h"
#include "platform/clock.h"
#include "platform/gbk.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "strategy/strategy.h"
#include "ui/dialogs/add_strategy_dialog.h"
#include "ui/dialogs/editor_control_ids.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/dialogs/one_key_dialog.h"
#include "ui/dialogs/schedule_preview_dialog.h"
#include "ui/dialogs/strategy_editor_dialog.h"
#include "ui/qt_message_box_service.h"
#include "ui/ui_text.h"
#include "ui/widgets/child_order_fields.h"
#include "ui/widgets/input_edits.h"
#include "support/test_clock.h"
#include "ui_test_registry.h"

namespace twap::testing {
namespace {

// With the default total this makes ten orders of 100: DemoSlice(9, 30, 30) runs from 09:30 to
// 10:00, one order every 180 seconds. TodayAt takes the day from the installed clock, so a test
// with a manual clock installs it before building slices.
TimeSlice DemoSlice(int h, int m, int minutes, int64_t total = 1000) {
  TimeSlice t;
  t.start = TodayAt(h, m, 0);
  t.end = t.start + minutes * 60 * kTicksPerSecond;
  t.totalVolume = total;
  t.orderVolume = 100;
  t.priceTypeName = "卖一价";
  t.cancelSeconds = 5;
  // -1 stands for a price that is not set.
  t.orderPrice = -1;
  t.limitPrice = -1;
  t.direction = kDirBuy;
  return t;
}

// The code is copied without a length check and has to fit m_code. The name is converted from
// UTF-8 to GBK within the size of its field.
SecurityRecord Security(char exchange, const char* code, const char* name) {
  SecurityRecord r{};
  r.m_exchange = exchange;
  std::strcpy(r.m_code, code);
  CopyToGbkField(r.m_shortName, sizeof(r.m_shortName), name);
  r.m_lot = 100;
  return r;
}

// An editor over two strategies, with scripted boxes and file dialogs, run in a scratch directory.
struct EditorFixture {
  // The order of the members matters. The directory comes first and so is removed last, and the
  // list and the file dialogs stand before the editor, which is given references to them.
  QTemporaryDir dir;
  // Read while the members are initialised, before the constructor body changes the directory.
  QString oldDir = QDir::currentPath();
  std::shared_ptr<ScriptedMessageBoxService> boxes = std::make_shared<ScriptedMessageBoxService>();
  StrategyList list;
  StrategyPtr a, b;
  ScriptedFileDialogs files;
  std::unique_ptr<StrategyEditorDialog> dlg;
  explicit EditorFixture(int lang = kLangChinese) {
    // The editor saves to "strategy.csv" in the current directory, so the tests must run inside
    // the scratch directory to leave no file elsewhere.
    QDir::setCurrent(dir.path());
    SetThreadLanguage(lang);
    InstallMessageBoxService(boxes);
    a = std::make_shared<Strategy>("SH600000", 1);
    a->m_direction = kDirBuy;
    a->SetSlices({DemoSlice(9, 30, 30)});
    b = std::make_shared<Strategy>("SZ000001", 2);
    b->m_direction = kDirSell;
    b->SetSlices({DemoSlice(10, 0, 30)});
    list.Append(a);
    list.Append(b);
    // The list then hands out 3 as the next strategy number, which addStrategyAppendsAndSelectsIt
    // checks.
    list.RaiseMaxStrategyId(2);
    // The first argument is the store. Without one the editor has no security list to look codes
    // up in.
    dlg = std::make_unique<StrategyEditorDialog>(nullptr, list, false, nullptr, WindowHandle{}, &files);
    dlg->show();
  }
  ~EditorFixture() {
    // The editor goes first, so whatever it does while it is destroyed still happens in the
    // scratch directory and with its list alive.
    dlg.reset();
    QDir::setCurrent(oldDir);
    SetThreadLanguage(0);
  }
  // Finds a control by object name and type. A name or type that does not match gives null.
  template <class W>
  W* Get(const char* id) { return dlg->findChild<W*>(id); }
  // Calls the selection handler directly after moving the row. With unsaved edits this raises the
  // save prompt, so queue the answer before calling it.
  void Select(int row) {
    dlg->StrategyTable()->selectRow(row);
    dlg->OnSelectStrategy(row);
  }
  // Fills the entry controls for a slice and presses Add slice.
  void AddSlice(QTime start, QTime end, const char* total = "1000", const char* single = "100") {
    // Sets only times and volumes. Price type, direction and the other entry controls keep what
    // the selection or the test put there.
    Get<QTimeEdit>(kEditorStartTime)->setTime(start);
    Get<QTimeEdit>(kEditorEndTime)->setTime(end);
    Get<QLineEdit>(kEditorSingle)->setText(single);
    Get<QLineEdit>(kEditorTotal)->setText(total);
    dlg->OnAddSlice();
  }
};

}  // namespace

// Qt Test runs each private slot as a case, and a slot with a _data partner once per row. The text
// language and the message box service are shared by the whole process, so cases set them up
// before they open a dialog.
class EditorDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void selectingSetsDirectionAndCopiesSlices() {
    EditorFixture f;
    // Row 1 is the selling strategy, so the checks below can tell a loaded direction from a buy
    // default.
    f.Select(1);
    QCOMPARE(f.dlg->Current(), f.b);
    QVERIFY(f.Get<QRadioButton>(kEditorSell)->isChecked());
    // A sell starts from the first bid price.
    QCOMPARE(f.Get<QComboBox>(kEditorPriceType)->currentIndex(), kEditorPriceBid1);
    QCOMPARE(f.Get<QLineEdit>(kEditorOptimize)->text(), QString("-1"));
    // Working() is the editor's own copy of the slices; edits go there until a save.
    QCOMPARE(f.dlg->Working().size(), size_t(1));
    QCOMPARE(f.dlg->SliceTable()->rowCount(), 2);  // one slice and the total row
    QCOMPARE(f.dlg->SliceTable()->item(1, 0)->text(), QString("合计"));
  }

  // The optimisation edit takes a signed whole number of ticks, or a signed percentage.
  void optimisationEditTakesOnlyWhatItsUnitAllows_data() {
    // Unit 0 is ticks and unit 1 is percent, as indexes of the unit list.
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ticks: letters dropped") << 0 << "a1b2" << "12";
    QTest::newRow("ticks: signed") << 0 << "-3" << "-3";
    QTest::newRow("ticks: plus sign") << 0 << "+2" << "+2";
    // The point is dropped but the digit after it is kept, so 1.5 becomes 15 and is not rounded.
    QTest::newRow("ticks: no decimals") << 0 << "1.5" << "15";
    QTest::newRow("ticks: sign only in front") << 0 << "1-2" << "12";
    QTest::newRow("percent: decimals") << 1 << "-0.25" << "-0.25";
    // The second point is dropped and typing goes on, which joins the digits to 1.23.
    QTest::newRow("percent: one point only") << 1 << "1.2.3" << "1.23";
    QTest::newRow("percent: letters dropped") << 1 << "e1x" << "1";
    // Eleven characters are typed and the first nine stay, the point included.
    QTest::newRow("percent: at most 9 characters") << 1 << "1234567.891" << "1234567.8";
  }
  void optimisationEditTakesOnlyWhatItsUnitAllows() {
    QFETCH(int, unit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    EditorFixture f;
    f.Select(0);
    // The unit comes before the typing, because it decides which characters the edit takes.
    f.Get<QComboBox>(kEditorOptimizeUnit)->setCurrentIndex(unit);
    auto* edit = f.Get<QLineEdit>(kEditorOptimize);
    // Removes the value that the selection filled in, which would otherwise stand in front of the
    // typed text.
    edit->clear();
    // Typed key by key, so the edit judges each character as it arrives, as it does for a user.
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
  }

  // The preview shows what a start now would make of the working copy, unsaved edits included,
  // with the start's warnings.
  void schedulePreviewShowsTheWorkingCopyBeforeItIsSaved() {
    // Installed before the fixture, whose slices take their day from it.
    ScopedManualClock clock(2026, 12, 14, 10, 40, 0);
    EditorFixture f;
    f.Select(1);  // SZ000001, a sell of 1000 by 100 from 10:00 to 10:30: over at 10:40
    f.AddSlice(QTime(13, 0, 0), QTime(13, 30, 0), "1000", "100");
    QVERIFY(f.dlg->Modified());
    f.dlg->OnSchedulePreview();
    auto* dialog = f.dlg->findChild<SchedulePreviewDialog*>();
    QVERIFY(dialog);
    auto* table = dialog->findChild<QTableWidget*>(kPreviewTable);
    QCOMPARE(table->rowCount(), 10);  // 1800 s / 10 orders: 13:00:00, 13:03:00, ... 13:27:00
    // The row names slice 2, order 1: the slice that is already over gives no rows, yet the
    // numbering still counts it.
    QCOMPARE(table->item(0, 1)->text(), QString("2-1"));
    QCOMPARE(table->item(0, 2)->text(), QString("13:00:00"));
    QCOMPARE(table->item(9, 2)->text(), QString("13:27:00"));
    QCOMPARE(table->item(9, 3)->text(), QString("100"));
    QCOMPARE(dialog->findChild<QLabel*>(kPreviewSummary)->text(),
             Q(StrFormat(LoadText(kTextSchedulePreviewSummary).c_str(), 10LL, 10LL, 1)));
    // The warning has to name slice 1 and the 1000 shares that a start at 10:40 would leave out.
    const QString warnings = dialog->findChild<QLabel*>(kPreviewWarnings)->text();
    QVERIFY2(warnings.contains(Q(StrFormat(LoadText(kTextSlicesOverAtStart).c_str(), "1", 1000LL))),
             qPrintable(warnings));
    dialog->close();
    // Without a current strategy there is nothing to preview.
    EditorFixture empty;
    // This second fixture has strategies but no selected row. It also recorded the first fixture's
    // directory as the old one; since locals are destroyed in reverse order, the directory is put
    // back step by step.
    empty.dlg->OnSchedulePreview();
    QCOMPARE(empty.boxes->Texts().back(), LoadText(kTextSelectStrategyBeforeDirection));
    QVERIFY(!empty.dlg->findChild<SchedulePreviewDialog*>());
  }

  // A code the broker's security list does not hold: the preview warns with the start's own text.
  void schedulePreviewWarnsOfAnUnknownSecurity() {
    // Nine o'clock is before the slice at 10:00, so no slice is over yet.
    ScopedManualClock clock(2026, 12, 14, 9, 0, 0);
    SetThreadLanguage(kLangChinese);
    auto boxes = std::make_shared<ScriptedMessageBoxService>();
    InstallMessageBoxService(boxes);
    Store store;
    // The store knows 600000 only, while the strategy trades 601398.
    store.m_securities.Insert(Security('1', "600000", "浦发银行"));
    StrategyList list;
    auto s = std::make_shared<Strategy>("SH601398", 1);
    s->m_direction = kDirBuy;
    s->SetSlices({DemoSlice(10, 0, 30)});
    list.Append(s);
    // The store is passed here, unlike in EditorFixture, because the lookup is what this case
    // tests. The list is declared before the dialog and so outlives it.
    StrategyEditorDialog dlg(&store, list, false, nullptr, WindowHandle{}, nullptr);
    dlg.show();
    dlg.StrategyTable()->selectRow(0);
    dlg.OnSelectStrategy(0);
    dlg.OnSchedulePreview();
    auto* dialog = dlg.findChild<SchedulePreviewDialog*>();
    QVERIFY(dialog);
    const QString warnings = dialog->findChild<QLabel*>(kPreviewWarnings)->text();
    // The message text has line breaks where the warning label has spaces, so they are replaced
    // before comparing.
    QVERIFY2(warnings.contains(Q(StrFormat(LoadText(kTextUnknownSecurity).c_str(), "SH601398")).replace('\n', ' ')),
             qPrintable(warnings));
    dialog->close();
  }

  // The English headings of the slice list are longer than the Chinese ones: none is cut.
  void sliceHeadingsAreWholeInEnglish() {
    {
      // The inner block ends the fixture before the language is set below; its destructor resets
      // the language and would undo that.
      EditorFixture f(kLangEnglish);
      f.dlg->resize(1100, 720);
      // Lets the resize and the layout take effect before the widths are read.
      QCoreApplication::processEvents();
      QHeaderView* header = f.dlg->SliceTable()->horizontalHeader();
      for (int c = 0; c < header->count(); ++c) {
        // The size hint is the width a heading needs to be shown whole.
        QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                 qPrintable(f.dlg->SliceTable()->horizontalHeaderItem(c)->text()));
      }
    }
    SetThreadLanguage(kLangChinese);
  }

  // The new slice starts at 10:00, exactly where the first one ends. Touching slices are accepted.
  void addedSliceWaitsForTheSavePrompt() {
    EditorFixture f;
    f.Select(0);
    f.AddSlice(QTime(10, 0, 0), QTime(10, 30, 0));
    QVERIFY(f.boxes->Texts().empty());
    QCOMPARE(f.dlg->Working().size(), size_t(2));
    QVERIFY(f.dlg->Modified());
    QCOMPARE(f.a->SliceCount(), size_t(1));  // nothing reached the strategy yet
    // The answer is queued before the call that asks, because the scripted box replies at once.
    f.boxes->Answer(IDYES);
    f.dlg->OnSave();
    QCOMPARE(f.boxes->Texts().back(), std::string("是否保存对SH600000 的修改？"));
    QCOMPARE(f.a->SliceCount(), size_t(2));
    QVERIFY(!f.dlg->Modified());
    // A refused slice shows its message and adds nothing.
    f.AddSlice(QTime(9, 59, 59), QTime(10, 20, 0));
    // 09:59:59 is one second inside the first slice, and the end at 10:20 falls into the one just
    // saved.
    QCOMPARE(f.boxes->Texts().back(), LoadText(kTextSliceOverlaps));
    QCOMPARE(f.dlg->Working().size(), size_t(2));
  }

  // The three settings are cap, time and size, in that order. They follow the same path as slices:
  // edited in the controls, checked on save, then written to the strategy.
  void childOrderSettingsAreSavedWithTheSlicesAndCheckedFirst() {
    EditorFixture f;
    f.a->SetChildOrders({20, 0, 0});
    // Going to row 1 and back makes the editor load the settings just given to the first strategy.
    f.Select(1);
    f.Select(0);
    QCOMPARE(f.Get<QLineEdit>(kChildOrderCapEdit)->text(), QString("20"));
    // A setting of zero is shown as an empty field, and an empty field is saved as zero.
    QCOMPARE(f.Get<QLineEdit>(kChildOrderTimeEdit)->text(), QString());
    // Out of range: the box says so and nothing reaches the strategy.
    QTest::keyClicks(f.Get<QLineEdit>(kChildOrderTimeEdit), "51");
    QVERIFY(f.dlg->Modified());
    f.boxes->Answer(IDYES);
    f.dlg->OnSave();
    QCOMPARE(f.boxes->Texts().back(), LoadText(kTextChildOrderVariationRange));
    // The refusal leaves all three values as they were, including the cap, which was valid.
    QCOMPARE(f.a->ChildOrders(), (ChildOrderSettings{20, 0, 0}));
    QVERIFY(f.dlg->Modified());
    // Key clicks add to what is there: without this, 30 would be typed behind the refused 51.
    f.Get<QLineEdit>(kChildOrderTimeEdit)->clear();
    QTest::keyClicks(f.Get<QLineEdit>(kChildOrderTimeEdit), "30");
    QTest::keyClicks(f.Get<QLineEdit>(kChildOrderSizeEdit), "10");
    // The preview shows the settings as edited, before they are saved.
    const SchedulePreview varied = f.dlg->PreviewOfCurrent();
    f.boxes->Answer(IDYES);
    f.dlg->OnSave();
    QCOMPARE(f.a->ChildOrders(), (ChildOrderSettings{20, 30, 10}));
    QVERIFY(!f.dlg->Modified());
    const SchedulePreview saved = f.dlg->PreviewOfCurrent();
    QCOMPARE(saved.orders.size(), varied.orders.size());
    // Equal times before and after the save show that the variation repeats for the same settings.
    // A preview that drew new offsets each time would fail here.
    for (size_t i = 0; i < saved.orders.size(); ++i) QCOMPARE(saved.orders[i].due, varied.orders[i].due);
    // Only the strategy that had them changed.
    QCOMPARE(f.b->ChildOrders(), ChildOrderSettings{});
  }

  void answeringNoDiscardsAndARefusedSaveKeepsTheSelection() {
    EditorFixture f;
    f.Select(0);
    f.AddSlice(QTime(10, 0, 0), QTime(10, 30, 0));
    // No drops the edits and lets the selection move on; the strategy keeps its one slice.
    f.boxes->Answer(IDNO);
    f.Select(1);
    QCOMPARE(f.dlg->Current(), f.b);
    QCOMPARE(f.a->SliceCount(), size_t(1));
    // A limit slice without order price: Yes to the prompt is refused with 458, the selection stays.
    f.Select(0);
    f.Get<QComboBox>(kEditorPriceType)->setCurrentIndex(kEditorPriceLimit);
    // The index was set in code, so the handler is called by hand to switch the entry controls.
    f.dlg->OnPriceTypeChanged();
    f.Get<QLineEdit>(kEditorOrderPrice)->setText("10.5");
    f.AddSlice(QTime(10, 0, 0), QTime(10, 30, 0));
    QCOMPARE(f.dlg->Working().size(), size_t(2));
    // Row 1 is the slice just added, still only in the working copy.
    f.dlg->OpenCellEditor(1, kColOrderPrice);
    QVERIFY(f.dlg->CellEdit()->isVisible());
    f.dlg->CellEdit()->setText("");
    f.dlg->CommitEditBox();
    QCOMPARE(f.boxes->Texts().back(), LoadText(kTextLimitOrderPriceMissing));  // the in-place edit refuses it too
    f.dlg->OpenCellEditor(1, kColPriceType);
    // The way round through market price builds what the edit box refused: the change to market
    // drops the order price, and the change back to limit does not restore it.
    f.dlg->CommitDropList(kEditorPriceMarket);
    // Choosing market price in the cell also fills in a market order type.
    QCOMPARE(f.dlg->Working()[1].marketTypeName, std::string("最优五档成交剩余转撤销"));
    f.dlg->OpenCellEditor(1, kColPriceType);
    f.dlg->CommitDropList(kEditorPriceLimit);  // a limit slice whose order price is now none
    // Yes asks for a save, which then fails its check. The editor has to go back to row 0, or the
    // table would show one strategy and the controls another.
    f.boxes->Answer(IDYES);
    f.Select(1);
    QCOMPARE(f.boxes->Texts().back(), LoadText(kTextLimitOrderPriceMissing));
    QCOMPARE(f.dlg->Current(), f.a);
    QCOMPARE(f.dlg->SelectedRow(), 0);
    // The edits are kept, so the user can correct the slice.
    QVERIFY(f.dlg->Modified());
  }

  // The order of the slices is checked when saving and not when a cell is edited, so a user can
  // pass through a wrong order while moving several times.
  void disorderedSlicesAskBeforeSaving() {
    EditorFixture f;
    f.Select(0);
    f.AddSlice(QTime(10, 0, 0), QTime(10, 30, 0));
    f.dlg->OpenCellEditor(1, kColStart);
    QVERIFY(f.dlg->CellTime()->isVisible());
    QCOMPARE(f.dlg->CellTime()->time(), QTime(10, 0, 0));  // opens on the cell's time
    // Moves the second slice to 09:00 to 10:30, ahead of and across the first one at 09:30.
    f.dlg->CellTime()->setTime(QTime(9, 0, 0));
    f.dlg->CommitTimePicker();
    QCOMPARE(TimeText(f.dlg->Working()[1].start), std::string("09:00:00"));
    // Yes answers the question about abandoning the changes, so it throws the edits away.
    f.boxes->Answer(IDYES);
    f.dlg->OnSave();
    QCOMPARE(f.boxes->Texts().back(), LoadText(kTextWrongTimeAbandonChanges));
    QCOMPARE(f.dlg->Working().size(), size_t(1));  // restored from the strategy
    QVERIFY(!f.dlg->Modified());
    // The noon break cannot be set in place.
    f.dlg->OpenCellEditor(0, kColEnd);
    f.dlg->CellTime()->setTime(QTime(12, 0, 0));
    f.dlg->CommitTimePicker();
    // Unlike the order of slices, this is refused as soon as the cell is committed.
    QCOMPARE(f.boxes->Texts().back(), LoadText(kTextTimeInNoonBreak));
  }

  // The estimate follows the text while it is typed. The check for multiples of 100 comes with the
  // commit.
  void inPlaceVolumeEditShowsTheEstimateBox() {
    EditorFixture f;
    f.Select(0);
    f.dlg->OpenCellEditor(0, kColSingle);
    f.dlg->CellEdit()->setText("200");
    QVERIFY(f.dlg->EstimateBox()->isVisible());
    // 1000 shares by 200 make 5 orders, and 30 minutes are 1800 seconds, so one order every 360
    // seconds.
    QCOMPARE(f.dlg->EstimateBox()->toPlainText(), QString("预计笔数：5\n预计360.00秒下1笔"));
    f.dlg->CellEdit()->setText("0");
    // A volume of zero allows no estimate, so the box is hidden.
    QVERIFY(!f.dlg->EstimateBox()->isVisible());
    f.dlg->CellEdit()->setText("150");
    f.dlg->CommitEditBox();
    QCOMPARE(f.boxes->Texts().back(), std::string("每笔数量非100的整数倍！"));
    // The refused 150 leaves the old volume in the working copy.
    QCOMPARE(f.dlg->Working()[0].orderVolume, 100);
    f.dlg->OpenCellEditor(0, kColSingle);
    f.dlg->CellEdit()->setText("200");
    // Return commits the cell just as CommitEditBox does.
    QTest::keyClick(f.dlg->CellEdit(), Qt::Key_Return);
    QCOMPARE(f.dlg->Working()[0].orderVolume, 200);
    QVERIFY(f.dlg->Modified());
  }

  // Walks through the refusals first and then the same deletions with the strategy stopped. The
  // order matters, as the later steps shorten the list.
  void deleteAndClearRespectRunningStrategies() {
    EditorFixture f;
    f.Select(0);
    // Slices: no hit row, the total row, then a real row.
    f.dlg->OnDeleteSlice();
    QCOMPARE(f.boxes->Texts().back(), LoadText(kTextSelectSliceToDelete));
    f.dlg->SliceTable()->setCurrentCell(1, 0);
    // The slice to delete is taken from the hit row, so it is set together with the current cell.
    // With one slice, row 1 is the total row.
    f.dlg->SetHitRow(1);
    f.dlg->OnDeleteSlice();
    QCOMPARE(f.boxes->Texts().back(), LoadText(kTextTotalRowNoDelete));
    // The running strategy is b while the editor shows a. One running strategy in the list is
    // enough to refuse a change to another one's slices.
    f.b->m_state = kStateRunning;
    f.b->PublishPicture();  // as the start command does
    f.dlg->SliceTable()->setCurrentCell(0, 0);
    f.dlg->SetHitRow(0);
    f.dlg->OnDeleteSlice();
    QCOMPARE(f.boxes->Texts().back(), LoadText(kTextStrategyRunningNoModify));
    // Deleting the running strategy: Yes, then 163, and it stays.
    f.Select(1);
    f.dlg->StrategyTable()->setCurrentCell(1, 0);
    f.boxes->Answer(IDYES);
    f.dlg->OnDeleteStrategy();
    // The confirmation comes before the refusal, so the running check is made after the user has
    // said yes.
    QCOMPARE(f.boxes->Texts()[f.boxes->Texts().size() - 2], std::string("是否确认删除策略:SZ000001"));
    QCOMPARE(f.boxes->Texts().back(), LoadText(kTextStrategyRunningNoDelete));
    QCOMPARE(f.list.Size(), size_t(2));
    f.dlg->OnClearAll();
    QCOMPARE(f.boxes->Texts().back(), LoadText(kTextStrategyRunningNoClear));
    // Clearing is all or nothing: the stopped strategy stays as well.
    QCOMPARE(f.list.Size(), size_t(2));
    // Stopped: the delete goes through, and the list keeps no reference of the deleted strategy
    // while the strategy object itself lives on for whoever still holds it.
    f.b->m_state = kStateManualStop;
    f.b->PublishPicture();
    f.dlg->StrategyTable()->setCurrentCell(1, 0);
    f.boxes->Answer(IDYES);
    f.dlg->OnDeleteStrategy();
    QCOMPARE(f.list.Size(), size_t(1));
    // The selection moves to the strategy that is left.
    QCOMPARE(f.dlg->Current(), f.a);
    QCOMPARE(f.b->m_code, std::string("SZ000001"));
    f.boxes->Answer(IDYES);
    f.dlg->OnClearAll();
    QCOMPARE(f.list.Size(), size_t(0));
    // The working copy and the table are emptied together with the list, so no slice of a deleted
    // strategy can be edited.
    QVERIFY(f.dlg->Working().empty());
    QCOMPARE(f.dlg->StrategyTable()->rowCount(), 0);
  }

  void importReportsBadLinesAndKeepsTheGoodOnes() {
    EditorFixture f;
    const QString path = f.dir.filePath("import.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two touching slices of strategy 7 and one line of strategy 8, whose total "abc" is not a
    // number.
    const std::string content =
        LoadText(kTextStrategyFileHeader) + "\r\n" +
        "7,,09:30:00,10:00:00,1000,100,最新价,0,5,0,0,0,0,买入,,0\r\n" +
        "7,,10:00:00,10:30:00,1000,100,最新价,0,5,0,0,0,0,买入,,0\r\n" +
        "8,,09:30:00,10:00:00,abc,100,最新价,0,5,0,0,0,0,买入,,0\r\n";
    // The strategy file is GBK, while the literals here are UTF-8.
    file.write(QByteArray::fromStdString(Utf8ToGbk(content)));
    file.close();
    // The import needs codes: field 1 is the code.
    QFile fix(path);
    QVERIFY(fix.open(QIODevice::ReadWrite));
    QByteArray bytes = fix.readAll();
    // Works on raw bytes: the second byte of a GBK character is 0x40 or higher, so no digit or
    // comma can be half of one.
    bytes.replace("7,,", "7,SH600036,").replace("8,,", "8,SZ000002,");
    // Empties the file and brings the position, which the read left at the end, back to the start.
    fix.resize(0);
    fix.write(bytes);
    fix.close();
    f.files.Answer(path.toStdString());
    // Answers any box that has no queued answer.
    f.boxes->SetFallback(IDOK);
    f.dlg->OnImport();
    QCOMPARE(f.files.titles.back(), std::string("请选择策略文件"));
    // The line that failed is reported once, in one window with its number and reason, beside the
    // summary; no box contradicts it.
    QVERIFY(f.boxes->Texts().empty());
    auto* report = f.dlg->findChild<QDialog*>(kImportReport);
    QVERIFY(report != nullptr);
    // The counts are lines, not strategies: both good lines belong to strategy 7.
    QCOMPARE(report->findChild<QLabel*>(kImportReportSummary)->text(), QString("导入策略：成功2条，失败1条"));
    auto* lines = report->findChild<QListWidget*>(kImportReportLines);
    QCOMPARE(lines->count(), 1);
    QVERIFY2(lines->item(0)->text().startsWith("第4行：策略号【8】"), qPrintable(lines->item(0)->text()));
    report->close();
    StrategyPtr s7 = f.list.Find(7);
    QVERIFY(s7 != nullptr);
    // Lines with the same number are gathered as slices of one strategy.
    QCOMPARE(s7->SliceCount(), size_t(2));
    QCOMPARE(f.dlg->StrategyTable()->rowCount(), int(f.list.Size()));
    // After an import the first strategy of the list is the current one.
    QCOMPARE(f.dlg->Current(), f.list.All().front());
    // The strategies were saved to the default file.
    QVERIFY(QFile::exists(f.dir.filePath("strategy.csv")));
    // Export asks for the scratch file name and reports success.
    f.files.Answer(f.dir.filePath("out.csv").toStdString());
    f.dlg->OnExport();
    QCOMPARE(f.files.lastDefaultName, std::string("strategytemp.csv"));
    QCOMPARE(f.boxes->Texts().back(), LoadText(kTextExportSucceeded));
    QVERIFY(QFile::exists(f.dir.filePath("out.csv")));
  }

  void closeSavesEveryStrategyOrStaysOpen() {
    EditorFixture f;
    f.Select(0);
    f.AddSlice(QTime(10, 0, 0), QTime(10, 30, 0));
    // Builds the same disorder as disorderedSlicesAskBeforeSaving: the second slice now starts
    // before the first.
    f.dlg->OpenCellEditor(1, kColStart);
    f.dlg->CellTime()->setTime(QTime(9, 0, 0));
    f.dlg->CommitTimePicker();
    f.boxes->Answer(IDNO);  // 167: do not abandon
    QVERIFY(!f.dlg->OnClose());
    QVERIFY(f.dlg->isVisible());
    // Escape closes a plain QDialog. Here it must not get round the save.
    QTest::keyClick(f.dlg.get(), Qt::Key_Escape);
    QVERIFY(f.dlg->isVisible());
    f.boxes->Answer(IDYES);  // abandon the disordered edits
    // Once the edits are abandoned the close goes through and writes the file.
    QVERIFY(f.dlg->OnClose());
    QVERIFY(QFile::exists(f.dir.filePath("strategy.csv")));
    // The strategy keeps its single saved slice; the added one went with the abandoned edits.
    QCOMPARE(f.a->SliceCount(), size_t(1));
  }

  void addStrategyAppendsAndSelectsIt() {
    EditorFixture f;
    // Takes the place of the add dialog, which would wait for input. Returning true stands for OK,
    // with the code and note as its results.
    f.dlg->SetAddStrategyRunner([](QWidget*, std::string* code, std::string* note) {
      *code = "SZH00700";
      note->clear();
      return true;
    });
    f.dlg->OnAddStrategy();
    QCOMPARE(f.list.Size(), size_t(3));
    QCOMPARE(f.dlg->Current()->m_code, std::string("SZH00700"));
    // One above the 2 that the fixture set as the highest number.
    QCOMPARE(f.dlg->Current()->m_strategyId, 3);
    QCOMPARE(f.dlg->SelectedRow(), 2);
    // A new strategy starts without slices.
    QVERIFY(f.dlg->Working().empty());
    // Connect codes allow three price types only.
    f.Get<QRadioButton>(kEditorBuy)->setChecked(true);
    f.dlg->OnDirectionClicked(kDirBuy);
    // Index 1 is not one of the price types a connect code may use, so adding the slice is
    // refused.
    f.Get<QComboBox>(kEditorPriceType)->setCurrentIndex(1);
    f.AddSlice(QTime(9, 30, 0), QTime(10, 0, 0));
    QCOMPARE(f.boxes->Texts().back(), LoadText(kTextConnectPriceTypesOnly));
  }

  // Each price type shows its own set of fields, and the security decides about some of them. The
  // handler is called after each change of the index.
  void priceTypeShowsTheRightEntryControls() {
    EditorFixture f;
    f.dlg->OnPriceTypeChanged();
    // Without a strategy there is no security to choose the fields for.
    QCOMPARE(f.boxes->Texts().back(), LoadText(kTextSelectStrategyBeforePriceType));
    f.Select(0);
    auto* type = f.Get<QComboBox>(kEditorPriceType);
    type->setCurrentIndex(kEditorPriceMarket);
    f.dlg->OnPriceTypeChanged();
    QVERIFY(f.Get<QComboBox>(kEditorMarketType)->isVisible());
    QVERIFY(!f.Get<QLineEdit>(kEditorOptimize)->isVisible());
    QVERIFY(!f.Get<QLineEdit>(kEditorLimitPrice)->isVisible());  // Shanghai, not STAR
    type->setCurrentIndex(kEditorPriceLimit);
    f.dlg->OnPriceTypeChanged();
    // A limit order needs its own price, so the order price is open and the separate limit price
    // is hidden.
    QVERIFY(f.Get<QLineEdit>(kEditorOrderPrice)->isEnabled());
    QVERIFY(!f.Get<QComboBox>(kEditorMarketType)->isVisible());
    QVERIFY(!f.Get<QLineEdit>(kEditorLimitPrice)->isVisible());
    type->setCurrentIndex(0);
    f.dlg->OnPriceTypeChanged();
    // The other way round from a limit order: the order price is closed and the limit price is
    // offered.
    QVERIFY(!f.Get<QLineEdit>(kEditorOrderPrice)->isEnabled());
    QVERIFY(f.Get<QLineEdit>(kEditorLimitPrice)->isVisible());
    // The live estimate follows the entry fields.
    f.Get<QLineEdit>(kEditorSingle)->setText("300");
    f.Get<QLineEdit>(kEditorTotal)->setText("1000");
    // 1000 by 300 gives 3 orders, and the 100 left over join the last one, making 400. 1800
    // seconds over 3 orders is 600 each.
    QCOMPARE(f.dlg->Estimate()->text(), QString("预计笔数：3\n预计600.00秒下1笔\n最后一笔400股"));
  }

  // Typing a total over the per-order volume passes through totals below it: no box steals a
  // keystroke; the refusal reads in the estimate while typing and comes as a box once committed.
  void volumeChecksWaitForTheCommit() {
    EditorFixture f;
    f.Select(0);
    // A widget gets the keyboard focus only in an active window, and the case depends on focus.
    f.dlg->activateWindow();
    (void)QTest::qWaitForWindowActive(f.dlg.get());
    auto* total = f.Get<QLineEdit>(kEditorTotal);
    auto* single = f.Get<QLineEdit>(kEditorSingle);
    // With 100 per order, the totals 1 and 10 on the way to 1000 are too small.
    single->setText("100");
    total->setFocus();
    total->clear();
    // Drops earlier boxes, so the comparison of the whole list below counts from here.
    f.boxes->Clear();
    QTest::keyClicks(total, "1000");
    QCOMPARE(total->text(), QString("1000"));
    QVERIFY(f.boxes->Texts().empty());
    // Three steps back, 100, 10 and 1; the last two are below the volume per order.
    QTest::keyClick(total, Qt::Key_Backspace);
    QTest::keyClick(total, Qt::Key_Backspace);
    QTest::keyClick(total, Qt::Key_Backspace);
    QCOMPARE(total->text(), QString("1"));
    QVERIFY(f.boxes->Texts().empty());
    QCOMPARE(f.dlg->Estimate()->text(), QString("每笔数量不能大于片内总量1！"));
    // Committed (Enter moves on): the box, once.
    QTest::keyClick(total, Qt::Key_Return);
    // Compares the whole list, so a second box from the same Return would fail the case.
    QCOMPARE(f.boxes->Texts(), std::vector<std::string>{"每笔数量不能大于片内总量1！"});
    // The refused value stays in the field for the user to correct.
    QCOMPARE(total->text(), QString("1"));
  }

  void addStrategyDialogGivesTheChildOrderSettings() {
    auto boxes = std::make_shared<ScriptedMessageBoxService>();
    InstallMessageBoxService(boxes);
    SetThreadLanguage(kLangChinese);
    Store store;
    store.m_securities.Insert(Security('1', "600000", "浦发银行"));
    AddStrategyDialog dlg(&store, false);
    dlg.show();
    QTest::keyClicks(dlg.CodeEdit(), "600000");
    // A cap of 101 is out of range, though the code itself is found.
    QTest::keyClicks(dlg.findChild<QLineEdit*>(kChildOrderCapEdit), "101");
    dlg.OnOK();
    QCOMPARE(boxes->Texts().back(), LoadText(kTextChildOrderCapRange));
    // Rejected is also the result of a dialog that has not been closed, so this shows that OK did
    // not accept it.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    dlg.findChild<QLineEdit*>(kChildOrderCapEdit)->setText("15");
    dlg.findChild<QLineEdit*>(kChildOrderSizeEdit)->setText("50");
    dlg.OnOK();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The time field was left empty and comes back as 0.
    QCOMPARE(dlg.ChildOrders(), (ChildOrderSettings{15, 0, 50}));
  }

  // Covers a code found once, a code found on two exchanges, and codes the list does not hold.
  void addStrategyDialogLooksTheCodeUp() {
    auto boxes = std::make_shared<ScriptedMessageBoxService>();
    InstallMessageBoxService(boxes);
    SetThreadLanguage(kLangChinese);
    Store store;
    store.m_securities.Insert(Security('1', "600000", "浦发银行"));
    // The same code stands for an index on one exchange and a share on the other, so the code
    // alone cannot choose.
    store.m_securities.Insert(Security('1', "000001", "上证指数"));
    store.m_securities.Insert(Security('2', "000001", "平安银行"));
    {
      AddStrategyDialog dlg(&store, false);
      dlg.show();
      QTest::keyClicks(dlg.CodeEdit(), "600000");
      QCOMPARE(dlg.NameLabel()->text(), QString("浦发银行"));
      // Market 1 is Shanghai and leads to the prefix SH in the finished code.
      QCOMPARE(dlg.MarketList()->currentIndex(), 1);
      dlg.OnOK();
      QCOMPARE(dlg.result(), int(QDialog::Accepted));
      QCOMPARE(dlg.Code(), std::string("SH600000"));
    }
    {
      AddStrategyDialog dlg(&store, false);
      dlg.show();
      dlg.CodeEdit()->setText("000001");
      QVERIFY(dlg.DropList()->isVisible());
      // Two hits open a list instead of taking the first.
      QCOMPARE(dlg.DropList()->count(), 2);
      // The second row is the Shenzhen share. Applying it sets the name and the market together.
      dlg.DropList()->setCurrentRow(1);
      dlg.ApplyDropList();
      QVERIFY(!dlg.DropList()->isVisible());
      QCOMPARE(dlg.NameLabel()->text(), QString("平安银行"));
      QCOMPARE(dlg.MarketList()->currentIndex(), 2);
    }
    {
      AddStrategyDialog dlg(&store, false);
      dlg.show();
      dlg.CodeEdit()->setText("600999");
      QCOMPARE(dlg.NameLabel()->text(), QString("无此证券"));
      // An unknown code leaves the list on an entry that OK does not accept, so the user has to
      // choose a market.
      QCOMPARE(dlg.MarketList()->currentIndex(), 4);
      dlg.OnOK();
      QCOMPARE(boxes->Texts().back(), LoadText(kTextChooseMarket));
      // Four digits are refused for the code itself, before the market matters.
      dlg.CodeEdit()->setText("6009");
      dlg.OnOK();
      QCOMPARE(boxes->Texts().back(), LoadText(kTextEnterStockCode));
      // Five digits: a connect code, accepted with 深圳 only.
      dlg.CodeEdit()->setText("00700");
      dlg.MarketList()->setCurrentIndex(1);
      dlg.OnOK();
      QCOMPARE(boxes->Texts().back(), LoadText(kTextChooseMarket));
      dlg.MarketList()->setCurrentIndex(2);
      dlg.OnOK();
      // The prefix is SZH and not SZ, which keeps connect codes apart from Shenzhen shares.
      QCOMPARE(dlg.Code(), std::string("SZH00700"));
    }
    SetThreadLanguage(0);
  }

  void oneKeyDialogChecksAndRemembers() {
    auto boxes = std::make_shared<ScriptedMessageBoxService>();
    InstallMessageBoxService(boxes);
    SetThreadLanguage(kLangChinese);
    // Lives outside both dialogs and carries the settings from the first to the second.
    OneKeySettingsMemory memory;
    {
      OneKeyDialog dlg(memory);
      QCOMPARE(dlg.PriceTypeList()->count(), 12);  // 限价 is not offered
      QCOMPARE(dlg.OrderSecondsEdit()->text(), QString("5"));
      dlg.OrderSecondsEdit()->setText("0");
      dlg.OnOK();
      QCOMPARE(boxes->Texts().back(), std::string("报单间隔秒数不得小于1秒"));
      // The order interval has to be valid before the check of the cancel interval can be reached.
      dlg.OrderSecondsEdit()->setText("2");
      // One second below the minimum of 3; the next attempt uses the minimum itself.
      dlg.CancelSecondsEdit()->setText("2");
      dlg.OnOK();
      QCOMPARE(boxes->Texts().back(), std::string("撤单间隔秒数不得小于3秒"));
      QCOMPARE(dlg.result(), int(QDialog::Rejected));
      dlg.CancelSecondsEdit()->setText("3");
      dlg.VolumeEdit()->setText("500");
      dlg.PriceTypeList()->setCurrentIndex(kEditorPriceMarket);
      // An accepted OK writes the settings to the memory.
      dlg.OnOK();
      QCOMPARE(dlg.result(), int(QDialog::Accepted));
      QCOMPARE(dlg.Values().priceTypeName, std::string("市价"));
    }
    // A new dialog on the same memory has to show the accepted values instead of the defaults,
    // such as 2 seconds where the first one opened with 5.
    OneKeyDialog again(memory);
    QCOMPARE(again.PriceTypeList()->currentIndex(), kEditorPriceMarket);
    QCOMPARE(again.OrderSecondsEdit()->text(), QString("2"));
    QCOMPARE(again.CancelSecondsEdit()->text(), QString("3"));
    QCOMPARE(again.VolumeEdit()->text(), QString("500"));
    SetThreadLanguage(0);
  }
};

// Registers the class with the UI test runner. As Q_OBJECT is used in a .cpp file, the generated
// .moc has to be included below it.
TWAP_UI_TEST(EditorDialogsTest);

}  // namespace twap::testing

#include "editor_dialogs_test.moc"
