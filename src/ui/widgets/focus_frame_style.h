// The program's widget style: the platform's own, with a plain frame in the highlight colour
// around the push button that has the keyboard focus, so that tabbing through a dialog shows
// where Enter and Space will act.
//
// Thread safety: GUI thread only.
#pragma once

#include <QProxyStyle>

namespace twap {

class FocusFrameStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
};

// Sets the style on the application (the base is the application's current style).
void InstallFocusFrameStyle();

}  // namespace twap
