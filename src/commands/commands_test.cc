// The commands through the real program, against the real HTTPS test
// server: what each writes where, what it fetches, and how it exits.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "settings/checks.h"
#include "site/fetch.h"
#include "testing/folder.h"
#include "testing/pages.h"
#include "testing/process.h"
#include "testing/pty.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using temp_dir = testing::temp_folder;

namespace fs = std::filesystem;
using json = nlohmann::json;

// A file that can't be opened reads as an empty string, so a missing file and an empty one look
// the same here. Binary mode keeps the bytes as they were written.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A title with a tab, a line end and a control sequence in it (CSI, the C1
// form of ESC [, which the HTML parser keeps where it drops a raw ESC).
const std::string kHostile = "坏\t标\n题\u009b[2J";

// The site of every test here: a home page with a category and the rank
// link, the latest list, a sort list, search results, the rank page, a book
// with three download files, the second of which is missing.
struct command_site {
  command_site() {
    const std::string u = server.url();
    pages::home_page home;
    // Markup inside the first book's link: its texts make one title, and
    // the next book keeps its own link.
    home.boxes = {{"玄幻", u + "/sort/1", {{"书<b>甲</b>", "/post/1"}, {"书乙", u + "/b/2"}}},
                  {"排行", u + "/rank.html", {{kHostile, "/post/9"}}},
                  {"最新", "map.html", {}}};
    home.links_title = "友情链接";
    home.links = {{"别处", "https://elsewhere.example/"}};
    server.set("/", {pages::home(home)});
    server.set("/map.html",
               {pages::latest({"最新", {{"新书", "/post/3"}, {"无链接", std::nullopt}}})});
    server.set("/sort/1/page/2", {pages::list({"玄幻", {{"第二页的书", "/post/4"}}})});
    server.set("/index.php", {pages::list({"搜索", {{"星河", "/post/5"}, {"星海", u + "/x/6"}}})});
    pages::rank_list year{"年度", {{"年一", "/post/7"}, {"年二", "/post/8"}}};
    pages::rank_list week{"每周", {{"周一", "/post/9"}}};
    server.set("/rank.html", {pages::rank({{year, {"季度", {}}, {"月度", {}}, week}})});
    server.set("/post/1", {pages::book({{"书甲"},
                                        "本书文件大小约为：1.5MB<br>作者<br>第一段<br>第二段",
                                        "/download/1",
                                        "",
                                        ""})});
    server.set("/download/1", {pages::download({"下载",
                                                {{"甲.txt", u + "/files/a.txt"},
                                                 {"乙.txt", u + "/files/gone.txt"},
                                                 {"丙.txt", u + "/files/c.txt"}}})});
    server.set("/files/a.txt", {"甲的内容", 200, "text/plain"});
    server.set("/files/c.txt", {"丙的内容", 200, "text/plain"});
  }

  // Where the program's standard output goes: a pipe read to its end, the
  // full device, a pipe whose reader is gone, or nowhere (closed before the
  // program starts).
  enum class output { pipe, full_device, closed_pipe, closed };

  testing::process_result run(std::vector<std::string> args, const std::string& folder = "",
                              output to = output::pipe) {
    std::vector<std::string> argv = testing::program_against(server.url());
    argv.insert(argv.end(), args.begin(), args.end());
    if (!folder.empty() || to == output::full_device || to == output::closed) {
      // Runs the program in `folder`.
      std::string script = "cd \"$0\" && exec \"$@\"";
      if (to == output::full_device) script += " >/dev/full";
      if (to == output::closed) script += " >&-";
      argv.insert(argv.begin(), {"/bin/sh", "-c", script, folder.empty() ? "." : folder});
    }
    return testing::run_program(argv, testing::clean_settings_env(), "", 30,
                                to == output::closed_pipe);
  }

  // A test builds its own `command_site`, so pages it replaces and requests it records don't reach
  // other tests. Within one test they add up until clear_requests.
  testing::test_server server;
};

// A program ended by a signal gives -1, which equals none of the statuses expected here (0 to 3),
// so a crash can't pass for an ordinary failure.
int exit_status(const testing::process_result& r) {
  return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
}

