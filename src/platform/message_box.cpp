/*
 * Holds one process-wide message box service behind a mutex and sends the free functions
 * ShowMessageBox and ShowAutoCloseBox to it. If no service is installed when the first request
 * comes, a console one is created that prints the text and answers without waiting. The lock
 * covers the lookup alone, not the time a box is shown.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

namespace twap {
namespace {
std::mutex g_mbMutex;
std::shared_ptr<MessageBoxService> g_mbService;

int FirstButton(MsgButtons b) {
  switch (b) {
    case MsgButtons::kOk:
    case MsgButtons::kOkCancel: return IDOK;
    case MsgButtons::kYesNo:
    case MsgButtons::kYesNoCancel: return IDYES;
    case MsgButtons::kRetryCancel: return IDRETRY;
  }
  return IDOK;
}
}  // namespace

int ConsoleMessageBoxService::Show(const MessageBoxRequest& r) {
  std::printf("%s\n", r.text.c_str());
  std::fflush(stdout);
  // With defaultButton 0 a kRetryCancel box answers IDRETRY (4); a nonzero value such as IDCANCEL
  // is returned as given, without a check against the buttons.
  return r.defaultButton ? r.defaultButton : FirstButton(r.buttons);
}

void ConsoleMessageBoxService::ShowAutoClose(const std::string& text, int) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

void InstallMessageBoxService(std::shared_ptr<MessageBoxService> service) {
  std::lock_guard<std::mutex> lock(g_mbMutex);
  g_mbService = std::move(service);
}

MessageBoxService& GetMessageBoxService() {
  std::lock_guard<std::mutex> lock(g_mbMutex);
  if (!g_mbService) g_mbService = std::make_shared<ConsoleMessageBoxService>();
  return *g_mbService;
}

int ShowMessageBox(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon icon,
                   int defaultButton) {
  MessageBoxRequest r{text, caption, buttons, icon, defaultButton};
  return GetMessageBoxService().Show(r);
}

void ShowAutoCloseBox(const std::string& text, int seconds) { GetMessageBoxService().ShowAutoClose(text, seconds); }

}  // namespace twap
