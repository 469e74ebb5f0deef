// StrategyEditorDialog, the strategy parameter editor: creates and deletes strategies of the main
// window's list and builds the time slices of each in a private working copy. Nothing reaches a
// strategy until the save prompt is confirmed; closing saves every strategy to the default
// strategy file. Also imports and exports strategy files and edits slice cells in place.
//
// The rules (checks, estimate, commits) live in strategy/slice_entry_rules; this class holds the
// controls and the working copy. Message boxes go through the installed MessageBoxService and the
// file dialogs through a FileDialogs object, so tests answer both. GUI thread only. The strategy
// list and the file state belong to the caller and must outlive the dialog.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/schedule_preview.h"
#include "strategy/slice_entry_rules.h"
#include "strategy/strategy_file.h"
#include "strategy/strategy_list.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimeEdit;

namespace twap {

class AccountBook;

class AmountLineEdit;
class ChildOrderFields;
class FileDialogs;

class StrategyEditorDialog final : public QDialog {
  Q_OBJECT
 public:
  // Runs the add-strategy dialog: returns true on OK with the code and the note.
  using AddStrategyRunner = std::function<bool(QWidget* parent, std::string* code, std::string* note)>;

  // `store` gives the securities' names and facts; null for an editor without a connection.
  StrategyEditorDialog(const AccountBook* store, StrategyList& strategies, bool creditMode, StrategyFileState* fileState, WindowHandle mainWnd,
                   FileDialogs* files, QWidget* parent = nullptr);
  ~StrategyEditorDialog() override;

  void SetAddStrategyRunner(AddStrategyRunner runner) { m_addRunner = std::move(runner); }

  // ---- Commands (the controls call them; tests too) ----
  void OnSelectStrategy(int row, bool rightClick = false);
  void OnDirectionClicked(char direction);
  void OnPriceTypeChanged();
  void OnCancelModeChanged();
  // The live estimate of the volume fields; kShow also shows a refusal in a box (a committed value).
  enum class RefusalBox { kQuiet, kShow };
  void RefreshEstimate(RefusalBox box = RefusalBox::kQuiet);
  void OnAddStrategy();
  void OnDeleteStrategy();
  void OnClearAll();
  void OnImport();
  void OnExport();
  void OnSave();
  // Opens the schedule preview of the current strategy's working copy (message 206 without one).
  void OnSchedulePreview();
  // Returns true when the dialog ended.
  bool OnClose();
  void OnAddSlice();
  void OnDeleteSlice();
  void SetHitRow(int row);
  // Opens the in-place editor of a cell (double click).
  void OpenCellEditor(int row, int column);
  void CommitEditBox();
  void CommitTimePicker();
  void CommitDropList(int index);
  // The save prompt; returns with the modified flag as it is afterwards.
  void SavePrompt();

  // ---- State for the views and the tests ----
  const std::vector<TimeSlice>& Working() const { return m_working; }
  // What a start now would make of the current strategy's working copy.
  SchedulePreview PreviewOfCurrent() const;
  bool Modified() const { return m_modified; }
  StrategyPtr Current() const { return m_current; }
  int SelectedRow() const { return m_selectedRow; }
  int HitRow() const { return m_hitRow; }
  QTableWidget* StrategyTable() const { return m_strategyTable; }
  QTableWidget* SliceTable() const { return m_sliceTable; }
  QLabel* Estimate() const { return m_estimate; }
  // The current strategy's child-order settings as edited (committed with its slices).
  ChildOrderFields* ChildOrders() const { return m_childOrders; }
  QLineEdit* CellEdit() const { return m_cellEdit; }
  QComboBox* CellList() const { return m_cellList; }
  QTimeEdit* CellTime() const { return m_cellTime; }
  QPlainTextEdit* EstimateBox() const { return m_estimateBox; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void reject() override {}  // Escape never closes the editor
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // The steps of BuildControls.
  struct SliceFieldExtras {
    QLabel* protectLabel = nullptr;
    QLabel* percent = nullptr;
  };
  void BuildTables();
  void BuildDirectionButtons();
  SliceFieldExtras BuildSliceFields();
  QGridLayout* LayOutSliceEntry(const SliceFieldExtras& extras);
  QHBoxLayout* BuildCommandRow();
  void BuildCellEditors();
  void ConnectFields();
  void FillStrategyList();
  void FillSliceList();
  void ApplyColumnWidths();
  void SetDirectionButtons(char direction);
  char CheckedDirection() const;
  void MakeCurrent(const StrategyPtr& s, bool setDirection);
  void ReloadWorking();
  bool AnyRunning() const;
  SecurityFacts Facts() const;
  void RefreshEstimateBox();
  void HideCellEditors();
  // The choices of a list cell: price types, optimisation modes, cancel modes, market types, gate.
  void FillCellList(int column);
  void SaveAllToDefaultFile();
  // The start's funds and sellable-shares check for the current strategy as edited (its whole plan),
  // shown by the schedule preview.
  std::vector<std::string> FundsCheckWarnings() const;
  int64_t PickerTicks(const QTimeEdit* edit) const;

  const AccountBook* m_store;
  StrategyList& m_strategies;
  bool m_credit;
  StrategyFileState* m_fileState;
  WindowHandle m_mainWnd;
  FileDialogs* m_files;
  AddStrategyRunner m_addRunner;

  int m_selectedRow = -1;
  bool m_modified = false;
  StrategyPtr m_current;
  std::vector<TimeSlice> m_working;
  int m_hitRow = -1;
  int m_hitColumn = -1;
  bool m_ended = false;

  QTableWidget* m_strategyTable = nullptr;
  QTableWidget* m_sliceTable = nullptr;
  QButtonGroup* m_directions = nullptr;
  QRadioButton* m_buy = nullptr;
  QRadioButton* m_sell = nullptr;
  QRadioButton* m_creditBuy = nullptr;
  QRadioButton* m_creditSell = nullptr;
  QTimeEdit* m_start = nullptr;
  QTimeEdit* m_end = nullptr;
  QLineEdit* m_total = nullptr;
  QLineEdit* m_single = nullptr;
  QComboBox* m_priceType = nullptr;
  QLabel* m_marketLabel = nullptr;
  QComboBox* m_marketType = nullptr;
  QLabel* m_orderPriceLabel = nullptr;
  AmountLineEdit* m_orderPrice = nullptr;
  QLabel* m_optimizeLabel = nullptr;
  QLineEdit* m_optimize = nullptr;
  QComboBox* m_optimizeUnit = nullptr;
  QLineEdit* m_protectRatio = nullptr;
  QComboBox* m_cancelMode = nullptr;
  QLabel* m_limitLabel = nullptr;
  AmountLineEdit* m_limitPrice = nullptr;
  QLineEdit* m_cancelSeconds = nullptr;
  QCheckBox* m_risingGate = nullptr;
  QLabel* m_estimate = nullptr;
  ChildOrderFields* m_childOrders = nullptr;
  // The settings the add-strategy dialog gave its last strategy.
  ChildOrderSettings m_addedChildOrders;
  QLineEdit* m_cellEdit = nullptr;
  QComboBox* m_cellList = nullptr;
  QTimeEdit* m_cellTime = nullptr;
  QPlainTextEdit* m_estimateBox = nullptr;
};

}  // namespace twap
