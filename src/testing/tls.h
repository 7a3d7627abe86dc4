// Test certificates made in-process: a CA of the tests' own and server
// certificates signed by it (or not), written as PEM files.
#ifndef VELMARRA_TESTING_TLS_H_
#define VELMARRA_TESTING_TLS_H_

#include <string>

namespace velmarra::testing {

// One server identity: certificate and private key files.
struct server_identity {
  std::string cert_file;
  std::string key_file;
};

// The tests' public-key setup, made once per process in a fresh temporary
// directory.
struct test_pki {
  std::string dir;
  std::string ca_file;          // the CA certificate to trust
  server_identity good;         // 127.0.0.1 and localhost, signed by the CA
  server_identity expired;      // signed by the CA, validity ended
  server_identity wrong_host;   // signed by the CA, for another host name
  server_identity self_signed;  // 127.0.0.1, signed by nobody the CA knows
  // 127.0.0.1 and localhost, signed by a CA the tests do not trust, as a
  // proxy or security software that inspects HTTPS signs the sites it shows
  // (kForeignIssuer).
  server_identity inspected;
};

// The common name of the CA that signed `inspected`, which nothing trusts: as
// the CA of a proxy or security software that inspects HTTPS.
inline constexpr const char* kForeignIssuer = "Velmarra inspecting proxy";

// The process's test PKI, created on first use.
const test_pki& pki();

// Writes the CA certificate to `path` (creating its directory).
void copy_ca_to(const std::string& path);

}  // namespace velmarra::testing

#endif  // VELMARRA_TESTING_TLS_H_
