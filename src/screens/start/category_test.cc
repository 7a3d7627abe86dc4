/*
 * Runs category_menu on scripted input and compares the complete terminal output, or the paths the
 * local server was asked for, with what is expected. Each test first parses a built home page into
 * the shared `html`, because the menu reads its box from there once, on opening. Every script ends
 * in "b", the one command that leaves the menu's loop.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "screens/start/start.h"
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

// One full draw, from the clear before the menu to the clear after the prompt. A redraw is thus a
// second copy, and the message of a pause stands between two copies.
std::string category_screen(bool more, std::initializer_list<std::string_view> entries) {
  std::string s = cleared() + lines({kRule, "[ b ] 返回"});
  if (more) s += "[ m ] 更多\n";
  for (auto e : entries) s += std::string(e) + "\n";
  return s + kRule + "\n请输入: " + cleared();
}

// A home page with one box per (more link, items) pair; an empty more link
// leaves the box without one. The boxes carry a further class name.
std::string home_with(
    std::initializer_list<std::pair<std::string, std::vector<pages::entry>>> boxes) {
  pages::home_page page;
  for (const auto& [more, items] : boxes) page.boxes.push_back({"类", more, items, "left"});
  return pages::home(page);
}

// Entries are numbered by text, not by link: the <b> splits the second item into entries 1 and 2,
// and the blank text of the third still takes number 3. Opening index 1 also shows that nothing of
// box 0 leaks in.
TEST(CategoryMenu, ListsEveryTextOfItsItemLinks) {
  html = parse(home_with(
      {{"", {{"其他", "/post/0"}}},
       {"map.html", {{"星河", "/post/1"}, {"<b>加粗</b>之后", "/post/2"}, {" ", "/post/3"}}}}));
  auto t = run_screen({"b"}, [] { category_menu(1); });
  EXPECT_SCREEN_EQ(t.output,
                   category_screen(true, {"[ 0 ] 星河", "[ 1 ] 加粗", "[ 2 ] 之后", "[ 3 ]  "}));
}

// Without a more link "m" is treated like any wrong command; the empty line after it ends the
// pause.
TEST(CategoryMenu, WithoutMoreLinkMPauses) {
  html = parse(home_with({{"", {{"星河", "/post/1"}}}}));
  auto t = run_screen({"m", "", "b"}, [] { category_menu(0); });
  const std::string screen = category_screen(false, {"[ 0 ] 星河"});
  EXPECT_SCREEN_EQ(t.output, screen + "请输入正确的指令" + screen);
}

// With one box, index 3 finds nothing. The box is then empty, so even "0" is out of range and
// pauses.
TEST(CategoryMenu, MissingBoxShowsAnEmptyMenu) {
  html = parse(home_with({{"", {{"星河", "/post/1"}}}}));
  auto t = run_screen({"0", "", "b"}, [] { category_menu(3); });
  const std::string screen = category_screen(false, {});
  EXPECT_SCREEN_EQ(t.output, screen + "请输入正确的指令" + screen);
}

TEST(CategoryMenu, NumbersOpenTheDetailsOfTheLinkAtTheSamePosition) {
  testing::test_server server;
  testing::use_site(server.url());
  // Item 1 has two texts, so texts and links drift apart: entry 3 has no
  // link at all.
  html =
      parse(home_with({{"", {{"甲", "/post/a"}, {"乙<i>丙</i>", "/post/b"}, {"丁", "/post/c"}}}}));
  // The texts are 甲, 乙, 丙, 丁 and the links a, b, c, so " 1 " (blanks are accepted) opens /post/b
  // and "3" pauses. The details get a 404 and take no line of the script, which leaves "" for the
  // pause.
  auto t = run_screen({" 1 ", "3", "", "b"}, [] { category_menu(0); });
  EXPECT_FALSE(t.input_ran_out);
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/post/b"});
  EXPECT_NE(t.output.find("请输入正确的指令"), std::string::npos);
}

TEST(CategoryMenu, MoreLinkOpensTheListItStandsFor) {
  testing::test_server server;  // every page answers 404, so each list returns at once
  testing::use_site(server.url());
  const std::string site = server.url();
  struct {
    std::string link;
    std::vector<std::string> fetched;
  } cases[] = {
      {"map.html", {"/map.html"}},
      {site + "/sort/3", {"/sort/3/page/1"}},
      {site + "/top/rank.html", {"/top/rank.html"}},
      {site + "/sort/x/rank.html", {"/sort/x/rank.html/page/1"}},  // the sort test comes first
      {"/map.html", {}},
      {site + "/other", {}},
  };
  for (const auto& c : cases) {
    // The server is shared by all cases, so earlier requests must go before targets() can be
    // compared with this case alone.
    server.clear_requests();
    html = parse(home_with({{c.link, {{"星河", "/post/1"}}}}));
    auto t = run_screen({"m", "b"}, [] { category_menu(0); });
    EXPECT_EQ(server.targets(), c.fetched) << c.link;
    const std::string screen = category_screen(true, {"[ 0 ] 星河"});
    if (c.fetched.empty()) {
      // An unknown link only redraws the menu, without any message.
      EXPECT_SCREEN_EQ(t.output, screen + screen) << c.link;
    } else {
      EXPECT_SCREEN_EQ(t.output, screen + "开始读取...\n请求出错,错误代码:404\n" + screen)
          << c.link;
    }
  }
}

TEST(CategoryMenu, OfTwoMoreLinksOpensTheFirst) {
  testing::test_server server;
  testing::use_site(server.url());
  pages::home_page page;
  page.boxes = {{"类", server.url() + "/sort/3", {{"星河", "/post/1"}}, "", "map.html"}};
  html = parse(pages::home(page));
  auto t = run_screen({"m", "b"}, [] { category_menu(0); });
  EXPECT_FALSE(t.input_ran_out);
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/sort/3/page/1"});
}

}  // namespace
}  // namespace velmarra
