#include "ui/dialogs/export_dialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "ui/dialogs/dialog_control_ids.h"
#include "ui/ui_text.h"

namespace twap {

ExportDialog::ExportDialog(AccountBook& store, const StrategyList& strategies, std::function<bool()> onlyStrategy,
                           QWidget* parent)
    : QDialog(parent), m_store(store), m_strategies(strategies), m_onlyStrategy(std::move(onlyStrategy)) {
  setObjectName("CDataExpDlg");
  setWindowTitle(T(kTextExportTitle));
  m_choose = [this](const std::string& defaultName) {
    QFileDialog dlg(this, T(kTextExportChooseFile), Q(defaultName), "(*.csv)");
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix("csv");
    dlg.selectFile(Q(defaultName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::string();
    return U(dlg.selectedFiles().front());
  };
  auto* row = new QHBoxLayout(this);
  const struct {
    ExportKind kind;
    const char* id;
    int text;
  } buttons[] = {{ExportKind::kOrders, kExportOrders, kTextExportOrders},
                 {ExportKind::kTrades, kExportTrades, kTextExportTrades},
                 {ExportKind::kPositions, kExportPositions, kTextExportPositions}};
  int i = 0;
  for (const auto& b : buttons) {
    auto* button = new QPushButton(T(b.text), this);
    button->setObjectName(b.id);
    button->setAutoDefault(false);
    button->setMinimumSize(100, 36);
    row->addWidget(button);
    // Button() indexes this array by the enum's numeric value, so the order of the table has to
    // match the values of ExportKind.
    m_buttons[i++] = button;
    // Copied by value because b refers to a table local to the constructor, which is gone when a
    // click arrives.
    const ExportKind kind = b.kind;
    connect(button, &QPushButton::clicked, this, [this, kind] { Export(kind); });
  }
}

QPushButton* ExportDialog::Button(ExportKind kind) const { return m_buttons[static_cast<int>(kind)]; }

void ExportDialog::Export(ExportKind kind) {
  const ExportInfo info = ExportInfoOf(kind);
  const std::string path = m_choose ? m_choose(info.defaultName) : std::string();
  if (path.empty()) return;
  std::string error;
  bool ok = ExportData(m_store, kind, path, m_strategies, m_onlyStrategy && m_onlyStrategy(), &error);
  ShowMessageBox(LoadText(ok ? info.successText : info.failureText), "", MsgButtons::kOk,
                 ok ? MsgIcon::kInformation : MsgIcon::kWarning);
}

}  // namespace twap
