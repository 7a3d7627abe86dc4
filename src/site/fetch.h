// Fetching the site's pages: the request header, the limits of a fetch, and
// get_page, which turns one GET on the transfer engine into the page's text
// or the line that tells its failure.
#ifndef VELMARRA_SITE_FETCH_H_
#define VELMARRA_SITE_FETCH_H_

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmarra {

struct transfer_engine;  // engine.h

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
  // The body of a 200 response, content coding undone and decoded as UTF-8
  // (invalid bytes become U+FFFD), possibly empty; std::nullopt on failure.
  std::optional<std::string> text;
  // When there is no text, the line that tells why: "请求出错,错误代码:{status}"
  // for a response with another status, "请求出错,错误信息:{reason}"
  // (failure.h) when no usable response came. Empty when there is text.
  std::string failure;
  // The final response's HTTP status; 0 when no response came.
  long http_status = 0;
  // libcurl's result of the transfer (a CURLcode); 0 when it succeeded.
  int transfer_code = 0;
};

struct request;   // engine.h
struct response;  // engine.h

// The request of a page fetch: `url` with `query` as its query string,
// within `options`.
request page_request(const std::string& url, const query_params& query = {},
                     const fetch_options& options = {});

// What the transfer of a page_request came to, as a page.
page_result page_from(const response& r);

// GETs `url` (an absolute http or https address) with `query` as its query
// string, carrying `headers`, as one transfer of `engine`, and waits for it.
// Writes nothing.
page_result get_page(transfer_engine& engine, const std::string& url,
                     const query_params& query = {}, const fetch_options& options = {});

// "?name=value&..." with each name and value form-encoded; empty for no
// pairs.
std::string query_string(const query_params& query);

}  // namespace velmarra

#endif  // VELMARRA_SITE_FETCH_H_
