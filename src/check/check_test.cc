// The diagnosis through the real program, against the real HTTPS test server:
// which step fails, what is skipped after it, what it advises, and that it
// never fetches more than its share nor any download file.
#include "check/check.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "site/config.h"
#include "testing/pages.h"
#include "testing/ports.h"
#include "testing/process.h"
#include "testing/server.h"
#include "testing/tls.h"

namespace velmarra {
namespace {

using json = nlohmann::json;

// The steps in the order they are written.
const std::vector<std::string> kIds = {"settings", "resolve",    "connect",  "tls",
                                       "home",     "categories", "latest",   "list",
                                       "rank",     "book",       "download", "search"};

// A healthy site: every page kind the diagnosis reads, and download files it
// must never fetch.
void serve_site(testing::test_server& server) {
  const std::string u = server.url();
  pages::home_page home;
  home.boxes = {{"最新", "map.html", {{"书甲", "/post/1"}}},
                {"玄幻", u + "/sort/1", {{"书乙", "/post/2"}}},
                {"排行", u + "/rank.html", {{"书丙", "/post/3"}}}};
  home.links_title = "友情链接";
  server.set("/", {pages::home(home)});
  server.set("/map.html",
             {pages::latest({"最新", {{"无链接", std::nullopt}, {"星河", "/post/1"}}})});
  server.set("/sort/1/page/1", {pages::list({"玄幻", {{"书乙", "/post/2"}}})});
  pages::rank_list year{"年度", {{"年一", "/post/7"}}};
  server.set("/rank.html", {pages::rank({{year, {"季度", {}}, {"月度", {}}, {"每周", {}}}})});
  server.set("/post/1",
             {pages::book({{"星河"}, "本书文件大小约为：1.5MB<br>作者<br>简介", "/download/1"})});
  server.set("/download/1", {pages::download({"下载", {{"星河.txt", u + "/files/a.txt"}}})});
  server.set("/index.php", {pages::list({"搜索", {{"星河", "/post/1"}}})});
  server.set("/files/a.txt", {"内容", 200, "text/plain"});
}

int exit_status(const testing::process_result& r) {
  return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
}

// How each step ended, one letter a step in kIds order: P passed, N passed
// with a note, F failed, S skipped.
std::string marks_of_plain(const std::string& out, std::string& details) {
  std::string marks;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    details += line + "\n";
    if (line.starts_with("  建议:")) continue;
    if (line.starts_with("[通过] "))
      marks += 'P';
    else if (line.starts_with("[注意] "))
      marks += 'N';
    else if (line.starts_with("[失败] "))
      marks += 'F';
    else if (line.starts_with("[跳过] "))
      marks += 'S';
    else
      marks += '?';
  }
  return marks;
}

TEST(Check, SaysWhichStepFailsAndWhatToDo) {
  enum class setup {
    healthy,
    closed_port,
    untrusted,
    unresolvable,
    moved,
    latest_gone,
    dead_proxy,
    home_limited,
    home_broken,
    empty_ca_file,
    missing_ca_file,
    bad_proxy,
  };
  struct row {
    const char* name;
    setup kind;
    std::string marks;   // settings .. search
    std::string step;    // the step whose line is checked
    std::string line;    // what its line begins with, after the mark
    std::string advice;  // what its advice holds; empty: no advice at all
    int status;
    std::vector<std::string> holds = {};  // what else the step's line holds
  };
  const std::string not_a_certificate = testing::pki().dir + "/check-not-a-certificate.pem";
  std::ofstream(not_a_certificate) << "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n";
  const std::vector<row> rows = {
      {"healthy", setup::healthy, "PSPPPPPPPPPP", "resolve", "域名解析:127.0.0.1 是 IP 地址", "",
       0},
      {"closed port", setup::closed_port, "PSFSSSSSSSSS", "connect",
       "连接:无法连接 https://127.0.0.1:", "请检查 site 设置里的端口是否正确", 1},
      // The issuer is read from a handshake of its own, which sends no
      // request either.
      {"untrusted certificate",
       setup::untrusted,
       "PSPFSSSSSSSS",
       "tls",
       "安全连接:证书不受信任",
       "ca-bundle",
       1,
       {"网站证书的签发者:", "Velmarra inspecting proxy"}},
      {"unresolvable name", setup::unresolvable, "PFSSSSSSSSSS", "resolve",
       "域名解析:找不到 velmarra-check.invalid 的地址",
       "请设置 site 为新地址;或者网络屏蔽了它:请设置 proxy", 1},
      {"moved home page", setup::moved, "PSPPNPPPPPPP", "home",
       "首页:站点似乎已迁往 https://localhost:", "请把 site 设为 https://localhost:", 0},
      {"latest list gone", setup::latest_gone, "PSPPPPFPPSSS", "latest",
       "最新列表:页面结构可能已改变:https://127.0.0.1:", "需要更新本程序", 1},
      {"proxy on a closed port", setup::dead_proxy, "PSFSSSSSSSSS", "connect",
       "连接:无法连接代理 http://***@127.0.0.1:", "代理没有响应", 1},
      // The pages that need no link from the home page are still read.
      // A 429's Retry-After is named, and the advice is the `wait` setting.
      {"home page limited", setup::home_limited, "PSPPFSPSSPPP", "home",
       "首页:请求出错,状态 429(Retry-After: 30 秒):https://127.0.0.1:",
       "站点限制了访问的频率:请 30 秒后再试;命令要发出许多请求时,用 wait 设置", 1},
      {"home page broken", setup::home_broken, "PSPPFSPSSPPP", "home", "首页:请求出错,状态 500",
       "站点出错:请稍后再试", 1},
      // A bad setting fails the settings step with the one-line error's
      // reason, and nothing is fetched.
      {"CA file without a certificate", setup::empty_ca_file, "FSSSSSSSSSSS", "settings",
       "设置:--ca-bundle: 证书文件里没有证书", "请改正这项设置", 2},
      {"CA file missing", setup::missing_ca_file, "FSSSSSSSSSSS", "settings",
       "设置:--ca-bundle: 无法读取证书文件 ", "请改正这项设置", 2},
      {"proxy of another form", setup::bad_proxy, "FSSSSSSSSSSS", "settings",
       "设置:VELMARRA_PROXY: 代理地址无效", "请改正这项设置", 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    testing::test_server server(r.kind == setup::untrusted ? testing::pki().inspected
                                                           : testing::pki().good);
    serve_site(server);
    std::string site = server.url();
    std::vector<std::string> extra;
    std::vector<std::string> env = testing::clean_settings_env();
    if (r.kind == setup::closed_port)
      site = "https://127.0.0.1:" + std::to_string(testing::free_port());
    if (r.kind == setup::unresolvable) site = "https://velmarra-check.invalid";
    if (r.kind == setup::dead_proxy) {
      extra = {"--proxy", "http://user:secret@127.0.0.1:" + std::to_string(testing::free_port())};
    }
    if (r.kind == setup::latest_gone)
      server.set("/map.html", {"<html><body><p>改版</p></body></html>"});
    if (r.kind == setup::home_limited) {
      server.handle("/", [](const httplib::Request&, httplib::Response& res) {
        res.status = 429;
        res.set_header("Retry-After", "30");
        res.set_content("稍后再来", "text/html");
      });
    }
    if (r.kind == setup::home_broken) server.set("/", {"出错了", 500});
    if (r.kind == setup::empty_ca_file) extra = {"--ca-bundle", not_a_certificate};
    if (r.kind == setup::missing_ca_file) {
      extra = {"--ca-bundle", testing::pki().dir + "/check-missing.pem"};
    }
    if (r.kind == setup::bad_proxy) env.push_back("VELMARRA_PROXY=http://user:secret@127.0.0.1");
    if (r.kind == setup::moved) {
      const std::string home =
          pages::home({{{"玄幻", server.url() + "/sort/1", {{"书乙", "/post/2"}}},
                        {"排行", server.url() + "/rank.html", {{"书丙", "/post/3"}}}},
                       "友情链接"});
      const std::string moved_to = "https://localhost:" + std::to_string(server.port) + "/";
      server.handle("/", [home, moved_to](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Host").starts_with("127.0.0.1")) {
          res.status = 301;
          res.set_header("Location", moved_to);
        } else {
          res.set_content(home, "text/html; charset=utf-8");
        }
      });
    }

    for (bool as_json : {false, true}) {
      SCOPED_TRACE(as_json ? "--json" : "plain");
      server.clear_requests();
      std::vector<std::string> argv = testing::program_against(site);
      argv.insert(argv.end(), extra.begin(), extra.end());
      argv.push_back("check");
      if (as_json) argv.push_back("--json");
      const testing::process_result out = testing::run_program(argv, env, "", 60);
      EXPECT_EQ(exit_status(out), r.status) << out.out << out.err;
      EXPECT_EQ(out.err, "");

      const size_t index = std::find(kIds.begin(), kIds.end(), r.step) - kIds.begin();
      if (!as_json) {
        std::string lines;
        EXPECT_EQ(marks_of_plain(out.out, lines), r.marks) << out.out;
        // The step's line, and the advice line right after it.
        const std::string wanted = std::string(r.marks[index] == 'P'   ? "[通过] "
                                               : r.marks[index] == 'N' ? "[注意] "
                                               : r.marks[index] == 'F' ? "[失败] "
                                                                       : "[跳过] ") +
                                   r.line;
        const size_t at = ("\n" + out.out).find("\n" + wanted);
        ASSERT_NE(at, std::string::npos) << wanted << "\n" << out.out;
        const size_t next = out.out.find('\n', at + 1);
        for (const auto& part : r.holds) {
          EXPECT_NE(out.out.substr(at, next - at).find(part), std::string::npos) << part;
        }
        const std::string after = out.out.substr(next + 1, out.out.find('\n', next + 1) - next - 1);
        if (r.advice.empty()) {
          EXPECT_EQ(out.out.find("  建议:"), std::string::npos) << out.out;
        } else {
          EXPECT_TRUE(after.starts_with("  建议:")) << after;
          EXPECT_NE(after.find(r.advice), std::string::npos) << after;
        }
        EXPECT_EQ(out.out.find("secret"), std::string::npos) << out.out;
      } else {
        const json doc = json::parse(out.out);
        ASSERT_EQ(doc.size(), 1u);
        const json& steps = doc.at("steps");
        ASSERT_EQ(steps.size(), kIds.size()) << out.out;
        for (size_t i = 0; i < kIds.size(); ++i) {
          const json& s = steps[i];
          SCOPED_TRACE(kIds[i]);
          EXPECT_EQ(s.at("id"), kIds[i]);
          const char m = r.marks[i];
          EXPECT_EQ(s.at("ok"), m == 'S' ? json() : json(m != 'F'));
          EXPECT_EQ(s.at("advice").is_null(), m == 'P' || m == 'S');
          EXPECT_TRUE(s.at("detail").is_string());
          // A step that passed has its time; the settings, the categories
          // (read from the home page's fetch) and a skipped step none.
          if (m == 'P' || m == 'N' || m == 'S') {
            EXPECT_EQ(s.at("ms").is_null(), i == 0 || m == 'S' || kIds[i] == "categories")
                << s.dump();
          }
        }
        const std::string detail = steps[index].at("detail");
        const std::string head = r.line.substr(r.line.find(":") + 1);
        EXPECT_TRUE(detail.starts_with(head)) << detail;
        if (!r.advice.empty()) {
          EXPECT_NE(steps[index].at("advice").get<std::string>().find(r.advice), std::string::npos);
        }
      }

      const std::vector<std::string> targets = server.targets();
      EXPECT_LE(targets.size(), 8u);
      for (const auto& t : targets) {
        EXPECT_FALSE(t.starts_with("/files/")) << t;
      }
      // Seven page kinds, and the redirect that counts as one more; none at
      // all when the way to the site fails.
      const size_t expected = r.kind == setup::healthy ? 7 : r.kind == setup::moved ? 8 : 0;
      if (r.kind != setup::latest_gone && r.kind != setup::home_limited &&
          r.kind != setup::home_broken) {
        EXPECT_EQ(targets.size(), expected);
      }
    }
  }
}

// Requests the site receives, redirects included: at most 8. Every page
// here is one redirect away and the rank page two, so that the budget runs
// out inside the rank page's chain.
TEST(Check, MakesAtMostEightRequestsCountingRedirects) {
  testing::test_server server;
  serve_site(server);
  const std::string u = server.url();
  auto redirect = [&](const std::string& from, const std::string& to) {
    server.handle(from,
                  [to](const httplib::Request&, httplib::Response& res) { res.set_redirect(to); });
  };
  pages::home_page home;
  home.boxes = {{"最新", "map.html", {{"书甲", "/post/1"}}},
                {"玄幻", u + "/sort/1", {{"书乙", "/post/2"}}},
                {"排行", u + "/rank.html", {{"书丙", "/post/3"}}}};
  home.links_title = "友情链接";
  server.set("/home", {pages::home(home)});
  redirect("/", "/home");
  server.set("/latest", {pages::latest({"最新", {{"星河", "/post/1"}}})});
  redirect("/map.html", "/latest");
  server.set("/list1", {pages::list({"玄幻", {{"书乙", "/post/2"}}})});
  redirect("/sort/1/page/1", "/list1");
  redirect("/rank.html", "/rank1");
  redirect("/rank1", "/rank2");
  server.set("/rank2", {pages::rank({{{"年度", {{"年一", "/post/7"}}}, {}, {}, {}}})});

  std::vector<std::string> argv = testing::program_against(u);
  argv.push_back("check");
  const testing::process_result out =
      testing::run_program(argv, testing::clean_settings_env(), "", 60);
  EXPECT_EQ(exit_status(out), 0) << out.out;
  std::string lines;
  EXPECT_EQ(marks_of_plain(out.out, lines), "PSPPPPPPSSSS") << out.out;
  EXPECT_NE(out.out.find("\n[跳过] 排行榜:已用完本次检查的 8 次请求\n"), std::string::npos)
      << out.out;
  const std::vector<std::string> sent = {
      "/", "/home", "/map.html", "/latest", "/sort/1/page/1", "/list1", "/rank.html", "/rank1"};
  EXPECT_EQ(server.targets(), sent);
}

// The proxy that the settings step names is the one the site's pages go
// through, and an address's user name and password never show, however
// they are written.
TEST(Check, NamesTheProxyThatServesTheSiteWithoutItsPassword) {
  const std::string p1 = "http://127.0.0.1:" + std::to_string(testing::free_port());
  const std::string p2 = "http://127.0.0.1:" + std::to_string(testing::free_port());
  const std::string p3 = "http://127.0.0.1:" + std::to_string(testing::free_port());
  const std::string port = std::to_string(testing::free_port());
  const std::string site_port = std::to_string(testing::free_port());
  struct row {
    const char* name;
    const char* scheme;  // the site's
    std::vector<std::string> env;
    std::vector<std::string> args;
    std::string shown;  // after "代理 " in the settings step
    std::string way;    // what the connect step's line begins with; empty: not checked
  };
  const std::string direct = "[失败] 连接:无法连接 ";
  auto via = [](const std::string& proxy) { return "[失败] 连接:无法连接代理 " + proxy + "("; };
  const std::vector<row> rows = {
      {"https site",
       "https",
       {"https_proxy=" + p1, "http_proxy=" + p2},
       {},
       p1 + "(来自环境变量 https_proxy)",
       via(p1)},
      {"http site",
       "http",
       {"https_proxy=" + p1, "http_proxy=" + p2},
       {},
       p2 + "(来自环境变量 http_proxy)",
       via(p2)},
      {"http site, https_proxy only", "http", {"https_proxy=" + p1}, {}, "无", direct},
      {"capitals", "https", {"HTTPS_PROXY=" + p1}, {}, p1 + "(来自环境变量 HTTPS_PROXY)", via(p1)},
      {"all_proxy",
       "https",
       {"http_proxy=" + p2, "all_proxy=" + p3},
       {},
       p3 + "(来自环境变量 all_proxy)",
       via(p3)},
      {"no_proxy names the host",
       "https",
       {"https_proxy=" + p1, "no_proxy=example.com,127.0.0.1"},
       {},
       "无",
       direct},
      {"NO_PROXY names its network",
       "https",
       {"https_proxy=" + p1, "NO_PROXY=10.0.0.0/8 127.0.0.0/8"},
       {},
       "无",
       direct},
      {"no_proxy names others",
       "https",
       {"https_proxy=" + p1, "no_proxy=127.0.0.2,localhost,.0.0.1"},
       {},
       p1 + "(来自环境变量 https_proxy)",
       via(p1)},
      {"a setting, whatever no_proxy says",
       "https",
       {"https_proxy=" + p1, "no_proxy=127.0.0.1"},
       {"--proxy", p3},
       p3 + "(来自命令行选项 --proxy)",
       via(p3)},
      {"none",
       "https",
       {"https_proxy=" + p1},
       {"--proxy", "none"},
       "不使用(none)(来自命令行选项 --proxy)",
       direct},
      // Passwords that hold what ends a user part for a parser: the address
      // does not parse, and the whole user part is hidden all the same.
      {"password with #",
       "https",
       {"https_proxy=http://me:pw#pw@127.0.0.1:" + port},
       {},
       "http://***@127.0.0.1:" + port + "(来自环境变量 https_proxy)",
       ""},
      {"password with /",
       "https",
       {"https_proxy=http://me:pw/pw@127.0.0.1:" + port},
       {},
       "http://***@127.0.0.1:" + port + "(来自环境变量 https_proxy)",
       ""},
      {"password with ?",
       "https",
       {"https_proxy=http://me:pw?pw@127.0.0.1:" + port},
       {},
       "http://***@127.0.0.1:" + port + "(来自环境变量 https_proxy)",
       ""},
      {"password with @",
       "https",
       {"https_proxy=http://me:pw@pw@127.0.0.1:" + port},
       {},
       "http://***@127.0.0.1:" + port + "(来自环境变量 https_proxy)",
       ""},
      {"password with all of them",
       "https",
       {"all_proxy=http://me:pw/pw@pw#pw?pw@127.0.0.1:" + port},
       {},
       "http://***@127.0.0.1:" + port + "(来自环境变量 all_proxy)",
       ""},
      {"escaped password in a setting",
       "https",
       {},
       {"--proxy", "http://me:pw%40pw@127.0.0.1:" + port},
       "http://***@127.0.0.1:" + port + "(来自命令行选项 --proxy)",
       via("http://***@127.0.0.1:" + port)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> argv =
        testing::program_against(std::string(r.scheme) + "://127.0.0.1:" + site_port);
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    argv.push_back("check");
    std::vector<std::string> env = testing::clean_settings_env();
    env.insert(env.end(), r.env.begin(), r.env.end());
    const testing::process_result out = testing::run_program(argv, env, "", 60);
    EXPECT_EQ(exit_status(out), 1) << out.out << out.err;
    const std::string first = out.out.substr(0, out.out.find('\n'));
    EXPECT_NE(first.find(";代理 " + r.shown + ";证书 "), std::string::npos) << first;
    if (!r.way.empty()) {
      EXPECT_NE(out.out.find("\n" + r.way), std::string::npos) << out.out;
    }
    EXPECT_EQ(out.out.find("pw"), std::string::npos) << out.out;
    EXPECT_EQ(out.out.find("me:"), std::string::npos) << out.out;
  }
}

// Against a healthy site, so that only the lost output fails it.
TEST(Check, OutputThatCantBeWrittenEndsWithStatusOne) {
  testing::test_server server;
  serve_site(server);
  std::vector<std::string> argv = testing::program_against(server.url());
  argv.push_back("check");
  for (bool as_json : {false, true}) {
    if (as_json) argv.push_back("--json");
    const testing::process_result out =
        testing::run_program(argv, testing::clean_settings_env(), "", 60, true);
    EXPECT_EQ(exit_status(out), 1) << out.err;
    EXPECT_TRUE(out.err.starts_with("velmarra: 无法写入标准输出:")) << out.err;
    EXPECT_EQ(out.err.find('\n'), out.err.size() - 1) << out.err;
  }
}

// A listener whose connections TCP completes and nobody answers: the TLS
// handshake is what stalls, and the connection step passed. One whose
// backlog is full never completes TCP: the connection step is what failed.
TEST(Check, AStalledHandshakeIsTheSecureConnectionsFailure) {
  struct row {
    const char* name;
    bool backlog_full;
    std::string marks;
    std::string line;  // the failed step's line begins with this
  };
  const std::vector<row> rows = {
      {"handshake unanswered", false, "PSPFSSSSSSSS",
       "[失败] 安全连接:已连接,但安全连接的握手没有回应("},
      {"connection unanswered", true, "PSFSSSSSSSSS", "[失败] 连接:无法连接 https://127.0.0.1:"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, r.backlog_full ? 0 : 4), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    // Connections that fill a backlog of 0: the kernel queues one, and drops
    // the TCP handshakes of the next while nobody accepts.
    std::vector<int> queued;
    for (int i = 0; r.backlog_full && i < 4; ++i) {
      queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
      (void)::connect(queued.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    const std::string site = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    run_settings settings;
    settings.site = site;
    settings.network = testing::trusting_tests();
    const check_report report = diagnose_site(settings, false, {.connect_timeout_ms = 500});
    for (int q : queued) ::close(q);
    ::close(fd);
    EXPECT_EQ(report.status, 1);
    std::string lines;
    EXPECT_EQ(marks_of_plain(report.text, lines), r.marks) << report.text;
    EXPECT_NE(report.text.find("\n" + r.line), std::string::npos) << report.text;
  }
}

}  // namespace
}  // namespace velmarra