// Expected texts are written with "{site}" because the server's address is known only at run time.
// The search resumes at the start of the text just put in, so `site` must not contain "{site}"
// itself, or the loop would not end.
std::string with_site(std::string text, const std::string& site) {
  for (size_t at = text.find("{site}"); at != std::string::npos; at = text.find("{site}", at)) {
    text.replace(at, 6, site);
  }
  return text;
}

TEST(Commands, EachCommandPlainAndJson) {
  command_site site;
  struct row {
    std::vector<std::string> args;
    std::vector<std::string> requests;
    std::string plain;
    std::string json;  // the document, as JSON text
  };
  const std::string search_target = "/index.php" + query_string({{"keyword", "星"}, {"page", "3"}});
  const std::vector<row> rows = {
      {{"home"},
       {"/"},
       "category\t玄幻\t{site}/sort/1\n"
       "book\t书甲\t{site}/post/1\n"
       "book\t书乙\t{site}/b/2\n"
       "category\t排行\t{site}/rank.html\n"
       "book\t坏 标 题\uFFFD[2J\t{site}/post/9\n"
       // The latest list's more link as its screen fetches it.
       "category\t最新\t{site}/map.html\n",
       R"({"categories":[
           {"title":"玄幻","more":"{site}/sort/1","books":[
             {"title":"书甲","link":"{site}/post/1"},{"title":"书乙","link":"{site}/b/2"}]},
           {"title":"排行","more":"{site}/rank.html","books":[
             {"title":"坏\t标\n题\u009b[2J","link":"{site}/post/9"}]},
           {"title":"最新","more":"{site}/map.html","books":[]}]})"},
      {{"latest"},
       {"/map.html"},
       "新书\t{site}/post/3\n无链接\t\n",
       R"({"books":[{"title":"新书","link":"{site}/post/3"},{"title":"无链接","link":null}]})"},
      {{"rank"},
       {"/", "/rank.html"},
       "year\t1\t年一\t{site}/post/7\nyear\t2\t年二\t{site}/post/8\nweek\t1\t周一\t{site}/post/9\n",
       R"({"link":"{site}/rank.html","rankings":[
           {"period":"year","books":[{"title":"年一","link":"{site}/post/7"},
                                     {"title":"年二","link":"{site}/post/8"}]},
           {"period":"quarter","books":[]},{"period":"month","books":[]},
           {"period":"week","books":[{"title":"周一","link":"{site}/post/9"}]}]})"},
      {{"rank", "{site}/rank.html"}, {"/rank.html"}, "", ""},
      // A site path is completed with the site's address.
      {{"rank", "/rank.html"}, {"/rank.html"}, "", ""},
      {{"list", "/sort/1", "--page", "2"},
       {"/sort/1/page/2"},
       "第二页的书\t{site}/post/4\n",
       R"({"link":"/sort/1","page":2,"books":[{"title":"第二页的书","link":"{site}/post/4"}]})"},
      {{"list", "{site}/sort/1", "--page", "2"},
       {"/sort/1/page/2"},
       "第二页的书\t{site}/post/4\n",
       R"({"link":"{site}/sort/1","page":2,"books":[{"title":"第二页的书","link":"{site}/post/4"}]})"},
      {{"search", " 星\u3000", "--page=3"},
       {search_target},
       "星河\t{site}/post/5\n星海\t{site}/x/6\n",
       R"({"title":"星","page":3,"books":[{"title":"星河","link":"{site}/post/5"},
                                        {"title":"星海","link":"{site}/x/6"}]})"},
      // "--" ends the options: a title may begin with "-".
      {{"search", "--page=3", "--", "-星"},
       {"/index.php" + query_string({{"keyword", "-星"}, {"page", "3"}})},
       "星河\t{site}/post/5\n星海\t{site}/x/6\n",
       R"({"title":"-星","page":3,"books":[{"title":"星河","link":"{site}/post/5"},
                                         {"title":"星海","link":"{site}/x/6"}]})"},
      {{"book", "/post/1"},
       {"/post/1", "/download/1"},
       "title\t书甲\nsize\t1.5MB\ndescription\t第一段 第二段\ndownload\t{site}/download/1\n"
       "file\t甲.txt\t{site}/files/a.txt\nfile\t乙.txt\t{site}/files/gone.txt\n"
       "file\t丙.txt\t{site}/files/c.txt\n",
       R"({"title":"书甲","size":"1.5MB","description":"第一段\n第二段",
           "download":"{site}/download/1","files":[
             {"label":["甲.txt"],"link":"{site}/files/a.txt"},
             {"label":["乙.txt"],"link":"{site}/files/gone.txt"},
             {"label":["丙.txt"],"link":"{site}/files/c.txt"}]})"},
  };
  const std::string u = site.server.url();
  for (const auto& r : rows) {
    std::vector<std::string> args;
    for (const auto& a : r.args) args.push_back(with_site(a, u));
    for (bool as_json : {false, true}) {
      if (as_json && r.json.empty()) continue;
      std::vector<std::string> run_args = args;
      // Right after the command word, before any "--".
      if (as_json) run_args.insert(run_args.begin() + 1, "--json");
      site.server.clear_requests();
      testing::process_result result = site.run(run_args);
      const std::string label = args.front() + (as_json ? " --json" : "");
      EXPECT_EQ(exit_status(result), 0) << label << result.err;
      EXPECT_EQ(result.err, "") << label;
      EXPECT_EQ(site.server.targets(), r.requests) << label;
      if (!as_json) {
        if (!r.plain.empty()) {
          EXPECT_EQ(result.out, with_site(r.plain, u)) << label;
        }
        continue;
      }
      // One document on one line, Chinese as it is.
      EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << label;
      EXPECT_EQ(result.out.find("\\u"), std::string::npos) << label;
      EXPECT_EQ(json::parse(result.out), json::parse(with_site(r.json, u))) << label;
    }
  }
}

