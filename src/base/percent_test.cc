#include "base/percent.h"

#include <gtest/gtest.h>

namespace velmarra {
namespace {

TEST(FormEncode, KeepsUnreservedBytesAndEncodesTheRest) {
  EXPECT_EQ(form_encode("星 河"), "%E6%98%9F+%E6%B2%B3");
  EXPECT_EQ(form_encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(form_encode("a&b=c+d/e?f%"), "a%26b%3Dc%2Bd%2Fe%3Ff%25");
  EXPECT_EQ(form_encode("\xef\xbf\xbd"), "%EF%BF%BD");
  EXPECT_EQ(percent_encode("星 河+"), "%E6%98%9F%20%E6%B2%B3%2B");
}

TEST(PercentDecode, DecodesEscapesAndKeepsStrayPercents) {
  struct row {
    const char* in;
    const char* out;
  };
  const row rows[] = {
      {"%E6%98%9F%2b", "星+"}, {"50%", "50%"}, {"%4", "%4"},
      {"%G1%41", "%G1A"},      {"%%41", "%A"}, {"a+b", "a+b"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(percent_decode(r.in), std::string(r.out)) << r.in;
  }
  EXPECT_EQ(percent_decode("%00x"), std::string("\0x", 2));
  EXPECT_EQ(percent_decode(percent_encode("书 名%\x01")), "书 名%\x01");
}

}  // namespace
}  // namespace velmarra
