// The main window's operator dialogs: which dialog each button opens and with what.
#include "gateway/store.h"
#include "ui/dialogs/export_dialog.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/dialogs/one_key_dialog.h"
#include "ui/dialogs/strategy_cancel_dialog.h"
#include "ui/dialogs/strategy_editor_dialog.h"
#include "ui/dialogs/ticket_dialog.h"
#include "ui/dialogs/transfer_dialog.h"
#include "ui/main/main_window.h"
#include "ui/main/main_window_control_ids.h"
#include "ui/main/operator_dialog_hooks.h"

#include <QCheckBox>
#include <QTabWidget>

namespace twap {

// The hooks capture nothing and receive the window, desk and settings as arguments, so the
// process-wide table keeps no pointer to a particular window.
void InstallOperatorDialogs() {
  OperatorDialogHooks& hooks = OperatorDialogs();
  hooks.runEditor = [](MainWindow& main, Desk& desk, StrategyFileState* fileState) {
    Store& store = main.StoreRef();
    // The file dialogs and the editor live on the stack: exec blocks until the editor closes, so
    // the addresses passed in stay valid for its whole life.
    QtFileDialogs files;
    StrategyEditorDialog editor(&store, desk.Strategies(), store.m_creditMode.load(), fileState, desk.Handle(), &files,
                                &main);
    editor.exec();
  };
  hooks.askOneKey = [](MainWindow& main, OneKeySettingsMemory& memory, OneKeySettings* settings) {
    OneKeyDialogValues values;
    // Values are gathered in a local first, so a cancelled dialog leaves the caller's settings
    // untouched.
    if (!RunOneKeyDialog(&main, memory, &values)) return false;
    settings->priceType = values.priceTypeName;
    settings->orderSeconds = values.orderSeconds;
    settings->cancelSeconds = values.cancelSeconds;
    settings->orderVolume = values.orderVolume;
    return true;
  };
  hooks.runExport = [](MainWindow& main, Desk& desk) {
    // The box is found by its object name. The lambda reads it whenever the export dialog asks,
    // not once at opening, and a missing box counts as unticked.
    QCheckBox* only = main.findChild<QCheckBox*>(kMainOnlyStrategyCodes);
    ExportDialog dialog(main.StoreRef(), desk.Strategies(), [only] { return only && only->isChecked(); }, &main);
    dialog.exec();
  };
  hooks.openTicket = [](MainWindow& main, bool hk) {
    auto* ticket = new OrderTicketDialog(main.StoreRef(), hk, &main, main.Limits());
    // Closing must only hide the ticket: the main window keeps the returned pointer and handle,
    // and it is the one that destroys the old instance.
    ticket->setAttribute(Qt::WA_DeleteOnClose, false);
    ticket->show();
    ticket->raise();
    return OpenedDialog{ticket, ticket->Handle()};
  };
  hooks.openStrategyCancel = [](MainWindow& main, Desk&) {
    auto* dialog = new StrategyCancelDialog(main.StoreRef(), &main);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return OpenedDialog{dialog, dialog->Handle()};
  };
  hooks.openTransfer = [](MainWindow& main, WindowHandle mainWindow) {
    // The callback brings the tab with index 3 to the front. Holding `main` by reference works
    // because the window is also the dialog's parent and so outlives it.
    auto* dialog = new TransferDialog(main.StoreRef(), mainWindow, [&main] { main.Tabs()->setCurrentIndex(3); }, &main);
    dialog->show();
    dialog->raise();
    return OpenedDialog{dialog, dialog->Handle()};
  };
}

}  // namespace twap
