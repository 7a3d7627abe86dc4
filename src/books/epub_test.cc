/*
 * These tests build whole EPUBs in memory and read them back to check what a reader would find. A
 * typical test takes a sample book by name, turns it into a book_text, runs make_epub through
 * epub_of, unzips the bytes with entries_of and compares the decoded text of single entries with
 * literal lists. The helpers report trouble as non-fatal failures and return something empty, so a
 * test runs on after one. SOURCE_DATE_EPOCH is state of the whole process, so tests that depend on
 * the book's time set or clear it first through source_date_epoch.
 */
#include "books/epub.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "books/digest.h"
#include "books/encoding.h"
#include "books/gb18030.h"
#include "testing/books.h"

namespace velmarra {
namespace {

using testing::find_entry;
using testing::zip_entry;

// Returns a copy of the sample book. An unknown name fails the test but still returns an empty
// book, so more failures may follow from the same cause.
testing::test_book named_book(std::string_view name) {
  for (testing::test_book& b : testing::test_books()) {
    if (b.name == name) return b;
  }
  ADD_FAILURE() << "no test book " << name;
  return {};
}

// The default argument is an empty chapter_rule, which stands for the built-in rule. The status
// check doesn't end the test: after a failed build the caller gets whatever is in `out`.
std::string epub_of(const book_text& book, const chapter_rule& rule = {}) {
  std::string out;
  const epub_result r = make_epub(book, rule, &out);
  EXPECT_EQ(r.status, epub_status::written) << r.reason;
  return out;
}

std::vector<zip_entry> entries_of(const std::string& epub) {
  std::vector<zip_entry> entries;
  std::string error;
  EXPECT_TRUE(testing::read_zip(epub, &entries, &error)) << error;
  return entries;
}

// A missing entry fails the test and reads as empty text, so the caller's comparison fails too
// instead of going through a null pointer.
std::string entry_text(const std::vector<zip_entry>& entries, std::string_view name) {
  const zip_entry* e = find_entry(entries, name);
  EXPECT_NE(e, nullptr) << name;
  return e != nullptr ? e->data : "";
}

// Sets or clears SOURCE_DATE_EPOCH for the rest of a test.
struct source_date_epoch {
  explicit source_date_epoch(const char* value) {
#ifdef _WIN32
    // An empty value removes the variable on Windows, so null and "" both mean unset here.
    _putenv_s("SOURCE_DATE_EPOCH", value != nullptr ? value : "");
#else
    if (value != nullptr) {
      setenv("SOURCE_DATE_EPOCH", value, 1);
    } else {
      unsetenv("SOURCE_DATE_EPOCH");
    }
#endif
  }
  // Clears the variable and does not bring back a value it had before the test.
  ~source_date_epoch() {
#ifdef _WIN32
    _putenv_s("SOURCE_DATE_EPOCH", "");
#else
    unsetenv("SOURCE_DATE_EPOCH");
#endif
  }
  // A copy would clear the variable when it went, while the first object still counted on it.
  source_date_epoch(const source_date_epoch&) = delete;
  source_date_epoch& operator=(const source_date_epoch&) = delete;
};

TEST(Epub, ZipHasMimetypeFirstStoredAndFixedTimes) {
  source_date_epoch unset(nullptr);
  const std::vector<zip_entry> entries = entries_of(epub_of(book_of(named_book("plain"))));
  // Fatal, because the checks below index entries[0].
  ASSERT_GE(entries.size(), 7u);
  EXPECT_EQ(entries[0].name, "mimetype");
  EXPECT_EQ(entries[0].data, "application/epub+zip");
  // The EPUB container format wants the mimetype entry first and uncompressed, so that the type
  // can be read at a fixed place in the file.
  EXPECT_TRUE(entries[0].stored);
  for (size_t i = 1; i < entries.size(); ++i) {
    EXPECT_FALSE(entries[i].stored) << entries[i].name;
    // Compares with the first entry's time, so this shows that the times are alike, not which time
    // they hold.
    EXPECT_EQ(entries[i].time, entries[0].time) << entries[i].name;
  }
  for (const zip_entry& e : entries) {
    if (e.name.ends_with(".xhtml") || e.name.ends_with(".opf") || e.name.ends_with(".ncx")) {
      EXPECT_TRUE(testing::well_formed(e.data)) << e.name;
    }
  }
  EXPECT_NE(find_entry(entries, "META-INF/container.xml"), nullptr);
}

TEST(Epub, NavListsChaptersInOrderWithVolumesNested) {
  const std::vector<zip_entry> plain = entries_of(epub_of(book_of(named_book("plain"))));
  // nav_entries gives each link as "label -> target". The text before the first heading takes
  // c0001, so the first numbered chapter is in c0002.
  EXPECT_EQ(
      testing::nav_entries(entry_text(plain, "OEBPS/nav.xhtml")),
      (std::vector<std::string>{"前言 -> text/c0001.xhtml", "第一章 山门 -> text/c0002.xhtml",
                                "第二章 下山 -> text/c0003.xhtml", "番外 一 -> text/c0004.xhtml"}));

  const std::vector<zip_entry> volumes = entries_of(epub_of(book_of(named_book("volumes"))));
  // Two leading spaces mark one level of nesting: chapters stand under the volume heading before
  // them, and a volume heading has a file of its own.
  EXPECT_EQ(testing::nav_entries(entry_text(volumes, "OEBPS/nav.xhtml")),
            (std::vector<std::string>{
                "第一卷 风起 -> text/c0001.xhtml", "  第一章 初见 -> text/c0002.xhtml",
                "  第二章 再见 -> text/c0003.xhtml", "第二卷 云涌 -> text/c0004.xhtml",
                "  第三章 别离 -> text/c0005.xhtml", "  后记 -> text/c0006.xhtml"}));
  // The NCX nests the same way, in the same order.
  EXPECT_EQ(testing::element_texts(entry_text(volumes, "OEBPS/toc.ncx"), {"text"}),
            (std::vector<std::string>{"风起", "第一卷 风起", "第一章 初见", "第二章 再见",
                                      "第二卷 云涌", "第三章 别离", "后记"}));
  // element_texts gives only the text, so this looks at the raw markup: the label must be inside
  // navLabel, with no white space added within its text element.
  const std::string ncx = entry_text(volumes, "OEBPS/toc.ncx");
  EXPECT_NE(ncx.find("<navLabel>\n<text>第一章 初见</text>"), std::string::npos) << ncx;
}

TEST(Epub, ParagraphsAreTheNonBlankLinesWithoutTheirIndent) {
  const std::vector<zip_entry> entries = entries_of(epub_of(book_of(named_book("plain"))));
  EXPECT_EQ(testing::element_texts(entry_text(entries, "OEBPS/text/c0002.xhtml"), {"h2", "p"}),
            (std::vector<std::string>{"第一章 山门", "少年来到山门前。", "他抬头看。"}));
  // A chapter titled by the text before the first heading, and a book
  // without headings: one chapter under the book's title.
  EXPECT_EQ(testing::element_texts(entry_text(entries, "OEBPS/text/c0001.xhtml"), {"h2", "p"}),
            (std::vector<std::string>{"前言", "作者的话：谢谢。"}));
  const std::vector<zip_entry> single = entries_of(epub_of(book_of(named_book("no-heading"))));
  EXPECT_EQ(testing::nav_entries(entry_text(single, "OEBPS/nav.xhtml")),
            (std::vector<std::string>{"无章节 -> text/c0001.xhtml"}));
}

TEST(Epub, HostileTextIsEscapedAndForbiddenCharactersDropped) {
  const std::vector<zip_entry> entries = entries_of(epub_of(book_of(named_book("hostile"))));
  const std::string opf = entry_text(entries, "OEBPS/content.opf");
  // The expected strings are the text after one decoding. The description itself holds "&amp;", so
  // the file must hold "&amp;amp;"; text escaped once too often or not at all would read back
  // differently.
  EXPECT_EQ(testing::element_texts(opf, {"dc:title", "dc:description"}),
            (std::vector<std::string>{"<&>\"书名'", "描述 <b>&amp;</b>"}));
  EXPECT_EQ(testing::element_texts(entry_text(entries, "OEBPS/text/c0001.xhtml"), {"h2", "p"}),
            (std::vector<std::string>{"第一章 <script>&\"'", "正文 <p>&lt;\x7f[31m", "结束"}));
  for (const zip_entry& e : entries) {
    // XML 1.0 forbids U+0001, U+0002 and U+001B even as character references, so they can only be
    // dropped. U+007F is allowed, and the paragraph above keeps it.
    EXPECT_EQ(e.data.find_first_of(std::string("\x01\x02\x1b", 3)), std::string::npos) << e.name;
  }
}

TEST(Epub, LongChapterIsSplitAtParagraphEndsWithOneTableEntry) {
  const testing::test_book book = named_book("long-chapter");
  const std::vector<zip_entry> entries = entries_of(epub_of(book_of(book)));
  EXPECT_EQ(testing::nav_entries(entry_text(entries, "OEBPS/nav.xhtml")),
            (std::vector<std::string>{"第一章 很长 -> text/c0001.xhtml",
                                      "第二章 短 -> text/c0002.xhtml"}));
  // 700 KiB of lines: three parts, each within the limit, together
  // every paragraph once, in order.
  std::vector<std::string> paragraphs;
  size_t parts = 0;
  // The first part keeps the chapter's plain file name, which the table of contents links to;
  // later parts add "-2" and "-3".
  for (const char* name :
       {"OEBPS/text/c0001.xhtml", "OEBPS/text/c0001-2.xhtml", "OEBPS/text/c0001-3.xhtml"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> texts = testing::element_texts(entry_text(entries, name), {"p"});
    size_t bytes = 0;
    for (const std::string& t : texts) bytes += t.size();
    // Only the paragraphs' text counts towards the limit, not the markup around it.
    EXPECT_LE(bytes, epub_part_bytes);
    // A part ends only where the next paragraph would not fit.
    if (parts < 2) {
      // A paragraph here is 12 characters of 3 bytes, 36 in all. 7281 of them make 262116 bytes,
      // 28 short of the limit of 262144, and one more would pass it. The last part is left out
      // because it ends with the chapter.
      EXPECT_GT(bytes + 64, epub_part_bytes);
    }
    paragraphs.insert(paragraphs.end(), texts.begin(), texts.end());
    ++parts;
  }
  // With the loop above this fixes the count at exactly three parts.
  EXPECT_EQ(find_entry(entries, "OEBPS/text/c0001-4.xhtml"), nullptr);
  const std::string unit = "很长的一段话，写了又写。";
  // Counts the paragraphs from the source: the bytes between the end of the first line, the
  // heading, and the second heading must be 43 for each, 36 of text and 7 that the paragraph
  // drops. Multiplying instead of dividing lets no remainder go unseen.
  EXPECT_EQ(paragraphs.size() * (unit.size() + 7),
            book.text.find("第二章") - book.text.find('\n') - 1);
  // ASSERT stops at the first mismatch; with thousands of paragraphs EXPECT could flood the log.
  for (const std::string& p : paragraphs) ASSERT_EQ(p, unit);
  // The heading only at the start of the first part; the parts are in the
  // spine in order.
  EXPECT_TRUE(
      testing::element_texts(entry_text(entries, "OEBPS/text/c0001-2.xhtml"), {"h2"}).empty());
  const std::string opf = entry_text(entries, "OEBPS/content.opf");
  // The closing quote is part of the search, so "c0001" can't match "c0001-2".
  EXPECT_LT(opf.find("idref=\"c0001\""), opf.find("idref=\"c0001-2\""));
  EXPECT_LT(opf.find("idref=\"c0001-3\""), opf.find("idref=\"c0002\""));
}

TEST(Epub, SameTextGivesSameBytesUnderSourceDateEpoch) {
  const testing::test_book book = named_book("volumes");
  source_date_epoch epoch("1700000000");
  // The second argument is the modification time. The two books differ in it alone, 1 and 2, and
  // the variable replaces both with 1700000000, which is 2023-11-14T22:13:20Z.
  const std::string first = epub_of(book_of(book, 1));
  EXPECT_EQ(epub_of(book_of(book, 2)), first);
  const std::string opf = entry_text(entries_of(first), "OEBPS/content.opf");
  EXPECT_NE(opf.find("<meta property=\"dcterms:modified\">2023-11-14T22:13:20Z</meta>"),
            std::string::npos)
      << opf;
}

TEST(Epub, ModifiedTimeIsTheCallersWithoutSourceDateEpoch) {
  source_date_epoch unset(nullptr);
  const std::vector<zip_entry> entries =
      entries_of(epub_of(book_of(named_book("volumes"), 1767225600)));
  EXPECT_NE(entry_text(entries, "OEBPS/content.opf").find("2026-01-01T00:00:00Z"),
            std::string::npos);
  // Replaces the cleared state for the rest of the test. "12abc" starts with digits but is not a
  // whole number, so book_time must return its argument, not 12.
  source_date_epoch bad("12abc");
  EXPECT_EQ(book_time(42), 42);
}

TEST(Epub, IdentifierIsTheUuidOfTheSourceElseOfTheTextsDigest) {
  // Name-based UUIDs as other implementations of RFC 4122 give them.
  EXPECT_EQ(url_uuid("https://www.velmarra.com/book/7"), "ed6e770e-ce33-5377-aba2-348dca2b66ec");
  // The digests are checked on their own first, so a failure here points to them and not to the
  // way the book uses them.
  EXPECT_EQ(to_hex(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(to_hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");

  const std::vector<zip_entry> with_source = entries_of(epub_of(book_of(named_book("plain"))));
  EXPECT_EQ(testing::element_texts(entry_text(with_source, "OEBPS/content.opf"),
                                   {"dc:identifier", "dc:source"}),
            (std::vector<std::string>{"urn:uuid:ed6e770e-ce33-5377-aba2-348dca2b66ec",
                                      "https://www.velmarra.com/book/7"}));
  const std::string text = "第一章 山门\n他来了。\n";
  // The fourth field is the text and the third, the source, is empty, so the identifier comes from
  // the text's digest.
  const std::vector<zip_entry> without = entries_of(epub_of({"书", "", "", text, 0}));
  EXPECT_EQ(testing::element_texts(entry_text(without, "OEBPS/content.opf"), {"dc:identifier"}),
            (std::vector<std::string>{"urn:uuid:1d262f60-891c-54f4-aaf0-d5553fde8888"}));
  // The NCX names the same identifier.
  EXPECT_NE(entry_text(without, "OEBPS/toc.ncx").find("1d262f60-891c-54f4-aaf0-d5553fde8888"),
            std::string::npos);
}

// The same text in another encoding is the same book, its identifier too.
TEST(Epub, Gb18030TextGivesTheSameBookAsItsUtf8) {
  if (!gb18030_available()) GTEST_SKIP() << "no GB18030 converter here";
  const testing::test_book book = named_book("plain");
  book_text utf8 = book_of(book);
  // With a source the identifier would come from the address and agree whatever the text was.
  // Without one it depends on the digest of the UTF-8.
  utf8.source.clear();
  const converted_text gb = convert_text(utf8.text, text_encoding::gb18030);
  ASSERT_TRUE(gb.ok);
  book_text from_gb = utf8;
  from_gb.text = gb.text;
  EXPECT_EQ(epub_of(from_gb), epub_of(utf8));
  const std::string with_bom = "\xEF\xBB\xBF" + std::string(utf8.text);
  book_text from_bom = utf8;
  // The field is only a view, so with_bom has to outlive the epub_of call.
  from_bom.text = with_bom;
  EXPECT_EQ(epub_of(from_bom), epub_of(utf8));
}

TEST(Epub, NotTextGetsNoEpub) {
  // The cases that hold NUL bytes give their length, since a string built from a bare literal
  // would end at the first NUL.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"a byte-order mark alone", "\xEF\xBB\xBF"},
      {"binary with NUL", std::string("PK\x03\x04\x00\x00\x08", 7)},
      {"NUL in UTF-16", std::string("\xff\xfe\x41\x00\x00\x00", 6)},
      {"bytes in no encoding", "\xff\xff\xff"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // Starts non-empty, so the check below shows that make_epub empties the output even when it
    // writes no book.
    std::string out = "left";
    EXPECT_EQ(make_epub({"书", "", "", bytes, 0}, {}, &out).status, epub_status::not_text);
    EXPECT_TRUE(out.empty());
  }
}

TEST(Epub, SinkThatFailsStopsTheBook) {
  int calls = 0;
  const epub_result r = make_epub(book_of(named_book("long-chapter")), {}, [&](std::string_view) {
    ++calls;
    return false;
  });
  EXPECT_EQ(r.status, epub_status::failed);
  // After the sink returns false it must not be called again, not even to finish the zip.
  EXPECT_EQ(calls, 1);
}

TEST(Epub, PatternChaptersHaveNoVolumes) {
  chapter_rule rule;
  std::string error;
  // The pattern takes volume and chapter headings alike, so the table is flat. The sixth heading
  // of this book, 后记, doesn't match it and gets no entry.
  ASSERT_TRUE(compile_chapter_pattern("第.+[章卷] .*", &rule, &error));
  const std::vector<zip_entry> entries = entries_of(epub_of(book_of(named_book("volumes")), rule));
  EXPECT_EQ(testing::nav_entries(entry_text(entries, "OEBPS/nav.xhtml")),
            (std::vector<std::string>{
                "第一卷 风起 -> text/c0001.xhtml", "第一章 初见 -> text/c0002.xhtml",
                "第二章 再见 -> text/c0003.xhtml", "第二卷 云涌 -> text/c0004.xhtml",
                "第三章 别离 -> text/c0005.xhtml"}));
}

}  // namespace
}  // namespace velmarra
