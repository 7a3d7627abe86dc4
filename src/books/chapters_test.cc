/*
 * Checks heading detection line by line and then the splitting of whole texts. The Headings tests
 * call heading_of, with an empty rule for the built-in one or with a compiled pattern. The
 * Chapters tests run split_chapters and compare the results through expect_chapters, byte for
 * byte, so line ends kept in a body count too.
 */
#include "books/chapters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmarra {
namespace {

std::string repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// The negative cases each fail at a different step: the length, the last character, a missing
// number, a missing or wrong unit, or what follows a section name.
TEST(Headings, BuiltInRuleBothWays) {
  const std::vector<std::pair<std::string, heading_kind>> cases = {
      {"第一章 山门", heading_kind::chapter},
      {"第二章\u3000下山", heading_kind::chapter},
      {"第十二章", heading_kind::chapter},
      {"第一百零三章 归来", heading_kind::chapter},
      {"第两百章", heading_kind::chapter},
      {"第1章", heading_kind::chapter},
      {"第１２章", heading_kind::chapter},
      {"第壹章", heading_kind::chapter},
      {"第一章山门", heading_kind::chapter},
      {"\u3000\u3000第三回 夜奔  ", heading_kind::chapter},
      {"第一卷 风起", heading_kind::volume},
      {"第二部", heading_kind::volume},
      {"序章", heading_kind::chapter},
      {"楔子", heading_kind::chapter},
      {"番外 一", heading_kind::chapter},
      {"番外：新婚", heading_kind::chapter},
      {"完本感言", heading_kind::chapter},
      {"序", heading_kind::chapter},
      {"第一封信是他写的，很长很长。", heading_kind::none},
      {"第一次见面", heading_kind::none},
      {"他说：第三章在哪里？", heading_kind::none},
      {"第三章" + repeat("长", 37), heading_kind::chapter},  // 40 characters
      {"第三章" + repeat("长", 57), heading_kind::none},     // 60 characters
      {"第三章 他回来了。", heading_kind::none},
      {"第三章 然后……", heading_kind::none},
      {"第章", heading_kind::none},
      {"第一", heading_kind::none},
      {"后记得那天", heading_kind::none},
      {"序幕", heading_kind::none},
      {"\u3000", heading_kind::none},
  };
  for (const auto& [line, kind] : cases) {
    EXPECT_EQ(heading_of(line, {}), kind) << line;
  }
}

TEST(Headings, PatternMatchesTheWholeTrimmedLine) {
  chapter_rule rule;
  std::string error;
  ASSERT_TRUE(compile_chapter_pattern(R"(Chapter \d+)", &rule, &error)) << error;
  EXPECT_EQ(heading_of("  Chapter 12\u3000", rule), heading_kind::chapter);
  EXPECT_EQ(heading_of("Chapter １２", rule), heading_kind::chapter);  // \d is Unicode's
  EXPECT_EQ(heading_of("Chapter 12: the end", rule), heading_kind::none);
  EXPECT_EQ(heading_of("See Chapter 12", rule), heading_kind::none);
  // The pattern replaces the whole rule: no built-in heading, no volume.
  EXPECT_EQ(heading_of("第一章 山门", rule), heading_kind::none);
  // Compiling into the same rule replaces its pattern. 卷 heads a volume under the built-in rule
  // only, so this is a chapter.
  ASSERT_TRUE(compile_chapter_pattern("第.卷", &rule, &error));
  EXPECT_EQ(heading_of("第一卷", rule), heading_kind::chapter);
}

TEST(Headings, MatchPastTheLimitIsNoMatch) {
  chapter_rule rule;
  std::string error;
  // The first branch backtracks through every way to split the a's before
  // the second is tried.
  ASSERT_TRUE(compile_chapter_pattern("(?:(a+)+c|a+b)", &rule, &error)) << error;
  EXPECT_EQ(heading_of("aaab", rule), heading_kind::chapter);
  // Forty a's can be split into runs in 2^39 ways, far more than chapter_match_limit allows, so
  // the match is given up before the second branch, which would fit, is reached. With three a's
  // there are only four ways.
  EXPECT_EQ(heading_of(repeat("a", 40) + "b", rule), heading_kind::none);
}

TEST(Headings, BadPatternSaysWhereAndWhy) {
  chapter_rule rule;
  std::string error;
  EXPECT_FALSE(compile_chapter_pattern("第(章", &rule, &error));
  // The pattern has three characters, and the missing parenthesis is noticed just past the last
  // one, hence 4.
  EXPECT_EQ(error, "第 4 个字符处:missing closing parenthesis");
  // A failed compilation leaves the rule as it was, here without a pattern.
  EXPECT_FALSE(rule.pattern);
  // PCRE2 checks the pattern itself for valid UTF-8. Only a part of its message is compared.
  EXPECT_FALSE(compile_chapter_pattern("\xff", &rule, &error));
  EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;
}

// Mirrors chapter, but holds the body as a string of its own rather than a view.
struct expected_chapter {
  std::string title;
  std::string body;
  bool volume = false;
};

void expect_chapters(const std::vector<chapter>& got, const std::vector<expected_chapter>& want) {
  // A wrong count ends this helper at once, so the loop never indexes past the shorter list.
  // ASSERT_EQ needs a function that returns void.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // Adds the chapter's index to the message of a failure.
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].title, want[i].title);
    EXPECT_EQ(got[i].body, want[i].body);
    EXPECT_EQ(got[i].volume, want[i].volume);
  }
}

TEST(Chapters, PrefaceVolumesAndChaptersInOrder) {
  // Kept in a variable because the bodies returned are views into it.
  const std::string text =
      "作者的话\r\n"
      "第一卷 风起\r\n卷首语\r\n"
      "\u3000\u3000第一章 山门\r\n他来了。\r\n"
      "第二章 下山\r\n"
      "番外 一\r\n尾";
  expect_chapters(split_chapters(text, {}, "书名"), {
                                                        {"前言", "作者的话\r\n"},
                                                        {"第一卷 风起", "卷首语\r\n", true},
                                                        {"第一章 山门", "他来了。\r\n"},
                                                        {"第二章 下山", ""},
                                                        {"番外 一", "尾"},
                                                    });
}

TEST(Chapters, BlankTextBeforeTheFirstHeadingIsNoPreface) {
  // The blank lines before the heading are in no chapter's body.
  expect_chapters(split_chapters("\n\u3000 \r\n第一章\n正文\n", {}, "书名"),
                  {{"第一章", "正文\n"}});
}

TEST(Chapters, TextWithoutHeadingIsOneChapterNamedAfterTheBook) {
  // Both lines come close to a heading: 次 is no unit, and the second line does not begin with 第.
  expect_chapters(split_chapters("第一次见面\n他说：第三章在哪里？\n", {}, "书名"),
                  {{"书名", "第一次见面\n他说：第三章在哪里？\n"}});
}

TEST(Chapters, PatternChaptersHavePrefaceButNoVolumes) {
  chapter_rule rule;
  std::string error;
  ASSERT_TRUE(compile_chapter_pattern(R"(第.+[章卷])", &rule, &error));
  // A lone CR ends a line here. "第一卷" takes bytes 4 to 12 and its CR is byte 13, so its body
  // starts at 14, where "第一章" begins, and is empty.
  expect_chapters(split_chapters("引\r第一卷\r第一章\r正文", rule, "书名"),
                  {{"前言", "引\r"}, {"第一卷", ""}, {"第一章", "正文"}});
}

}  // namespace
}  // namespace velmarra
