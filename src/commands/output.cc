/*
 * Carries a command from an address to its printed result. A page is fetched at the site's pace
 * and parsed into books, and each book goes into a plain line and a JSON entry in the same pass,
 * so both forms keep one order. The result is gathered in a command_output and reaches standard
 * output through finish, while messages go to standard error, so a listing read by another program
 * holds no messages.
 */
#include "commands/output.h"

#include "base/safe_text.h"
#include "base/system_message.h"
#include "base/utf8.h"
#include "commands/commands.h"
#include "commands/pace.h"
#include "console/progress.h"
#include "console/terminal.h"
#include "pages/address.h"
#include "pages/list.h"
#include "site/document.h"

namespace velmarra {

using json = nlohmann::ordered_json;

void report_line(std::string_view line) {
  terminal::write_err("velmarra: " + one_line_safe(line) + "\n");
}

std::optional<std::string> fetch(const command_site& site, const std::string& url,
                                 const query_params& query, std::string* failure) {
  // On a terminal a page that is tried again says so while it waits, as a
  // save does.
  progress_state waiting;
  retry_plan plan;
  const int attempts = static_cast<int>(plan.delays_s.size());
  int attempt = 0;
  // The callback holds waiting and attempt by reference, so both must outlive polite_page. attempt
  // is raised before it is shown: with three delays the waits read 1, 2 and 3 of 3.
  plan.wait = [&](int seconds) {
    show_waiting(waiting, seconds, ++attempt, attempts);
    wait_seconds(seconds);
    end_progress(waiting);
  };
  page_result page = polite_page(site.engine, site.pace, url, query, plan);
  if (!page.text) {
    if (failure != nullptr) {
      *failure = page.failure;
    } else {
      report_line(page.failure);
    }
  }
  // A member of a local object is not moved by a plain return, so without std::move the whole page
  // would be copied.
  return std::move(page.text);
}

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(); }

int nothing_found(std::string_view what) {
  report_line(what);
  return kNothingFound;
}

std::optional<std::string> completed(const command_site& site,
                                     const std::optional<std::string>& link) {
  if (!link) return std::nullopt;
  return book_address(*link, site.address);
}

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

std::string json_text(const json& document) {
  // The indent of -1 keeps the document on one line. The library's default error handler would
  // throw on a title with broken UTF-8, and the listing would be lost.
  return document.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

void report_output_failure(const std::error_code& error) {
  report_line("无法写入标准输出:" + system_message(error));
}

int finish(const command_request& request, const command_output& r) {
  std::error_code error = terminal::write_out(request.json ? json_text(r.document) : r.plain);
  if (!error) return kCommandDone;
  // A reader that stopped reading (`| head`) has what it wanted: the listing
  // ends there without a word, as other tools end; any other failure is told.
  if (error != std::errc::broken_pipe) report_output_failure(error);
  // A broken pipe ends here too: it prints no message, but the status is still the failed one.
  return kCommandFailed;
}

json book_lines(const command_site& site, const std::vector<book_entry>& books, std::string& plain,
                std::initializer_list<std::string_view> lead) {
  json list = json::array();
  for (const auto& b : books) {
    std::optional<std::string> link = completed(site, b.link);
    // These are views into lead, b and link, which all live until fields has copied them into
    // plain.
    std::vector<std::string_view> values(lead);
    values.push_back(b.label);
    // A book without a link keeps its last column, left empty, so each line has the same number of
    // tabs; in JSON the link is null.
    values.push_back(link ? std::string_view(*link) : std::string_view());
    plain += fields(values);
    list.push_back({{"title", b.label}, {"link", optional_text(link)}});
  }
  return list;
}

int list_result(const command_request& request, const command_site& site,
                const std::optional<std::string>& text, json head, const std::string& none) {
  if (!text) return kCommandFailed;
  std::vector<book_entry> books =
      text->empty() ? std::vector<book_entry>{} : read_list(parse(*text));
  if (books.empty()) return nothing_found(none);
  command_output r;
  // ordered_json keeps the order of insertion, so the caller's head keys come before "books".
  r.document = std::move(head);
  r.document["books"] = book_lines(site, books, r.plain);
  return finish(request, r);
}

std::string link_text(const std::string& link) { return to_utf8(shown_link(link)); }

std::optional<book_with_files> fetch_book(const command_site& site, const std::string& link,
                                          std::string* failure) {
  const std::string address = given_link_address(link, site.address);
  auto text = fetch(site, address, {}, failure);
  if (!text) return std::nullopt;
  book_with_files b{address, read_book(parse(*text)), std::nullopt, {}};
  if (b.book.download) {
    b.download = download_page_address(*b.book.download, site.address);
    auto page = fetch(site, *b.download, {}, failure);
    // A failed download page drops the book already read, so a returned book with a download
    // address has had that page read.
    if (!page) return std::nullopt;
    b.files = read_download(parse(*page));
  }
  return b;
}

}  // namespace velmarra
