/*
 * Runs Qt's file dialogs modally and reduces the outcome to one path string, where empty means
 * that nothing was chosen. Both methods build the dialog on the stack, so no choice carries over
 * between calls through this class.
 */
#include "ui/dialogs/file_dialogs.h"

#include <QFileDialog>

#include "ui/ui_text.h"

namespace twap {

std::string QtFileDialogs::OpenFile(QWidget* parent, const std::string& title, const std::string& filter) {
  QFileDialog dlg(parent, Q(title), QString(), Q(filter));
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setDefaultSuffix("csv");
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return U(dlg.selectedFiles().front());
}

std::string QtFileDialogs::SaveFile(QWidget* parent, const std::string& title, const std::string& defaultName,
                                    const std::string& filter) {
  QFileDialog dlg(parent, Q(title), Q(defaultName), Q(filter));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  // A name typed without an extension gets this one, so "orders" comes back as "orders.csv".
  dlg.setDefaultSuffix("csv");
  dlg.selectFile(Q(defaultName));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return U(dlg.selectedFiles().front());
}

}  // namespace twap
