// The screens' page fetch: the page, or exactly its one error line; and
// the connections kept for the run: one connection and one TLS handshake
// for a road of fetches, and whatever the server does with a kept
// connection, every fetch still gets its page or exactly its own error line.
#include "screens/fetch_page.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "pages/address.h"
#include "screens/shared.h"
#include "site/failure.h"
#include "testing/gzip.h"
#include "testing/screen.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using testing::fetch_captured;
using testing::run_screen;
using testing::test_server;

// Fetches each of `paths` from `server` in turn, checking that each gives
// its page ("page " + path) and writes nothing.
void fetch_each(test_server& server, std::initializer_list<std::string> paths) {
  for (const auto& path : paths) {
    std::optional<std::string> text;
    // The screen runs without any input and captures the console, so a failure line would turn up
    // in t.output.
    auto t = run_screen({}, [&] { text = fetch_page(server.url() + path); });
    // Comparing the optional itself also fails on std::nullopt, so no separate check for a missing
    // page is needed.
    EXPECT_EQ(text, "page " + path);
    EXPECT_EQ(t.output, "") << path;
  }
}

void serve_pages(test_server& server, std::initializer_list<std::string> paths) {
  // Each body names its own path, so an answer that reached the wrong fetch over a shared
  // connection would be noticed.
  for (const auto& path : paths) server.set(path, {"page " + path});
}

TEST(KeptConnection, ARoadOfFetchesTakesOneConnectionAndOneHandshake) {
  test_server server;
  serve_pages(server, {"/", "/sort/2", "/post/5", "/download/5", "/index.php"});
  server.handle("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/post/5");
  });
  testing::use_site(server.url());  // nothing kept from another test's servers
  fetch_each(server, {"/", "/sort/2", "/post/5", "/download/5", "/index.php"});
  std::optional<std::string> text;
  run_screen({}, [&] { text = fetch_page(server.url() + "/moved"); });
  EXPECT_EQ(text, "page /post/5");
  // Six fetches make seven requests: the five pages, then /moved and the /post/5 it redirects to.
  EXPECT_EQ(server.requests().size(), 7U);
  EXPECT_EQ(server.connections(), 1U);
  EXPECT_EQ(server.handshakes().full, 1);
  EXPECT_EQ(server.handshakes().resumed, 0);
  // Checked on every request, the one that follows the redirect included.
  for (const auto& r : server.requests()) {
    EXPECT_NE(r.accept_encoding.find("gzip"), std::string::npos) << r.accept_encoding;
  }
}

// The server closes after every answer, so no connection can be reused. What must survive between
// fetches is the TLS session.
TEST(KeptConnection, ConnectionCloseAnswersGiveEveryPageAndResumeTheSession) {
  test_server server;
  server.handle("/", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Connection", "close");
    // The body echoes the query, which ties each page to the fetch that asked for it.
    res.set_content("page " + req.get_param_value("p"), "text/html");
  });
  testing::use_site(server.url());
  for (const char* p : {"a", "b", "c", "d"}) {
    std::optional<std::string> text;
    auto t = run_screen({}, [&] { text = fetch_page(server.url() + "/", {{"p", p}}); });
    EXPECT_EQ(text, std::string("page ") + p);
    EXPECT_EQ(t.output, "") << p;
  }
  EXPECT_EQ(server.connections(), 4U);
  // Each new connection takes up the TLS session of the first.
  EXPECT_EQ(server.handshakes().full, 1);
  // One full and three resumed handshakes account for the four connections.
  EXPECT_EQ(server.handshakes().resumed, 3);
}

