#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/percent.h"
#include "base/safe_text.h"
#include "base/system_message.h"
#include "base/text.h"
#include "base/utf8.h"
#include "commands/commands.h"
#include "commands/output.h"
#include "console/progress.h"
#include "console/terminal.h"
#include "saving/download.h"

namespace velmarra {

namespace {

using json = nlohmann::ordered_json;

// The links that `input` (the text given to `get -`) names, in order: each
// line trimmed of white space, a line with tabs giving its last field (as
// the listing commands write a book's link last); a line ends at "\n",
// "\r\n" or a lone "\r", and a UTF-8 byte-order mark at the start is
// dropped; blank lines, lines beginning "#" and lines whose last field is
// blank give none. Bytes that are not UTF-8 become U+FFFD; a NUL stays in
// its link.
std::vector<std::string> input_links(std::string_view input) {
  const std::string text = to_utf8(input);
  std::string_view rest = text;
  // As Notepad starts a file saved as UTF-8.
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  std::vector<std::string> links;
  while (!rest.empty()) {
    const size_t end = rest.find_first_of("\r\n");
    const std::string_view line = rest.substr(0, end);
    const bool crlf = end != std::string_view::npos && rest.substr(end, 2) == "\r\n";
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + (crlf ? 2 : 1));
    const std::string whole = trim(line);
    if (whole.empty() || whole.starts_with('#')) continue;
    const size_t tab = line.rfind('\t');
    std::string link = tab == std::string_view::npos ? whole : trim(line.substr(tab + 1));
    if (!link.empty()) links.push_back(std::move(link));
  }
  return links;
}

// More input than this for `get -` is refused: the links of some tens of
// thousands of books fit.
constexpr size_t kMaxInputBytes = 4 << 20;

// A run of get over its books, and what it has done so far.
struct get_run {
  const command_request& request;
  const command_site& site;
  const std::string& download_dir;
  const reader_settings& reader;
  bool many = false;   // more than one book asked for
  size_t written = 0;  // files this run saved
  size_t found = 0;    // files that --skip-existing found there already
  size_t failed = 0;   // books that failed
  size_t empty = 0;    // books with nothing to save
  json saved = json::array();
  json existing = json::array();
  json failures = json::array();
  json text_files = json::array();
  // Saving is the work: an output that fails, closed pipe or full disk,
  // stops the lines but never the saving, and fails the command at the end.
  std::error_code output_error{};
};

// Tells a failure of the book at `link` on standard error, after its link
// when there are many books, and keeps the line for the JSON document.
void book_failure(get_run& run, const std::string& link, const std::string& line) {
  report_line(run.many ? link + ": " + line : line);
  run.failures.push_back({{"link", link}, {"error", line}});
}

void write_line(get_run& run, const std::string& line) {
  if (!run.request.json && !run.output_error) {
    run.output_error = terminal::write_out(field_safe(line) + "\n");
  }
}

void write_save_line(get_run& run, const save_result& r) { write_line(run, save_line(r)); }

// A saved text file's EPUB: its line after the file's, or its failure; and
// the file in the JSON document's "text_files".
bool tell_text_file(get_run& run, const std::string& link, const save_result& r) {
  const text_report& t = r.text;
  if (!t.text) return true;
  auto name = [](const std::string& text) { return text.empty() ? json() : json(text); };
  run.text_files.push_back({{"path", r.path},
                            {"found_encoding", name(t.found)},
                            {"saved_encoding", name(t.saved)},
                            {"epub", name(t.epub)}});
  if (!t.epub.empty()) {
    ++run.written;
    run.saved.push_back(t.epub);
  }
  if (!t.epub_line.empty()) write_line(run, t.epub_line);
  if (t.epub_failure.empty()) return true;
  book_failure(run, link, t.epub_failure);
  return false;
}

// Saves the chosen files of the book at `link` as a get of it alone does.
void get_book(get_run& run, const std::string& link) {
  std::string failure;
  std::optional<book_with_files> b = fetch_book(run.site, link, &failure);
  if (!b) {
    book_failure(run, link, failure);
    ++run.failed;
    return;
  }
  std::vector<download_entry> chosen = b->files;
  const size_t file = run.request.file;
  if (file > 0) {
    chosen = file <= chosen.size() ? std::vector{chosen[file - 1]} : std::vector<download_entry>{};
  }
  if (chosen.empty()) {
    // The line names the book already. Alone, the book is nothing found,
    // and a --file past its last says how many there are.
    const std::string line = run.many || b->files.empty()
                                 ? "没有找到下载链接:" + link
                                 : "这本书只有 " + std::to_string(b->files.size()) + " 个下载文件";
    report_line(line);
    run.failures.push_back({{"link", link}, {"error", line}});
    ++run.failed;
    ++run.empty;
    return;
  }
  const if_taken taken = run.request.skip_existing ? if_taken::skip : if_taken::number;
  bool failed = false;
  for (const auto& f : chosen) {
    if (!f.link || !is_web_address(*f.link)) {
      book_failure(run, link, "不支持的下载链接");
      failed = true;
      continue;
    }
    // An empty folder is the working folder, whose files are named alone.
    progress_state progress;
    save_observer shown;
    shown.on_progress = [&](uint64_t now, uint64_t total) { show_progress(progress, now, total); };
    shown.on_wait = [&](int seconds, int k, int n) { show_waiting(progress, seconds, k, n); };
    shown.on_end = [&] { end_progress(progress); };
    const text_plan plan{run.reader, b->book.title, b->book.description, b->address};
    const save_result r =
        save_download(run.site.engine, *f.link, run.download_dir, {}, {}, taken, shown, plan);
    if (r.outcome == save_outcome::failed) {
      book_failure(run, link, r.failure);
      failed = true;
      continue;
    }
    if (r.outcome == save_outcome::exists) {
      ++run.found;
      run.existing.push_back(r.path);
    } else {
      ++run.written;
      run.saved.push_back(r.path);
    }
    write_save_line(run, r);
    if (!tell_text_file(run, link, r)) failed = true;
  }
  if (failed) ++run.failed;
}

// The links that `get -` reads, or the status that ends it first with its
// line told.
std::optional<int> read_input_links(std::vector<std::string>& links) {
  std::string input;
  if (std::error_code error = terminal::read_all_in(input, kMaxInputBytes)) {
    report_line("无法读取标准输入:" + system_message(error));
    return kCommandFailed;
  }
  if (input.size() > kMaxInputBytes) {
    report_line("标准输入超过 4 MiB,没有读取任何链接(见 velmarra get --help)");
    return kBadUsage;
  }
  links = input_links(input);
  if (links.empty()) {
    report_line("标准输入里没有链接");
    return kNothingFound;
  }
  // The lines are links as the command line's are, checked before any
  // request: an address can't hold a NUL, which would end it early and have
  // another address fetched.
  for (const auto& link : links) {
    if (std::string problem = site_link_problem(link); !problem.empty()) {
      report_line(problem);
      return kBadUsage;
    }
  }
  return std::nullopt;
}

}  // namespace

