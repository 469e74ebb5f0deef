// SecureEdit: the password edit. The typed text stays inside the edit (password echo, no copy or
// drag out, no input-method preview); '*' is a valid password character. GUI thread only.
#pragma once

#include <QLineEdit>

namespace twap {

class SecureEdit final : public QLineEdit {
  Q_OBJECT
 public:
  explicit SecureEdit(QWidget* parent = nullptr);
  // Overwrites and clears the text.
  void Wipe();
};

}  // namespace twap
