/*
 * Paints a push button entirely by itself and changes what Enter does on it. The setters store the
 * text colour and icon and schedule a repaint; paintEvent then draws the frame, the icon or
 * triangle, and the text from that state.
 */
#include "ui/widgets/framed_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace twap {

FramedButton::FramedButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // Inside a QDialog push buttons are auto-default, which would let Enter click them.
  setAutoDefault(false);
}

void FramedButton::SetTextColor(const QColor& c) {
  m_textColor = c;
  update();
}

void FramedButton::SetIconId(int id, const QIcon& icon) {
  m_iconId = id;
  m_icon = icon;
  update();
}

void FramedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect().adjusted(0, 0, -1, -1);
  if (text().isEmpty()) p.fillRect(rect(), palette().button());
  const bool sunken = isDown() || hasFocus();
  const QColor light = palette().color(QPalette::Light);
  const QColor dark = palette().color(QPalette::Shadow);
  // Pressed: highlight on the lower right, dark shadow on the upper left; raised the other way.
  const QColor topLeft = sunken ? dark : light;
  const QColor bottomRight = sunken ? light : dark;
  p.setPen(topLeft);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(bottomRight);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());

  p.setPen(isEnabled() ? m_textColor : palette().color(QPalette::Disabled, QPalette::ButtonText));
  if (m_iconId != 0) {
    // The icon keeps a 2-pixel margin and is at most 16 pixels: a height of 18 gives 14, a height
    // of 30 gives 16.
    const int side = qMin(height() - 4, 16);
    const QRect iconRect(2, 2, side, side);
    if (!m_icon.isNull()) {
      m_icon.paint(&p, iconRect);
    } else {
      QPainterPath tri;
      // Any non-zero number other than kIconStepUp gives the downward triangle when there is no
      // icon.
      const bool up = m_iconId == kIconStepUp;
      tri.moveTo(iconRect.left(), up ? iconRect.bottom() : iconRect.top());
      tri.lineTo(iconRect.right(), up ? iconRect.bottom() : iconRect.top());
      tri.lineTo(iconRect.center().x(), up ? iconRect.top() : iconRect.bottom());
      tri.closeSubpath();
      p.fillPath(tri, m_textColor);
    }
    if (!text().isEmpty()) {
      // At a width of 100 the text area starts at 40 and is 57 wide, leaving 3 pixels free at the
      // right.
      const QRect textRect(width() * 2 / 5, 0, width() - width() * 2 / 5 - 3, height());
      p.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
  } else {
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
  }
}

void FramedButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (!m_enterIgnored) focusNextPrevChild(true);
    // Accepted in both cases, so that Enter does not travel on to the dialog and trigger its
    // default button.
    e->accept();
    return;
  }
  QPushButton::keyPressEvent(e);
}

}  // namespace twap
