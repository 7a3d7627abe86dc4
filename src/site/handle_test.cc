// Connections kept for the run: one connection and one TLS handshake for a
// road of fetches, and whatever the server does with a kept connection,
// every fetch still gets its page or exactly its own error line.
#include "site/handle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "site/config.h"
#include "testing/screen.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using testing::run_screen;
using testing::test_server;

// Fetches each of `paths` from `server` in turn, checking that each gives
// its page ("page " + path) and writes nothing.
void fetch_each(test_server& server, std::initializer_list<std::string> paths) {
  for (const auto& path : paths) {
    std::optional<std::string> text;
    auto t = run_screen({}, [&] { text = fetch_page(server.url() + path); });
    EXPECT_EQ(text, "page " + path);
    EXPECT_EQ(t.output, "") << path;
  }
}

void serve_pages(test_server& server, std::initializer_list<std::string> paths) {
  for (const auto& path : paths) server.set(path, {"page " + path});
}

TEST(KeptConnection, ARoadOfFetchesTakesOneConnectionAndOneHandshake) {
  test_server server;
  serve_pages(server, {"/", "/sort/2", "/post/5", "/download/5", "/index.php"});
  server.handle("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/post/5");
  });
  testing::use_site(server.url());
  close_kept_handle();  // nothing from another test's servers
  fetch_each(server, {"/", "/sort/2", "/post/5", "/download/5", "/index.php"});
  std::optional<std::string> text;
  run_screen({}, [&] { text = fetch_page(server.url() + "/moved"); });
  EXPECT_EQ(text, "page /post/5");
  EXPECT_EQ(server.requests().size(), 7U);
  EXPECT_EQ(server.connections(), 1U);
  EXPECT_EQ(server.handshakes().full, 1);
  EXPECT_EQ(server.handshakes().resumed, 0);
  for (const auto& r : server.requests()) {
    EXPECT_NE(r.accept_encoding.find("gzip"), std::string::npos) << r.accept_encoding;
  }
}

TEST(KeptConnection, ConnectionCloseAnswersGiveEveryPageAndResumeTheSession) {
  test_server server;
  server.handle("/", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Connection", "close");
    res.set_content("page " + req.get_param_value("p"), "text/html");
  });
  testing::use_site(server.url());
  close_kept_handle();
  for (const char* p : {"a", "b", "c", "d"}) {
    std::optional<std::string> text;
    auto t = run_screen({}, [&] { text = fetch_page(server.url() + "/", {{"p", p}}); });
    EXPECT_EQ(text, std::string("page ") + p);
    EXPECT_EQ(t.output, "") << p;
  }
  EXPECT_EQ(server.connections(), 4U);
  // Each new connection takes up the TLS session of the first.
  EXPECT_EQ(server.handshakes().full, 1);
  EXPECT_EQ(server.handshakes().resumed, 3);
}

TEST(KeptConnection, ConnectionTheServerClosedWhileIdleIsReplacedSilently) {
  test_server server(testing::pki().good, 0, /*keep_alive_seconds=*/1);
  serve_pages(server, {"/", "/post/1"});
  testing::use_site(server.url());
  fetch_each(server, {"/"});
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the server hangs up
  fetch_each(server, {"/post/1"});
  EXPECT_EQ(server.connections(), 2U);
}

TEST(KeptConnection, ANewTrustStoreTakesEffectAtOnce) {
  test_server server;
  serve_pages(server, {"/"});
  testing::use_site(server.url());
  fetch_each(server, {"/"});
  // A bundle without the tests' CA: the open connection must not be reused.
  site_config config;
  config.ca_bundle = testing::pki().self_signed.cert_file;
  configure_site(config);
  std::optional<std::string> text;
  auto t = run_screen({}, [&] { text = fetch_page(server.url() + "/"); });
  EXPECT_FALSE(text);
  EXPECT_TRUE(t.output.starts_with("请求出错,错误信息:")) << t.output;
  testing::use_site(server.url());
  fetch_each(server, {"/"});
}

}  // namespace
}  // namespace velmarra
