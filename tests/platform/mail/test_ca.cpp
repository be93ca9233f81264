/*
 * Creates the test certificates by running openssl through the shell, once per process, on the
 * first request. Two self-signed authorities come first, since each signs one server certificate
 * with its own key. The resulting paths sit in a static object that removes the folder when it is
 * destroyed.
 */
#include "tests/platform/mail/test_ca.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace mailtest {

namespace {

// True only when the shell reports exit status 0, so a missing openssl program counts as a failure
// like any other.
bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool MakeAuthority(const std::string& dir, const std::string& name) {
  return Run(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=" + name +
      "' -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign'" +
      " -keyout '" + dir + "/" + name + ".key' -out '" + dir + "/" + name + ".pem'");
}

// The key and signing request are made before the authority signs them, and && stops at the first
// step that fails. The files of `ca` must already be in `dir`.
bool MakeServer(const std::string& dir, const std::string& ca, const std::string& name) {
  const std::string ext = dir + "/server.ext";
  return Run("printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n"
             "extendedKeyUsage=serverAuth\\n' > '" +
             ext + "'") &&
         Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1' "
             "-keyout '" +
             dir + "/" + name + ".key' -out '" + dir + "/" + name + ".csr'") &&
         Run("openssl x509 -req -days 2 -in '" + dir + "/" + name + ".csr' -CA '" + dir + "/" + ca +
             ".pem' -CAkey '" + dir + "/" + ca + ".key' -CAcreateserial -extfile '" + ext + "' -out '" + dir +
             "/" + name + ".pem'");
}

TTestCertificates Make() {
  TTestCertificates c;
  // The process id keeps test programs running at the same time apart; a folder left under a
  // reused id is cleared first.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tess_mail_ca_" + std::to_string(static_cast<long>(::getpid())));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string d = dir.string();
  if (!MakeAuthority(d, "ca") || !MakeAuthority(d, "rogue_ca") || !MakeServer(d, "ca", "server") ||
      !MakeServer(d, "rogue_ca", "rogue")) {
    // The paths are filled in only after all four steps succeed, so a failure leaves every field
    // empty.
    return c;
  }
  c.Folder = d;
  c.CaFile = d + "/ca.pem";
  c.ServerCert = d + "/server.pem";
  c.ServerKey = d + "/server.key";
  c.RogueCert = d + "/rogue.pem";
  c.RogueKey = d + "/rogue.key";
  return c;
}

}  // namespace

// The local static is set up once, even with several threads calling, and a failed attempt is not
// repeated. The reference stays valid until static objects are destroyed.
const TTestCertificates& TestCertificates() {
  // The folder goes when the test program ends.
  struct Holder {
    TTestCertificates Certs = Make();
    ~Holder() {
      // With an error code, a failed removal does not throw out of the destructor.
      std::error_code ec;
      if (!Certs.Folder.empty()) std::filesystem::remove_all(Certs.Folder, ec);
    }
  };
  static const Holder holder;
  return holder.Certs;
}

}  // namespace mailtest
