#include "books/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books/gb18030.h"

namespace velmarra {
namespace {

using namespace std::string_literals;

// One text in every encoding read: characters of one, two and four bytes in
// GB18030 (U+20000 and U+1F600 take four, "€" two), CR LF line ends and no
// line end after the last line.
const std::string kUtf8 = "第一章 山门\r\n\U00020000\U0001F600 €\r\n下山";
const std::string kGb18030 =
    "\xb5\xda\xd2\xbb\xd5\xc2"  // 第一章
    " \xc9\xbd\xc3\xc5\r\n"     // 山门
    "\x95\x32\x82\x36"          // U+20000
    "\x94\x39\xfc\x36"          // U+1F600
    " \xa2\xe3\r\n"             // €
    "\xcf\xc2\xc9\xbd";         // 下山
const std::string kUtf16Le =
    "\xff\xfe\x2c\x7b\x00\x4e\xe0\x7a\x20\x00\x71\x5c\xe8\x95\x0d\x00\x0a\x00"
    "\x40\xd8\x00\xdc\x3d\xd8\x00\xde\x20\x00\xac\x20\x0d\x00\x0a\x00\x0b\x4e\x71\x5c"s;
const std::string kUtf16Be =
    "\xfe\xff\x7b\x2c\x4e\x00\x7a\xe0\x00\x20\x5c\x71\x95\xe8\x00\x0d\x00\x0a"
    "\xd8\x40\xdc\x00\xd8\x3d\xde\x00\x00\x20\x20\xac\x00\x0d\x00\x0a\x4e\x0b\x5c\x71"s;

struct encoding_case {
  const char* name;
  std::string bytes;
  found_encoding found;
  std::string note_to_utf8;
  std::string note_to_gb18030;
};

// Every case is the same text, so each converts to kUtf8 and kGb18030. On
// Linux (glibc's iconv) and Windows (code page 54936) alike; where the
// platform has no GB18030 (Wine), only the UTF-8 and UTF-16 parts run.
TEST(Encoding, FoundAndConvertedLikeThePlatformConverter) {
  const bool gb18030 = gb18030_available();
  const std::vector<encoding_case> cases = {
      {"GB18030", kGb18030, {text_encoding::gb18030, false}, "GB18030 转为 UTF-8", ""},
      {"UTF-8", kUtf8, {text_encoding::utf8, false}, "", "UTF-8 转为 GB18030"},
      {"UTF-8 with BOM",
       "\xEF\xBB\xBF" + kUtf8,
       {text_encoding::utf8, true},
       "去掉了 BOM",
       "UTF-8 转为 GB18030"},
      {"UTF-16LE",
       kUtf16Le,
       {text_encoding::utf16le, true},
       "UTF-16LE 转为 UTF-8",
       "UTF-16LE 转为 GB18030"},
      {"UTF-16BE",
       kUtf16Be,
       {text_encoding::utf16be, true},
       "UTF-16BE 转为 UTF-8",
       "UTF-16BE 转为 GB18030"},
  };
  for (const encoding_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!gb18030 && c.found.encoding == text_encoding::gb18030) continue;
    const found_encoding found = detect_encoding(c.bytes);
    EXPECT_EQ(found.encoding, c.found.encoding);
    EXPECT_EQ(found.bom, c.found.bom);
    EXPECT_EQ(convert_text(c.bytes, found, text_encoding::utf8), kUtf8);
    const converted_text to_utf8 = convert_text(c.bytes, text_encoding::utf8);
    EXPECT_EQ(to_utf8.found.encoding, c.found.encoding);
    EXPECT_EQ(to_utf8.found.bom, c.found.bom);
    EXPECT_TRUE(to_utf8.ok);
    EXPECT_EQ(to_utf8.text, kUtf8);
    EXPECT_EQ(conversion_note(found, text_encoding::utf8), c.note_to_utf8);
    EXPECT_EQ(conversion_note(found, text_encoding::gb18030), c.note_to_gb18030);
    if (!gb18030) continue;
    EXPECT_EQ(convert_text(c.bytes, found, text_encoding::gb18030), kGb18030);
    const converted_text to_gb18030 = convert_text(c.bytes, text_encoding::gb18030);
    EXPECT_EQ(to_gb18030.found.encoding, c.found.encoding);
    EXPECT_EQ(to_gb18030.text, kGb18030);
  }
  EXPECT_EQ(encoding_name(text_encoding::gb18030), "GB18030");
  if (!gb18030) GTEST_SKIP() << "no GB18030 converter here (Wine has no code page 54936)";
}

// Bytes that no encoding reads whole are left alone, and so are those that
// a byte-order mark announces wrongly.
TEST(Encoding, BytesValidInNoneAreUnknown) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"0xFF is in no encoding", kGb18030 + "\xff"},
      {"a GB18030 lead byte cut off at the end", kGb18030 + "\x81"},
      {"a four-byte GB18030 sequence cut off", kGb18030 + "\x95\x32\x82"},
      {"invalid UTF-8 after a UTF-8 mark", "\xEF\xBB\xBF" + kGb18030},
      {"an odd byte after a UTF-16 mark", kUtf16Le + "a"},
      {"an unpaired high surrogate", "\xff\xfe\x40\xd8\x41\x00"s},
      {"an unpaired low surrogate", "\xfe\xff\xdc\x00\x00\x41"s},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(detect_encoding(bytes).encoding, text_encoding::unknown);
    const converted_text c = convert_text(bytes, text_encoding::utf8);
    EXPECT_EQ(c.found.encoding, text_encoding::unknown);
    EXPECT_FALSE(c.ok);
    EXPECT_TRUE(c.text.empty());
    EXPECT_FALSE(convert_text(bytes, {text_encoding::gb18030, false}, text_encoding::utf8));
    std::string decoded;
    EXPECT_FALSE(utf8_text(bytes, &decoded));
  }
}

