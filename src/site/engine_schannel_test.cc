// The transfer engine over Schannel, the TLS of Windows, in the Windows test
// executable under Wine. The sites are the road's (velmarra_road_site),
// which scripts/windows_road.py serves natively beside Wine and names in
// VELMARRA_TEST_SITE (certificate signed by the CA of VELMARRA_TEST_CA) or
// VELMARRA_TEST_UNTRUSTED_SITE (a self-signed certificate); without them
// the tests are skipped. The script checks in the site's log that the
// transfers of the trusted site came on one connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "site/engine.h"

namespace velmarra {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

transfer_engine engine_for_the_road() {
  site_config config;
  config.ca_bundle = environment("VELMARRA_TEST_CA");
  config.proxy = "none";
  return transfer_engine(config);
}

request get(const std::string& url) {
  request r;
  r.url = url;
  return r;
}

TEST(EngineOverSchannel, TrustedSite) {
  const std::string site = environment("VELMARRA_TEST_SITE");
  if (site.empty()) GTEST_SKIP() << "VELMARRA_TEST_SITE names no site";
  transfer_engine engine = engine_for_the_road();

  // In flight at once, in turn on the one connection.
  const std::map<std::string, std::string> pages = {
      {"/", "玄幻"}, {"/post/1", "第一段简介。"}, {"/download/1", "线路一"}};
  std::map<transfer_id, std::string> path_of;
  for (const auto& [path, shown] : pages) {
    request req = get(site + path);
    req.tls_facts = true;
    path_of[start(engine, req)] = path;
  }
  size_t ended = 0;
  int handshakes_seen = 0;
  while (in_flight(engine) > 0) {
    for (const finished_transfer& f : run(engine)) {
      const std::string& path = path_of[f.id];
      SCOPED_TRACE(path);
      const response& r = f.result;
      ++ended;
      EXPECT_EQ(r.code, CURLE_OK) << r.code_text << ": " << r.error_detail;
      EXPECT_EQ(r.status, 200);
      // The book page comes gzip-compressed.
      EXPECT_NE(r.body.find(pages.at(path)), std::string::npos);
      EXPECT_EQ(r.tls_verified, true);
      EXPECT_EQ(r.http_version, "HTTP/1.1");
      EXPECT_TRUE(r.timings.first_byte_us && r.timings.total_us);
      // Only the transfer that made the connection saw its handshake.
      if (!r.issuer.empty()) {
        EXPECT_NE(r.issuer.find("Velmarra Test CA"), std::string::npos) << r.issuer;
        ++handshakes_seen;
      }
    }
  }
  EXPECT_EQ(ended, pages.size());
  EXPECT_EQ(handshakes_seen, 1);

  // The rest of a file, with its validator, into a sink.
  request rest = get(site + "/files/book");
  rest.identity = true;
  rest.no_size_limit = true;
  rest.range = "10-";
  rest.extra_headers = {"If-Range: \"book-1\""};
  std::string head;
  std::string body;
  transfer_observer observer;
  observer.on_head = [&](const response& so_far) {
    head = std::to_string(so_far.status) + " " + so_far.headers.content_range;
    return true;
  };
  observer.on_body = [&](std::string_view bytes) {
    body += bytes;
    return true;
  };
  // The site cuts its first response of the file short.
  response r = perform(engine, rest, observer);
  if (r.code != CURLE_OK) {
    EXPECT_TRUE(is_transient_failure(r)) << r.code_text << ": " << r.error_detail;
    body.clear();
    r = perform(engine, rest, observer);
  }
  EXPECT_EQ(r.code, CURLE_OK) << r.code_text << ": " << r.error_detail;
  EXPECT_TRUE(head.starts_with("206 bytes 10-")) << head;
  const size_t slash = r.headers.content_range.find('/');
  ASSERT_NE(slash, std::string::npos) << r.headers.content_range;
  EXPECT_EQ(std::to_string(body.size() + 10), r.headers.content_range.substr(slash + 1));

  // Nothing listens on port 1: a break that a later try may not meet.
  const response refused = perform(engine, get("https://localhost:1/"));
  EXPECT_EQ(refused.code, CURLE_COULDNT_CONNECT) << refused.code_text;
  EXPECT_TRUE(is_transient_failure(refused));
}

TEST(EngineOverSchannel, UntrustedSite) {
  const std::string site = environment("VELMARRA_TEST_UNTRUSTED_SITE");
  if (site.empty()) GTEST_SKIP() << "VELMARRA_TEST_UNTRUSTED_SITE names no site";
  transfer_engine engine = engine_for_the_road();
  request handshake = get(site + "/");
  handshake.handshake_only = true;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const response r = perform(engine, handshake);
    EXPECT_EQ(r.code, CURLE_OK) << r.code_text << ": " << r.error_detail;
    EXPECT_NE(r.issuer.find("localhost"), std::string::npos) << r.issuer;
    EXPECT_EQ(r.tls_verified, false);
    // Refused, as its certificate is, whatever the handshake before.
    const response page = perform(engine, get(site + "/"));
    EXPECT_NE(page.code, CURLE_OK);
    EXPECT_EQ(page.status, 0);
    EXPECT_FALSE(is_transient_failure(page)) << page.code_text << ": " << page.error_detail;
  }
}

}  // namespace
}  // namespace velmarra
