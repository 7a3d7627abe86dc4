#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace velmarra {
namespace {

TEST(DecodeUtf8, GivesTheCodePointOrTheMaximalInvalidSubpart) {
  const struct {
    std::string bytes;
    char32_t code;
    size_t size;
  } cases[] = {
      {"a", U'a', 1},
      {std::string("\0", 1), 0, 1},
      {"\u00e9", 0xE9, 2},
      {"\u4e2dx", 0x4E2D, 3},
      {"\U0001F600", 0x1F600, 4},
      {"\U0010FFFF", 0x10FFFF, 4},
      {"\x80", invalid_code_point, 1},              // continuation byte alone
      {"\xff\x80", invalid_code_point, 1},          // never a lead byte
      {"\xc0\xaf", invalid_code_point, 1},          // overlong lead
      {"\xe0\x9f\xbf", invalid_code_point, 1},      // overlong three-byte form
      {"\xed\xa0\x80", invalid_code_point, 1},      // surrogate
      {"\xf4\x90\x80\x80", invalid_code_point, 1},  // beyond U+10FFFF
      {"\xe4\xb8", invalid_code_point, 2},          // cut off at the end
      {"\xe4\xb8x", invalid_code_point, 2},
      {"\xf0\x9f\x98", invalid_code_point, 3},
      {"\xf0\x9f\x98\xe4", invalid_code_point, 3},
  };
  for (const auto& c : cases) {
    utf8_char got = decode_utf8(c.bytes, 0);
    EXPECT_EQ(got.code, c.code) << c.bytes;
    EXPECT_EQ(got.size, c.size) << c.bytes;
  }
  // Decoding from the middle of a text.
  EXPECT_EQ(decode_utf8("a\u4e2d", 1).code, 0x4E2DU);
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

TEST(DropChars, CountsCodePointsNotBytes) {
  EXPECT_EQ(drop_chars("文件大小：12.5MB", 5), "12.5MB");
  EXPECT_EQ(drop_chars("短", 9), "");
  EXPECT_EQ(drop_chars("a中😀b", 3), "b");
  // An invalid sequence is one character, as it is one U+FFFD in to_utf8.
  EXPECT_EQ(drop_chars("\xe4\xb8\xff"
                       "x",
                       2),
            "x");
}

}  // namespace
}  // namespace velmarra
