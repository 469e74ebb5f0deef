// Modal message boxes and the auto-closing notice, behind an interface so that the GUI shows real
// dialogs, the headless runner prints them and tests answer them from a script.
//
// Thread safety: Show may be called from any thread; the installed service decides how it reaches
// the user (the Qt service marshals to the GUI thread). ShowAutoClose never waits for the user.
#pragma once

#include <memory>
#include <string>

namespace twap {

enum class MsgButtons { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel };
enum class MsgIcon { kNone, kInformation, kWarning, kError, kQuestion };

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDRETRY = 4;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  MsgButtons buttons = MsgButtons::kOk;
  MsgIcon icon = MsgIcon::kNone;
  int defaultButton = 0;  // 0: the first button
};

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows a modal box and returns the button pressed (IDOK, IDYES, ...).
  virtual int Show(const MessageBoxRequest& request) = 0;
  // Shows a notice that closes itself after `seconds`; returns at once.
  virtual void ShowAutoClose(const std::string& text, int seconds) = 0;
};

// Prints every box on standard output (UTF-8) and answers the default button (or OK / Yes).
class ConsoleMessageBoxService final : public MessageBoxService {
 public:
  int Show(const MessageBoxRequest& request) override;
  void ShowAutoClose(const std::string& text, int seconds) override;
};

void InstallMessageBoxService(std::shared_ptr<MessageBoxService> service);
MessageBoxService& GetMessageBoxService();

int ShowMessageBox(const std::string& text, const std::string& caption = "", MsgButtons buttons = MsgButtons::kOk,
                   MsgIcon icon = MsgIcon::kNone, int defaultButton = 0);
void ShowAutoCloseBox(const std::string& text, int seconds = 10);

}  // namespace twap
