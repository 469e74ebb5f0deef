// FramedButton: the owner-drawn push button of the operator dialogs. It draws a 3-D frame that looks
// pressed while the button is down or has the focus and raised otherwise, its text in its own
// colour (red when created), and optionally an icon at the top left with the text right-aligned
// from 40 % of the width. Enter moves the focus on like Tab, or does nothing when the Enter flag
// is set. GUI thread only.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>

namespace twap {

// Icon resource numbers of the step buttons (the arrows beside the price and volume entries).
inline constexpr int kIconStepUp = 156;
inline constexpr int kIconStepDown = 157;

class FramedButton final : public QPushButton {
  Q_OBJECT
 public:
  explicit FramedButton(const QString& text = QString(), QWidget* parent = nullptr);
  void SetTextColor(const QColor& c);
  QColor TextColor() const { return m_textColor; }
  // Icon resource number (0: none). The step buttons use kIconStepUp and kIconStepDown; without a
  // pixmap given by SetIconPixmap they are drawn as small triangles.
  void SetIconId(int id, const QIcon& icon = QIcon());
  int IconId() const { return m_iconId; }
  // Flag: Enter does nothing (instead of moving the focus on).
  void SetEnterIgnored(bool ignored) { m_enterIgnored = ignored; }
  bool EnterIgnored() const { return m_enterIgnored; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QColor m_textColor{255, 0, 0};
  int m_iconId = 0;
  QIcon m_icon;
  bool m_enterIgnored = false;
};

}  // namespace twap
