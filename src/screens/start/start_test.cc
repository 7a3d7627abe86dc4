/*
 * Replays typed lines through the start menu and the home menu and compares everything they print.
 * Both work with the shared `html`, so a test whose result depends on it sets it first, and the
 * fetch tests read its titles back afterwards to see whether it was replaced.
 */
#include "screens/start/start.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "testing/pages.h"
#include "testing/screen.h"
#include "testing/screen_diff.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using testing::cleared;
using testing::lines;
using testing::run_screen;

const std::string kRule(rule_line);

// The version is written out here while the menu prints VELMARRA_VERSION, so the two have to
// change together.
std::string start_screen() {
  return cleared() +
         lines({" Velmarra小说下载器 v1.1", kRule, "[ q ] 退出", "[ s ] 搜索", "[ 0 ] 获取线上页面",
                kRule}) +
         "请输入: " + cleared();
}

std::string home_screen(std::initializer_list<std::string_view> entries) {
  std::string s = cleared() + lines({kRule, "[ q ] 退出", "[ s ] 搜索"});
  for (auto e : entries) s += std::string(e) + "\n";
  return s + kRule + "\n请输入: " + cleared();
}

// Boxes with a title only: no more link and no books, since the home menu shows just the titles.
std::string home_page(std::initializer_list<const char*> titles) {
  pages::home_page page;
  for (const char* t : titles) page.boxes.push_back({t, "", {}});
  return pages::home(page);
}

TEST(StartMenu, QuitWaitsForOneMoreLine) {
  auto t = run_screen({"q", "anything"}, [] { EXPECT_FALSE(loading_menu()); });
  EXPECT_SCREEN_EQ(t.output, start_screen() + "拜拜~ (:3[▓▓▓] (按任意键退出)");
  EXPECT_FALSE(t.input_ran_out);

  // With no line left after "q", the closing pause runs out of input, which proves that it does
  // wait.
  auto early = run_screen({"q"}, [] { loading_menu(); });
  EXPECT_TRUE(early.input_ran_out);
}

TEST(StartMenu, ClsRedrawsAndNearMissesPause) {
  // Commands must match exactly: "0 " with its trailing blank, the empty line and "Q" each pause,
  // and the "" after each ends that pause. "cls" prints a newline and redraws without pausing.
  auto t = run_screen({"cls", "0 ", "", "", "", "Q", "", "q", ""}, [] { loading_menu(); });
  const std::string pause = "请输入正确的指令";
  EXPECT_SCREEN_EQ(t.output, start_screen() + "\n" + start_screen() + pause + start_screen() +
                                 pause + start_screen() + pause + start_screen() +
                                 "拜拜~ (:3[▓▓▓] (按任意键退出)");
}

TEST(StartMenu, ZeroFetchesTheHomePageAndReturnsTrue) {
  testing::test_server server;
  server.set("/", {home_page({"玄幻", "都市", "全部"})});
  testing::use_site(server.url());
  html = parse("");
  bool fetched = false;
  auto t = run_screen({"0"}, [&] { fetched = loading_menu(); });
  EXPECT_TRUE(fetched);
  EXPECT_SCREEN_EQ(t.output, start_screen() + "开始读取...\n读取完成!\n");
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/"});
  EXPECT_EQ(read_home_titles(html), (std::vector<std::string>{"玄幻", "都市", "全部"}));
}

// True only says that the fetch was tried. The two old titles must survive the 404, because the
// home menu is drawn from them next.
TEST(StartMenu, FailedHomeFetchStillReturnsTrueAndKeepsTheOldDocument) {
  testing::test_server server;  // "/" answers 404
  testing::use_site(server.url());
  html = parse(home_page({"旧", "页"}));
  bool fetched = false;
  auto t = run_screen({"0"}, [&] { fetched = loading_menu(); });
  EXPECT_TRUE(fetched);
  EXPECT_SCREEN_EQ(t.output, start_screen() + "开始读取...\n请求出错,错误代码:404\n");
  EXPECT_EQ(read_home_titles(html), (std::vector<std::string>{"旧", "页"}));
}

// The last title is left out, so three titles give entries 0 and 1, and a single title gives none.
// An empty page must give none as well.
TEST(HomeMenu, ShowsAllTitlesButTheLast) {
  struct {
    std::initializer_list<const char*> titles;
    std::initializer_list<std::string_view> entries;
  } cases[] = {
      {{}, {}},
      {{"唯一"}, {}},
      {{"玄幻", "都市", "全部"}, {"[ 0 ] 玄幻", "[ 1 ] 都市"}},
  };
  for (const auto& c : cases) {
    html = parse(home_page(c.titles));
    auto t = run_screen({"q"}, [] { main_menu(); });
    EXPECT_SCREEN_EQ(t.output, home_screen(c.entries) + "再见~\n");
    EXPECT_FALSE(t.input_ran_out);
  }
}

TEST(HomeMenu, NumbersBeyondTheShownTitlesPause) {
  html = parse(home_page({"玄幻", "都市", "全部"}));
  // "2" is the index of the hidden last title and must be refused like "-1"; each takes the
  // following empty line for its pause.
  auto t = run_screen({"2", "", "-1", "", "cls", "q"}, [] { main_menu(); });
  const std::string screen = home_screen({"[ 0 ] 玄幻", "[ 1 ] 都市"});
  EXPECT_SCREEN_EQ(t.output, screen + "请输入正确的指令" + screen + "请输入正确的指令" + screen +
                                 "\n" + screen + "再见~\n");
}

TEST(HomeMenu, EmptyHomeBodyCountsAsFetchedAndShowsNoEntries) {
  testing::test_server server;
  server.set("/", {""});
  testing::use_site(server.url());
  html = parse(home_page({"旧", "页", "末"}));
  // The first "0" fetches the page, the second goes to the home menu. The empty body replaces the
  // three old titles, so that second "0" has no entry to open and pauses.
  auto t = run_screen({"0", "0", "", "q"}, [] {
    if (loading_menu()) main_menu();
  });
  EXPECT_SCREEN_EQ(t.output, start_screen() + "开始读取...\n读取完成!\n" + home_screen({}) +
                                 "请输入正确的指令" + home_screen({}) + "再见~\n");
}

}  // namespace
}  // namespace velmarra
