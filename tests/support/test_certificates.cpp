/*
 * Runs openssl through the shell to make two self-signed CAs and a server certificate signed by
 * the first; each signing step needs the files of the steps before it.
 */
#include "support/test_certificates.h"

#include <cstdlib>

namespace twap::testing {

TestCertificates::TestCertificates() {
  // The empty name leaves a trailing slash, so file names can be appended directly.
  const std::string d = m_dir.File("");
  auto run = [&](const std::string& command) {
    // Keeps the first failure and skips the commands after it.
    if (m_error.empty() && std::system((command + " >/dev/null 2>&1").c_str()) != 0) m_error = "failed: " + command;
  };
  // QuickFIX 1.15 takes RSA and DSA keys only.
  for (const std::string ca : {"ca", "otherca"}) {
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + ca + " -keyout " + d + ca + ".key -out " + d +
        ca + ".pem");
  }
  run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d + "server.key -out " + d + "server.csr");
  run("openssl x509 -req -days 2 -in " + d + "server.csr -CA " + d + "ca.pem -CAkey " + d + "ca.key -CAcreateserial" +
      " -out " + d + "server.pem");
}

}  // namespace twap::testing