TEST(Commands, SettingsOptionsStandBeforeOrAfterTheCommandWord) {
  command_site site;
  const std::string u = site.server.url();
  // program_against puts the settings before the command word.
  testing::process_result before = site.run({"latest"});
  // Started directly, since `site.run` would put the settings first. One option has its value as
  // the next argument and the other after "=", so both spellings are covered after the command
  // word.
  testing::process_result after = testing::run_program(
      {VELMARRA_BINARY, "latest", "--site", u, "--ca-bundle=" + testing::pki().ca_file},
      testing::clean_settings_env());
  EXPECT_EQ(exit_status(after), 0) << after.err;
  EXPECT_EQ(after.out, before.out);
  EXPECT_EQ(site.server.targets(), (std::vector<std::string>{"/map.html", "/map.html"}));
}

TEST(Commands, BadUsageFetchesNothing) {
  command_site site;
  struct row {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<row> rows = {
      {{"list"}, "velmarra: 缺少链接 LINK(见 velmarra list --help)\n"},
      {{"book"}, "velmarra: 缺少链接 LINK(见 velmarra book --help)\n"},
      {{"home", "extra"}, "velmarra: 多余的参数 extra(见 velmarra home --help)\n"},
      {{"latest", ""}, "velmarra: 多余的参数(见 velmarra latest --help)\n"},
      {{"list", "https://u:secret@h/sort/1", "x:y@z"},
       "velmarra: 多余的参数(见 velmarra list --help)\n"},
      {{"book", "/post/1", "/post/2"}, "velmarra: 多余的参数 /post/2(见 velmarra book --help)\n"},
      {{"search", " \u3000\t"}, "velmarra: 书名不能为空(见 velmarra search --help)\n"},
      {{"latest", "--page", "2"}, "velmarra: 未知的选项 --page(见 velmarra latest --help)\n"},
      {{"get", "/post/1", "--file"}, "velmarra: 选项 --file 缺少值\n"},
      {{"get", "/post/1", "--file", "1", "--file=2"},
       "velmarra: 选项 --file 只能给一次(见 velmarra get --help)\n"},
      {{"search", "--page", "1", "星", "--page", "1"},
       "velmarra: 选项 --page 只能给一次(见 velmarra search --help)\n"},
      {{"search", "星", "--", "--json"},
       "velmarra: 多余的参数 --json(见 velmarra search --help)\n"},
      {{"home", "--download-dir"}, "velmarra: 选项 --download-dir 缺少值\n"},
      // An empty value never takes the next argument.
      {{"--download-dir=", "latest"}, "velmarra: 选项 --download-dir 缺少值\n"},
      {{"latest", "--download-dir=", "--json"}, "velmarra: 选项 --download-dir 缺少值\n"},
      // A command word after "--" is an argument, and the program takes none.
      {{"--", "latest"}, "velmarra: 多余的参数 latest(velmarra 不接受参数,见 --help)\n"},
      {{"get", "-V", "/post/1"}, "velmarra: 未知的选项 -V(见 velmarra get --help)\n"},
      // The first argument that is no option is the command word.
      {{"lates"}, "velmarra: 未知的命令 lates(是不是 latest?见 velmarra --help)\n"},
      {{"LIST", "/sort/1"}, "velmarra: 未知的命令 LIST(是不是 list?见 velmarra --help)\n"},
      {{"serch", "--page", "2", "星"},
       "velmarra: 未知的命令 serch(是不是 search?见 velmarra --help)\n"},
      {{"lates", "latest"}, "velmarra: 未知的命令 lates(是不是 latest?见 velmarra --help)\n"},
      {{"download", "/post/1"}, "velmarra: 未知的命令 download(见 velmarra --help)\n"},
      {{"x:y", "home"}, "velmarra: 未知的命令(见 velmarra --help)\n"},
      // Links that are not the site's.
      {{"book", "post/1"}, "velmarra: 不是站点的链接:post/1(应以 / 或 http:// https:// 开头)\n"},
      {{"list", "ftp://h/sort/1"},
       "velmarra: 不是站点的链接:ftp://h/sort/1(应以 / 或 http:// https:// 开头)\n"},
      {{"rank", "rank.html"},
       "velmarra: 不是站点的链接:rank.html(应以 / 或 http:// https:// 开头)\n"},
      {{"get", "/post/1", "file:///etc/passwd"},
       "velmarra: 不是站点的链接:file:///etc/passwd(应以 / 或 http:// https:// 开头)\n"},
      {{"book", "ftp://me:secret@h/post/1"},
       "velmarra: 不是站点的链接:ftp://***@h/post/1(应以 / 或 http:// https:// 开头)\n"},
      {{"book", "/post/1\x1b[2J"},
       "velmarra: 不是站点的链接:/post/1\uFFFD[2J(应以 / 或 http:// https:// 开头)\n"},
      // The links of the other lists name the command that serves them.
      {{"list", "map.html"}, "velmarra: 这是最新列表的链接,请用 velmarra latest\n"},
      {{"list", "/map.html"}, "velmarra: 这是最新列表的链接,请用 velmarra latest\n"},
      {{"list", "{site}/map.html"}, "velmarra: 这是最新列表的链接,请用 velmarra latest\n"},
      {{"list", "/top/rank.html"},
       "velmarra: 这是排行榜的链接,请用 velmarra rank /top/rank.html\n"},
      {{"list", "{site}/rank.html"},
       "velmarra: 这是排行榜的链接,请用 velmarra rank {site}/rank.html\n"},
  };
  const std::string u = site.server.url();
  for (const auto& r : rows) {
    std::vector<std::string> args;
    for (const auto& a : r.args) args.push_back(with_site(a, u));
    testing::process_result result = site.run(args);
    EXPECT_EQ(exit_status(result), 2) << args.front();
    EXPECT_EQ(result.err, with_site(r.error, u));
    EXPECT_EQ(result.out, "");
  }
  for (const char* number : {"0", "000", "-1", "+1", "1.0", "1.5", "1e2", "１", "", "x"}) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"list", "/sort/1", "--page", number},
                                               {"search", "星", std::string("--page=") + number},
                                               {"get", "/post/1", "--file", number}}) {
      testing::process_result result = site.run(args);
      EXPECT_EQ(exit_status(result), 2) << args.front() << " " << number;
      EXPECT_TRUE(result.err.starts_with("velmarra: ")) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_EQ(result.out, "");
    }
  }
  // A bad setting, before or after the command word.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"home", "--proxy", "ftp://127.0.0.1:1"},
                                             {"--settings", "/nonexistent/v.ini", "home"}}) {
    testing::process_result result = site.run(args);
    EXPECT_EQ(exit_status(result), 2) << args[1];
    EXPECT_TRUE(result.err.starts_with("velmarra: " + args[args[0] == "home" ? 1 : 0] + ": "))
        << result.err;
    EXPECT_EQ(result.out, "");
  }
  EXPECT_TRUE(site.server.targets().empty());
}

