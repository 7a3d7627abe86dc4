// Pages written to hurt: control characters and NUL bytes in every kind of
// label, links of every scheme, huge and deeply nested pages, over-long
// attribute values. Every screen must draw them safely and go on working.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "screens/book/book.h"
#include "screens/lists/lists.h"
#include "screens/start/start.h"
#include "testing/controls.h"
#include "testing/pages.h"
#include "testing/screen.h"
#include "testing/server.h"
#include "testing/spy_opener.h"

namespace velmarra {
namespace {

using testing::run_screen;

size_t count_of(const std::string& text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Raw control bytes (which the parser mostly drops), NUL, DEL and C1
// controls as raw UTF-8 (which it keeps), and the same as character
// references.
std::string hostile(std::string_view marker) {
  std::string s(marker);
  s += "\x01\x1b[2J\x1b]0;title\x07\x08\x0b\x0c\x1f\x7f\xc2\x85\xc2\x9b\xc2\x9f";
  s += std::string("\0", 1);
  s += "&#27;[31m&#7;&#127;&#155;&#x9b;&#x85;&#0;&#1;&#x1b;尾";
  return s;
}

std::string home_page(const std::string& label, const std::string& more) {
  return pages::home(
      {{{label, more, {{label, "/post/1"}, {"<b>" + label + "</b>" + label, "/post/2"}}},
        {label, "", {}}}});
}

pages::entry book_entry(const std::string& label, const std::string& link = "/post/1") {
  return {label, link};
}

std::string latest_page(std::vector<pages::entry> books) { return pages::latest({"", books}); }

std::string list_page(const std::string& label) {
  return pages::list({"", {{label, "/post/1"}, {label, "/post/2"}}});
}

std::string rank_page(const std::string& label) {
  pages::rank_list list{"", {{label, "/post/1"}, {label, "/post/2"}}};
  return pages::rank({{list, list, list, list}});
}

std::string book_page(const std::string& label) {
  return pages::book(
      {{label}, label + "<br>" + label + "<br>" + label + "<br>" + label, "/download/1"});
}

std::string download_page(std::vector<pages::entry> files) { return pages::download({"", files}); }

using site = testing::test_site;

// One way to draw each kind of screen from a page that the site serves.
struct screen_kind {
  const char* name;
  std::function<void(site&, const std::string& label)> serve;
  std::function<void(site&)> open;
};

std::vector<screen_kind> screen_kinds() {
  return {
      {"home titles", [](site&, const std::string& l) { html = parse(home_page(l, "")); },
       [](site&) { main_menu(); }},
      {"category items", [](site&, const std::string& l) { html = parse(home_page(l, "")); },
       [](site&) { category_menu(0); }},
      {"latest list",
       [](site& s, const std::string& l) {
         s.server.set("/map.html", {latest_page({book_entry(l), book_entry(l)})});
       },
       [](site&) { new_menu("map.html"); }},
      {"search results",
       [](site& s, const std::string& l) { s.server.set("/index.php", {list_page(l)}); },
       [](site&) { search_menu("书"); }},
      {"rank names",
       [](site& s, const std::string& l) { s.server.set("/rank.html", {rank_page(l)}); },
       [](site& s) { rank_menu(s.server.url() + "/rank.html"); }},
      {"book details",
       [](site& s, const std::string& l) { s.server.set("/post/1", {book_page(l)}); },
       [](site&) { detail_menu("/post/1"); }},
      {"download labels",
       [](site& s, const std::string& l) {
         s.server.set("/download/1", {download_page({book_entry(l, "https://a.example/1"),
                                                     book_entry(l, "https://a.example/2")})});
       },
       [](site&) { download_menu("/download/1"); }},
  };
}

TEST(HostilePages, ControlCharactersInLabelsNeverReachTheTerminal) {
  for (const auto& kind : screen_kinds()) {
    site s;
    kind.serve(s, hostile("标签"));
    auto t = run_screen({"cls", "q", "", "b"}, [&] { kind.open(s); });
    EXPECT_EQ(testing::terminal_control_at(t.output), std::string::npos)
        << kind.name << ": " << t.output.substr(testing::terminal_control_at(t.output) - 20, 40);
    // The labels themselves are drawn, up to their last character.
    EXPECT_GE(count_of(t.output, "标签"), 2U) << kind.name;
    EXPECT_GE(count_of(t.output, "尾"), 2U) << kind.name;
  }
}

TEST(HostilePages, OnlyHttpAndHttpsLinksReachTheOpener) {
  testing::spy_opener spy;
  const std::vector<std::string> refused = {
      "data:text/html,<script>alert(1)</script>",
      "mailto:someone@a.example",
      "ftp://a.example/book.txt",
      "smb://a.example/share/book.exe",
      "ssh://a.example",
      "vbscript:msgbox(1)",
      "x-scheme-handler:book",
      "//a.example/book.txt",
      " https://a.example/leading-blank",
      "https:/a.example/one-slash",
      "https://",
      "http:",
      "C:\\Windows\\System32\\calc.exe",
      "\\\\a.example\\share\\book.exe",
      "/download/1",
      "",
  };
  const std::vector<std::string> opened = {
      "http://a.example/1",
      "hTTpS://a.example/2",
      "https://a.example/3?a=1&b=2#frag",
  };
  std::vector<pages::entry> files;
  for (const auto& link : refused) files.push_back(book_entry("拒", link));
  for (const auto& link : opened) files.push_back(book_entry("开", link));
  site s;
  s.server.set("/download/1", {download_page(files)});
  for (size_t i = 0; i < refused.size(); ++i) {
    auto t = run_screen({std::to_string(i), ""}, [] { download_menu("/download/1"); });
    EXPECT_TRUE(t.output.ends_with("不支持的下载链接")) << refused[i];
  }
  for (size_t i = 0; i < opened.size(); ++i) {
    run_screen({std::to_string(refused.size() + i)}, [] { download_menu("/download/1"); });
    EXPECT_EQ(spy.calls(i + 1).size(), i + 1) << opened[i];
  }
  std::vector<std::vector<std::string>> expected;
  for (const auto& link : opened) expected.push_back({link});
  EXPECT_EQ(spy.calls(opened.size()), expected);
}

// libxml2's parser stops at a nesting depth of 256 unless told to allow
// more, which would let a page drive its recursion: the page is kept as far
// as it was read, and what lies below or after the excessive nesting is lost.
TEST(HostilePages, NestingBeyondTheParsersLimitCutsThePageThere) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  std::string closed = deep;
  for (int i = 0; i < 100000; ++i) closed += "</div>";
  site s;
  s.server.set("/map.html",
               {latest_page({book_entry("之前")}) + deep + latest_page({book_entry("深处")}) +
                closed + latest_page({book_entry("之后")})});
  auto t = run_screen({"b"}, [] { new_menu("map.html"); });
  EXPECT_NE(t.output.find("[ 0 ] 之前\n"), std::string::npos);
  EXPECT_EQ(t.output.find("[ 1 ]"), std::string::npos);

  // Every kind of screen takes such a page as one without entries.
  for (const auto& kind : screen_kinds()) {
    site each;
    kind.serve(each, deep + "<a href=\"/post/1\">深处</a>");
    auto drawn = run_screen({"0", "", "b", "q"}, [&] { kind.open(each); });
    EXPECT_EQ(drawn.output.find("深处"), std::string::npos) << kind.name;
    EXPECT_NE(drawn.output.find("请输入"), std::string::npos) << kind.name;
  }
}

TEST(HostilePages, ThirtyMegabytesOfEntriesAreAllListed) {
  std::vector<pages::entry> books;
  size_t bytes = 0;
  size_t n = 0;
  while (bytes < (30U << 20)) {
    books.push_back(book_entry("书" + std::to_string(n), "/post/" + std::to_string(n)));
    bytes += pages::link(books.back()).size() + 10;
    ++n;
  }
  site s;
  // Sent uncompressed: the test server compresses text types only, and
  // compressing 30 MB would take it longer than the fetch waits.
  s.server.set("/map.html", {latest_page(books), 200, "application/octet-stream"});
  s.server.set("/post/" + std::to_string(n - 1), {pages::book({{"最后一本"}, "", {}})});
  auto t = run_screen({std::to_string(n - 1), "b", "b"}, [] { new_menu("map.html"); });
  EXPECT_FALSE(t.input_ran_out);
  const std::string last = "[ " + std::to_string(n - 1) + " ] 书" + std::to_string(n - 1) + "\n";
  EXPECT_EQ(count_of(t.output, last), 2U) << t.output.substr(0, 200);
  EXPECT_NE(t.output.find("[ 标题 ] 最后一本\n"), std::string::npos);
}

TEST(HostilePages, OverlongAttributeValuesAreCarriedWhole) {
  const std::string tail(2 << 20, 'a');
  testing::spy_opener spy;  // whatever happens, no real opener is started
  site s;
  // A 2 MB class name on the way to an entry, and 2 MB links.
  std::string latest = latest_page({book_entry("长链接", "/post/" + tail)});
  latest.insert(latest.find('>'), " title=\"" + tail + "\"");
  s.server.set("/map.html", {latest});
  s.server.set("/download/1", {download_page({book_entry("长", "https://a.example/" + tail),
                                              {"", {}, "<span class=\"" + tail + "\"></span>"}})});
  // The book request is too long to send and fails with one line; the list
  // stays usable.
  auto list = run_screen({"0", "b"}, [] { new_menu("map.html"); });
  EXPECT_FALSE(list.input_ran_out);
  EXPECT_NE(list.output.find("[ 0 ] 长链接\n"), std::string::npos);
  size_t failed = list.output.find("正在加载详情...\n请求出错,错误");
  ASSERT_NE(failed, std::string::npos);
  EXPECT_EQ(count_of(list.output.substr(failed), "\n请求出错"), 1U);

  // Handing it to the opener is tried; the system refuses an argument of
  // that size, so the link is shown for copying instead.
  auto download = run_screen({"0", ""}, [] { download_menu("/download/1"); });
  EXPECT_FALSE(download.input_ran_out);
  EXPECT_NE(download.output.find("[ 0 ] ['长']\n"), std::string::npos);
  EXPECT_TRUE(download.output.ends_with(
      "无法打开下载链接,请复制到浏览器中打开:\nhttps://a.example/" + tail + "\n按回车键返回"));
}

// Cases that a page leaves open: entries without label or link, and more
// links that are site paths rather than absolute addresses.
TEST(PageGaps, EntriesWithoutLabelOrLinkInPagedLists) {
  site s;
  s.server.set("/index.php",
               {pages::list({"", {{"", "/post/1"}, {"无链接", {}}, {"", {}, "<dd>空</dd>"}}})});
  auto t =
      run_screen({"1", "", "2", "", "99999999999999999999", "", "b"}, [] { search_menu("书"); });
  EXPECT_FALSE(t.input_ran_out);
  EXPECT_NE(t.output.find("[ 0 ] \n[ 1 ] 无链接\n[ 2 ] \n"), std::string::npos);
  EXPECT_EQ(count_of(t.output, "请输入正确的指令"), 3U);
  EXPECT_EQ(s.server.targets(), std::vector<std::string>{"/index.php?keyword=%E4%B9%A6&page=1"});
}

TEST(PageGaps, MoreLinksThatAreSitePathsFailWithoutTraffic) {
  site s;
  for (const char* link : {"/sort/3", "/top/rank.html"}) {
    html = parse(home_page("类", link));
    auto t = run_screen({"m", "b"}, [] { category_menu(0); });
    EXPECT_NE(t.output.find("开始读取...\n请求出错,错误信息:URL using bad/illegal format or "
                            "missing URL\n"),
              std::string::npos)
        << link;
  }
  EXPECT_TRUE(s.server.targets().empty());
}

}  // namespace
}  // namespace velmarra
