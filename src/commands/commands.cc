#include "commands/commands.h"

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/percent.h"
#include "base/safe_text.h"
#include "base/text.h"
#include "base/utf8.h"
#include "commands/check.h"
#include "console/terminal.h"
#include "pages/address.h"
#include "pages/book.h"
#include "pages/download.h"
#include "pages/home.h"
#include "pages/latest.h"
#include "pages/list.h"
#include "pages/rank.h"
#include "saving/download.h"
#include "settings/checks.h"
#include "site/document.h"
#include "site/fetch.h"

namespace velmarra {

namespace {

using json = nlohmann::ordered_json;

// Writes `line` (a failure line, as the screens write it) to standard error,
// after "velmarra: ".
void report_line(std::string_view line) {
  terminal::write_err("velmarra: " + one_line_safe(line) + "\n");
}

// Fetches as the screens do. A failure is reported on standard error, or,
// when `failure` is given, its line is kept there for the caller to tell.
std::optional<std::string> fetch(const std::string& url, const query_params& query = {},
                                 std::string* failure = nullptr) {
  page_result page = get_page(url, query);
  if (!page.text) {
    if (failure != nullptr) {
      *failure = page.failure;
    } else {
      report_line(page.failure);
    }
  }
  return std::move(page.text);
}

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(); }

// What was not found: one line on standard error, and nothing on standard
// output.
int nothing_found(std::string_view what) {
  report_line(what);
  return kNothingFound;
}

// A category's more link as the screens use it: the latest list's at the
// address its screen fetches, any other as found.
std::optional<std::string> more_address(const std::optional<std::string>& link) {
  if (link && more_link_kind(*link) == more_kind::latest) return latest_address();
  return link;
}

std::optional<std::string> completed(const std::optional<std::string>& link) {
  if (!link) return std::nullopt;
  return book_address(*link);
}

// The fields of one output line, each made to fit its field.
std::string fields(const std::vector<std::string_view>& values) {
  std::string line;
  bool first = true;
  for (auto v : values) {
    if (!first) line += '\t';
    first = false;
    line += field_safe(v);
  }
  line += '\n';
  return line;
}

// A command's result, written whole once it is complete.
struct result {
  std::string plain;
  json document = json::object();
};

// One JSON document on one line, UTF-8 as it is; bytes that are not UTF-8
// become U+FFFD.
std::string json_text(const json& document) {
  return document.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

void report_output_failure(const std::error_code& error) {
  report_line("无法写入标准输出:" + system_message(error));
}

int finish(const command_request& request, const result& r) {
  std::error_code error = terminal::write_out(request.json ? json_text(r.document) : r.plain);
  if (!error) return kCommandDone;
  // A reader that stopped reading (`| head`) has what it wanted: the listing
  // ends there without a word, as other tools end; any other failure is told.
  if (error != std::errc::broken_pipe) report_output_failure(error);
  return kCommandFailed;
}

// Books of a list: plain lines "title, link" after the `lead` fields, and a
// JSON array.
json book_lines(const std::vector<book_entry>& books, std::string& plain,
                std::initializer_list<std::string_view> lead = {}) {
  json list = json::array();
  for (const auto& b : books) {
    std::optional<std::string> link = completed(b.link);
    std::vector<std::string_view> values(lead);
    values.push_back(b.label);
    values.push_back(link ? std::string_view(*link) : std::string_view());
    plain += fields(values);
    list.push_back({{"title", b.label}, {"link", optional_text(link)}});
  }
  return list;
}

int home_command(const command_request& request) {
  auto text = fetch(home_address());
  if (!text) return kCommandFailed;
  std::vector<home_category> categories = read_home_books(parse(*text));
  if (categories.empty()) return nothing_found("首页上没有找到分类");
  result r;
  json list = json::array();
  for (const auto& c : categories) {
    const std::optional<std::string> more = more_address(c.more);
    r.plain += fields({"category", c.title, more ? std::string_view(*more) : ""});
    json books = book_lines(c.books, r.plain, {"book"});
    list.push_back({{"title", c.title}, {"more", optional_text(more)}, {"books", books}});
  }
  r.document["categories"] = list;
  return finish(request, r);
}

int latest_command(const command_request& request) {
  auto text = fetch(latest_address());
  if (!text) return kCommandFailed;
  std::vector<book_entry> books = read_latest(parse(*text));
  if (books.empty()) return nothing_found("最新列表里没有书");
  result r;
  r.document["books"] = book_lines(books, r.plain);
  return finish(request, r);
}

// A page of a list, or `none` when it holds no book (or is empty, as the
// site answers for a page past the last).
int list_result(const command_request& request, const std::optional<std::string>& text, json head,
                const std::string& none) {
  if (!text) return kCommandFailed;
  std::vector<book_entry> books =
      text->empty() ? std::vector<book_entry>{} : read_list(parse(*text));
  if (books.empty()) return nothing_found(none);
  result r;
  r.document = std::move(head);
  r.document["books"] = book_lines(books, r.plain);
  return finish(request, r);
}

// A link for a line that quotes it (report_line keeps the line one line).
std::string link_text(const std::string& link) { return to_utf8(shown_link(link)); }

int list_command(const command_request& request) {
  const std::string& link = request.argument;
  const std::string address = given_link_address(link);
  // The links of the other lists name the command that serves them, as a
  // category's more link opens them.
  if (link == "map.html" || address == latest_address()) {
    report_line("这是最新列表的链接,请用 velmarra latest");
    return kBadUsage;
  }
  if (more_link_kind(address) == more_kind::rank) {
    report_line("这是排行榜的链接,请用 velmarra rank " + link_text(link));
    return kBadUsage;
  }
  return list_result(
      request, fetch(sort_page_address(address, request.page)),
      {{"link", link}, {"page", request.page}},
      "分类列表的第 " + std::to_string(request.page) + " 页没有书:" + link_text(link));
}

int search_command(const command_request& request) {
  const page_address address = search_address(request.argument, request.page);
  std::string none = "没有找到书名含“" + to_utf8(request.argument) + "”的书";
  if (request.page > 1) none += "(第 " + std::to_string(request.page) + " 页)";
  return list_result(request, fetch(address.url, address.query),
                     {{"title", request.argument}, {"page", request.page}}, none);
}

constexpr std::array<std::string_view, rank_count> kPeriods = {"year", "quarter", "month", "week"};

int rank_command(const command_request& request) {
  std::string link = given_link_address(request.argument);
  if (request.argument.empty()) {
    auto home = fetch(home_address());
    if (!home) return kCommandFailed;
    for (const auto& c : home_categories(read_home(parse(*home)))) {
      if (c.more && is_rank_link(*c.more)) {
        link = given_link_address(*c.more);
        break;
      }
    }
    if (link.empty())
      return nothing_found("首页上没有找到排行榜的链接(可以用 velmarra rank LINK 给出)");
  }
  auto text = fetch(link);
  if (!text) return kCommandFailed;
  const rank_lists ranks = read_rank(parse(*text));
  result r;
  json lists = json::array();
  bool any = false;
  for (size_t pos = 0; pos < rank_count; ++pos) {
    json books = json::array();
    const auto& list = ranks.lists[pos];
    for (size_t i = 0; i < list.size(); ++i) {
      any = true;
      std::optional<std::string> book = completed(list[i].link);
      r.plain += fields({kPeriods[pos], std::to_string(i + 1), list[i].label,
                         book ? std::string_view(*book) : ""});
      books.push_back({{"title", list[i].label}, {"link", optional_text(book)}});
    }
    lists.push_back({{"period", kPeriods[pos]}, {"books", books}});
  }
  if (!any) return nothing_found("排行榜上没有书:" + link_text(link));
  r.document["link"] = link;
  r.document["rankings"] = lists;
  return finish(request, r);
}

// A book page and its download page, as the detail and download screens
// fetch them.
struct book_with_files {
  book_details book;
  std::optional<std::string> download;  // the download page's address
  std::vector<download_entry> files;
};

// A failure is reported, or its line kept in `failure` when one is given.
std::optional<book_with_files> fetch_book(const std::string& link, std::string* failure = nullptr) {
  auto text = fetch(given_link_address(link), {}, failure);
  if (!text) return std::nullopt;
  book_with_files b{read_book(parse(*text)), std::nullopt, {}};
  if (b.book.download) {
    b.download = download_page_address(*b.book.download);
    auto page = fetch(*b.download, {}, failure);
    if (!page) return std::nullopt;
    b.files = read_download(parse(*page));
  }
  return b;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const auto& t : texts) all += t;
  return all;
}

int book_command(const command_request& request) {
  std::optional<book_with_files> b = fetch_book(request.argument);
  if (!b) return kCommandFailed;
  const book_details& book = b->book;
  if (book.title.empty() && book.size.empty() && book.description.empty() && !b->download) {
    return nothing_found("页面上没有找到书籍的详情:" + link_text(request.argument));
  }
  result r;
  r.plain += fields({"title", book.title});
  r.plain += fields({"size", book.size});
  r.plain += fields({"description", book.description});
  r.plain += fields({"download", b->download ? std::string_view(*b->download) : ""});
  json files = json::array();
  for (const auto& f : b->files) {
    std::string label = joined(f.label);
    r.plain += fields({"file", label, f.link ? std::string_view(*f.link) : ""});
    files.push_back({{"label", f.label}, {"link", optional_text(f.link)}});
  }
  r.document = {{"title", book.title},
                {"size", book.size},
                {"description", book.description},
                {"download", optional_text(b->download)},
                {"files", files}};
  return finish(request, r);
}

// More input than this for `get -` is refused: the links of some tens of
// thousands of books fit.
constexpr size_t kMaxInputBytes = 4 << 20;

// A run of get over its books, and what it has done so far.
struct get_run {
  const command_request& request;
  const std::string& download_dir;
  bool many = false;   // more than one book asked for
  size_t written = 0;  // files this run saved
  size_t found = 0;    // files that --skip-existing found there already
  size_t failed = 0;   // books that failed
  size_t empty = 0;    // books with nothing to save
  json saved = json::array();
  json existing = json::array();
  json failures = json::array();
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

void write_save_line(get_run& run, const save_result& r) {
  if (!run.request.json && !run.output_error) {
    run.output_error = terminal::write_out(field_safe(save_line(r)) + "\n");
  }
}

// Saves the chosen files of the book at `link` as a get of it alone does.
void get_book(get_run& run, const std::string& link) {
  std::string failure;
  std::optional<book_with_files> b = fetch_book(link, &failure);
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
    const save_result r = save_download(*f.link, run.download_dir, {}, {}, taken);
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

int get_command(const command_request& request, const std::string& download_dir) {
  std::vector<std::string> links = request.links;
  if (request.links_from_input) {
    if (std::optional<int> status = read_input_links(links)) return *status;
  }
  get_run run{request, download_dir};
  run.many = links.size() > 1;
  for (const auto& link : links) get_book(run, link);
  // Nothing found writes nothing on standard output: its lines are told.
  const bool nothing = run.empty == links.size();
  if (!run.many && nothing) return kNothingFound;
  if (request.json && !nothing) {
    run.output_error = terminal::write_out(
        json_text({{"saved", run.saved}, {"existing", run.existing}, {"failed", run.failures}}));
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

}  // namespace

int run_command(const command_request& request, const run_settings& settings) {
  terminal::keep_running_on_closed_output();
  switch (request.kind) {
    case command_kind::home:
      return home_command(request);
    case command_kind::latest:
      return latest_command(request);
    case command_kind::rank:
      return rank_command(request);
    case command_kind::list:
      return list_command(request);
    case command_kind::search:
      return search_command(request);
    case command_kind::book:
      return book_command(request);
    case command_kind::get:
      return get_command(request, settings.download_dir);
    case command_kind::check:
      return run_check(settings, request.json);
  }
  return kCommandFailed;
}

}  // namespace velmarra
