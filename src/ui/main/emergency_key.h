// Ctrl+Alt+F, the emergency stop key, wherever the user is.
//
// Two forms, both active at once when the platform allows:
//  - an application-wide key filter: the key stops the strategies from every window and dialog of
//    the program, modal or not (message boxes, the editor, the lock screen included), which a
//    shortcut of the main window cannot do while a modal dialog blocks it;
//  - on X11, a passive grab of the key on the root window of every screen: the key then reaches us
//    also while another program has the focus or our windows are minimised. With owner events the
//    key pressed in one of our own windows still arrives there as a normal key (the filter takes
//    it), so one press stops once.
// When the grab is refused (not X11, or another client holds the key) only the filter is active.
//
// GUI thread only. The callback runs on the GUI thread; the object must outlive nothing but itself
// (its destructor removes the filter and the grab).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QKeyEvent;

namespace twap {

class EmergencyKey final : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit EmergencyKey(std::function<void()> onPressed, QObject* parent = nullptr);
  ~EmergencyKey() override;

  // True while the display-wide grab is in place.
  bool Grabbed() const { return !m_grabbedRoots.empty(); }
  // The form in use, for the log: "X11 key grab" or "window-wide shortcut".
  std::string FormName() const { return Grabbed() ? "X11 key grab" : "window-wide shortcut"; }

  // Ctrl+Alt+F without Shift or Meta, auto-repeat excluded.
  static bool IsEmergencyKey(const QKeyEvent& e);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  bool GrabOnX11();
  void UngrabOnX11();

  std::function<void()> m_onPressed;
  std::vector<uint32_t> m_grabbedRoots;
  uint8_t m_keycode = 0;
};

}  // namespace twap
