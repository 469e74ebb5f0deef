// ExportDialog, the export of the day's orders, trades and positions to a CSV file chosen by the
// operator: a save-file dialog with the default name, then the writer and its success or failure
// box. The dialog stays open after an export.
//
// GUI thread only. The main window passes its strategy list and its "only strategy codes" option;
// tests replace the file chooser.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "app/data_export.h"

class QPushButton;

namespace twap {

class AccountBook;

class StrategyList;

class ExportDialog final : public QDialog {
  Q_OBJECT
 public:
  // `onlyStrategy` is read at every export (the main window's check box 1085).
  // `store` and `strategies` must outlive the dialog.
  ExportDialog(AccountBook& store, const StrategyList& strategies, std::function<bool()> onlyStrategy,
               QWidget* parent = nullptr);

  // Chooses the output path for a default file name; empty for Cancel.
  using PathChooser = std::function<std::string(const std::string& defaultName)>;
  void SetPathChooser(PathChooser chooser) { m_choose = std::move(chooser); }

  // Runs one export as its button does.
  void Export(ExportKind kind);
  QPushButton* Button(ExportKind kind) const;

 private:
  AccountBook& m_store;
  const StrategyList& m_strategies;
  std::function<bool()> m_onlyStrategy;
  PathChooser m_choose;
  QPushButton* m_buttons[3] = {nullptr, nullptr, nullptr};
};

}  // namespace twap
