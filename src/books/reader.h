// What a run does to the text files it saves, so that a reader can open
// them: the encoding they are written in, whether an EPUB is made beside
// each, and which of their lines head chapters.
#ifndef VELMARRA_BOOKS_READER_H_
#define VELMARRA_BOOKS_READER_H_

#include "books/chapters.h"
#include "books/encoding.h"

namespace velmarra {

struct reader_settings {
  // utf8 or gb18030; unknown keeps the bytes as they were sent.
  text_encoding encoding = text_encoding::unknown;
  bool epub = false;
  chapter_rule chapters;  // the built-in rule unless a pattern was given
};

// Whether a saved text file is looked at at all: a conversion or an EPUB
// is asked for.
inline bool reads_text_files(const reader_settings& r) {
  return r.encoding != text_encoding::unknown || r.epub;
}

}  // namespace velmarra

#endif  // VELMARRA_BOOKS_READER_H_