TEST(Commands, NothingFoundSaysWhatWasNotFound) {
  command_site site;
  const std::string u = site.server.url();
  site.server.set("/empty", {pages::list({"空", {}})});
  site.server.set("/empty/page/1", {pages::list({"空", {}})});
  site.server.set("/empty/page/2", {""});  // past the last page: an empty body
  // A page number too large to hold asks for the largest one held.
  site.server.set("/empty/page/9223372036854775807", {pages::list({"空", {}})});
  site.server.set("/post/blank", {"<p>别的页面</p>"});
  struct row {
    std::vector<std::string> args;
    std::vector<std::string> requests;
    std::string error;
  };
  const std::vector<row> rows = {
      {{"list", "{site}/empty"}, {"/empty/page/1"}, "分类列表的第 1 页没有书:{site}/empty"},
      {{"list", "/empty", "--page", "0000000000000000001"},
       {"/empty/page/1"},
       "分类列表的第 1 页没有书:/empty"},
      {{"list", "/empty", "--page", "2"}, {"/empty/page/2"}, "分类列表的第 2 页没有书:/empty"},
      {{"list", "/empty", "--page=99999999999999999999"},
       {"/empty/page/9223372036854775807"},
       "分类列表的第 9223372036854775807 页没有书:/empty"},
      {{"rank", "/empty"}, {"/empty"}, "排行榜上没有书:{site}/empty"},
      {{"book", "/post/blank"}, {"/post/blank"}, "页面上没有找到书籍的详情:/post/blank"},
  };
  for (const auto& r : rows) {
    std::vector<std::string> args;
    for (const auto& a : r.args) args.push_back(with_site(a, u));
    for (const char* json_flag : {"", "--json"}) {
      std::vector<std::string> run_args = args;
      if (*json_flag != '\0') run_args.push_back(json_flag);
      site.server.clear_requests();
      testing::process_result result = site.run(run_args);
      EXPECT_EQ(exit_status(result), 3) << args.front() << json_flag;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "velmarra: " + with_site(r.error, u) + "\n");
      EXPECT_EQ(site.server.targets(), r.requests) << args.front();
    }
  }
  // Searches that find nothing, an empty latest list, and a home page
  // without categories, and so without a rank link.
  site.server.set("/index.php", {pages::list({"搜索", {}})});
  site.server.set("/map.html", {pages::latest({"最新", {}})});
  pages::home_page bare;
  bare.links_title = "友情链接";
  site.server.set("/", {pages::home(bare)});
  const std::vector<row> pages_without = {
      {{"search", " 不存在的书\u3000"}, {}, "没有找到书名含“不存在的书”的书"},
      {{"search", "不存在的书", "--page", "2"}, {}, "没有找到书名含“不存在的书”的书(第 2 页)"},
      // The title kept on one line.
      {{"search", "坏\t书\n名\u009b[2J"}, {}, "没有找到书名含“坏\uFFFD书\uFFFD名\uFFFD[2J”的书"},
      {{"latest"}, {}, "最新列表里没有书"},
      {{"home"}, {}, "首页上没有找到分类"},
      {{"rank"}, {}, "首页上没有找到排行榜的链接(可以用 velmarra rank LINK 给出)"},
  };
  for (const auto& r : pages_without) {
    testing::process_result result = site.run(r.args);
    EXPECT_EQ(exit_status(result), 3) << r.args.front();
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "velmarra: " + r.error + "\n");
  }
}

