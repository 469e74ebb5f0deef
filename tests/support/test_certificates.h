// Certificates for TLS tests, made with openssl in a temporary directory of the test: a CA
// ("ca.pem", "ca.key"), a server certificate for 127.0.0.1 it signs ("server.pem", "server.key"),
// and a second CA that signed nothing ("otherca.pem"). Keys never leave that directory.
#pragma once

#include <string>

#include "support/test_clock.h"

namespace twap::testing {

class TestCertificates {
 public:
  TestCertificates();
  std::string File(const std::string& name) const { return m_dir.File(name); }
  // Empty when every certificate was made; else the openssl command that failed.
  const std::string& Error() const { return m_error; }

 private:
  TempDir m_dir;
  std::string m_error;
};

}  // namespace twap::testing
