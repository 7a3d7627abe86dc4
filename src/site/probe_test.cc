// The handshake that reads an untrusted certificate's issuer: made alone,
// with no request, and trusting nothing for the fetches after it.
#include "site/probe.h"

#include <gtest/gtest.h>

#include <string>

#include "site/engine.h"
#include "site/fetch.h"
#include "testing/server.h"
#include "testing/tls.h"

namespace velmarra {
namespace {

TEST(Probe, UnverifiedIssuerIsReadWithoutARequest) {
  testing::test_server server(testing::pki().inspected);
  server.set("/", {"首页"});
  transfer_engine engine(testing::trusting_tests());
  // Twice: each is a full handshake of its own (no connection or session of
  // the first is kept), and the page fetch after them refuses the
  // certificate as before. (Whether the server sees that refused handshake
  // end depends on when the TLS library checks the certificate.)
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(unverified_issuer(engine, server.url() + "/").find("Velmarra inspecting proxy"),
              std::string::npos);
  }
  const testing::handshake_count made = server.handshakes_after_full(2);
  EXPECT_EQ(made.full, 2);
  EXPECT_EQ(made.resumed, 0);
  const page_result page = get_page(engine, server.url() + "/");
  EXPECT_FALSE(page.text);
  EXPECT_EQ(page.http_status, 0);
  EXPECT_EQ(server.handshakes().resumed, 0);
  EXPECT_TRUE(server.requests().empty());
  // A trusted site shows its issuer too, and a plain http address has none.
  testing::test_server good;
  EXPECT_NE(unverified_issuer(engine, good.url()).find("Velmarra test CA"), std::string::npos);
  EXPECT_EQ(unverified_issuer(engine, "http://127.0.0.1:1/"), "");
}

}  // namespace
}  // namespace velmarra
