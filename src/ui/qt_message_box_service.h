// Message boxes of the Qt interface behind the platform's MessageBoxService.
//
// QtMessageBoxService shows modal QMessageBoxes (on the GUI thread; a call from another thread
// waits for the GUI thread to answer) and the auto-closing notice CDialogMsgBox, which returns at
// once. ScriptedMessageBoxService answers from a script and records every box: tests install it
// and check what the user would have seen.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"

class QWidget;

namespace twap {

class QtMessageBoxService final : public MessageBoxService {
 public:
  // Any thread.
  int Show(const MessageBoxRequest& request) override;
  void ShowAutoClose(const std::string& text, int seconds) override;
};

// The modal box itself (GUI thread): captions default to the application's window title.
int RunMessageBox(QWidget* parent, const MessageBoxRequest& request);

class ScriptedMessageBoxService final : public MessageBoxService {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    MsgButtons buttons;
    bool autoClose = false;
  };
  // Next answers, in order; when the script is empty the box answers `fallback` (0: the default or
  // first button).
  void Answer(int button) { std::lock_guard<std::mutex> l(mu_); script_.push_back(button); }
  void SetFallback(int button) { std::lock_guard<std::mutex> l(mu_); fallback_ = button; }
  int Show(const MessageBoxRequest& request) override;
  void ShowAutoClose(const std::string& text, int seconds) override;
  std::vector<Shown> Boxes() const { std::lock_guard<std::mutex> l(mu_); return shown_; }
  std::vector<std::string> Texts() const;
  void Clear() { std::lock_guard<std::mutex> l(mu_); shown_.clear(); script_.clear(); }

 private:
  mutable std::mutex mu_;
  std::deque<int> script_;
  int fallback_ = 0;
  std::vector<Shown> shown_;
};

}  // namespace twap
