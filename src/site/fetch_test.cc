#include "site/fetch.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "site/config.h"
#include "site/handle.h"
#include "testing/gzip.h"
#include "testing/proxy.h"
#include "testing/screen.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using testing::fetch_captured;
using testing::run_screen;
using testing::test_server;

TEST(QueryString, FormEncodesNamesAndValues) {
  EXPECT_EQ(query_string({{"keyword", "星 河"}, {"page", "1"}}),
            "?keyword=%E6%98%9F+%E6%B2%B3&page=1");
  EXPECT_EQ(query_string({}), "");
}

TEST(FetchPage, Answers200WithTheBodyAndSendsTheUserAgent) {
  test_server server;
  server.set("/ok", {"<p>你好</p>"});
  testing::use_site(server.url());
  auto [text, written] = fetch_captured(server.url() + "/ok");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "<p>你好</p>");
  EXPECT_EQ(written, "");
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
  EXPECT_EQ(server.targets(),
            std::vector<std::string>{"/index.php?keyword=%E6%98%9F+%E6%B2%B3&page=2"});
}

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
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "");
  EXPECT_EQ(written, "");
}

TEST(FetchPage, UndoesGzipContentCoding) {
  test_server server;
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
  for (const auto& c : cases) {
    test_server server(c.identity);
    server.set("/", {"secret"});
    testing::use_site(server.url());
    auto [text, written] = fetch_captured(server.url() + "/");
    EXPECT_FALSE(text) << c.name;
    EXPECT_EQ(written, transfer_failure_line(CURLE_PEER_FAILED_VERIFICATION) + "\n") << c.name;
  }
}

TEST(FailureLine, CommonFailuresReadInChineseWithLibcurlsTextAfterThem) {
  struct {
    CURLcode code;
    std::string words;  // empty: libcurl's text alone
  } cases[] = {
      {CURLE_COULDNT_RESOLVE_HOST, "无法解析服务器的域名"},
      {CURLE_COULDNT_RESOLVE_PROXY, "无法解析代理服务器的域名"},
      {CURLE_COULDNT_CONNECT, "无法连接服务器"},
      {CURLE_PROXY, "代理服务器拒绝了连接"},
      {CURLE_OPERATION_TIMEDOUT, "请求超时"},
      {CURLE_PEER_FAILED_VERIFICATION, "服务器的证书不受信任"},
      {CURLE_SSL_CONNECT_ERROR, "安全连接的握手失败"},
      {CURLE_TOO_MANY_REDIRECTS, "重定向次数过多"},
      {CURLE_UNSUPPORTED_PROTOCOL, ""},
      {CURLE_URL_MALFORMAT, ""},
      {CURLE_RECV_ERROR, ""},
  };
  for (const auto& c : cases) {
    // libcurl's own text, which its versions word differently.
    const std::string libcurl = curl_easy_strerror(c.code);
    EXPECT_EQ(transfer_failure_line(c.code),
              "请求出错,错误信息:" + (c.words.empty() ? libcurl : c.words + "(" + libcurl + ")"))
        << c.code;
  }
  EXPECT_EQ(status_failure_line(404), "请求出错,错误代码:404");
}

TEST(FetchPage, ClosedPortWritesOneErrorLine) {
  int port = 0;
  {
    test_server server;
    port = server.port;
  }
  testing::use_site("https://127.0.0.1:" + std::to_string(port));
  std::optional<std::string> text;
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
    auto t = run_screen({}, [&] { text = fetch_page(c.link); });
    EXPECT_FALSE(text) << c.link;
    EXPECT_EQ(t.output, c.line) << c.link;
  }
}

TEST(FailureLine, AProxyThatAnswersTheTunnelWithAFailureIsNamed) {
  test_server server;
  server.set("/", {"<p>首页</p>"});
  // Tunnels to port 1 only: the test server's is refused with a 403, and a
  // name that does not resolve fails at the proxy with a 500.
  testing::http_proxy proxy("ConnectPort 1\n");
  site_config config;
  config.ca_bundle = testing::pki().ca_file;
  config.proxy = proxy.url();
  const struct {
    std::string url;
    std::string words;
  } cases[] = {
      {server.url() + "/", "代理服务器拒绝了连接,代码 403("},
      {"https://velmarra-test.invalid:1/", "代理服务器无法连接网站,代码 500("},
  };
  for (const auto& c : cases) {
    configure_site(config);
    const page_result r = get_page(c.url);
    EXPECT_FALSE(r.text) << c.url;
    // libcurl's own text in the brackets, which its versions word differently.
    EXPECT_TRUE(r.failure.starts_with("请求出错,错误信息:" + c.words)) << r.failure;
    EXPECT_TRUE(r.failure.ends_with(
        std::string("(") + curl_easy_strerror(static_cast<CURLcode>(r.transfer_code)) + ")"))
        << r.failure;
  }
  EXPECT_EQ(server.targets(), std::vector<std::string>{});
  testing::use_site(server.url());
}

// get_page writes nothing: the page, or the line fetch_page would write,
// with the status and libcurl's code that led to it.
TEST(GetPage, GivesTheFailureLineAndItsFactsWithoutWriting) {
  test_server server;
  server.set("/ok", {"<p>好</p>"});
  int closed_port = 0;
  {
    test_server gone;
    closed_port = gone.port;
  }
  testing::use_site(server.url());
  const struct {
    std::string link;
    std::optional<std::string> text;
    std::string failure;
    long status;
    CURLcode code;
  } cases[] = {
      {server.url() + "/ok", "<p>好</p>", "", 200, CURLE_OK},
      {server.url() + "/nothing-here", std::nullopt, "请求出错,错误代码:404", 404, CURLE_OK},
      {"https://127.0.0.1:" + std::to_string(closed_port) + "/", std::nullopt,
       transfer_failure_line(CURLE_COULDNT_CONNECT), 0, CURLE_COULDNT_CONNECT},
      {"file:///etc/passwd", std::nullopt, "请求出错,错误信息:Unsupported protocol", 0,
       CURLE_UNSUPPORTED_PROTOCOL},
  };
  for (const auto& c : cases) {
    page_result r;
    EXPECT_EQ(run_screen({}, [&] { r = get_page(c.link); }).output, "") << c.link;
    EXPECT_EQ(r.text, c.text) << c.link;
    EXPECT_EQ(r.failure, c.failure) << c.link;
    EXPECT_EQ(r.http_status, c.status) << c.link;
    EXPECT_EQ(r.transfer_code, c.code) << c.link;
  }
}

}  // namespace
}  // namespace velmarra
