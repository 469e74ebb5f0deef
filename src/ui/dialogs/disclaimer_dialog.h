// DisclaimerDialog, the disclaimer: shows license.txt (UTF-8 when valid, otherwise GBK; empty lines
// dropped) and lets the user accept only after its countdown has run out. Accepted means the user
// agreed; Rejected (Cancel or the close box) means declined. A missing file shows an empty text and
// still allows declining. GUI thread only.
#pragma once

#include <QDialog>
#include <QTimer>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace twap {

class DisclaimerDialog final : public QDialog {
  Q_OBJECT
 public:
  DisclaimerDialog(const std::string& licensePath, int countdown, QWidget* parent = nullptr);

  // The displayed text of a license file's bytes: each non-empty line followed by CR LF.
  static QString LicenseText(const std::string& bytes);

  // One tick of the one-second timer (public so that tests drive it).
  void Tick();
  QPushButton* OkButton() const { return m_ok; }
  QString Text() const;

 protected:
  void accept() override;

 private:
  int m_countdown;
  QTimer m_timer;
  QPlainTextEdit* m_text = nullptr;
  QPushButton* m_ok = nullptr;
};

}  // namespace twap
