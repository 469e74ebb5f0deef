/*
 * Runs a callback when Ctrl+Alt+F is pressed, by two routes. An application-wide event filter
 * catches the key in this program's own widgets; on X11 a key grab on the root windows also
 * delivers it while another program has the focus. The native filter is installed only if the grab
 * succeeded, and m_keycode and m_grabbedRoots carry the grab's state to the native filter and the
 * release.
 */
#include "ui/main/emergency_key.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <cstdlib>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace twap {
namespace {

#if QT_CONFIG(xcb)
constexpr uint32_t kKeysymLowerF = 0x66;  // XK_f
constexpr uint32_t kKeysymUpperF = 0x46;  // XK_F
constexpr uint16_t kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
// Caps Lock and Num Lock change the modifier state of the key: the grab covers every combination.
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Null without an application object or when Qt runs on a platform other than X11; callers then do
// without the grab.
xcb_connection_t* X11Connection() {
  auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return app ? app->connection() : nullptr;
}

// The key code that carries F on this keyboard, 0 when none does.
uint8_t KeycodeOfF(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const uint8_t first = setup->min_keycode;
  // Both ends count: codes 8 to 255 give 248, which still fits the uint8_t of the request.
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* reply =
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, static_cast<uint8_t>(count)), nullptr);
  if (!reply) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  const int perCode = reply->keysyms_per_keycode;
  uint8_t found = 0;
  for (int k = 0; k < count && !found; ++k) {
    for (int j = 0; j < perCode; ++j) {
      // The table is flat, perCode symbols for each key code. With first = 8 and perCode = 7, k =
      // 33 starts at index 231 and stands for key code 41.
      const xcb_keysym_t sym = syms[k * perCode + j];
      if (sym == kKeysymLowerF || sym == kKeysymUpperF) {
        found = static_cast<uint8_t>(first + k);
        break;
      }
    }
  }
  // syms points into the reply, so the reply is freed only after the search.
  free(reply);
  return found;
}
#endif

}  // namespace

EmergencyKey::EmergencyKey(std::function<void()> onPressed, QObject* parent)
    : QObject(parent), m_onPressed(std::move(onPressed)) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    app->installEventFilter(this);
    if (GrabOnX11()) app->installNativeEventFilter(this);
  }
}

EmergencyKey::~EmergencyKey() {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    app->removeNativeEventFilter(this);
    app->removeEventFilter(this);
  }
  UngrabOnX11();
}

bool EmergencyKey::IsEmergencyKey(const QKeyEvent& e) {
  // Shift and Meta stay in the mask so that adding either makes the comparison fail; other flags,
  // such as the keypad's, are ignored.
  const Qt::KeyboardModifiers mods =
      e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
  return e.key() == Qt::Key_F && mods == (Qt::ControlModifier | Qt::AltModifier) && !e.isAutoRepeat();
}

bool EmergencyKey::eventFilter(QObject* watched, QEvent* event) {
  // Only widgets and windows: the same key event also passes the window objects on its way.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() && IsEmergencyKey(*static_cast<QKeyEvent*>(event))) {
    if (m_onPressed) m_onPressed();
    // Consuming the event keeps it from the widget and from its parents, where this filter would
    // see it again.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

bool EmergencyKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#if QT_CONFIG(xcb)
  if (eventType != "xcb_generic_event_t" || !message || m_keycode == 0) return false;
  auto* ev = static_cast<xcb_generic_event_t*>(message);
  if ((ev->response_type & 0x7f) != XCB_KEY_PRESS) return false;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
  // Keys of our own windows arrive as Qt key events (the filter above); this is the grab's delivery.
  bool onRoot = false;
  for (uint32_t root : m_grabbedRoots) onRoot |= key->event == root;
  // Lock bits are dropped, as the grab covers them: Ctrl+Alt with Caps Lock is 0x0e and becomes
  // 0x0c, equal to kCtrlAlt.
  const uint16_t mods = key->state & (kCtrlAlt | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4);
  if (!onRoot || key->detail != m_keycode || mods != kCtrlAlt) return false;
  if (m_onPressed) m_onPressed();
  return true;
#else
  (void)eventType;
  (void)message;
  return false;
#endif
}

bool EmergencyKey::GrabOnX11() {
#if QT_CONFIG(xcb)
  xcb_connection_t* c = X11Connection();
  if (!c) return false;
  m_keycode = KeycodeOfF(c);
  if (m_keycode == 0) return false;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
    const xcb_window_t root = it.data->root;
    bool refused = false;
    for (uint16_t lock : kLockVariants) {
      // The 1 is owner_events, which lets presses in this program's windows be reported there as
      // usual. The checked form is needed to learn of a refusal here.
      xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 1, root, kCtrlAlt | lock, m_keycode, XCB_GRAB_MODE_ASYNC,
                                                      XCB_GRAB_MODE_ASYNC);
      if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
        free(error);
        refused = true;
      }
    }
    // Recorded before the refusal is examined, so that the rollback also releases the variants
    // that were granted on this root.
    m_grabbedRoots.push_back(root);
    if (refused) {
      // Another client holds the key: no half grab stays behind.
      UngrabOnX11();
      return false;
    }
  }
  xcb_flush(c);
  return Grabbed();
#else
  return false;
#endif
}

void EmergencyKey::UngrabOnX11() {
#if QT_CONFIG(xcb)
  // With no recorded roots nothing is sent, so the destructor may call this after a failed grab or
  // a rollback.
  xcb_connection_t* c = m_grabbedRoots.empty() ? nullptr : X11Connection();
  if (c) {
    for (uint32_t root : m_grabbedRoots) {
      for (uint16_t lock : kLockVariants) xcb_ungrab_key(c, m_keycode, root, kCtrlAlt | lock);
    }
    xcb_flush(c);
  }
#endif
  m_grabbedRoots.clear();
}

}  // namespace twap
