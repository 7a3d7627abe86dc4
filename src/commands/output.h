// What the commands share: how they fetch a page and tell its failure, and
// how they write what they found, as lines of tab-separated fields or as one
// JSON document.
#ifndef VELMARRA_COMMANDS_OUTPUT_H_
#define VELMARRA_COMMANDS_OUTPUT_H_

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/command_line.h"
#include "commands/commands.h"
#include "pages/book.h"
#include "pages/download.h"
#include "pages/entry.h"
#include "site/fetch.h"

namespace velmarra {

// Writes `line` (a failure line, as the screens write it) to standard error,
// after "velmarra: ".
void report_line(std::string_view line);

// Fetches as the screens do, on the site's engine. A failure is reported on
// standard error, or, when `failure` is given, its line is kept there for
// the caller to tell.
std::optional<std::string> fetch(const command_site& site, const std::string& url,
                                 const query_params& query = {}, std::string* failure = nullptr);

// What was not found: one line on standard error, and nothing on standard
// output. Returns the status that says so.
int nothing_found(std::string_view what);

// `text` for a JSON document: null when there is none.
nlohmann::ordered_json optional_text(const std::optional<std::string>& text);

// A book's link as the screens fetch it, completed with the site's address.
std::optional<std::string> completed(const command_site& site,
                                     const std::optional<std::string>& link);

// A link for a line that quotes it (report_line keeps the line one line).
std::string link_text(const std::string& link);

// The fields of one output line, each made to fit its field.
std::string fields(const std::vector<std::string_view>& values);

// A command's result, written whole once it is complete.
struct command_output {
  std::string plain;
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
};

// One JSON document on one line, UTF-8 as it is; bytes that are not UTF-8
// become U+FFFD.
std::string json_text(const nlohmann::ordered_json& document);

// Tells on standard error that standard output could not take `error`'s
// write.
void report_output_failure(const std::error_code& error);

// Writes `r` (its document with --json, else its lines) to standard output.
// Returns the command's status: done, or failed when it can't be written.
int finish(const command_request& request, const command_output& r);

// Books of a list: plain lines "title, link" after the `lead` fields, and a
// JSON array.
nlohmann::ordered_json book_lines(const command_site& site, const std::vector<book_entry>& books,
                                  std::string& plain,
                                  std::initializer_list<std::string_view> lead = {});

// A page of a list, or `none` when it holds no book (or is empty, as the
// site answers for a page past the last).
int list_result(const command_request& request, const command_site& site,
                const std::optional<std::string>& text, nlohmann::ordered_json head,
                const std::string& none);

// A book page and its download page, as the detail and download screens
// fetch them.
struct book_with_files {
  std::string address;  // the book page's, as fetched
  book_details book;
  std::optional<std::string> download;  // the download page's address
  std::vector<download_entry> files;
};

// Fetches the book at `link` and its download page. A failure is reported,
// or its line kept in `failure` when one is given.
std::optional<book_with_files> fetch_book(const command_site& site, const std::string& link,
                                          std::string* failure = nullptr);

}  // namespace velmarra

#endif  // VELMARRA_COMMANDS_OUTPUT_H_
