#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/percent.h"
#include "base/safe_text.h"
#include "base/system_message.h"
#include "base/text.h"
#include "base/utf8.h"
#include "commands/commands.h"
#include "commands/output.h"
#include "commands/pace.h"
#include "console/progress.h"
#include "console/terminal.h"
#include "pages/address.h"
#include "pages/book.h"
#include "pages/download.h"
#include "saving/download.h"
#include "saving/part_file.h"
#include "site/document.h"
#include "site/engine.h"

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
  for_each_line(rest, [&links](std::string_view line) {
    const std::string_view whole = trim_view(line);
    if (whole.empty() || whole.starts_with('#')) return;
    const size_t tab = line.rfind('\t');
    const std::string_view link =
        tab == std::string_view::npos ? whole : trim_view(line.substr(tab + 1));
    if (!link.empty()) links.emplace_back(link);
  });
  return links;
}

// More input than this for `get -` is refused: the links of some tens of
// thousands of books fit.
constexpr size_t kMaxInputBytes = 4 << 20;

// One book of a run, and how far it has come: its book page, its download
// page, then its chosen files one after another, each request after the one
// before it has ended.
struct book_job {
  std::string link;  // as given
  enum class stage { book_page, download_page, files, done };
  stage at = stage::book_page;
  std::string url;  // of its next request
  page_tries tries;
  std::vector<download_entry> chosen;
  size_t next_file = 0;
  // The file being saved; it stays in place while its tries' transfers run.
  std::unique_ptr<save_state> save;
  uint64_t shown = 0;  // of the current file's bytes, those counted in the run's
  pace_clock::time_point not_before{};
  bool started = false;
  bool running = false;
  bool failed = false;
  bool empty = false;    // nothing to save
  size_t lines_out = 0;  // of `lines`, those written
  size_t written = 0;
  size_t found = 0;
  // What it writes, in order, once every book before it is done: a line
  // for standard output (false) or a whole line for standard error (true).
  std::vector<std::pair<bool, std::string>> lines;
  json saved = json::array();
  json existing = json::array();
  json failures = json::array();
  json text_files = json::array();
  // What its saves do to a text file, with what its book page tells.
  text_plan text;
  progress_state progress;  // of the current file, for a book asked alone
};

// A run of get over its books, and what it has done so far.
struct get_run {
  const command_request& request;
  const command_site& site;
  const std::string& download_dir;
  const reader_settings& reader;
  bool many = false;  // more than one book asked for
  std::vector<book_job> books;
  size_t written_out = 0;  // books whose lines are written
  std::map<transfer_id, size_t> transfers;
  // A Retry-After beyond what a command waits: no request is sent any more.
  std::optional<int> stop;
  retry_plan plan;
  uint64_t bytes = 0;       // of the files, received by this run
  progress_state progress;  // the batch's line, for many books
  // Saving is the work: an output that fails, closed pipe or full disk,
  // stops the lines but never the saving, and fails the command at the end.
  std::error_code output_error{};
};

// Keeps a failure of `book` for standard error, after its link when there
// are many books, and for the JSON document.
void book_failure(get_run& run, book_job& book, const std::string& line) {
  book.lines.emplace_back(true, run.many ? link_text(book.link) + ": " + line : line);
  book.failures.push_back({{"link", book.link}, {"error", line}});
  book.failed = true;
}

// The book goes on with its next chosen file, or is done.
void next_file(get_run& run, book_job& book) {
  const if_taken taken = run.request.skip_existing ? if_taken::skip : if_taken::number;
  while (book.next_file < book.chosen.size()) {
    const download_entry& f = book.chosen[book.next_file];
    if (!f.link || !is_web_address(*f.link)) {
      book_failure(run, book, "不支持的下载链接");
      ++book.next_file;
      continue;
    }
    // An empty folder is the working folder, whose files are named alone.
    book.save = std::make_unique<save_state>(new_save(*f.link, run.download_dir, taken));
    book.save->text = book.text;
    book.url = *f.link;
    book.shown = 0;
    book.progress = {};
    book.at = book_job::stage::files;
    return;
  }
  book.at = book_job::stage::done;
}

// The book's download entries have come: the chosen ones are saved next.
void choose_files(get_run& run, book_job& book, const std::vector<download_entry>& files) {
  book.chosen = files;
  const size_t file = run.request.file;
  if (file > 0) {
    book.chosen =
        file <= files.size() ? std::vector{files[file - 1]} : std::vector<download_entry>{};
  }
  if (book.chosen.empty()) {
    // The line names the book already. Alone, the book is nothing found,
    // and a --file past its last says how many there are.
    const std::string line = run.many || files.empty()
                                 ? "没有找到下载链接:" + link_text(book.link)
                                 : "这本书只有 " + std::to_string(files.size()) + " 个下载文件";
    book.lines.emplace_back(true, line);
    book.failures.push_back({{"link", book.link}, {"error", line}});
    book.failed = true;
    book.empty = true;
    book.at = book_job::stage::done;
    return;
  }
  next_file(run, book);
}

