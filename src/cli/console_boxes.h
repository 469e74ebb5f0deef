// The message boxes of a run without windows: every box and auto-closing notice becomes one line
// on standard error ("twap-run run: " and the text with its line breaks as blanks). Confirmations
// are answered Yes (the command line already said what to do), other boxes OK.
//
// Boxes may come from any thread (a strategy's runner shows its refusal from its own thread), so
// the texts are queued and the runner prints them on its loop thread between progress redraws
// (Drain), which keeps them from tearing the progress block apart.
// Thread safety: Show/ShowAutoClose from any thread; Drain from one.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace twap::cli {

class ConsoleBoxes final : public MessageBoxService {
 public:
  int Show(const MessageBoxRequest& request) override;
  void ShowAutoClose(const std::string& text, int seconds) override;
  // The texts shown since the last call, oldest first, each on one line.
  std::vector<std::string> Drain();

 private:
  void Queue(const std::string& text);
  std::mutex m_mu;
  std::vector<std::string> m_texts;
};

}  // namespace twap::cli
