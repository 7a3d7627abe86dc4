#include "base/number.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
}  // namespace velmarra