TEST(Commands, AFailedFetchEndsWithTheScreensLineOnStandardError) {
  command_site site;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"book", "/post/404"}, {"list", site.server.url() + "/nowhere"}, {"get", "/post/404"}}) {
    for (const char* json_flag : {"", "--json"}) {
      std::vector<std::string> run_args = args;
      if (*json_flag != '\0') run_args.push_back(json_flag);
      testing::process_result result = site.run(run_args);
      EXPECT_EQ(exit_status(result), 1) << args.front();
      EXPECT_EQ(result.err, "velmarra: 请求出错,错误代码:404\n");
      // get's document names the books it could not save.
      if (args.front() == "get" && *json_flag != '\0') {
        EXPECT_EQ(json::parse(result.out), json::parse(R"({"saved":[],"existing":[],"failed":[
                      {"link":"/post/404","error":"请求出错,错误代码:404"}]})"));
        continue;
      }
      EXPECT_EQ(result.out, "");
    }
  }
}

TEST(Commands, GetSavesEveryFileAndGoesOnAfterOneFails) {
  command_site site;
  {
    temp_dir folder;
    testing::process_result result = site.run({"get", "/post/1"}, folder.path);
    EXPECT_EQ(exit_status(result), 1);
    // The working folder: the names alone.
    EXPECT_EQ(result.out, "已保存: a.txt\n已保存: c.txt\n");
    EXPECT_EQ(result.err, "velmarra: 请求出错,错误代码:404\n");
    EXPECT_EQ(read_file(folder.path + "/a.txt"), "甲的内容");
    EXPECT_EQ(read_file(folder.path + "/c.txt"), "丙的内容");
    EXPECT_FALSE(fs::exists(folder.path + "/gone.txt"));
    EXPECT_FALSE(fs::exists(folder.path + "/gone.txt.part"));
  }
  {
    temp_dir folder;
    site.server.clear_requests();
    testing::process_result result =
        site.run({"get", "/post/1", "--file", "3", "--download-dir", folder.path, "--json"});
    EXPECT_EQ(exit_status(result), 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(json::parse(result.out), json::parse(R"({"saved":[")" + folder.path +
                                                   R"(/c.txt"],"existing":[],"failed":[]})"));
    EXPECT_EQ(site.server.targets(),
              (std::vector<std::string>{"/post/1", "/download/1", "/files/c.txt"}));
    // A second save never replaces the first.
    result = site.run({"get", "/post/1", "--file=1", "--download-dir=" + folder.path});
    EXPECT_EQ(result.out, "已保存: " + folder.path + "/a.txt\n");
    result =
        site.run({"get", "/post/1", "--file=0000000000000000001", "--download-dir=" + folder.path});
    EXPECT_EQ(result.out, "已保存: " + folder.path + "/a (1).txt\n");
  }
  {
    // A link of another scheme is never fetched; the next file still is.
    const std::string u = site.server.url();
    site.server.set("/post/10", {pages::book({{"本地"}, "", "/download/10", "", ""})});
    site.server.set(
        "/download/10",
        {pages::download(
            {"下载", {{"本地", "file:///etc/passwd"}, {"甲.txt", u + "/files/a.txt"}}})});
    temp_dir folder;
    testing::process_result result = site.run({"get", "/post/10"}, folder.path);
    EXPECT_EQ(exit_status(result), 1);
    EXPECT_EQ(result.err, "velmarra: 不支持的下载链接\n");
    EXPECT_EQ(result.out, "已保存: a.txt\n");
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder.path), {}),
              std::vector<fs::path>{fs::path(folder.path) / "a.txt"});
  }
}

