/*
 * Draws push buttons through the base style first and then adds the focus frame on top, so the
 * base's painting cannot cover it.
 */
#include "ui/widgets/focus_frame_style.h"

#include <QApplication>
#include <QPainter>
#include <QPen>
#include <QStyleFactory>
#include <QStyleOption>

namespace twap {

void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  QProxyStyle::drawControl(element, option, painter, widget);
  if (element != CE_PushButton || !(option->state & State_HasFocus)) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  QPen pen(option->palette.color(QPalette::Highlight), 2);
  pen.setJoinStyle(Qt::MiterJoin);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  // The 2-pixel pen straddles the line it follows, so the inset of 1 keeps the frame inside: on an
  // 80 by 24 button it covers exactly the outer 2 pixels.
  painter->drawRect(option->rect.adjusted(1, 1, -1, -1));
  painter->restore();
}

void InstallFocusFrameStyle() {
  // QProxyStyle takes ownership of its base; the application takes ownership of the proxy.
  QStyle* base = QStyleFactory::create(QApplication::style()->name());
  QApplication::setStyle(new FocusFrameStyle(base));
}

}  // namespace twap
