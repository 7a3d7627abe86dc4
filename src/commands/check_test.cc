// The diagnosis through the real program, against the real HTTPS test server:
// which step fails, what is skipped after it, what it advises, and that it
// never fetches more than its share nor any download file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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
    dead_proxy
  };
  struct row {
    const char* name;
    setup kind;
    std::string marks;   // settings .. search
    std::string step;    // the step whose line is checked
    std::string line;    // what its line begins with, after the mark
    std::string advice;  // what its advice holds; empty: no advice at all
    int status;
  };
  const std::vector<row> rows = {
      {"healthy", setup::healthy, "PSPPPPPPPPPP", "resolve", "域名解析:127.0.0.1 是 IP 地址", "",
       0},
      {"closed port", setup::closed_port, "PSFSSSSSSSSS", "connect",
       "连接:无法连接 https://127.0.0.1:", "请稍后再试,或设置 proxy", 1},
      {"untrusted certificate", setup::untrusted, "PSPFSSSSSSSS", "tls", "安全连接:证书不受信任",
       "ca-bundle", 1},
      {"unresolvable name", setup::unresolvable, "PFSSSSSSSSSS", "resolve",
       "域名解析:找不到 velmarra-check.invalid 的地址",
       "请设置 site 为新地址;或者网络屏蔽了它:请设置 proxy", 1},
      {"moved home page", setup::moved, "PSPPNPPPPPPP", "home",
       "首页:站点似乎已迁往 https://localhost:", "请把 site 设为 https://localhost:", 0},
      {"latest list gone", setup::latest_gone, "PSPPPPFPPSSS", "latest",
       "最新列表:页面结构可能已改变:https://127.0.0.1:", "需要更新本程序", 1},
      {"proxy on a closed port", setup::dead_proxy, "PSFSSSSSSSSS", "connect",
       "连接:无法连接代理 http://***@127.0.0.1:", "代理没有响应", 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    testing::test_server server(r.kind == setup::untrusted ? testing::pki().self_signed
                                                           : testing::pki().good);
    serve_site(server);
    std::string site = server.url();
    std::vector<std::string> extra;
    if (r.kind == setup::closed_port)
      site = "https://127.0.0.1:" + std::to_string(testing::free_port());
    if (r.kind == setup::unresolvable) site = "https://velmarra-check.invalid";
    if (r.kind == setup::dead_proxy) {
      extra = {"--proxy", "http://user:secret@127.0.0.1:" + std::to_string(testing::free_port())};
    }
    if (r.kind == setup::latest_gone)
      server.set("/map.html", {"<html><body><p>改版</p></body></html>"});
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
      const testing::process_result out =
          testing::run_program(argv, testing::clean_settings_env(), "", 60);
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
        const size_t at = out.out.find("\n" + wanted);
        ASSERT_NE(at, std::string::npos) << wanted << "\n" << out.out;
        const size_t next = out.out.find('\n', at + 1);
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
      // Seven page kinds, and the redirect that counts as one more.
      const size_t expected = r.kind == setup::healthy ? 7 : r.kind == setup::moved ? 8 : 0;
      if (expected > 0) {
        EXPECT_EQ(targets.size(), expected);
      }
    }
  }
}

}  // namespace
}  // namespace velmarra
