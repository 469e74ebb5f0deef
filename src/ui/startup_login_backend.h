// The login dialog's backend on the start-up object: the settings and address files of the working
// directory, the store's connection and login flags, and the sessions' logins.
//
// GUI thread only (the login dialog's handlers). The start-up object must have started (Start
// returned kReady) and outlive the backend. Errors come back as the login state and the last
// login error text of the store.
#pragma once

#include <string>

#include "ui/dialogs/login_dialog.h"

namespace twap {

class AppStartup;

class StartupLoginBackend final : public LoginBackend {
 public:
  explicit StartupLoginBackend(AppStartup& startup);

  std::string Version() override;
  bool FrontsConnected() override;
  int AccountUsing() override;
  void SetAccountUsing(int value) override;
  int TypeUsing() override;
  bool HideAccount() override;
  std::string RememberedAccount() override;
  void ModeChanged(int item) override;
  void SendLogin(int item, const std::string& account, const std::string& password) override;
  int LoginState() override;
  bool LoggedIn() override;
  std::string LoggedInAccount() override;
  std::string LastLoginError() override;
  void ReleaseOtherMode(int item) override;
  bool StartNetworkSetup() override;

 private:
  AppStartup& m_startup;
};

}  // namespace twap
