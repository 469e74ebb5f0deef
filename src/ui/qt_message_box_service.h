// Message boxes of the Qt interface behind the platform's MessageBoxService.
//
// QtMessageBoxService shows modal QMessageBoxes (on the GUI thread; a call from another thread
// waits for the GUI thread to answer) and the auto-closing notice AutoCloseBox, which returns at
// once. ScriptedMessageBoxService answers from a script and records every box: tests install it
// and check what the user would have seen.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"

class QMessageBox;
class QWidget;

namespace twap {

class QtMessageBoxService final : public MessageBoxService {
 public:
  // Any thread.
  int Show(const MessageBoxRequest& request) override;
  void ShowAutoClose(const std::string& text, int seconds) override;
};

// The modal box itself (GUI thread): captions default to the application's window title; the box
// is wide enough for its whole caption.
int RunMessageBox(QWidget* parent, const MessageBoxRequest& request);
// Sets up `box` as RunMessageBox shows it (text, caption, icon, buttons, width), without running it.
void PrepareMessageBox(QMessageBox& box, const MessageBoxRequest& request);

// The icon a box shows: the one asked for, else by its kind: a question for a box that asks (more
// than one button), a warning for a box with OK only (what the program says unasked is a refusal or
// an error; its notices of success ask for the information icon).
MsgIcon IconOfBox(const MessageBoxRequest& request);

class ScriptedMessageBoxService final : public MessageBoxService {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    MsgButtons buttons;
    bool autoClose = false;
    MsgIcon icon = MsgIcon::kNone;  // as shown (IconOfBox)
  };
  // Next answers, in order; when the script is empty the box answers `fallback` (0: the default or
  // first button).
  void Answer(int button) { std::lock_guard<std::mutex> l(m_mu); m_script.push_back(button); }
  void SetFallback(int button) { std::lock_guard<std::mutex> l(m_mu); m_fallback = button; }
  int Show(const MessageBoxRequest& request) override;
  void ShowAutoClose(const std::string& text, int seconds) override;
  std::vector<Shown> Boxes() const { std::lock_guard<std::mutex> l(m_mu); return m_shown; }
  std::vector<std::string> Texts() const;
  void Clear() { std::lock_guard<std::mutex> l(m_mu); m_shown.clear(); m_script.clear(); }

 private:
  mutable std::mutex m_mu;
  std::deque<int> m_script;
  int m_fallback = 0;
  std::vector<Shown> m_shown;
};

}  // namespace twap
