/*
 * Checks the header readers with tables of input and expected result, one table or two for each
 * test. No server or file is involved: each row goes straight into the function under test. The
 * value streamed after a check names the row that failed, since all rows of a table share the same
 * line of code.
 */
#include "saving/response.h"

#include <gtest/gtest.h>

#include <string>

namespace velmarra {
namespace {

// The accepted rows pin the edges: a range of one byte, an unknown length, and the largest number
// that read_number takes. Each rejected row breaks one step of the parse, such as the prefix, a
// number, a separator or the order of the values.
TEST(ContentRange, Table) {
  const struct {
    std::string value;
    std::optional<byte_range> range;
  } cases[] = {
      {"bytes 0-499/1234", byte_range{0, 499, 1234}},
      {"BYTES 100-100/101", byte_range{100, 100, 101}},
      {"bytes 5-9/*", byte_range{5, 9, std::nullopt}},
      // The largest numbers read: one digit more could overflow.
      {"bytes 18446744073709551608-18446744073709551608/18446744073709551609",
       byte_range{18446744073709551608U, 18446744073709551608U, 18446744073709551609U}},
      // Overflowing numbers.
      {"bytes 0-1/18446744073709551610", std::nullopt},
      {"bytes 18446744073709551616-18446744073709551617/*", std::nullopt},
      {"bytes 0-1/99999999999999999999999", std::nullopt},
      // Malformed.
      {"", std::nullopt},
      {"bytes */1234", std::nullopt},  // the form of a 416, no range in it
      {"bytes 0-499", std::nullopt},
      {"bytes 0-499/", std::nullopt},
      {"bytes 500-499/1000", std::nullopt},
      {"bytes 0-499/499", std::nullopt},  // the length must pass the last byte
      {"bytes 0-499/1234 ", std::nullopt},
      {"bytes -5-9/10", std::nullopt},
      {"bytes 0x1-9/10", std::nullopt},
      {"items 0-499/1234", std::nullopt},
      {"bytes=0-499/1234", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<byte_range> got = parse_content_range(c.value);
    // ASSERT rather than EXPECT: the lines below dereference both optionals, which is only allowed
    // when they agree on having a value.
    ASSERT_EQ(got.has_value(), c.range.has_value()) << c.value;
    // Both are empty here, as the row expects, so there are no fields to compare.
    if (!got) continue;
    EXPECT_EQ(got->first, c.range->first) << c.value;
    EXPECT_EQ(got->last, c.range->last) << c.value;
    EXPECT_EQ(got->length, c.range->length) << c.value;
  }
}

// The last two rows differ only in the ETag: a usable one wins before the broken date is looked
// at, and without it the line break in the date leaves nothing to send.
TEST(StrongValidator, StrongETagElseLastModified) {
  const std::string date = "Wed, 21 Oct 2015 07:28:00 GMT";
  const struct {
    std::string etag;
    std::string last_modified;
    std::string validator;
  } cases[] = {
      {"\"v1\"", date, "\"v1\""},
      {"W/\"v1\"", date, date},  // a weak ETag cannot ask for a range
      {"W/\"v1\"", "", ""},
      {"", date, date},
      {"", "", ""},
      {"\"v\x01\"", date, date},  // control characters are not sent back
      {"\"星\"", "", ""},         // nor bytes beyond ASCII
      {"\"v1\"", "Wed\r\nX: y", "\"v1\""},
      {"", "Wed\r\nX: y", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strong_validator(c.etag, c.last_modified), c.validator)
        << c.etag << " | " << c.last_modified;
  }
}

// Rows pair each coding with its own extensions and with those of another. A list such as "gzip,
// br" equals no single coding, so it is false even for a ".gz" name.
TEST(NameKeepsCoding, Table) {
  const struct {
    const char* name;
    const char* coding;
    bool keeps;
  } cases[] = {
      {"书.txt.gz", "gzip", true}, {"书.TGZ", "x-gzip", true},  {"a.tgz", "gzip", true},
      {"a.br", "br", true},        {"a.zst", "zstd", true},     {"a.txt", "gzip", false},
      {"a.gz", "br", false},       {"a.br", "gzip", false},     {"a.gz", "", false},
      {".gz", "gzip", false},  // the extension alone is no name
      {"a.gz", "deflate", false},  {"a.gz", "gzip, br", false}, {"a.zstd", "zstd", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_keeps_coding(c.name, c.coding), c.keeps) << c.name << " " << c.coding;
  }
}

// A list of codings comes back whole, not split, so a caller can tell it from a single coding.
TEST(ResponseValues, ContentCodingAndLength) {
  const struct {
    const char* value;
    const char* coding;
  } codings[] = {
      {"gzip", "gzip"}, {" GZIP ", "gzip"}, {"Identity", ""}, {"", ""}, {"gzip, br", "gzip, br"},
  };
  for (const auto& c : codings) EXPECT_EQ(content_coding(c.value), c.coding) << c.value;

  // The third row is the largest length read; the next one has as many digits but is past 64 bits.
  const struct {
    const char* value;
    std::optional<uint64_t> length;
  } lengths[] = {
      {"0", 0},
      {"300000", 300000},
      {"18446744073709551609", 18446744073709551609U},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {"5, 5", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : lengths) EXPECT_EQ(content_length(c.value), c.length) << c.value;
}

}  // namespace
}  // namespace velmarra
