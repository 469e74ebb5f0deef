/*
 * A text label that carries its colour in its own palette, repaints when the colour changes and
 * emits Clicked from the mouse release handler.
 */
#include "ui/widgets/colored_label.h"

#include <QMouseEvent>

namespace twap {

ColoredLabel::ColoredLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground, true);
  SetColor(m_color);
}

void ColoredLabel::SetColor(const QColor& c) {
  m_color = c;
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, c);
  pal.setColor(QPalette::Text, c);
  setPalette(pal);
  if (isVisible()) repaint();
}

void ColoredLabel::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  // A press that is dragged off the label and released outside it does not count as a click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit Clicked();
}

}  // namespace twap
