// An EPUB 3 of a saved text file: one XHTML file per chapter (a long one in
// parts), a table of contents for EPUB 3 readers (nav) and for older ones
// (NCX), and the book's title, description and source. The same book gives
// the same bytes.
#ifndef VELMARRA_BOOKS_EPUB_H_
#define VELMARRA_BOOKS_EPUB_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "books/chapters.h"

namespace velmarra {

struct book_text {
  std::string title;        // shown as the book's name; empty: "未命名"
  std::string description;  // empty when not known
  std::string source;       // the book's address; empty when not known
  // The text file's bytes, in any encoding detect_encoding finds.
  std::string_view text;
  // Seconds since 1970 (UTC): the text file's modification time, which
  // SOURCE_DATE_EPOCH replaces when set.
  std::int64_t modified = 0;
};

enum class epub_status {
  written,
  not_text,  // the text is empty, holds U+0000, or is in no encoding found
  failed,    // the zip or XML library failed, or the sink did
};

struct epub_result {
  epub_status status = epub_status::failed;
  std::string reason;  // for `failed` when a library failed: what, in Chinese
};

// Receives the EPUB's bytes in order; returns false to stop (the result is
// then `failed` with an empty reason).
using epub_sink = std::function<bool(std::string_view bytes)>;

// A chapter whose paragraphs hold more UTF-8 than this is written in parts
// of at most this much each (a longer paragraph takes a part of its own),
// one file each.
inline constexpr size_t epub_part_bytes = size_t{256} * 1024;

// Writes the EPUB of `book`, its chapters found by `rule`, to `sink`.
// Its identifier is the name-based UUID of the book's source or, without
// one, of "sha256:" and the SHA-256 of its text in UTF-8 (without a
// byte-order mark: the same text in any encoding is the same book); its
// modification time is book_time(book.modified). Memory: the text, its
// UTF-8 when it is in another encoding, and the finished zip; a caller
// that converts the text to UTF-8 first (convert_text) and drops the bytes
// needs the UTF-8 and the zip only.
epub_result make_epub(const book_text& book, const chapter_rule& rule, const epub_sink& sink);

// The same, into *out.
epub_result make_epub(const book_text& book, const chapter_rule& rule, std::string* out);

// SOURCE_DATE_EPOCH when it is a whole number of seconds, else `file_time`.
std::int64_t book_time(std::int64_t file_time);

}  // namespace velmarra

#endif  // VELMARRA_BOOKS_EPUB_H_
