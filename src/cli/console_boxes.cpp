/*
 * Answers message boxes at once with a fixed choice and holds their texts under one mutex until
 * Drain takes them.
 */
#include "cli/console_boxes.h"

namespace twap::cli {

void ConsoleBoxes::Queue(const std::string& text) {
  std::string line;
  for (char c : text) line += c == '\n' || c == '\r' ? ' ' : c;
  std::lock_guard<std::mutex> lock(m_mu);
  m_texts.push_back(std::move(line));
}

int ConsoleBoxes::Show(const MessageBoxRequest& request) {
  Queue(request.text);
  switch (request.buttons) {
    case MsgButtons::kYesNo:
    case MsgButtons::kYesNoCancel: return IDYES;
    // Cancel rather than Retry, so an unattended run does not ask for the same attempt again.
    case MsgButtons::kRetryCancel: return IDCANCEL;
    default: return IDOK;
  }
}

void ConsoleBoxes::ShowAutoClose(const std::string& text, int) { Queue(text); }

std::vector<std::string> ConsoleBoxes::Drain() {
  std::lock_guard<std::mutex> lock(m_mu);
  std::vector<std::string> out;
  // The swap empties the queue, so each text is handed out once.
  out.swap(m_texts);
  return out;
}

}  // namespace twap::cli
