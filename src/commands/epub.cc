/*
 * Turns text files on disk into EPUBs, taking each of the request's links as a file path. A file
 * passes a size check, a whole read and write_epub; a failure at one step is recorded and the loop
 * goes on to the next file. The saved and failed arrays gather the results for the JSON document,
 * and the failed one also decides the exit status.
 */
#include "books/epub.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "base/safe_text.h"
#include "commands/commands.h"
#include "commands/output.h"
#include "console/terminal.h"
#include "saving/text_file.h"

namespace velmarra {

namespace {

using json = nlohmann::ordered_json;

// The folder of the file at `path` (UTF-8): "" for a name alone, which is
// the working folder's, so that the EPUB's path is written as its name.
std::string folder_of(const std::string& path) {
  // Built from char8_t so that the bytes are read as UTF-8; a plain char string would be taken in
  // the platform's own encoding, which on Windows may differ.
  const std::filesystem::path p(std::u8string(path.begin(), path.end()));
  const std::u8string folder = p.parent_path().u8string();
  return {folder.begin(), folder.end()};
}

}  // namespace

int epub_command(const command_request& request, const std::string& download_dir,
                 const reader_settings& reader) {
  json saved = json::array();
  json failed = json::array();
  std::error_code output_error;
  auto fail = [&](const std::string& file, const std::string& line) {
    report_line(line);
    failed.push_back({{"file", file}, {"error", line}});
  };
  for (const std::string& file : request.links) {
    std::string bytes;
    std::string err;
    std::error_code size_error;
    const std::filesystem::path path(std::u8string(file.begin(), file.end()));
    // A missing path or a folder is not a regular file, so it skips this check and goes on to
    // read_whole_file.
    if (std::filesystem::is_regular_file(path, size_error) &&
        std::filesystem::file_size(path, size_error) > max_text_file_bytes) {
      fail(file, "文件太大(超过 256 MiB),未生成 EPUB: " + file);
      continue;
    }
    if (!read_whole_file(file, &bytes, &err)) {
      std::string line = "无法读取 ";
      line += file;
      line += ":";
      line += err;
      fail(file, line);
      continue;
    }
    book_text book;
    book.title = request.title.empty() ? title_of_file(file) : request.title;
    book.text = bytes;
    book.modified = file_time(file);
    const epub_file e =
        write_epub(download_dir.empty() ? folder_of(file) : download_dir, book, reader.chapters);
    if (e.status == epub_status::not_text) {
      fail(file, "不是文本文件,未生成 EPUB: " + file);
      continue;
    }
    if (e.status == epub_status::failed) {
      fail(file, e.failure);
      continue;
    }
    saved.push_back(e.path);
    // After one failed write no more lines are tried, but the remaining files are still converted.
    if (!request.json && !output_error) {
      output_error = terminal::write_out(field_safe("已保存: " + e.path) + "\n");
    }
  }
  // Nothing went to standard output before this in JSON mode, so no earlier error is overwritten.
  if (request.json)
    output_error = terminal::write_out(json_text({{"saved", saved}, {"failed", failed}}));
  if (output_error) {
    report_output_failure(output_error);
    return kCommandFailed;
  }
  // One failed file among several saved ones still fails the command.
  return failed.empty() ? kCommandDone : kCommandFailed;
}

}  // namespace velmarra