TEST(Commands, OutputThatCantBeWrittenFailsTheCommand) {
  command_site site;
  using output = command_site::output;
  const std::string full = "velmarra: 无法写入标准输出:磁盘空间不足\n";
  const std::string gone =
      "velmarra: 无法写入标准输出:" + std::generic_category().message(EPIPE) + "\n";
  const std::string missing = "velmarra: 请求出错,错误代码:404\n";
  const std::string closed = "velmarra: 无法写入标准输出:" +
                             system_message(std::error_code(EBADF, std::generic_category())) + "\n";
  struct row {
    std::vector<std::string> args;
    output to;
    std::string err;
    std::vector<std::string> saved;  // for get, the files in the folder after it
  };
  const std::vector<row> rows = {
      {{"latest"}, output::full_device, full, {}},
      {{"latest", "--json"}, output::full_device, full, {}},
      {{"--help"}, output::full_device, full, {}},
      {{"get", "--help"}, output::full_device, full, {}},
      {{"--version"}, output::full_device, full, {}},
      {{"get", "/post/1", "--file", "1"}, output::full_device, full, {"a.txt"}},
      {{"get", "/post/1", "--json"}, output::full_device, missing + full, {"a.txt", "c.txt"}},
      // A listing whose reader has what it wanted ends there without a word;
      // get saves the whole book all the same.
      {{"latest"}, output::closed_pipe, "", {}},
      {{"book", "/post/1", "--json"}, output::closed_pipe, "", {}},
      {{"get", "/post/1"}, output::closed_pipe, missing + gone, {"a.txt", "c.txt"}},
      {{"get", "/post/1", "--file", "3", "--json"}, output::closed_pipe, gone, {"c.txt"}},
      // Closed before the start: no descriptor of the program's takes its
      // place, and the first write fails.
      {{"latest"}, output::closed, closed, {}},
      {{"book", "/post/1", "--json"}, output::closed, closed, {}},
  };
  for (const auto& r : rows) {
    if (r.to == output::full_device && !fs::exists("/dev/full")) continue;
    temp_dir folder;
    testing::process_result result = site.run(r.args, folder.path, r.to);
    const std::string label = ::testing::PrintToString(r.args);
    EXPECT_EQ(exit_status(result), 1) << label << " " << result.status;
    EXPECT_EQ(result.err, r.err) << label;
    std::vector<std::string> saved;
    for (const auto& entry : fs::directory_iterator(folder.path)) {
      saved.push_back(entry.path().filename().string());
    }
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, r.saved) << label;
  }
}