// Starts the book's next request.
void start_request(get_run& run, size_t index) {
  book_job& book = run.books[index];
  transfer_id id = 0;
  if (book.at == book_job::stage::files) {
    save_try t = next_try(*book.save, {}, [&run, &book](uint64_t now, uint64_t total) {
      if (now > book.shown) {
        run.bytes += now - book.shown;
        book.shown = now;
      }
      if (!run.many) show_progress(book.progress, now, total);
    });
    id = start(run.site.engine, std::move(t.req), std::move(t.observer));
  } else {
    id = start(run.site.engine, page_request(book.url));
  }
  book.started = true;
  book.running = true;
  run.transfers[id] = index;
  note_start(run.site.pace, book.url, pace_clock::now());
}

// A page of the book has come.
void take_page(get_run& run, book_job& book, const page_result& page) {
  if (!page.text) {
    book_failure(run, book, page.failure);
    book.at = book_job::stage::done;
    return;
  }
  if (book.at == book_job::stage::book_page) {
    const book_details details = read_book(parse(*page.text));
    book.text = {run.reader, details.title, details.description, book.url};
    if (details.download) {
      book.url = download_page_address(*details.download, run.site.address);
      book.at = book_job::stage::download_page;
      return;
    }
    choose_files(run, book, {});
    return;
  }
  choose_files(run, book, read_download(parse(*page.text)));
}

// A saved text file: its EPUB's line after the file's, or its failure;
// and the file for the JSON document's "text_files".
void take_text_file(get_run& run, book_job& book, const save_result& r) {
  const text_report& t = r.text;
  if (!t.text) return;
  auto name = [](const std::string& text) { return text.empty() ? json() : json(text); };
  book.text_files.push_back({{"path", r.path},
                             {"found_encoding", name(t.found)},
                             {"saved_encoding", name(t.saved)},
                             {"epub", name(t.epub)}});
  if (!t.epub.empty()) {
    ++book.written;
    book.saved.push_back(t.epub);
  }
  if (!t.epub_line.empty()) book.lines.emplace_back(false, field_safe(t.epub_line) + "\n");
  if (!t.epub_failure.empty()) book_failure(run, book, t.epub_failure);
}

// A save of the book has ended.
void take_save(book_job& book, const save_result& r, get_run& run) {
  if (r.outcome == save_outcome::failed) {
    book_failure(run, book, r.failure);
  } else if (r.outcome == save_outcome::exists) {
    ++book.found;
    book.existing.push_back(r.path);
    book.lines.emplace_back(false, field_safe(save_line(r)) + "\n");
  } else {
    ++book.written;
    book.saved.push_back(r.path);
    book.lines.emplace_back(false, field_safe(save_line(r)) + "\n");
    take_text_file(run, book, r);
  }
  book.save.reset();
  ++book.next_file;
  next_file(run, book);
}

// The transfer of the book's request has ended in `r`.
void take_response(get_run& run, book_job& book, const response& r) {
  book.running = false;
  const auto now = pace_clock::now();
  if (std::optional<int> refused = refused_wait(r, run.plan, std::time(nullptr))) {
    run.stop = *refused;
  }
  if (!run.many) end_progress(book.progress);
  if (book.at != book_job::stage::files) {
    page_step step = after_page_try(book.tries, r, run.plan, std::time(nullptr));
    note_answer(run.site.pace, book.url, r,
                step.done ? std::nullopt : std::optional<int>(step.seconds), now);
    if (!step.done) {
      book.not_before = now + std::chrono::seconds(step.seconds);
      if (!run.many) {
        show_waiting(book.progress, step.seconds, book.tries.in_a_row,
                     static_cast<int>(run.plan.delays_s.size()));
      }
      return;
    }
    book.tries = {};
    take_page(run, book, *step.done);
    return;
  }
  const save_step step = after_try(*book.save, r, run.plan, std::time(nullptr));
  note_answer(run.site.pace, book.url, r,
              step.next == save_step::kind::wait ? std::optional<int>(step.seconds) : std::nullopt,
              now);
  if (step.next == save_step::kind::wait) {
    book.not_before = now + std::chrono::seconds(step.seconds);
    if (!run.many) show_waiting(book.progress, step.seconds, step.attempt, step.attempts);
    return;
  }
  if (step.next == save_step::kind::done) take_save(book, book.save->result, run);
}

// After a Retry-After beyond what a command waits, a book with no transfer
// in flight fails without another request; the bytes of a file it was
// saving go.
void stop_book(get_run& run, book_job& book) {
  if (book.save) {
    if (!run.many) end_progress(book.progress);
    discard_part(book.save->part);
    book.save.reset();
  }
  book_failure(run, book, "站点要求等待 " + std::to_string(*run.stop) + " 秒后再试");
  book.at = book_job::stage::done;
}