#ifndef _WIN32
// glibc's GB18030 has no code for the private-use characters that
// GB18030-2000 gave 24 of its characters (Windows' code page 54936 keeps
// them): such a text is found, but not converted.
TEST(Encoding, TextThatGb18030CannotWriteIsNotConverted) {
  const std::string text = "第一章\n\uE78D\n";
  const converted_text c = convert_text(text, text_encoding::gb18030);
  EXPECT_EQ(c.found.encoding, text_encoding::utf8);
  EXPECT_FALSE(c.ok);
  EXPECT_TRUE(c.text.empty());
  EXPECT_FALSE(convert_text(text, c.found, text_encoding::gb18030));
  EXPECT_TRUE(convert_text(text, text_encoding::utf8).ok);
}
#endif

TEST(Encoding, EmptyAndBomOnlyTextsAreEmptyUtf8) {
  EXPECT_EQ(detect_encoding("").encoding, text_encoding::utf8);
  const converted_text bom_only = convert_text("\xEF\xBB\xBF", text_encoding::utf8);
  EXPECT_TRUE(bom_only.found.bom);
  EXPECT_EQ(bom_only.text, "");
  EXPECT_EQ(conversion_note(bom_only.found, text_encoding::utf8), "去掉了 BOM");
}

// What the EPUB reads: UTF-8 in place, anything else decoded.
TEST(Encoding, Utf8TextIsAViewOfUtf8Bytes) {
  std::string decoded;
  const std::string with_bom = "\xEF\xBB\xBF" + kUtf8;
  const auto view = utf8_text(with_bom, &decoded);
  ASSERT_TRUE(view);
  EXPECT_EQ(*view, kUtf8);
  EXPECT_EQ(view->data(), with_bom.data() + 3);
  if (!gb18030_available()) GTEST_SKIP() << "no GB18030 converter here";
  found_encoding found;
  EXPECT_EQ(utf8_text(kGb18030, &decoded, &found), kUtf8);
  EXPECT_EQ(found.encoding, text_encoding::gb18030);
}

}  // namespace
}  // namespace velmarra
