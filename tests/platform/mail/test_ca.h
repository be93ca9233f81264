// Certificates for the fake servers, made with the openssl program in a temporary folder: a test
// authority with a server certificate for 127.0.0.1, and a second, untrusted authority with one too.
#pragma once

#include <string>

namespace mailtest {

struct TTestCertificates {
  std::string Folder;
  std::string CaFile;      // the trusted authority
  std::string ServerCert;  // 127.0.0.1 by the trusted authority
  std::string ServerKey;
  std::string RogueCert;  // 127.0.0.1 by another authority
  std::string RogueKey;
};

// Made once per test program; empty Folder when openssl failed.
const TTestCertificates& TestCertificates();

}  // namespace mailtest
