// A saved text file made ready for a reader: written again in the encoding
// asked for while it is still its ".part" file, and an EPUB of it written
// beside it once it has its name.
#ifndef VELMARRA_SAVING_TEXT_FILE_H_
#define VELMARRA_SAVING_TEXT_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "books/encoding.h"
#include "books/epub.h"
#include "books/reader.h"
#include "saving/part_file.h"

namespace velmarra {

// What a save does with a text file, and what is known of its book (from
// the book's page; each empty when not known).
struct text_plan {
  reader_settings reader;
  std::string title;  // empty: the file's name without ".txt"
  std::string description;
  std::string source;  // the book page's address
};

// What was done to a saved text file, for its lines and the JSON document.
// Empty (text false) for a file that is no text file, or when neither a
// conversion nor an EPUB was asked for.
struct text_report {
  bool text = false;
  // The encodings, as encoding_name gives them: the one found ("" when the
  // bytes are in none) and the one the saved file is in ("" likewise).
  std::string found;
  std::string saved;
  // What convert_part found to say: the conversion's words ("GB18030 转为
  // UTF-8"), or why the file was kept as sent ("无法识别文件的编码,已按原样
  // 保存: "); at most one of them.
  std::string conversion;
  std::string kept;
  // The line that tells the saved file, made by finish_text_report:
  // "已保存: {path}" with the conversion's words in brackets, or the line of
  // a file kept as sent, "{kept}{path}".
  std::string line;
  // The EPUB beside it: its path when written, and the line that tells it
  // ("已保存: {path}", or "不是文本文件,未生成 EPUB: {path}" naming the text
  // file); or, when it could not be written, the failure line
  // ("保存失败:{reason}"), and no file left.
  std::string epub;
  std::string epub_line;
  std::string epub_failure;
};

// A text file larger than this is saved as it came, not looked at: no
// novel is that long, and its conversion and EPUB would hold several times
// its size in memory.
inline constexpr uint64_t max_text_file_bytes = uint64_t{256} << 20;

// Whether a file saved under `name` with the Content-Type `content_type`
// is a text file: the name ends in ".txt" (any case) or the type is
// text/plain.
bool is_text_file(std::string_view name, std::string_view content_type);

// The text file in p's ".part" file (complete, still open for writing),
// written again in plan.reader.encoding when it is in another one. Keeps
// the bytes of the file, as it is now, in *bytes for the EPUB and tells
// what was found in *report (its line follows once the file has its name:
// finish_text_report). False with *reason ("无法读取 ...", "无法写入 ...")
// when the file could not be read or written.
bool convert_part(part_file& p, const text_plan& plan, std::string* bytes, text_report* report,
                  std::string* reason);

// Completes *report for the text file now at `path`, and writes its EPUB
// when asked for, from `bytes` (the file's), into `folder`.
void finish_text_report(const std::string& path, const std::string& folder, const text_plan& plan,
                        std::string_view bytes, text_report* report);

// What writing an EPUB came to.
struct epub_file {
  epub_status status = epub_status::failed;
  std::string path;     // when written
  std::string failure;  // "保存失败:{reason}" when it failed
};

// Writes the EPUB of `book` into `folder` as "{title}.epub" by the
// file-name rules (the title empty: "未命名"), never replacing a file:
// "{title} (1).epub", .... Through a ".part" file, as a download is saved:
// nothing is left when it fails or the program is ended meanwhile.
epub_file write_epub(const std::string& folder, const book_text& book, const chapter_rule& rule);

// The whole file at `path` (UTF-8) into *bytes; false with the system's
// message in *err.
bool read_whole_file(const std::string& path, std::string* bytes, std::string* err);

// The modification time of the file at `path` (UTF-8), in seconds since
// 1970; the current time when it can't be read.
std::int64_t file_time(const std::string& path);

// The name of the file at `path` without its folder and without a final
// ".txt" (any case).
std::string title_of_file(std::string_view path);

}  // namespace velmarra

#endif  // VELMARRA_SAVING_TEXT_FILE_H_
