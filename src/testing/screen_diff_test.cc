// The comparison of transcripts: a difference is never hidden by the way it
// is shown, and it shows as the lines that differ.
#include "testing/screen_diff.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/screen.h"

namespace velmarra::testing {
namespace {

size_t line_count(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

TEST(ScreenDiff, ShowsTheLinesThatDifferWithAFewAround) {
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    expected +=
        cleared() + lines({"━━━━", "[ " + std::to_string(i) + " ] 星河", "━━━━"}) + "请输入: ";
  }
  std::string actual = expected;
  actual.replace(actual.find("[ 100 ] 星河"), std::string("[ 100 ] 星河").size(), "[ 100 ] 星海");
  const std::string diff = screen_diff(actual, expected);
  EXPECT_EQ(diff,
            "@@ expected line 400, actual line 400 @@\n"
            "  ━━━━\n"
            "  请输入: ⟪clear⟫\n"
            "  ━━━━\n"
            "- [ 100 ] 星河\n"
            "+ [ 100 ] 星海\n"
            "  ━━━━\n"
            "  请输入: ⟪clear⟫\n"
            "  ━━━━\n");
  EXPECT_EQ(screen_diff(expected, expected), "");
  EXPECT_TRUE(same_screen("a", "e", expected, expected));

  // Many differences: the first 30 lines, and a count of the rest.
  std::string all_changed = expected;
  for (size_t at; (at = all_changed.find("星河")) != std::string::npos;) {
    all_changed.replace(at, std::string("星河").size(), "星海");
  }
  const std::string many = screen_diff(all_changed, expected);
  EXPECT_LT(line_count(many), 40U) << many;
  EXPECT_NE(many.find("more differing lines"), std::string::npos) << many;
}

TEST(ScreenDiff, WhatLooksAlikeStillDiffers) {
  struct row {
    std::string actual;
    std::string expected;
    std::string shows;  // a line of the difference
  };
  std::string short_clear(40, '\n');
  short_clear += "甲";
  std::string clear = cleared();
  clear += "甲";
  const std::vector<row> rows = {
      // A clear one line feed short is a clear no more.
      {short_clear, clear, "- ⟪clear⟫\n+ ⟪40 empty lines⟫\n  甲\n"},
      {"请输入: \n", "请输入:\n", "- 请输入:\n+ 请输入:␠\n"},
      {"a\tb\x1b[2J\xE6\x98", "a b", "+ a\\tb\\x1B[2J\\xE6\\x98"},
      {"\u009b", "", "+ \\u009B"},
      // The mark itself, written by a screen, shows as a clear would.
      {"⟪clear⟫\n", cleared(), "differ from byte 0 on"},
  };
  for (const auto& r : rows) {
    const ::testing::AssertionResult result = same_screen("a", "e", r.actual, r.expected);
    EXPECT_FALSE(result) << r.shows;
    EXPECT_NE(std::string(result.message()).find(r.shows), std::string::npos) << result.message();
  }
}

}  // namespace
}  // namespace velmarra::testing
