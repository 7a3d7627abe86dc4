/*
 * Turns a downloaded text file into the encoding asked for and, when wanted, an EPUB beside it.
 * The work has two halves around the file's naming: `convert_part` rewrites the bytes while they
 * are still in the open ".part" file, and `finish_text_report` runs once the file has its final
 * path. The two share the `text_report` and the `bytes` string, which the first leaves holding the
 * text that the EPUB is built from. A failure in the first half fails the save, while one in the
 * EPUB is only reported, since the text file is already in place.
 */
#include "saving/text_file.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

#include "base/system_message.h"
#include "base/text.h"
#include "saving/disk.h"
#include "saving/file_name.h"

namespace velmarra {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTxt = ".txt";

// Going through `u8string` makes the path read its bytes as UTF-8, where a plain narrow string
// would be taken in the platform's own encoding.
fs::path path_of(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

// On false `*err` is set and `*bytes` may already be resized or partly filled, so it is not to be
// used.
bool read_whole_file(const std::string& path, std::string* bytes, std::string* err) {
  std::error_code error;
  const auto size = fs::file_size(path_of(path), error);
  if (error) {
    *err = system_message(error);
    return false;
  }
  std::ifstream in(path_of(path), std::ios::binary);
  // The stream gives no cause of its own, so any failure to open is told as permission denied.
  if (!in) {
    *err = system_message(std::make_error_code(std::errc::permission_denied));
    return false;
  }
  bytes->resize(static_cast<size_t>(size));
  in.read(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  if (static_cast<uintmax_t>(in.gcount()) != size) {
    *err = system_message(std::make_error_code(std::errc::io_error));
    return false;
  }
  return true;
}

namespace {

// "text/plain; charset=gbk" gives "text/plain"; without a ';' `find` returns npos and the whole
// value is kept.
std::string_view media_type(std::string_view content_type) {
  return trim_blanks(content_type.substr(0, content_type.find(';')));
}

}  // namespace

// Either sign is enough. An empty argument matches neither, so a caller can pass "" to test the
// other alone.
bool is_text_file(std::string_view name, std::string_view content_type) {
  return ends_with_ignoring_case(name, kTxt) || iequals(media_type(content_type), "text/plain");
}

// False means only that the file could not be read or written. A text that can't be converted
// still returns true, with the reason in `report->kept`.
bool convert_part(part_file& p, const text_plan& plan, std::string* bytes, text_report* report,
                  std::string* reason) {
  std::string err;
  if (!read_whole_file(p.part_path, bytes, &err)) {
    *reason = "无法读取 " + p.part_path + ":" + err;
    return false;
  }
  report->text = true;
  const text_encoding wanted = plan.reader.encoding;
  if (wanted == text_encoding::unknown) {
    // Kept as it came; its EPUB takes the text decoded here once.
    std::string decoded;
    found_encoding found;
    const bool known = utf8_text(*bytes, &decoded, &found).has_value();
    report->found = report->saved = known ? encoding_name(found.encoding) : "";
    if (known && !decoded.empty()) *bytes = std::move(decoded);
    return true;
  }
  converted_text converted = convert_text(*bytes, wanted);
  report->found = encoding_name(converted.found.encoding);
  const std::string note = conversion_note(converted.found, wanted);
  if (!converted.ok || note.empty()) {
    // Kept as it came: in no encoding found, already as asked, or holding
    // a character the asked encoding can't write.
    report->saved = report->found;
    if (converted.found.encoding != text_encoding::unknown && note.empty()) return true;
    report->kept = converted.found.encoding == text_encoding::unknown
                       ? "无法识别文件的编码,已按原样保存: "
                       : "无法转为 " + std::string(encoding_name(wanted)) + ",已按原样保存: ";
    return true;
  }
  // Emptying the file first matters when the text shrinks: 300 Chinese characters take 900 bytes
  // in UTF-8 but 600 in GBK, and the last 300 old bytes would otherwise stay at the end. After a
  // failure here the bytes as they came are no longer whole on disk, so the caller must give up
  // the save.
  if (!disk::truncate(p.file, &err) ||
      !disk::write_all(p.file, converted.text.data(), converted.text.size(), &err)) {
    *reason = "无法写入 " + p.part_path + ":" + err;
    return false;
  }
  report->saved = encoding_name(wanted);
  report->conversion = note;
  // The EPUB reads the text in UTF-8: the converted bytes are, or else the
  // bytes as they came decode without GB18030's converter.
  if (wanted == text_encoding::utf8) *bytes = std::move(converted.text);
  return true;
}

void finish_text_report(const std::string& path, const std::string& folder, const text_plan& plan,
                        std::string_view bytes, text_report* report) {
  // The line: a kept file's words before the path, a conversion's after it.
  if (!report->kept.empty()) {
    report->line = report->kept + path;
  } else {
    report->line = "已保存: " + path;
    if (!report->conversion.empty()) report->line += "(" + report->conversion + ")";
  }
  // The text file's own line is set by now, so it stands whatever becomes of the EPUB.
  if (!plan.reader.epub) return;
  book_text book;
  book.title = plan.title.empty() ? title_of_file(path) : plan.title;
  book.description = plan.description;
  book.source = plan.source;
  book.text = bytes;
  book.modified = file_time(path);
  const epub_file e = write_epub(folder, book, plan.reader.chapters);
  switch (e.status) {
    case epub_status::written:
      report->epub = e.path;
      report->epub_line = "已保存: " + e.path;
      break;
    case epub_status::not_text:
      report->epub_line = "不是文本文件,未生成 EPUB: " + path;
      break;
    case epub_status::failed:
      report->epub_failure = e.failure;
      break;
  }
}

epub_file write_epub(const std::string& folder, const book_text& book, const chapter_rule& rule) {
  epub_file out;
  part_file p;
  p.folder = folder;
  p.base_name = safe_file_name((book.title.empty() ? std::string("未命名") : book.title) + ".epub");
  std::string reason;
  bool opened = false;
  // Tells whose words explain a failure: `reason` when creating, writing or naming the file
  // failed, `made.reason` when `make_epub` itself did.
  bool write_failed = false;
  // The file is made when the first bytes come: a text that is none makes
  // no file at all.
  const epub_result made = make_epub(book, rule, [&](std::string_view bytes) {
    if (!opened) {
      if (!create_part(p, &reason)) {
        write_failed = true;
        return false;
      }
      opened = true;
    }
    std::string err;
    if (!disk::write_all(p.file, bytes.data(), bytes.size(), &err)) {
      reason = "无法写入 " + p.part_path + ":" + err;
      write_failed = true;
      return false;
    }
    return true;
  });
  out.status = made.status;
  if (made.status == epub_status::written) {
    if (finish_part(p, &reason)) {
      out.path = p.final_path;
      return out;
    }
    write_failed = true;
    out.status = epub_status::failed;
  }
  discard_part(p);
  // A text that is none is no failure: `failure` stays empty and the caller words it from the
  // status.
  if (made.status == epub_status::not_text) return out;
  out.failure = "保存失败:" + (write_failed ? reason : made.reason);
  if (!write_failed && made.reason.empty()) out.failure = "保存失败:无法生成 EPUB";
  return out;
}

// Seconds since the Unix epoch, or the present time when the file's can't be read. The file
// clock's epoch is its own, hence the conversion to the system clock.
std::int64_t file_time(const std::string& path) {
  std::error_code error;
  const fs::file_time_type t = fs::last_write_time(path_of(path), error);
  if (error) return static_cast<std::int64_t>(std::time(nullptr));
  const auto since = std::chrono::file_clock::to_sys(t).time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

std::string title_of_file(std::string_view path) {
  const std::u8string file = path_of(std::string(path)).filename().u8string();
  std::string whole(file.begin(), file.end());
  std::string_view name = whole;
  // The strict comparison keeps a file named just ".txt" from getting an empty title; "Book.TXT"
  // becomes "Book".
  if (name.size() > kTxt.size() && ends_with_ignoring_case(name, kTxt)) {
    name.remove_suffix(kTxt.size());
  }
  return std::string(name);
}

}  // namespace velmarra
