// How the main window opens the operator dialogs that live in their own modules (parameter
// editor, one-key settings, data export, manual order ticket, strategy order cancel, transfer).
//
// Each module fills its entry once at start-up (before the main window opens); an entry left empty
// makes its button show that the function is not available. Modeless dialogs come back with the
// handle the main window forwards their messages to; the main window owns them (Qt parent) and
// destroys the previous instance before opening a new one.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <functional>

#include "engine/desk.h"
#include "platform/messages.h"
#include "strategy/one_key_rules.h"
#include "strategy/strategy_file.h"

namespace twap {

class MainWindow;

struct OpenedDialog {
  QDialog* dialog = nullptr;  // parented to the main window, shown by the hook
  WindowHandle handle;        // where the main window forwards the dialog's messages (may be empty)
};

struct OperatorDialogHooks {
  // 1010: runs the parameter editor modally over the desk's strategies (`fileState`: the state of
  // the default strategy file, may be null).
  std::function<void(MainWindow& main, Desk& desk, StrategyFileState* fileState)> runEditor;
  // F1 / 1018 with the one-key mode on: asks the settings, offering those `memory` remembers and
  // remembering the accepted ones; false when cancelled.
  std::function<bool(MainWindow& main, OneKeySettingsMemory& memory, OneKeySettings* settings)> askOneKey;
  // 1120: runs the export dialog modally.
  std::function<void(MainWindow& main, Desk& desk)> runExport;
  // 1029 (hk false) and 1030 (hk true).
  std::function<OpenedDialog(MainWindow& main, bool hk)> openTicket;
  // 1031.
  std::function<OpenedDialog(MainWindow& main, Desk& desk)> openStrategyCancel;
  // 1041: `mainWindow` is where the dialog posts UM_TRANSFER_DONE when it closes.
  std::function<OpenedDialog(MainWindow& main, WindowHandle mainWindow)> openTransfer;
};

// The process-wide hooks.
OperatorDialogHooks& OperatorDialogs();
// Fills the hooks with the program's dialogs (the editor, the one-key dialog, the export, the
// ticket, the strategy order cancel and the transfer).
void InstallOperatorDialogs();

}  // namespace twap
