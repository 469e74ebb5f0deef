/*
 * Edits a private copy of the remembered one-key settings and publishes it only after the inputs
 * pass. The constructor fills the controls from that copy; OnOK checks the three numbers, adds the
 * price type, and stores the result in both m_values and the memory. RunOneKeyDialog wraps this in
 * a modal call and hands the accepted values to its caller.
 */
#include "ui/dialogs/one_key_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "ui/dialogs/dialog_control_ids.h"
#include "ui/ui_text.h"
#include "ui/widgets/input_edits.h"

namespace twap {

OneKeyDialog::OneKeyDialog(OneKeySettingsMemory& memory, QWidget* parent)
    : QDialog(parent), m_memory(memory), m_values(memory.Remembered()) {
  setObjectName("CAdditional");
  setWindowTitle(T(kTextOneKeyTitle));
  m_priceType = new QComboBox(this);
  m_priceType->setObjectName(kOneKeyPriceType);
  // Items are added in index order, so the list position can be used directly as priceTypeIndex,
  // both here and in OnOK.
  for (int i = 0; i < kOneKeyPriceTypeCount; ++i) m_priceType->addItem(Q(EditorPriceTypeDisplay(i, ThreadLanguage())));
  m_priceType->setCurrentIndex(m_values.priceTypeIndex);
  m_orderSeconds = new VolumeLineEdit(this);
  m_orderSeconds->setObjectName(kOneKeyOrderSeconds);
  m_cancelSeconds = new VolumeLineEdit(this);
  m_cancelSeconds->setObjectName(kOneKeyCancelSeconds);
  m_volume = new VolumeLineEdit(this);
  m_volume->setObjectName(kOneKeyVolume);
  m_orderSeconds->setText(QString::number(m_values.orderSeconds));
  m_cancelSeconds->setText(QString::number(m_values.cancelSeconds));
  m_volume->setText(QString::number(m_values.orderVolume));
  auto* ok = new QPushButton(T(kTextOneKeyStart), this);
  ok->setObjectName(kOneKeyStart);
  // With automatic default off on both buttons, pressing Enter in an edit neither starts the
  // command nor closes the dialog.
  ok->setAutoDefault(false);
  auto* close = new QPushButton(T(kTextOneKeyClose), this);
  close->setObjectName(kOneKeyClose);
  close->setAutoDefault(false);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(T(kTextOneKeyPriceType), this), 0, 0);
  grid->addWidget(m_priceType, 0, 1);
  grid->addWidget(new QLabel(T(kTextOneKeyOrderInterval), this), 1, 0);
  grid->addWidget(m_orderSeconds, 1, 1);
  grid->addWidget(new QLabel(T(kTextOneKeyCancelInterval), this), 2, 0);
  grid->addWidget(m_cancelSeconds, 2, 1);
  grid->addWidget(new QLabel(T(kTextOneKeySingleVolume), this), 3, 0);
  grid->addWidget(m_volume, 3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(close);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(grid);
  lay->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &OneKeyDialog::OnOK);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  resize(320, 180);
}

void OneKeyDialog::OnOK() {
  // Works on a copy, so a failed check leaves m_values and the remembered settings as they were,
  // while the typed text stays in the edits for correction.
  OneKeyDialogValues v = m_values;
  RuleResult r = CheckOneKeyInputs(U(m_orderSeconds->text()), U(m_cancelSeconds->text()), U(m_volume->text()), &v);
  if (!r.Ok()) {
    ShowMessageBox(r.text);
    return;
  }
  // The name is derived from the index just read, which keeps the pair consistent.
  v.priceTypeIndex = m_priceType->currentIndex();
  v.priceTypeName = EditorPriceTypeName(v.priceTypeIndex);  // stored in Chinese in every language
  m_values = v;
  m_memory.Remember(v);
  accept();
}

// A cancel returns false and leaves *values untouched. A null pointer is allowed when only the
// outcome matters; otherwise the values are copied out before the local dialog is destroyed.
bool RunOneKeyDialog(QWidget* parent, OneKeySettingsMemory& memory, OneKeyDialogValues* values) {
  OneKeyDialog dlg(memory, parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  if (values) *values = dlg.Values();
  return true;
}

}  // namespace twap
