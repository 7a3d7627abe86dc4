// The books the EPUB tests make, and an EPUB opened as a reader opens it:
// its zip's entries, read with libzip, and its documents, parsed with
// libxml2.
#ifndef VELMARRA_TESTING_BOOKS_H_
#define VELMARRA_TESTING_BOOKS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "books/epub.h"

namespace velmarra::testing {

struct test_book {
  std::string name;  // a word, for test names and files
  std::string title;
  std::string description;
  std::string source;
  std::string text;
};

// A plain novel, one with volumes, one without a heading, one whose title
// and text hold <&>" and control characters, and one with a chapter over
// epub_part_bytes.
std::vector<test_book> test_books();

book_text book_of(const test_book& b, std::int64_t modified = 1767225600);

struct zip_entry {
  std::string name;
  std::string data;
  bool stored = false;  // not compressed
  std::int64_t time = 0;
};

// The entries of the zip `bytes`, in their order. False, with *error, when
// libzip cannot open it or read an entry.
bool read_zip(std::string_view bytes, std::vector<zip_entry>* entries, std::string* error);

// The entry named `name`, or nullptr.
const zip_entry* find_entry(const std::vector<zip_entry>& entries, std::string_view name);

// Whether `xml` is a well-formed XML document (libxml2, no recovery).
bool well_formed(std::string_view xml);

// The table of contents of nav.xhtml: a line per entry, "title -> href",
// indented by two blanks for each list it is nested in.
std::vector<std::string> nav_entries(std::string_view nav);

// The texts, in order, of the elements named one of `names` in `xml`.
std::vector<std::string> element_texts(std::string_view xml, const std::vector<std::string>& names);

}  // namespace velmarra::testing

#endif  // VELMARRA_TESTING_BOOKS_H_