int get_command(const command_request& request, const command_site& site,
                const std::string& download_dir, const reader_settings& reader) {
  std::vector<std::string> links = request.links;
  if (request.links_from_input) {
    if (std::optional<int> status = read_input_links(links)) return *status;
  }
  get_run run{request, site, download_dir, reader};
  run.many = links.size() > 1;
  for (const auto& link : links) get_book(run, link);
  // Nothing found writes nothing on standard output: its lines are told.
  const bool nothing = run.empty == links.size();
  if (!run.many && nothing) return kNothingFound;
  if (request.json && !nothing) {
    json document = {{"saved", run.saved}, {"existing", run.existing}, {"failed", run.failures}};
    if (reads_text_files(reader)) document["text_files"] = run.text_files;
    run.output_error = terminal::write_out(json_text(document));
  }
  if (run.output_error) report_output_failure(run.output_error);
  if (run.many) {
    std::string summary = "共 " + std::to_string(links.size()) + " 本:已保存 " +
                          std::to_string(run.written) + " 个文件";
    if (run.found > 0) summary += ",已存在 " + std::to_string(run.found) + " 个";
    summary += "," + std::to_string(run.failed) + " 本失败\n";
    terminal::write_err(summary);
  }
  if (run.output_error) return kCommandFailed;
  if (nothing) return kNothingFound;
  return run.failed > 0 ? kCommandFailed : kCommandDone;
}

}  // namespace velmarra
