#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace velmarra {
namespace {

TEST(BeInt, ReadsDecimalNumbers) {
  struct {
    const char* text;
    int64_t value;
  } cases[] = {
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {" 0", 0},
      {"0 ", 0},
      {"+0", 0},
      {"-0", 0},
      {"-12", -12},
      {"+12", 12},
      {"1_0", 10},
      {"1_2_3", 123},
      {"１２", 12},          // full-width digits
      {"٣", 3},              // Arabic-Indic three
      {"1٢３", 123},         // scripts mixed within one number
      {"𝟗", 9},              // mathematical digits run back to back
      {"𝟬", 0},              // U+1D7EC, the start of its own run
      {"\u30001\u3000", 1},  // ideographic spaces around
      {"\t\n 5 \r", 5},
      {"\u00a042\u2003", 42},  // no-break space, em space
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(be_int(c.text), c.value) << c.text;
}

TEST(BeInt, EverythingElseReadsAsMinusOne) {
  // clang-format off
  const char* cases[] = {
      "", " ", "\u3000", "abc", "1a", "1.0", "1e3", "0x10", "1 2",
      "- 1",              // sign parted from the digits
      "＋1", "－1", "−1",  // full-width plus and minus, minus sign
      "+-1", "--1", "+",
      "1__0", "_1", "1_", "-_1",
      "\x1c" "1", "1\x1f",  // information separators are not white space here
      "\u200b1",           // zero-width space
      "一", "²", "Ⅻ",      // numerals that are not decimal digits
      "9223372036854775808", "-9223372036854775809", "99999999999999999999999",
      "1\xff", "\xff",
  };
  // clang-format on
  for (const char* c : cases) EXPECT_EQ(be_int(c), -1) << c;
}

TEST(Trim, RemovesWhiteSpaceAndSeparatorsAtBothEndsOnly) {
  struct {
    const char* text;
    const char* trimmed;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"  星河 ", "星河"},
      {"\u3000\u00a0书\u3000名\u2029", "书\u3000名"},
      {"\x1c\x1d a b \x1e\x1f", "a b"},
      {"\t\n\v\f\r x \u0085\u1680\u2000\u200a\u2028\u202f\u205f", "x"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is not white space
      {"a\n\nb\n", "a\n\nb"},
      // Invalid bytes are not white space, at either end.
      {"\xff \u3000", "\xff"},
      {" \u3000\x80", "\x80"},
      {"\u3000\xe3\x80", "\xe3\x80"},
      {"\x80\x80\x80\u3000", "\x80\x80\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
}

TEST(ToUtf8, ReplacesEachMaximalInvalidSequence) {
  struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain 中文", "plain 中文"},
      {"a\xff"
       "b",
       "a\uFFFDb"},
      {"\xe4\xb8", "\uFFFD"},  // truncated three-byte sequence: one replacement
      {"\xe4\xb8"
       "x",
       "\uFFFDx"},
      {"\xc0\xaf", "\uFFFD\uFFFD"},                      // overlong form
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xf0\x9f\x98\x80", "\U0001F600"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf8(c.bytes), c.text) << c.bytes;
}

TEST(TerminalSafe, ReplacesControlCharactersButKeepsLineLayout) {
  EXPECT_EQ(terminal_safe("a\x1b[2Jb\x07"
                          "c"),
            "a\uFFFD[2Jb\uFFFDc");
  EXPECT_EQ(terminal_safe("tab\tlf\ncr\r"), "tab\tlf\ncr\r");
  EXPECT_EQ(terminal_safe("del\x7f"
                          "c1\u009b"
                          "end"),
            "del\uFFFDc1\uFFFDend");
  EXPECT_EQ(terminal_safe("中文 \u00a0 ok"), "中文 \u00a0 ok");
}

TEST(OneLineSafe, ReplacesLineEndsAndTabsToo) {
  EXPECT_EQ(one_line_safe("a\tb\nc\rd\x1b[2J\x7f\xc2\x85é"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\xEF\xBF\xBD"
            "d\xEF\xBF\xBD[2J\xEF\xBF\xBD\xEF\xBF\xBDé");
  EXPECT_EQ(terminal_safe("a\tb\nc\rd"), "a\tb\nc\rd");
}

TEST(FieldSafe, BlanksTabsAndLineEndsAndReplacesOtherControls) {
  EXPECT_EQ(field_safe("a\tb\nc\r\nd\x1b[2J\x7f\xc2\x85\x0b中"),
            "a b c  d\uFFFD[2J\uFFFD\uFFFD\uFFFD中");
  EXPECT_EQ(field_safe(""), "");
}

TEST(AsciiCase, ComparesLettersWithoutCaseAndNothingElse) {
  EXPECT_TRUE(iequals("Content-Disposition", "content-disposition"));
  EXPECT_TRUE(iequals("", ""));
  EXPECT_FALSE(iequals("none", "non"));
  EXPECT_FALSE(iequals("@", "`"));  // 0x40 and 0x60 differ by the case bit only
  EXPECT_FALSE(iequals("É", "é"));  // ASCII letters only
  EXPECT_TRUE(starts_with_ignoring_case("HTTPS://a", "https:"));
  EXPECT_FALSE(starts_with_ignoring_case("http", "https:"));
}

TEST(TrimBlanks, RemovesOnlyBlanksAndTabs) {
  EXPECT_EQ(trim_blanks(" \t a b \t "), "a b");
  EXPECT_EQ(trim_blanks(" \t "), "");
  EXPECT_EQ(trim_blanks("\na\r"), "\na\r");
  EXPECT_EQ(trim_blanks("\u3000a"), "\u3000a");
}

TEST(TextColumns, CountsWideCharactersTwiceAndBadBytesOnce) {
  EXPECT_EQ(text_columns(""), 0);
  EXPECT_EQ(text_columns("ab"), 2);
  EXPECT_EQ(text_columns("书名"), 4);
  EXPECT_EQ(text_columns("a\xff"), 2);
  EXPECT_EQ(cut_to_columns("a书名", 4), "a书");
  EXPECT_EQ(cut_to_columns("a书名", 2), "a");
  EXPECT_EQ(cut_to_columns("ab\xff"
                           "c",
                           9),
            "ab");
}

TEST(DropChars, CountsCodePointsNotBytes) {
  EXPECT_EQ(drop_chars("文件大小：12.5MB", 5), "12.5MB");
  EXPECT_EQ(drop_chars("短", 9), "");
  EXPECT_EQ(drop_chars("a中😀b", 3), "b");
}

TEST(ListNotation, WritesTextsAsAQuotedList) {
  struct {
    std::vector<std::string> texts;
    const char* shown;
  } cases[] = {
      {{"线路一"}, "['线路一']"},
      {{"a", "b"}, "['a', 'b']"},
      {{}, "[]"},
      {{"it's"}, R"(["it's"])"},
      {{"it's \"x\""}, R"(['it\'s "x"'])"},
      {{"say \"hi\""}, R"(['say "hi"'])"},
      {{"back\\slash"}, R"(['back\\slash'])"},
      {{"t\tl\nc\r"}, R"(['t\tl\nc\r'])"},
      {{"\u00a0|\u3000|\u200b|\x1b|\x7f"}, R"(['\xa0|\u3000|\u200b|\x1b|\x7f'])"},
      {{"\ue000"}, R"(['\ue000'])"},          // private use
      {{"\U0003ffff"}, R"(['\U0003ffff'])"},  // unassigned, beyond the BMP
      {{"\u2028\u2029\u00ad"}, R"(['\u2028\u2029\xad'])"},
      {{"😀 中文 ok"}, "['😀 中文 ok']"},
      {{""}, "['']"},
  };
  for (const auto& c : cases) EXPECT_EQ(list_notation(c.texts), c.shown) << c.shown;
}

TEST(IsWebAddress, AcceptsOnlyAbsoluteHttpAndHttps) {
  EXPECT_TRUE(is_web_address("https://example.com/a"));
  EXPECT_TRUE(is_web_address("HTTP://example.com"));
  EXPECT_FALSE(is_web_address("https://"));
  EXPECT_FALSE(is_web_address("/post/1"));
  EXPECT_FALSE(is_web_address("post/1"));
  EXPECT_FALSE(is_web_address("file:///etc/passwd"));
  EXPECT_FALSE(is_web_address("javascript:alert(1)"));
  EXPECT_FALSE(is_web_address("ftp://example.com/f"));
}

TEST(OpenerSafeUrl, EncodesWhatACommandLineWouldSplitOrRead) {
  const struct {
    std::string url;
    std::string safe;
  } cases[] = {
      {"https://h.example/a/b.txt?x=1&y=2#f", "https://h.example/a/b.txt?x=1&y=2#f"},
      {"https://h.example/a b\tc", "https://h.example/a%20b%09c"},
      {"https://h.example/\"<>^|`", "https://h.example/%22%3C%3E%5E%7C%60"},
      {"https://h.example/x\" --flag", "https://h.example/x%22%20--flag"},
      {std::string("https://h.example/\x01\x7F\0", 21), "https://h.example/%01%7F%00"},
      // A "%" that begins an escape stays; any other is written as "%25".
      {"https://h.example/%E6%98%9F%2f", "https://h.example/%E6%98%9F%2f"},
      {"https://h.example/100%", "https://h.example/100%25"},
      {"https://h.example/%PATH%", "https://h.example/%25PATH%25"},
      {"https://h.example/%4", "https://h.example/%254"},
      // "%ED" and "%2F" are escapes, so this text stays as it is.
      {"https://h.example/%EDITOR%2F", "https://h.example/%EDITOR%2F"},
      {"https://h.example/长夜.txt", "https://h.example/长夜.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_safe_url(c.url), c.safe) << c.url;
}

}  // namespace
}  // namespace velmarra
