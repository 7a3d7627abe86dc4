// Fetching the site's pages: the base address, the request header, and
// get_page, which turns one HTTPS GET into the page's text or the line that
// tells its failure; fetch_page is the same for the screens, writing that
// line.
#ifndef VELMARRA_SITE_FETCH_H_
#define VELMARRA_SITE_FETCH_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmarra {

// The site's base address: scheme and host, no trailing "/". Set once by the
// program entry.
extern std::string base_url;

// The request header lines sent with every request ("name: value").
extern const std::vector<std::string> headers;

using query_params = std::vector<std::pair<std::string, std::string>>;

// Limits of one fetch. The defaults are the program's; tests shorten them.
struct fetch_options {
  long connect_timeout_ms = 15000;
  long stall_seconds = 30;  // abandon a transfer that receives nothing this long
  size_t max_body_bytes = size_t{64} << 20;
  long max_redirects = 10;
};

// What one fetch gave: the page, or why there is none.
struct page_result {
  // The body of a 200 answer, content coding undone and decoded as UTF-8
  // (invalid bytes become U+FFFD), possibly empty; std::nullopt on failure.
  std::optional<std::string> text;
  // When there is no text, the line that tells why: "请求出错,错误代码:{status}"
  // for an answer with another status, "请求出错,错误信息:{reason}" (libcurl's
  // text) when no usable answer came. Empty when there is text.
  std::string failure;
  // The final answer's HTTP status; 0 when no answer came.
  long http_status = 0;
  // libcurl's result of the transfer (a CURLcode); 0 when it succeeded.
  int transfer_code = 0;
};

// GETs `url` (an absolute http or https address) with `query` as its query
// string, carrying `headers`. Writes nothing.
page_result get_page(const std::string& url, const query_params& query = {},
                     const fetch_options& options = {});

// get_page for the screens: first flushes the console's output, so that a
// loading line shows while the request waits; on failure writes the
// failure line to the console, and holds it there for a person to read
// (hold_failure). Yields the text, std::nullopt on failure.
std::optional<std::string> fetch_page(const std::string& url, const query_params& query = {},
                                      const fetch_options& options = {});

// "?name=value&..." with each name and value form-encoded; empty for no
// pairs.
std::string query_string(const query_params& query);

}  // namespace velmarra

#endif  // VELMARRA_SITE_FETCH_H_