// The steps depend on each other: the handler reports that the request has arrived and then holds
// the reply, the test sends Ctrl-C while the program is waiting, and the handler is released once
// the program has ended or the wait is over.
TEST(Commands, InterruptWritesNoLineEndIntoOutputThatIsNoTerminal) {
  command_site site;
  std::mutex m;
  std::condition_variable cv;
  bool arrived = false;
  bool released = false;
  site.server.handle("/post/20", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(m);
    arrived = true;
    cv.notify_all();
    // Holding the reply keeps the fetch in progress while the interrupt arrives. The time limit
    // lets the handler finish even if it is never released.
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
    res.set_content("late", "text/html");
  });
  temp_dir folder;
  const std::string out = folder.path + "/out";
  // At a terminal, but with its output in a file.
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" >\"$0\"", out};
  // The output file is the script's $0, and everything added here becomes "$@", the command that
  // replaces the shell. Standard output goes to the file while the other streams stay on the
  // terminal.
  for (const auto& a : testing::program_against(site.server.url())) argv.push_back(a);
  argv.insert(argv.end(), {"book", "/post/20"});
  testing::pty_session session(argv);
  bool fetching = false;
  {
    std::unique_lock<std::mutex> lock(m);
    // A timeout is kept in a flag and not asserted at once, because a failing ASSERT returns from
    // the test and the handler would be left waiting.
    fetching = cv.wait_for(lock, std::chrono::seconds(20), [&] { return arrived; });
  }
  // Byte 3 is what Ctrl-C sends; the terminal turns it into SIGINT for the program in the
  // foreground.
  if (fetching) session.send_raw("\x03");
  int status = session.wait_exit(10);
  {
    std::lock_guard<std::mutex> lock(m);
    // Set under the lock, so the handler can't test the flag, miss this change and then go to
    // sleep past the notification.
    released = true;
  }
  cv.notify_all();
  ASSERT_TRUE(fetching);
  // The program must die of the signal itself. An ordinary exit with a code such as 130 would not
  // satisfy this, and a parent shell could not tell that it was interrupted.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  // At a terminal a line end after "^C" would be harmless, but here it would end up in the user's
  // file, so the file must stay empty.
  EXPECT_EQ(read_file(out), "");
}

TEST(Commands, HelpListsTheCommands) {
  testing::process_result all =
      testing::run_program({VELMARRA_BINARY, "--help"}, testing::clean_settings_env());
  for (const char* word :
       {"home", "latest", "rank [LINK]", "list LINK", "search TITLE", "book LINK", "get LINK"}) {
    // The two leading spaces tie the match to an indented entry, so a command word inside running
    // text is less likely to count.
    EXPECT_NE(all.out.find(std::string("  ") + word), std::string::npos) << word;
  }
  testing::process_result one =
      testing::run_program({VELMARRA_BINARY, "get", "--help"}, testing::clean_settings_env());
  EXPECT_EQ(exit_status(one), 0);
  // Only the start of the help is fixed here, so the text below the usage line can change without
  // breaking the test.
  EXPECT_TRUE(one.out.starts_with(
      "用法: velmarra [选项] get LINK [LINK…] [--file N] [--skip-existing] [--json]\n"))
      << one.out;
  EXPECT_EQ(one.err, "");
}

}  // namespace
}  // namespace velmarra