// Writes the lines that every book before theirs has written: those of
// the books that are done, and so far those of the first one not done.
void write_done_books(get_run& run) {
  bool ended = false;
  while (run.written_out < run.books.size()) {
    book_job& book = run.books[run.written_out];
    for (; book.lines_out < book.lines.size(); ++book.lines_out) {
      if (!ended && run.many) end_progress(run.progress);
      ended = true;
      const auto& [to_error, line] = book.lines[book.lines_out];
      if (to_error) {
        report_line(line);
      } else if (!run.request.json && !run.output_error) {
        run.output_error = terminal::write_out(line);
      }
    }
    if (book.at != book_job::stage::done) return;
    ++run.written_out;
  }
}

// Runs the books: up to `parallel` of them at once, each one request at a
// time in its order, over the pace that the sites allow.
void run_books(get_run& run) {
  const size_t parallel = run.many ? static_cast<size_t>(std::max(1, run.site.parallel)) : 1;
  while (true) {
    const auto now = pace_clock::now();
    std::optional<pace_clock::time_point> wake;
    auto wake_at = [&wake](pace_clock::time_point t) {
      if (!wake || t < *wake) wake = t;
    };
    // The requests in flight to each site.
    std::map<std::string, int, std::less<>> to_site;
    for (const auto& [id, index] : run.transfers) ++to_site[site_of(run.books[index].url)];
    // Books start in the input order: those before the first written out
    // are done, and past the first that may not start yet none is started.
    size_t active = 0;
    size_t done = run.written_out;
    for (size_t i = run.written_out; i < run.books.size(); ++i) {
      const book_job& b = run.books[i];
      if (!b.started) break;
      if (b.at != book_job::stage::done) ++active;
    }
    for (size_t i = run.written_out; i < run.books.size(); ++i) {
      book_job& book = run.books[i];
      if (run.stop && book.at != book_job::stage::done && !book.running) stop_book(run, book);
      if (book.at == book_job::stage::done) {
        ++done;
        continue;
      }
      if (book.running || run.stop) continue;
      if (!book.started) {
        if (active >= parallel) break;
        book.url = given_link_address(book.link, run.site.address);
      }
      if (book.not_before > now) {
        if (book.started) wake_at(book.not_before);
        continue;
      }
      // A book that may not start yet keeps those after it back too, so
      // that the started books stay the first ones.
      int& running = to_site[site_of(book.url)];
      if (running >= site_capacity(run.site.pace, book.url, static_cast<int>(parallel))) {
        if (!book.started) break;
        continue;
      }
      if (const auto at = next_start(run.site.pace, book.url); at > now) {
        wake_at(at);
        if (!book.started) break;
        continue;
      }
      if (!book.started) ++active;
      start_request(run, i);
      ++running;
    }
    write_done_books(run);
    if (run.written_out == run.books.size()) {
      end_progress(run.progress);
      return;
    }
    if (run.many) show_batch_progress(run.progress, done, run.books.size(), run.bytes);
    if (in_flight(run.site.engine) == 0) {
      if (wake) std::this_thread::sleep_until(*wake);
      continue;
    }
    for (finished_transfer& f : velmarra::run(run.site.engine, wake)) {
      const auto it = run.transfers.find(f.id);
      if (it == run.transfers.end()) continue;
      const size_t index = it->second;
      run.transfers.erase(it);
      take_response(run, run.books[index], f.result);
    }
  }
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
  get_run run{request, site, download_dir, reader, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  run.many = links.size() > 1;
  run.books.resize(links.size());
  for (size_t i = 0; i < links.size(); ++i) run.books[i].link = links[i];
  run_books(run);
  size_t written = 0;
  size_t found = 0;
  size_t failed = 0;
  size_t empty = 0;
  json saved = json::array();
  json existing = json::array();
  json failures = json::array();
  json text_files = json::array();
  for (const auto& b : run.books) {
    written += b.written;
    found += b.found;
    failed += b.failed ? 1 : 0;
    empty += b.empty ? 1 : 0;
    for (const auto& p : b.saved) saved.push_back(p);
    for (const auto& p : b.existing) existing.push_back(p);
    for (const auto& p : b.failures) failures.push_back(p);
    for (const auto& t : b.text_files) text_files.push_back(t);
  }
  // Nothing found writes nothing on standard output: its lines are told.
  const bool nothing = empty == links.size();
  if (!run.many && nothing) return kNothingFound;
  if (request.json && !nothing) {
    json document = {{"saved", saved}, {"existing", existing}, {"failed", failures}};
    if (reads_text_files(reader)) document["text_files"] = text_files;
    run.output_error = terminal::write_out(json_text(document));
  }
  if (run.output_error) report_output_failure(run.output_error);
  if (run.many) {
    std::string summary =
        "共 " + std::to_string(links.size()) + " 本:已保存 " + std::to_string(written) + " 个文件";
    if (found > 0) summary += ",已存在 " + std::to_string(found) + " 个";
    summary += "," + std::to_string(failed) + " 本失败\n";
    terminal::write_err(summary);
  }
  if (run.output_error) return kCommandFailed;
  if (nothing) return kNothingFound;
  return failed > 0 ? kCommandFailed : kCommandDone;
}

}  // namespace velmarra