TEST(KeptConnection, ConnectionTheServerClosedWhileIdleIsReplacedSilently) {
  test_server server(testing::pki().good, 0, /*keep_alive_seconds=*/1);
  serve_pages(server, {"/", "/post/1"});
  testing::use_site(server.url());
  fetch_each(server, {"/"});
  // 2.5 seconds outlast the server's keep-alive of one second, so the next fetch starts with a
  // kept connection that is already dead.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the server hangs up
  fetch_each(server, {"/post/1"});
  // The first connection and its replacement. That the change is silent is checked by fetch_each,
  // which expects no output.
  EXPECT_EQ(server.connections(), 2U);
}

// Certificates are checked during the handshake, so a connection opened under the old bundle would
// go on serving pages under the new one if it were reused.
TEST(KeptConnection, ANewTrustStoreTakesEffectAtOnce) {
  test_server server;
  serve_pages(server, {"/"});
  testing::use_site(server.url());
  fetch_each(server, {"/"});
  // A bundle without the tests' CA: the open connection must not be reused.
  run_settings settings = testing::settings_for(server.url());
  settings.network.ca_bundle = testing::pki().self_signed.cert_file;
  set_up_screens(settings);
  std::optional<std::string> text;
  auto t = run_screen({}, [&] { text = fetch_page(server.url() + "/"); });
  EXPECT_FALSE(text);
  // Only the start of the line is compared; the reason after it is left open.
  EXPECT_TRUE(t.output.starts_with("请求出错,错误信息:")) << t.output;
  // With the tests' CA back in place the same server must answer again, so the refusal may not
  // outlast the settings that caused it.
  testing::use_site(server.url());
  fetch_each(server, {"/"});
}

TEST(FetchPage, Answers200WithTheBodyAndSendsTheUserAgent) {
  test_server server;
  server.set("/ok", {"<p>你好</p>"});
  testing::use_site(server.url());
  auto [text, written] = fetch_captured(server.url() + "/ok");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "<p>你好</p>");
  EXPECT_EQ(written, "");
  // Exactly one request: the page is neither probed for beforehand nor asked for twice.
  ASSERT_EQ(server.requests().size(), 1U);
  EXPECT_EQ(server.requests()[0].user_agent,
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/91.0.4472.164 Safari/537.36");
}

TEST(FetchPage, SendsTheQueryStringInOrder) {
  test_server server;
  server.set("/index.php", {"found"});
  testing::use_site(server.url());
  std::optional<std::string> text;
  run_screen({}, [&] {
    text = fetch_page(server.url() + "/index.php", {{"keyword", "星 河"}, {"page", "2"}});
  });
  EXPECT_EQ(text, "found");
  // The blank becomes a plus sign, and each Chinese character its three UTF-8 bytes in percent
  // form: 星 is E6 98 9F and 河 is E6 B2 B3. The parameters keep the order in which they were
  // passed.
  EXPECT_EQ(server.targets(),
            std::vector<std::string>{"/index.php?keyword=%E6%98%9F+%E6%B2%B3&page=2"});
}

// The 404 comes from a path that was never set, the 410 from one that has a body. That body must
// not be yielded, as any text would count as success to the caller.
TEST(FetchPage, OtherStatusWritesExactlyTheErrorLine) {
  test_server server;
  server.set("/gone", {"gone", 410});
  testing::use_site(server.url());
  auto [missing, written404] = fetch_captured(server.url() + "/nothing-here");
  EXPECT_FALSE(missing);
  EXPECT_EQ(written404, "请求出错,错误代码:404\n");
  auto [gone, written410] = fetch_captured(server.url() + "/gone");
  EXPECT_FALSE(gone);
  EXPECT_EQ(written410, "请求出错,错误代码:410\n");
}

TEST(FetchPage, EmptyBodyIsASuccess) {
  test_server server;
  server.set("/empty", {""});
  testing::use_site(server.url());
  auto [text, written] = fetch_captured(server.url() + "/empty");
  // An empty page is an empty string inside the optional, distinct from the std::nullopt of a
  // failure; callers test the optional and not the length.
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "");
  EXPECT_EQ(written, "");
}

