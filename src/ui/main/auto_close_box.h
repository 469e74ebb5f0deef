// AutoCloseBox: the auto-closing notice. Modeless, without owner, deletes itself when closed; its
// caption says after how many seconds it closes, and it closes itself after that many ticks of its
// one-second timer. Creating one returns at once. GUI thread only.
#pragma once

#include <QDialog>
#include <QTimer>
#include <string>

class QLabel;

namespace twap {

class AutoCloseBox final : public QDialog {
  Q_OBJECT
 public:
  AutoCloseBox(const std::string& text, int seconds, QWidget* parent = nullptr);
  // Creates, shows and returns a self-deleting box.
  static AutoCloseBox* Open(const std::string& text, int seconds);

  // One tick of the one-second timer (public so that tests drive it without waiting).
  void Tick();
  int Elapsed() const { return m_elapsed; }
  QString Text() const;

 protected:
  void done(int r) override;

 private:
  int m_seconds;
  int m_elapsed = 0;
  QTimer m_timer;
  QLabel* m_text = nullptr;
};

}  // namespace twap
