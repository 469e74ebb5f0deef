// OneKeyDialog, the one-key cancel-and-replace dialog: one price type (the editor's list without
// 限价), the order interval, the cancel interval and the order volume for all selected strategies.
// It opens with the settings its OneKeySettingsMemory remembers and stores the accepted ones back
// there; OK closes it only when the inputs pass their checks (messages 125 to 129).
//
// The main window's one-key command runs it after reading the selected rows (message 314 when
// none) and hands the values to the desk's one-key command (preparation, volume checks 318 to 321,
// connection checks, stop and restart in one-key mode). GUI thread only.
#pragma once

#include <QDialog>

#include "strategy/one_key_rules.h"

class QComboBox;
class QLineEdit;

namespace twap {

class OneKeyDialog final : public QDialog {
  Q_OBJECT
 public:
  // `memory` (the main window's, for the session) must outlive the dialog.
  explicit OneKeyDialog(OneKeySettingsMemory& memory, QWidget* parent = nullptr);
  const OneKeyDialogValues& Values() const { return m_values; }
  void OnOK();

  QComboBox* PriceTypeList() const { return m_priceType; }
  QLineEdit* OrderSecondsEdit() const { return m_orderSeconds; }
  QLineEdit* CancelSecondsEdit() const { return m_cancelSeconds; }
  QLineEdit* VolumeEdit() const { return m_volume; }

 private:
  OneKeySettingsMemory& m_memory;
  OneKeyDialogValues m_values;
  QComboBox* m_priceType = nullptr;
  QLineEdit* m_orderSeconds = nullptr;
  QLineEdit* m_cancelSeconds = nullptr;
  QLineEdit* m_volume = nullptr;
};

// Runs the dialog modally; true with the accepted values on Start.
bool RunOneKeyDialog(QWidget* parent, OneKeySettingsMemory& memory, OneKeyDialogValues* values);

}  // namespace twap