TEST(FetchPage, UndoesGzipContentCoding) {
  test_server server;
  // The non-ASCII text and the closing tags come after the long run, so a body that was cut short
  // while being decoded would not compare equal.
  const std::string page = "<html><body>" + std::string(5000, 'x') + "压缩</body></html>";
  server.handle("/gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(testing::gzip(page), "text/html");
  });
  testing::use_site(server.url());
  auto [text, written] = fetch_captured(server.url() + "/gz");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, page);
}

TEST(FetchPage, DecodesAsUtf8WhateverIsDeclared) {
  test_server server;
  // "中" in UTF-8, then bytes that are not UTF-8 at all.
  const std::string body = "<meta charset=\"gbk\"><p>\xe4\xb8\xad\xd6\xd0\xff</p>";
  server.set("/gbk", {body, 200, "text/html; charset=gbk"});
  testing::use_site(server.url());
  auto [text, written] = fetch_captured(server.url() + "/gbk");
  ASSERT_TRUE(text);
  // The valid three bytes stay 中. Then d6 lacks a continuation byte, d0 lacks one too, and ff
  // never occurs in UTF-8, so each becomes one U+FFFD. Had the declared gbk been followed, d6 d0
  // would have read as 中.
  EXPECT_EQ(*text, "<meta charset=\"gbk\"><p>中\uFFFD\uFFFD\uFFFD</p>");
}

TEST(FetchPage, NoUsableAnswerWritesOneErrorLine) {
  const auto& pki = testing::pki();
  struct {
    const char* name;
    testing::server_identity identity;
  } cases[] = {
      {"untrusted", pki.self_signed},
      {"expired", pki.expired},
      {"wrong host", pki.wrong_host},
  };
  // Three different certificate faults end in the same libcurl code, so a single expected line
  // serves them all.
  for (const auto& c : cases) {
    test_server server(c.identity);
    server.set("/", {"secret"});
    testing::use_site(server.url());
    auto [text, written] = fetch_captured(server.url() + "/");
    EXPECT_FALSE(text) << c.name;
    EXPECT_EQ(written, transfer_failure_line(CURLE_PEER_FAILED_VERIFICATION) + "\n") << c.name;
  }
}

TEST(FetchPage, ClosedPortWritesOneErrorLine) {
  int port = 0;
  {
    // The inner scope borrows a free port from a real server and closes it again, which leaves a
    // port number with no listener behind it.
    test_server server;
    port = server.port;
  }
  testing::use_site("https://127.0.0.1:" + std::to_string(port));
  std::optional<std::string> text;
  // The port refuses at once, so this is the failed connect and not the timeout.
  auto t = run_screen({}, [&] { text = fetch_page(base_url + "/"); });
  EXPECT_FALSE(text);
  EXPECT_EQ(t.output, transfer_failure_line(CURLE_COULDNT_CONNECT) + "\n");
}

TEST(FetchPage, LinksWithoutWebSchemeFailBeforeAnyTraffic) {
  struct {
    const char* link;
    const char* line;
  } cases[] = {
      {"post/123", "请求出错,错误信息:URL using bad/illegal format or missing URL\n"},
      {"/post/123", "请求出错,错误信息:URL using bad/illegal format or missing URL\n"},
      {"file:///etc/passwd", "请求出错,错误信息:Unsupported protocol\n"},
      {"ftp://127.0.0.1/x", "请求出错,错误信息:Unsupported protocol\n"},
  };
  for (const auto& c : cases) {
    std::optional<std::string> text;
    // The link is passed on as it stands: fetch_page does not complete a site path with the site's
    // address. Paths without a scheme are therefore malformed URLs, while file and ftp are well
    // formed but refused by protocol.
    auto t = run_screen({}, [&] { text = fetch_page(c.link); });
    EXPECT_FALSE(text) << c.link;
    EXPECT_EQ(t.output, c.line) << c.link;
  }
}

}  // namespace
}  // namespace velmarra
