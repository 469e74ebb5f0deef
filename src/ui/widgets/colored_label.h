// ColoredLabel: a label that draws its text in its own colour on a transparent background and
// reports clicks (Clicked). Setting the colour repaints it at once. GUI thread only.
#pragma once

#include <QColor>
#include <QLabel>

namespace twap {

class ColoredLabel final : public QLabel {
  Q_OBJECT
 public:
  explicit ColoredLabel(const QString& text = QString(), QWidget* parent = nullptr);
  void SetColor(const QColor& c);
  QColor Color() const { return m_color; }

 signals:
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QColor m_color{0, 0, 0};
};

}  // namespace twap
